// The small sample card against its manifest: FFmpeg sees the streams it names, and the bytes the
// metadata readers look at are where and what the manifest says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Both the card folder and its manifest come from a build-time macro. Every manifest "path" is
// relative to this folder.
const fs::path kCard = OVRANO_TEST_CARD_DIR;

// Parses card.json once, on the first call, into a function-local static, so all tests share one
// parsed manifest. A malformed file makes json::parse throw on that first call.
const json& Manifest() {
  static const json m = [] {
    std::ifstream in(kCard / "card.json");
    return json::parse(in);
  }();
  return m;
}

// Keeps only manifest entries that list streams, which are the clips FFmpeg is expected to open.
// With originalsOnly, entries carrying "copyOf" are dropped so a duplicated clip is checked once.
// A non-null layout keeps only entries whose "layout" equals it. So Files() yields every original
// clip and Files("sei") only the SEI ones.
std::vector<json> Files(const char* layout = nullptr, bool originalsOnly = true) {
  std::vector<json> out;
  for (const json& f : Manifest()["files"]) {
    if (originalsOnly && f.contains("copyOf")) continue;
    if (!f.contains("streams")) continue;
    if (layout && f["layout"] != layout) continue;
    out.push_back(f);
  }
  return out;
}

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Big-endian read used for box headers and table fields. b.at() throws std::out_of_range past the
// end rather than reading beyond the buffer. Bytes 00 00 01 2C give 300.
uint32_t BE32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b.at(at)) << 24) | (uint32_t(b.at(at + 1)) << 16) | (uint32_t(b.at(at + 2)) << 8) | b.at(at + 3);
}
// Little-endian counterpart, used for the RIFF fields and the GPSR entry lengths. Bytes 2C 01 00
// 00 also give 300.
uint32_t LE32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b.at(at)) | (uint32_t(b.at(at + 1)) << 8) | (uint32_t(b.at(at + 2)) << 16) |
         (uint32_t(b.at(at + 3)) << 24);
}
// Copies sizeof(T) bytes starting at at into a T in the host's byte order, so floats, doubles and
// ints come out as stored.
template <typename T>
T Raw(const std::vector<uint8_t>& b, size_t at) {
  T v;
  EXPECT_LE(at + sizeof v, b.size());
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// Owns one opened demuxer for a clip. avformat_open_input leaves ctx null when it fails, and a
// failed stream-info probe closes the context here, so callers only check ctx for null. Closing a
// null context in the destructor does nothing.
struct Input {
  AVFormatContext* ctx = nullptr;
  explicit Input(const fs::path& p) {
    // Silences FFmpeg below fatal level, so probing many clips does not flood the test output.
    av_log_set_level(AV_LOG_FATAL);
    if (avformat_open_input(&ctx, p.c_str(), nullptr, nullptr) == 0 && avformat_find_stream_info(ctx, nullptr) < 0)
      avformat_close_input(&ctx);
  }
  ~Input() { avformat_close_input(&ctx); }
};

// ---- atoms, read from the file with nothing but the box headers ----------------------------

struct Atom {
  // Holds the four-character box type, the box header's offset from the file start, the size
  // including that header, and the nesting level, with top-level boxes at 0.
  std::string type;
  uint64_t offset, size;
  int depth;
};

// Only these six types are descended into. Every other box, including stsd and dinf, is recorded
// as a leaf and its contents are skipped.
bool IsContainer(const std::string& t) {
  return t == "moov" || t == "trak" || t == "mdia" || t == "minf" || t == "stbl" || t == "udta";
}

// Walks boxes between from and to depth-first, appending each box before its children, so the list
// is in file order and matches the manifest's atoms array entry for entry. A size of 1 means a
// 64-bit size follows the type, making the header 16 bytes. The closing check demands that boxes
// fill the range exactly, so trailing bytes under eight fail, and so does a child overrunning its
// parent.
void ReadAtoms(const std::vector<uint8_t>& b, uint64_t from, uint64_t to, int depth, std::vector<Atom>& out) {
  uint64_t pos = from;
  while (pos + 8 <= to) {
    uint64_t size = BE32(b, pos);
    uint64_t header = 8;
    if (size == 1) {
      size = (uint64_t(BE32(b, pos + 8)) << 32) | BE32(b, pos + 12);
      header = 16;
    }
    // A size of 0 (box runs to end of file) fails here, as does any size smaller than its own
    // header. This also guarantees pos advances by at least 8 each turn.
    ASSERT_GE(size, header);
    ASSERT_LE(pos + size, to);
    std::string type(reinterpret_cast<const char*>(b.data() + pos + 4), 4);
    out.push_back({type, pos, size, depth});
    if (IsContainer(type)) ReadAtoms(b, pos + header, pos + size, depth + 1, out);
    pos += size;
  }
  ASSERT_EQ(pos, to);
}

// Box types the movie-level walk passes through. WalkPath reports the first type outside this set
// as where that walk stops.
const std::set<std::string> kMovieKnown = {
    "moov", "trak", "mdia", "minf", "stbl", "udta", "udat", "hdlr", "stsz", "GPSR", "SENS", "TIME", "ENCY",
    "ftyp", "free", "junk", "mdat", "pnot", "wide", "PICT", "uuid", "GPSI", "mvhd", "iods", "tkhd", "mdhd",
    "vmhd", "dinf", "smhd", "stsd", "stts", "stsc", "stco", "stss", "dumm", "ddap", "edts", "ctts"};

// The atoms a flat walk visits before it meets a type it does not know.
std::vector<Atom> WalkPath(const std::vector<Atom>& atoms, bool trackParser, std::string* stop) {
  // Returns the atoms before the stop and leaves *stop empty when every atom is known. The track
  // parser also accepts AMBA, sdtp, nmhd and mp4s. For atoms ftyp, moov, trak, AMBA, the movie
  // walk returns three atoms and sets *stop to "AMBA".
  std::vector<Atom> path;
  stop->clear();
  for (const Atom& a : atoms) {
    bool known = kMovieKnown.count(a.type) ||
                 (trackParser && (a.type == "AMBA" || a.type == "sdtp" || a.type == "nmhd" || a.type == "mp4s"));
    if (!known) {
      *stop = a.type;
      break;
    }
    path.push_back(a);
  }
  return path;
}

// Returns the first atom of that type in file order, or null. The pointer points into atoms and is
// valid only while that vector lives.
const Atom* Find(const std::vector<Atom>& atoms, const char* type) {
  for (const Atom& a : atoms)
    if (a.type == type) return &a;
  return nullptr;
}

}  // namespace

TEST(SampleCard, ManifestListsExactlyTheFilesOnTheCard) {
  std::set<std::string> onDisk, listed;
  // Collects every regular file under the card except the manifest itself, as relative paths with
  // forward slashes, so they compare with the manifest's "path" strings.
  for (const auto& e : fs::recursive_directory_iterator(kCard))
    if (e.is_regular_file() && e.path().filename() != "card.json")
      onDisk.insert(fs::relative(e.path(), kCard).generic_string());
  for (const json& f : Manifest()["files"]) listed.insert(f["path"].get<std::string>());
  // Compared as sets, so a missing file, an extra file or a misnamed one fails, while order does
  // not matter.
  EXPECT_EQ(onDisk, listed);
  EXPECT_EQ(Manifest()["small"], true);
}

TEST(SampleCard, HoldsEveryKindOfClipTheIssueAsksFor) {
  std::map<std::string, int> layouts;
  int catalogued = 0, refused = 0, notOffered = 0, upperCopies = 0;
  for (const json& f : Manifest()["files"]) {
    // Counts run over every manifest entry, copies included. "refused" means offered to the scan
    // but not catalogued.
    if (f.contains("layout")) layouts[f["layout"]]++;
    if (f["catalogued"]) ++catalogued;
    if (f["offered"] && !f["catalogued"]) ++refused;
    if (!f["offered"]) ++notOffered;
    // Counts catalogued copies with an empty groupKey. The RulesTest name cases show that an
    // uppercase extension yields an empty key.
    if (f["catalogued"] && f["name"]["groupKey"] == "" && f.contains("copyOf")) ++upperCopies;
  }
  for (const char* l : {"gpsr-sens", "sei", "metadata-track", "avi-dats", "avi-meta", "none"})
    EXPECT_GE(layouts[l], 1) << l;
  EXPECT_GE(refused, 2);
  EXPECT_GE(notOffered, 3);
  EXPECT_GE(upperCopies, 2);
  EXPECT_GE(catalogued, 15);
  bool aac = false, single = false;
  // Over original clips only, at least one must carry AAC audio and at least one must have exactly
  // one video stream.
  for (const json& f : Files()) {
    int video = 0;
    for (const json& s : f["streams"]) {
      if (s["type"] == "video") ++video;
      if (s["codec"] == "aac") aac = true;
    }
    single = single || video == 1;
  }
  EXPECT_TRUE(aac);
  EXPECT_TRUE(single);
}

TEST(SampleCard, ClipsOpenInFFmpegWithTheManifestStreams) {
  // Copies are included here, since each one is a separate file FFmpeg must open the same way.
  for (const json& f : Files(nullptr, false)) {
    SCOPED_TRACE(f["path"].get<std::string>());
    Input in(kCard / f["path"].get<std::string>());
    ASSERT_NE(in.ctx, nullptr);
    const json& streams = f["streams"];
    // Manifest stream i is compared with FFmpeg stream i, so the manifest must list streams in
    // container order.
    ASSERT_EQ(in.ctx->nb_streams, streams.size());
    std::vector<int64_t> packets(in.ctx->nb_streams, 0);
    AVPacket* pkt = av_packet_alloc();
    // Counts demuxed packets per stream over the whole file. These counts are compared with
    // "frames", so each frame must arrive as exactly one packet.
    while (av_read_frame(in.ctx, pkt) >= 0) {
      packets[size_t(pkt->stream_index)]++;
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    for (size_t i = 0; i < streams.size(); ++i) {
      const json& s = streams[i];
      const AVCodecParameters* par = in.ctx->streams[i]->codecpar;
      // "ffmpegType" overrides "type" where FFmpeg reports a different media type.
      // av_get_media_type_string returns null for an unknown type, hence the "unknown" fallback.
      std::string type = s.value("ffmpegType", s["type"].get<std::string>());
      EXPECT_STREQ(av_get_media_type_string(par->codec_type) ? av_get_media_type_string(par->codec_type)
                                                               : "unknown",
                   type.c_str())
          << "stream " << i;
      if (s["type"] == "video") {
        EXPECT_EQ(par->codec_id, AV_CODEC_ID_H264);
        EXPECT_EQ(par->width, s["width"]);
        EXPECT_EQ(par->height, s["height"]);
        AVRational r = in.ctx->streams[i]->avg_frame_rate;
        // Cross-multiplied so an unreduced rational also passes: at 30 fps, both 30/1 and 60/2 are
        // accepted.
        EXPECT_EQ(r.num, s["fps"].get<int>() * r.den);
        EXPECT_EQ(packets[i], s["frames"]);
      } else if (s["type"] == "audio") {
        EXPECT_STREQ(avcodec_get_name(par->codec_id), s["codec"].get<std::string>().c_str());
        EXPECT_EQ(par->sample_rate, s["sampleRate"]);
        EXPECT_EQ(par->ch_layout.nb_channels, s["channels"]);
      } else {
        EXPECT_EQ(packets[i], s["frames"]);
      }
      const AVStream* st = in.ctx->streams[i];
      // Stream durations are checked only when FFmpeg knows one, and never for data streams.
      // time_base converts ticks to seconds, so 90000 ticks at 1/90000 is 1.0 s.
      if (st->duration != AV_NOPTS_VALUE && s["type"] != "data") {
        EXPECT_NEAR(double(st->duration) * av_q2d(st->time_base), s["duration"].get<double>(), 0.034);
      }
    }
    // The container duration is in AV_TIME_BASE units (microseconds), so 10500000 becomes 10.5 s.
    EXPECT_NEAR(double(in.ctx->duration) / AV_TIME_BASE, f["duration"].get<double>(), 0.06);
  }
}

TEST(SampleCard, EveryVideoStreamDecodesToTheManifestFrameCount) {
  // Decodes every video stream of every original clip to the end and counts its frames against the
  // file's "frames".
  for (const json& f : Files()) {
    SCOPED_TRACE(f["path"].get<std::string>());
    Input in(kCard / f["path"].get<std::string>());
    ASSERT_NE(in.ctx, nullptr);
    for (unsigned i = 0; i < in.ctx->nb_streams; ++i) {
      const AVCodecParameters* par = in.ctx->streams[i]->codecpar;
      if (par->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      const AVCodec* codec = avcodec_find_decoder(par->codec_id);
      AVCodecContext* dec = avcodec_alloc_context3(codec);
      avcodec_parameters_to_context(dec, par);
      // With AV_EF_EXPLODE, the decoder reports bitstream errors as failures from
      // avcodec_send_packet instead of concealing them, so errors counts real damage.
      dec->err_recognition = AV_EF_EXPLODE;
      ASSERT_EQ(avcodec_open2(dec, codec, nullptr), 0);
      AVPacket* pkt = av_packet_alloc();
      AVFrame* frame = av_frame_alloc();
      int decoded = 0, errors = 0;
      auto drain = [&] {
        while (avcodec_receive_frame(dec, frame) == 0) {
          ++decoded;
          EXPECT_EQ(frame->width, par->width);
        }
      };
      // Rewinds to the start, because the previous video stream's pass left the demuxer at the end
      // of the file.
      av_seek_frame(in.ctx, -1, 0, AVSEEK_FLAG_BACKWARD);
      while (av_read_frame(in.ctx, pkt) >= 0) {
        if (pkt->stream_index == int(i)) {
          if (avcodec_send_packet(dec, pkt) < 0) ++errors;
          drain();
        }
        av_packet_unref(pkt);
      }
      // A null packet puts the decoder into draining mode, so frames it still holds come out in
      // the final drain.
      avcodec_send_packet(dec, nullptr);
      drain();
      EXPECT_EQ(errors, 0);
      EXPECT_EQ(decoded, f["frames"]);
      av_frame_free(&frame);
      av_packet_free(&pkt);
      avcodec_free_context(&dec);
    }
  }
}

TEST(SampleCard, Mp4AtomLayoutIsWhatTheManifestSays) {
  // AVI clips have no box structure; the RIFF test checks them instead.
  for (const json& f : Files()) {
    if (f["container"] == "avi") continue;
    SCOPED_TRACE(f["path"].get<std::string>());
    std::vector<uint8_t> b = ReadFile(kCard / f["path"].get<std::string>());
    std::vector<Atom> atoms;
    // f["atoms"] must list every box this walk finds, leaves inside containers included, with the
    // same offset, size and depth.
    ReadAtoms(b, 0, b.size(), 0, atoms);
    ASSERT_EQ(atoms.size(), f["atoms"].size());
    for (size_t i = 0; i < atoms.size(); ++i) {
      const json& m = f["atoms"][i];
      EXPECT_EQ(atoms[i].type, m["type"]) << i;
      EXPECT_EQ(atoms[i].offset, m["offset"]) << i;
      EXPECT_EQ(atoms[i].size, m["size"]) << i;
      EXPECT_EQ(atoms[i].depth, m["depth"]) << i;
    }
    std::string movieStop, trackStop;
    std::vector<Atom> moviePath = WalkPath(atoms, false, &movieStop);
    // Only the track walk's stop type matters; its returned path is discarded.
    WalkPath(atoms, true, &trackStop);
    EXPECT_EQ(movieStop, f["walk"]["movieParserStopsAt"].is_null() ? "" : f["walk"]["movieParserStopsAt"]);
    EXPECT_EQ(trackStop, f["walk"]["trackParserStopsAt"].is_null() ? "" : f["walk"]["trackParserStopsAt"]);
    const std::string layout = f["layout"];
    // The major brand sits right after the first box's 8-byte header, so ftyp must come first. "qt
    // " must appear exactly when the container is "mov".
    bool brandQt = std::string(reinterpret_cast<const char*>(b.data() + 8), 4) == "qt  ";
    EXPECT_EQ(brandQt, f["container"] == "mov");
    if (layout == "gpsr-sens" || layout == "none") {
      EXPECT_EQ(movieStop, "");  // every atom on the way is one the movie parser knows
      // the frame count the walk finds: the sample count of the last video track's stsz
      bool video = false;
      uint32_t frames = 0;
      for (const Atom& a : moviePath) {
        // A new trak clears the flag, so each track's stsz is judged by its own hdlr. In hdlr,
        // handler_type follows the 8-byte header, version/flags and pre_defined, hence offset 16.
        if (a.type == "trak") video = false;
        if (a.type == "hdlr") video = std::memcmp(b.data() + a.offset + 16, "vide", 4) == 0;
        // In stsz, the sample count follows the header, version/flags and the shared sample_size
        // field, also at offset 16. A later video track overwrites an earlier one's count.
        if (a.type == "stsz" && video) frames = BE32(b, a.offset + 16);
      }
      EXPECT_EQ(frames, f["metadata"]["frameCount"]);
    }
    if (layout == "sei") {
      // SEI clips must stop the movie walk before any stsz, so that walk finds no frame count; the
      // manifest records this as parser -1.
      EXPECT_NE(movieStop, "");
      EXPECT_EQ(Find(moviePath, "stsz"), nullptr);  // nothing found: the clip has no track of its own
      EXPECT_EQ(f["metadata"]["parser"], -1);
    }
    if (layout == "metadata-track") {
      // Metadata-track clips stop the movie walk at AMBA, before GPSR or stsz. The track walk
      // knows AMBA, nmhd and the rest, so it gets through the whole file.
      EXPECT_EQ(movieStop, "AMBA");
      EXPECT_EQ(Find(moviePath, "stsz"), nullptr);
      EXPECT_EQ(Find(moviePath, "GPSR"), nullptr);
      EXPECT_EQ(trackStop, "");
    }
  }
}

TEST(SampleCard, GpsrAndSensAtomsHoldTheManifestRecords) {
  for (const json& f : Files("gpsr-sens")) {
    SCOPED_TRACE(f["path"].get<std::string>());
    std::vector<uint8_t> b = ReadFile(kCard / f["path"].get<std::string>());
    std::vector<Atom> atoms;
    ReadAtoms(b, 0, b.size(), 0, atoms);
    const Atom* gpsr = Find(atoms, "GPSR");
    const Atom* sens = Find(atoms, "SENS");
    ASSERT_TRUE(gpsr && sens);
    const json& meta = f["metadata"];
    const json& gps = meta["gps"];
    // The GPSR payload is a run of entries. Each has an 8-byte header whose second little-endian
    // word is the text length, then that many text bytes. An entry of length 70 moves pos on by
    // 78.
    size_t pos = gpsr->offset + 8, end = gpsr->offset + gpsr->size, n = 0;
    while (pos + 8 <= end) {
      uint32_t len = LE32(b, pos + 4);
      ASSERT_LE(pos + 8 + len, end);
      ASSERT_LT(n, gps.size());
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + pos + 8), len), gps[n]["text"]);
      pos += 8 + len;
      ++n;
    }
    EXPECT_EQ(pos, end);  // the last entry ends exactly at the payload end
    EXPECT_EQ(n, meta["gpsCount"]);
    // The SENS payload is a packed array of 24-byte records: floats x, y, z at 0, 4 and 8, and an
    // int32 event time at 16. Bytes 12 to 15 and 20 to 23 are not examined.
    EXPECT_EQ(sens->size - 8, meta["sensorDataSize"]);
    const json& g = meta["gsensor"];
    // For example, 10 records make a 240-byte payload inside a 248-byte box.
    ASSERT_EQ(g.size() * 24, sens->size - 8);
    int firstEvent = 0;
    for (size_t i = 0; i < g.size(); ++i) {
      size_t at = sens->offset + 8 + 24 * i;
      EXPECT_EQ(double(Raw<float>(b, at)), g[i]["x"]);
      EXPECT_EQ(double(Raw<float>(b, at + 4)), g[i]["y"]);
      EXPECT_EQ(double(Raw<float>(b, at + 8)), g[i]["z"]);
      int32_t ev = Raw<int32_t>(b, at + 16);
      EXPECT_EQ(ev, g[i]["eventTime"]);
      // The clip's event time is the first non-zero record. It must be positive exactly when the
      // name's kind is EVGS or EVSW.
      if (ev && !firstEvent) firstEvent = ev;
    }
    EXPECT_EQ(firstEvent, meta["eventTime"]);
    bool eventClip = f["name"].is_object() && (f["name"]["kind"] == "EVGS" || f["name"]["kind"] == "EVSW");
    EXPECT_EQ(firstEvent > 0, eventClip);
    // a few void fixes across the card, never usable
    for (const json& r : gps) {
      if (r["valid"] != "A") {
        EXPECT_FALSE(r["usable"]);
      }
    }
  }
}

TEST(SampleCard, MetadataTrackSamplesHoldTheManifestTexts) {
  for (const json& f : Files("metadata-track")) {
    SCOPED_TRACE(f["path"].get<std::string>());
    std::vector<uint8_t> b = ReadFile(kCard / f["path"].get<std::string>());
    std::vector<Atom> atoms;
    ReadAtoms(b, 0, b.size(), 0, atoms);
    // the tables that follow the nmhd atom belong to the metadata track
    const Atom *nmhd = nullptr, *stsz = nullptr, *stco = nullptr;
    // Takes the first stsz and the first stco that come after nmhd, skipping the tables of tracks
    // that appear earlier in the file.
    for (const Atom& a : atoms) {
      if (a.type == "nmhd") nmhd = &a;
      if (nmhd && a.type == "stsz" && !stsz) stsz = &a;
      if (nmhd && a.type == "stco" && !stco) stco = &a;
    }
    ASSERT_TRUE(nmhd && stsz && stco);
    // The stsz sample count sits at 16. The stco entry count sits at 12, right after the header
    // and version/flags, and must equal it.
    uint32_t count = BE32(b, stsz->offset + 16);
    ASSERT_EQ(count, f["metadata"]["frameCount"]);
    ASSERT_EQ(BE32(b, stco->offset + 12), count);
    const json& gps = f["metadata"]["gps"];
    const json& g = f["metadata"]["gsensor"];
    int voidFixes = 0;
    for (uint32_t i = 0; i < count; ++i) {
      // Per-sample sizes start at stsz + 20 and chunk offsets at stco + 16, one 4-byte big-endian
      // word per sample.
      uint32_t size = BE32(b, stsz->offset + 20 + 4 * i);
      uint32_t off = BE32(b, stco->offset + 16 + 4 * i);
      ASSERT_LE(uint64_t(off) + size, b.size());
      // Each sample starts with the fixed bytes checked here, a 'G' at 3, a length byte l at 4,
      // and then l bytes of sensor text.
      ASSERT_EQ(b[off], 0xFD);
      ASSERT_EQ(b[off + 1], 0x10);
      ASSERT_EQ(b[off + 3], 'G');
      size_t l = b[off + 4];
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[off + 5]), l), g[i]["text"]);
      // An optional GPS part follows: a 'g', a length byte m, then m bytes of text that must fill
      // the sample exactly. With l = 20, the 'g' is at 25, m at 26 and the text starts at 27, so
      // size is 27 + m, which is 7 + l + m. A sample whose manifest GPS text is empty must have no
      // 'g' part.
      bool hasGps = 5 + l < size && b[off + 5 + l] == 'g';
      if (gps[i]["valid"] == "V") ++voidFixes;
      EXPECT_EQ(hasGps, gps[i]["text"] != "");
      if (hasGps) {
        size_t m = b[off + 6 + l];
        EXPECT_EQ(7 + l + m, size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[off + 7 + l]), m), gps[i]["text"]);
      }
    }
    // Across these samples, at least one fix must be void ('V').
    EXPECT_GT(voidFixes, 0);
  }
}

TEST(SampleCard, SeiUnitsComeFirstAndCarryTheManifestBlocks) {
  auto clips = Files("sei");
  ASSERT_FALSE(clips.empty());
  for (const json& f : clips) {
    SCOPED_TRACE(f["path"].get<std::string>());
    Input in(kCard / f["path"].get<std::string>());
    ASSERT_NE(in.ctx, nullptr);
    const json& sei = f["sei"];
    const std::string uuid = f["seiUnit"]["uuid"];
    AVPacket* pkt = av_packet_alloc();
    size_t n = 0;
    while (av_read_frame(in.ctx, pkt) >= 0) {
      if (pkt->stream_index == 0) {
        // Only the packet's first unit is parsed, so every stream-0 packet must begin with this
        // SEI unit. Combined with the count check below, this gives one SEI per frame.
        std::vector<uint8_t> p(pkt->data, pkt->data + pkt->size);
        ASSERT_LT(n, sei.size());
        // length-prefixed unit: 4 bytes, NAL header (type 6), payload type 5, size 96, identifier
        uint32_t len = BE32(p, 0);
        ASSERT_EQ(p[4] & 0x1F, 6);
        ASSERT_EQ(p[5], 5);
        ASSERT_EQ(p[6], 96);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[7]), 16), uuid);
        // the block is stored as it is: no start-code-like run inside the unit
        for (size_t i = 5; i + 2 < 4 + len; ++i)
          ASSERT_FALSE(p[i] == 0 && p[i + 1] == 0 && p[i + 2] <= 3) << "at " << i;
        // This puts the block right after the 16-byte identifier at unit bytes 7 to 22. The
        // offsets below hold only because the run check rules out inserted escape bytes that would
        // shift them.
        const size_t block = 5 + 18;  // payload starts at unit byte 5; block at payload byte 18
        const json& e = sei[n];
        EXPECT_EQ(p[block + 1], e["hasFix"]);
        EXPECT_EQ(p[block + 2], e["speedUnit"]);
        EXPECT_EQ(Raw<double>(p, block + 24), e["latitude"]);
        EXPECT_EQ(Raw<double>(p, block + 32), e["longitude"]);
        EXPECT_EQ(Raw<double>(p, block + 40), e["speed"]);
        EXPECT_EQ(Raw<double>(p, block + 56), e["gx"]);
        EXPECT_EQ(Raw<double>(p, block + 64), e["gy"]);
        EXPECT_EQ(Raw<double>(p, block + 72), e["gz"]);
        ++n;
      } else if (in.ctx->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        // pkt->data[4] is again the NAL header after the 4-byte length. No other video stream may
        // begin with an SEI unit.
        EXPECT_NE(pkt->data[4] & 0x1F, 6);  // the other camera carries no SEI
      }
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    EXPECT_EQ(n, sei.size());
    // Together with the per-packet checks, this means exactly one SEI per stream-0 frame.
    EXPECT_EQ(n, f["frames"]);
    // fixes and a stretch without one; the impact shows with the viewer's marker formula
    int marks = 0, withFix = 0;
    for (const json& e : sei) {
      withFix += e["hasFix"].get<int>();
      double x = e["gx"], y = e["gy"], z = e["gz"];
      // The z axis counts with weight 0.9. For example, gx 0.3, gy 0.2, gz 0 gives sqrt(0.13) ≈
      // 0.36, which is a mark.
      if (std::sqrt(x * x + y * y + 0.9 * z * z) >= 0.35) ++marks;
    }
    EXPECT_GE(marks, 1);
    EXPECT_LE(marks, 3);
    EXPECT_GT(withFix, 0);
    // The drive must contain both fixes and a stretch without one, so withFix lies strictly
    // between 0 and the block count.
    EXPECT_LT(withFix, int(sei.size()));
  }
}

TEST(SampleCard, AviRecordsSitWhereTheUserDataReaderLooks) {
  for (const char* layout : {"avi-dats", "avi-meta"}) {
    auto clips = Files(layout);
    ASSERT_FALSE(clips.empty()) << layout;
    for (const json& f : clips) {
      SCOPED_TRACE(f["path"].get<std::string>());
      std::vector<uint8_t> b = ReadFile(kCard / f["path"].get<std::string>());
      const json& avi = f["avi"];
      // Offsets are fixed: the movi LIST header is at 1020 and its list type at 1028. The stream
      // headers lie between byte 12 and 1020.
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(&b[0]), 4), "RIFF");
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1020]), 4), "LIST");
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1028]), 4), "movi");
      EXPECT_EQ(avi["moviTypeOffset"], 1028);
      // the data stream's header: type, and length / suggested buffer size = record count
      size_t strh = 0;
      int seen = 0;
      // Counts "strh" occurrences in the header area and takes the one whose index equals
      // dataStream. strh + 8 skips the chunk id and size to the stream header's fccType.
      for (size_t i = 12; i + 4 < 1020; ++i)
        if (std::memcmp(&b[i], "strh", 4) == 0 && seen++ == int(avi["dataStream"])) {
          strh = i + 8;
          break;
        }
      ASSERT_NE(strh, 0u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[strh]), 4), avi["dataStreamType"]);
      // In the AVI stream header, dwLength is at 32 and dwSuggestedBufferSize at 36. For avi-dats,
      // length itself is the record count. For avi-meta, the count is length divided by the
      // suggested size, so 3000 / 100 gives 30.
      uint32_t length = LE32(b, strh + 32), suggested = LE32(b, strh + 36);
      const uint32_t frames = f["frames"];
      EXPECT_EQ(layout == std::string("avi-meta") ? length / suggested : length, frames);
      // idx1 entries of the data stream point at the records, read at offset + 1036
      size_t idx = avi["idx1Offset"];
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(&b[idx]), 4), "idx1");
      // idx1 is a run of 16-byte entries (chunk id, flags, offset, size) after its 8-byte header,
      // so the chunk size divided by 16 is the entry count. Only entries with the data stream's
      // chunk id are kept, in file order.
      uint32_t entries = LE32(b, idx + 4) / 16;
      std::vector<uint32_t> offsets;
      for (uint32_t e = 0; e < entries; ++e)
        if (std::memcmp(&b[idx + 8 + 16 * e], avi["dataChunkId"].get<std::string>().c_str(), 4) == 0)
          offsets.push_back(LE32(b, idx + 8 + 16 * e + 8));
      ASSERT_EQ(offsets.size(), frames);
      const json& gps = f["metadata"]["gps"];
      const json& g = f["metadata"]["gsensor"];
      for (uint32_t i = 0; i < frames; ++i) {
        // Index offsets count from the movi list type at 1028. The chunk header therefore sits at
        // offset + 1028 and its data at offset + 1036, which the chunk-id check at r - 8 confirms;
        // offset 4 puts the record at 1040.
        size_t r = size_t(offsets[i]) + 1036;
        EXPECT_EQ(r, avi["recordOffsets"][i]);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[r - 8]), 4), avi["dataChunkId"]);
        if (layout == std::string("avi-dats")) {
          EXPECT_EQ(LE32(b, r), 0x000001FFu);
          EXPECT_EQ(LE32(b, r + 4) & 0xFFFFFF, 0x03260Au);
          EXPECT_EQ(double(Raw<float>(b, r + 40)), g[i]["x"]);
          float lat = Raw<float>(b, r + 60), lon = Raw<float>(b, r + 64);
          uint32_t flags = LE32(b, r + 52);
          // Flag bits 0-1 equal to 1 keep the stored latitude positive, and bits 2-3 equal to 4
          // keep the longitude positive; any other value negates it. Void fixes store zeros.
          if (gps[i]["valid"] == "A") {
            EXPECT_EQ((flags & 3) == 1 ? double(lat) : -double(lat), gps[i]["latitude"]);
            EXPECT_EQ((flags & 0xC) == 4 ? double(lon) : -double(lon), gps[i]["longitude"]);
          } else {
            EXPECT_EQ(lat, 0.0f);
            EXPECT_EQ(lon, 0.0f);
          }
        } else {
          // Meta records store x as a double, which is compared after narrowing to float.
          EXPECT_EQ(double(float(Raw<double>(b, r + 4))), g[i]["x"]);
          // The event time at 36 counts only when "EVENT" sits at 44; otherwise the expected time
          // is 0.
          bool event = std::memcmp(&b[r + 44], "EVENT", 5) == 0;
          EXPECT_EQ(event ? Raw<int32_t>(b, r + 36) : 0, g[i]["eventTime"]);
          char status = char(b[r + 98]);
          if (gps[i]["valid"] == "A") {
            ASSERT_EQ(status, 'A');
            // The stored latitude uses the ddmm.mmmm form: 4807.038 splits into 48 degrees and
            // 7.038 minutes, giving 48.1173. An 'S' at 96 negates it. Speed at 76 is in knots;
            // multiplying by 1.852 gives km/h.
            double raw = Raw<double>(b, r + 52), d = std::trunc(raw / 100.0);
            double lat = d + (raw - 100.0 * d) / 60.0;
            EXPECT_NEAR(b[r + 96] == 'S' ? -lat : lat, gps[i]["latitude"].get<double>(), 1e-12);
            EXPECT_NEAR(Raw<double>(b, r + 76) * 1.852, gps[i]["speed"].get<double>(), 1e-12);
          } else {
            EXPECT_EQ(gps[i]["latitude"], 0.0);
          }
        }
      }
    }
  }
}

TEST(SampleCard, DriveIsBelievable) {
  int voidFixes = 0;
  for (const json& f : Files()) {
    const json& drive = f["drive"];
    for (size_t s = 1; s < drive.size(); ++s) {
      // Flat-earth distance between consecutive drive points, using 111320 m per degree of
      // latitude and scaling longitude by cos(latitude). For example, 0.0001 degree of latitude is
      // about 11 m.
      double dlat = (drive[s]["latitude"].get<double>() - drive[s - 1]["latitude"].get<double>()) * 111320.0;
      double dlon = (drive[s]["longitude"].get<double>() - drive[s - 1]["longitude"].get<double>()) * 111320.0 *
                    std::cos(drive[s]["latitude"].get<double>() * M_PI / 180.0);
      EXPECT_LT(std::hypot(dlat, dlon), 40.0) << f["path"];  // under 144 km/h
      EXPECT_GE(drive[s]["speedKmh"].get<double>(), 0.0);
    }
    if (f.contains("metadata") && f["metadata"].contains("gps"))
      for (const json& r : f["metadata"]["gps"])
        if (r["valid"] != "A" && r["valid"] != "") ++voidFixes;
  }
  EXPECT_GT(voidFixes, 0);
}

namespace {

// Power of one frequency in a block of samples (Goertzel).
double ToneLevel(const std::vector<float>& x, size_t from, size_t n, double hz, int rate) {
  // Goertzel recurrence with coefficient 2cos(w); the return value is the squared magnitude at hz.
  // Indices past the end of x are ignored, so a short block gives a lower level rather than an
  // error.
  double w = 2.0 * M_PI * hz / rate, c = 2.0 * std::cos(w), s1 = 0, s2 = 0;
  for (size_t i = from; i < from + n && i < x.size(); ++i) {
    double s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Returns the decoded samples of the file's best audio stream as floats, with *rate set to its
// sample rate. An unopenable file, a missing audio stream or a decoder that fails to open gives an
// empty vector and leaves *rate untouched.
std::vector<float> DecodeAudio(const fs::path& path, int* rate) {
  std::vector<float> out;
  Input in(path);
  if (!in.ctx) return out;
  int idx = av_find_best_stream(in.ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (idx < 0) return out;
  const AVCodecParameters* par = in.ctx->streams[idx]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, par);
  if (avcodec_open2(dec, codec, nullptr) < 0) return out;
  *rate = dec->sample_rate;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto drain = [&] {
    // Takes nb_samples values from the first data plane only. S16 samples are scaled by 1/32768;
    // any other format is read as 32-bit float.
    while (avcodec_receive_frame(dec, frame) == 0)
      for (int i = 0; i < frame->nb_samples; ++i)
        out.push_back(frame->format == AV_SAMPLE_FMT_S16 ? reinterpret_cast<int16_t*>(frame->data[0])[i] / 32768.0f
                                                         : reinterpret_cast<float*>(frame->data[0])[i]);
  };
  while (av_read_frame(in.ctx, pkt) >= 0) {
    if (pkt->stream_index == idx && avcodec_send_packet(dec, pkt) == 0) drain();
    av_packet_unref(pkt);
  }
  avcodec_send_packet(dec, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  return out;
}

}  // namespace

TEST(SampleCard, EachSecondHasTheManifestTone) {
  for (const json& f : Files()) {
    // AAC audio in an AVI container is skipped by this check.
    if (f["audio"]["codec"] == "aac" && f["container"] == "avi") continue;
    SCOPED_TRACE(f["path"].get<std::string>());
    int rate = 0;
    std::vector<float> pcm = DecodeAudio(kCard / f["path"].get<std::string>(), &rate);
    ASSERT_EQ(rate, f["audio"]["sampleRate"]);
    const json& tones = f["audio"]["toneHz"];
    ASSERT_GE(pcm.size(), size_t(rate) * tones.size());
    for (size_t s = 0; s < tones.size(); ++s) {
      // Examines only the middle half of each second. At 48000 Hz, second 2 uses samples 108000 to
      // 131999, away from the tone changes at the edges.
      size_t from = s * size_t(rate) + size_t(rate) / 4, n = size_t(rate) / 2;  // the middle of the second
      double hz = tones[s];
      double on = ToneLevel(pcm, from, n, hz, rate);
      // In power terms, the tone must be more than 20 times stronger than the levels 100 Hz below
      // and 100 Hz above it.
      EXPECT_GT(on, 20.0 * ToneLevel(pcm, from, n, hz - 100.0, rate)) << "second " << s;
      EXPECT_GT(on, 20.0 * ToneLevel(pcm, from, n, hz + 100.0, rate)) << "second " << s;
    }
  }
}

TEST(SampleCard, DarkStretchIsDarkAndTheRestIsNot) {
  int checked = 0;
  for (const json& f : Files()) {
    // Only clips with a dark stretch are checked, and only its first interval.
    if (f["dark"].empty()) continue;
    SCOPED_TRACE(f["path"].get<std::string>());
    double from = f["dark"][0]["from"], to = f["dark"][0]["to"];
    Input in(kCard / f["path"].get<std::string>());
    ASSERT_NE(in.ctx, nullptr);
    const AVCodecParameters* par = in.ctx->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec, par);
    ASSERT_EQ(avcodec_open2(dec, codec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double darkMax = 0, lightMin = 255;
    int n = 0;
    auto drain = [&] {
      while (avcodec_receive_frame(dec, frame) == 0) {
        // Frame time comes from decode order and the clip's fps, so frame 45 at 30 fps is 1.5 s.
        double t = double(n++) / f["fps"].get<int>();
        double sum = 0;
        // the scene below the burned-in clock
        for (int y = frame->height / 4; y < frame->height * 3 / 4; ++y)
          for (int x = 0; x < frame->width; ++x) sum += frame->data[0][y * frame->linesize[0] + x];
        // Rows height/4 up to 3*height/4 make up half the height (rows 180 to 539 of 720), hence
        // height/2 in the divisor. The values are 8-bit luma.
        double mean = sum / (frame->width * (frame->height / 2));
        // Frames within 0.05 s of either boundary count toward neither bound, so transition frames
        // do not decide either one.
        if (t >= from + 0.05 && t < to - 0.05) darkMax = std::max(darkMax, mean);
        if (t < from - 0.05 || t >= to + 0.05) lightMin = std::min(lightMin, mean);
      }
    };
    while (av_read_frame(in.ctx, pkt) >= 0) {
      if (pkt->stream_index == 0 && avcodec_send_packet(dec, pkt) == 0) drain();
      av_packet_unref(pkt);
    }
    avcodec_send_packet(dec, nullptr);
    drain();
    EXPECT_LT(darkMax, 40.0);
    EXPECT_GT(lightMin, 80.0);
    ++checked;
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
  }
  // Fails if no original clip has a dark stretch.
  EXPECT_GE(checked, 1);
}
