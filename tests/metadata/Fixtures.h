// Small hand-made recordings for the metadata tests: MP4 atoms, metadata-track samples, AVI files with
// "dats" and "meta" streams, H.264 SEI units. Everything is built in memory and written to a scratch
// folder of the test (also used by the fuzz seeds and the benchmark).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::string;

inline Bytes BE32(uint32_t v) {
  return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline Bytes BE64(uint64_t v) { return BE32(uint32_t(v >> 32)) + BE32(uint32_t(v)); }
inline Bytes LE16(uint16_t v) { return Bytes{char(v), char(v >> 8)}; }
inline Bytes LE32(uint32_t v) { return Bytes{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
template <class T>
Bytes Raw(T v) {
  Bytes b(sizeof v, '\0');
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}
inline Bytes Zeros(size_t n) { return Bytes(n, '\0'); }

// ---- MP4 ----

inline Bytes Atom(const char* type, const Bytes& body) { return BE32(uint32_t(8 + body.size())) + type + body; }
inline Bytes Atom64(const char* type, const Bytes& body) { return BE32(1) + type + BE64(16 + body.size()) + body; }
inline Bytes Ftyp() { return Atom("ftyp", Bytes("isom") + BE32(0x200) + "isomiso2avc1mp41"); }
// Handler type sits at atom offset 16.
inline Bytes Hdlr(const char* handler) { return Atom("hdlr", Zeros(8) + handler + Zeros(12) + "handler" + '\0'); }
// Sample count at atom offset 16, sizes from 20.
inline Bytes Stsz(uint32_t count, const std::vector<uint32_t>& sizes = {}) {
  Bytes b = Zeros(4) + BE32(0) + BE32(count);
  for (uint32_t s : sizes) b += BE32(s);
  return Atom("stsz", b);
}
// Chunk offsets from atom offset 16.
inline Bytes Stco(const std::vector<uint32_t>& offsets) {
  Bytes b = Zeros(4) + BE32(uint32_t(offsets.size()));
  for (uint32_t o : offsets) b += BE32(o);
  return Atom("stco", b);
}
inline Bytes GpsrBody(const std::vector<std::string>& sentences) {
  Bytes b;
  for (const auto& s : sentences) b += Zeros(4) + LE32(uint32_t(s.size())) + s;
  return b;
}
inline Bytes Gpsr(const std::vector<std::string>& sentences) { return Atom("GPSR", GpsrBody(sentences)); }

struct Sample24 {
  float x, y, z;
  int32_t eventTime;
};
inline Bytes SensBody(const std::vector<Sample24>& samples) {
  Bytes b;
  for (const auto& s : samples) b += Raw(s.x) + Raw(s.y) + Raw(s.z) + Zeros(4) + Raw(s.eventTime) + Zeros(4);
  return b;
}
inline Bytes Trak(const Bytes& handler, const Bytes& stbl, bool nullMediaHeader = false) {
  Bytes minf = (nullMediaHeader ? Atom("nmhd", Zeros(4)) : Atom("vmhd", Zeros(12))) + Atom("stbl", stbl);
  return Atom("trak", Atom("tkhd", Zeros(84)) + Atom("mdia", Atom("mdhd", Zeros(24)) + handler + Atom("minf", minf)));
}
inline Bytes VideoTrak(uint32_t frames) { return Trak(Hdlr("vide"), Stsz(frames)); }
inline Bytes AudioTrak(uint32_t samples) { return Trak(Hdlr("soun"), Stsz(samples)); }

// A metadata-track sample: FD 10 ?? 'G' L accel ['g' M nmea].
inline Bytes AmbaSample(const std::string& accel, const std::string& nmea = "", bool withGps = true) {
  Bytes b = Bytes{char(0xFD), char(0x10), char(0x00), 'G', char(accel.size())} + accel;
  if (withGps) b += Bytes{'g', char(nmea.size())} + nmea;
  return b;
}

// A whole metadata-track MP4: ftyp, mdat holding the samples (one per chunk), moov with a video track
// (videoFrames) and, when metaFirst is false, the metadata track after it.
inline Bytes AmbaMp4(const std::vector<Bytes>& samples, uint32_t videoFrames, const Bytes& extraTracks = "") {
  Bytes ftyp = Ftyp();
  Bytes mdatBody;
  std::vector<uint32_t> offsets, sizes;
  const uint32_t base = uint32_t(ftyp.size() + 8);
  for (const auto& s : samples) {
    offsets.push_back(base + uint32_t(mdatBody.size()));
    sizes.push_back(uint32_t(s.size()));
    mdatBody += s;
  }
  Bytes meta = Trak(Hdlr("meta"), Stsz(uint32_t(samples.size()), sizes) + Stco(offsets), true);
  return ftyp + Atom("mdat", mdatBody) + Atom("moov", Atom("mvhd", Zeros(100)) + VideoTrak(videoFrames) + extraTracks + meta);
}

// ---- AVI ----

struct AviStreamSpec {
  std::string type = "vids";  // strh fccType
  std::string twocc = "dc";   // chunk id suffix
  uint32_t start = 0, length = 0, suggestedBufferSize = 0;
  std::vector<Bytes> chunks;
  uint32_t strhSize = 56;
};

inline Bytes Chunk(const std::string& id, const Bytes& body) {
  return id + LE32(uint32_t(body.size())) + body + (body.size() % 2 ? Bytes(1, '\0') : Bytes());
}
inline Bytes List(const char* type, const Bytes& body) { return Bytes("LIST") + LE32(uint32_t(4 + body.size())) + type + body; }

inline Bytes Strh(const AviStreamSpec& s) {
  Bytes b = s.type + Bytes("H264") + LE32(0) + LE32(0) + LE32(0) + LE32(1) + LE32(30) + LE32(s.start) + LE32(s.length) +
            LE32(s.suggestedBufferSize) + LE32(0) + LE32(0) + Zeros(8);
  b.resize(s.strhSize, '\0');
  return Chunk("strh", b);
}

// A camera AVI: the header is padded with JUNK so that the "movi" list type stands at moviAt from the
// start of the file (1028 as the camera writes it), after `prefix` stray bytes.
inline Bytes CameraAvi(const std::vector<AviStreamSpec>& streams, size_t prefix = 0, size_t moviAt = 1028) {
  Bytes hdrl = Chunk("avih", Zeros(56));
  for (const auto& s : streams) hdrl += List("strl", Strh(s) + Chunk("strf", Zeros(40)));
  Bytes head = Bytes("AVI ") + List("hdrl", hdrl);
  // RIFF header (8) + head + JUNK header (8) + padding + LIST header (8) puts "movi" at moviAt.
  const size_t before = prefix + 8 + head.size() + 8;
  if (moviAt < before + 8) std::abort();
  // The JUNK body is not padded: the camera's walk skips it by its size.
  head += Bytes("JUNK") + LE32(uint32_t(moviAt - before - 8)) + Zeros(moviAt - before - 8);

  Bytes movi, idx;
  // Chunks interleaved by position: chunk k of every stream, stream by stream.
  size_t most = 0;
  for (const auto& s : streams) most = std::max(most, s.chunks.size());
  for (size_t k = 0; k < most; ++k) {
    for (size_t n = 0; n < streams.size(); ++n) {
      if (k >= streams[n].chunks.size()) continue;
      const std::string id = std::string{'0', char('0' + n)} + streams[n].twocc;
      idx += id + LE32(0x10) + LE32(uint32_t(4 + movi.size())) + LE32(uint32_t(streams[n].chunks[k].size()));
      movi += Chunk(id, streams[n].chunks[k]);
    }
  }
  Bytes body = head + List("movi", movi) + Chunk("idx1", idx);
  return Zeros(prefix) + "RIFF" + LE32(uint32_t(body.size())) + body;
}

// DataStreamRecord of the "dats" stream.
inline Bytes DatsRecord(float x, float y, float z, uint32_t hemisphereFlags, float speed, float lat, float lon,
                        bool goodSignature = true) {
  Bytes b = LE32(goodSignature ? 0x1FF : 0x1FE) + LE32(0x7703260A) + Zeros(32);
  b += Raw(x) + Raw(y) + Raw(z) + LE32(hemisphereFlags) + Raw(speed) + Raw(lat) + Raw(lon);
  return b;
}

// UserDataRecord of the "meta" stream.
inline Bytes UserDataRecord(double x, double y, double z, const char* tag, int32_t eventTime, double rawLat,
                            double rawLon, double knots, char latH, char lonH, char status, size_t size = 128) {
  Bytes b = Zeros(4) + Raw(x) + Raw(y) + Raw(z) + Zeros(8) + Raw(eventTime) + Zeros(4);
  Bytes t(8, '\0');
  std::memcpy(t.data(), tag, std::min<size_t>(std::strlen(tag), 8));
  b += t + Raw(rawLat) + Raw(rawLon) + Zeros(8) + Raw(knots) + Zeros(12) + Bytes{latH, lonH, status};
  b.resize(size, '\0');
  return b;
}

// ---- files ----

class ScratchDir {
 public:
  ScratchDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    if (base.empty() || base.back() != '/') base += '/';
    std::string tmpl = base + "ovrano-meta-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) std::abort();
    path_ = buf.data();
  }
  ~ScratchDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    std::string p = path_ + "/" + name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace fixtures
