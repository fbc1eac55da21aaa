// One-minute clips of every metadata layout, the size a camera writes them (30 frames a second, two
// video tracks or a video and an audio stream of realistic sizes). The media data is left sparse, so
// the files take little disk space while the metadata sits where it would in a real clip.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../tests/metadata/Fixtures.h"

namespace oneminute {

using namespace fixtures;

constexpr int kFrames = 1800;
constexpr uint32_t kVideoBytes = 40000;  // per frame, both channels together
constexpr uint32_t kAudioBytes = 1600;   // per frame period

struct SparseFile {
  uint64_t size = 0;
  std::vector<std::pair<uint64_t, Bytes>> pieces;
  void Put(uint64_t at, Bytes b) {
    size = std::max<uint64_t>(size, at + b.size());
    pieces.emplace_back(at, std::move(b));
  }
  bool Write(const std::string& path) const {
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return false;
    bool ok = ::ftruncate(fd, off_t(size)) == 0;
    for (const auto& [at, b] : pieces) ok = ok && ::pwrite(fd, b.data(), b.size(), off_t(at)) == ssize_t(b.size());
    ::close(fd);
    return ok;
  }
};

inline std::string Rmc(int i) {
  char buf[128];
  const double lat = 3540.8720 + i * 0.0011, lon = 13946.0260 + i * 0.0013;
  std::snprintf(buf, sizeof buf, "$GPRMC,%02d%02d%02d.00,A,%.4f,N,%.4f,E,%05.1f,%05.1f,010524,,,A*00", 10,
                15 + i / 1800, (i / 30) % 60, lat, lon, 21.6 + (i % 50) * 0.1, 40.0 + (i % 90));
  return buf;
}

inline Bytes VideoTrakTable(uint32_t frames) {
  std::vector<uint32_t> sizes(frames, kVideoBytes / 2);
  return Trak(Hdlr("vide"), Stsz(frames, sizes) + Stco(std::vector<uint32_t>(frames, 0)));
}

// GPSR and SENS in udta after the tracks (MovieSimpleParser).
inline bool GpsrSens(const std::string& path) {
  std::vector<std::string> sentences;
  std::vector<Sample24> samples;
  for (int i = 0; i < kFrames; ++i) {
    sentences.push_back(Rmc(i));
    samples.push_back({0.01f * (i % 7), -0.02f, 0.98f, i == 900 ? 30 : 0});
  }
  SparseFile f;
  const Bytes ftyp = Ftyp();
  const uint64_t mdat = uint64_t(kFrames) * (kVideoBytes + kAudioBytes);
  f.Put(0, ftyp + BE32(uint32_t(8 + mdat)) + "mdat");
  f.Put(ftyp.size() + 8 + mdat,
        Atom("moov", Atom("mvhd", Zeros(100)) + VideoTrakTable(kFrames) + VideoTrakTable(kFrames) +
                         Trak(Hdlr("soun"), Stsz(kFrames * 800)) +
                         Atom("udta", Gpsr(sentences) + Atom("SENS", SensBody(samples)))));
  return f.Write(path);
}

// A metadata track behind an AMBA atom, one sample per frame interleaved with the video (AmbaParser).
inline bool MetadataTrack(const std::string& path) {
  SparseFile f;
  const Bytes ftyp = Ftyp();
  const uint64_t base = ftyp.size() + 8;
  const uint64_t stride = kVideoBytes + kAudioBytes;
  std::vector<uint32_t> offsets, sizes;
  for (int i = 0; i < kFrames; ++i) {
    char accel[48];
    std::snprintf(accel, sizeof accel, "%.3f,%.3f,%.3f", 0.01 * (i % 7), -0.02, 0.98);
    const Bytes s = AmbaSample(accel, Rmc(i));
    const uint64_t at = base + uint64_t(i) * stride + kVideoBytes;
    offsets.push_back(uint32_t(at));
    sizes.push_back(uint32_t(s.size()));
    f.Put(at, s);
  }
  const uint64_t mdat = uint64_t(kFrames) * stride;
  f.Put(0, ftyp + BE32(uint32_t(8 + mdat)) + "mdat");
  f.Put(base + mdat, Atom("moov", Atom("mvhd", Zeros(100)) + Atom("udta", Atom("AMBA", Zeros(8))) +
                                      VideoTrakTable(kFrames) +
                                      Trak(Hdlr("meta"), Stsz(kFrames, sizes) + Stco(offsets), true)));
  return f.Write(path);
}

// A camera AVI: video, audio and a "dats" or "meta" stream, idx1 at the end (both AVI parsers).
inline bool CameraAviMinute(const std::string& path, bool dats) {
  AviStreamSpec video, audio, meta;
  video.length = kFrames;
  audio.type = "auds";
  audio.twocc = "wb";
  meta.type = dats ? "dats" : "meta";
  meta.twocc = dats ? "dt" : "mt";
  meta.suggestedBufferSize = 128;
  meta.length = dats ? kFrames : kFrames * 128;
  SparseFile f;
  const Bytes head = CameraAvi({video, audio, meta}).substr(0, 1020);
  uint64_t rel = 4;  // chunk offsets count from the "movi" type at 1028
  Bytes idx;
  auto chunk = [&](const std::string& id, uint32_t size, const Bytes& body) {
    f.Put(1028 + rel, id + LE32(size) + body);
    idx += id + LE32(0x10) + LE32(uint32_t(rel)) + LE32(size);
    rel += 8 + size + (size & 1);
  };
  for (int i = 0; i < kFrames; ++i) {
    chunk("00dc", kVideoBytes, "");
    chunk("01wb", kAudioBytes, "");
    const Bytes r = dats ? DatsRecord(0.01f * (i % 7), -0.02f, 0.98f, 0x5, 40.0f, 35.68f + i * 1e-5f, 139.77f, true)
                         : UserDataRecord(0.01 * (i % 7), -0.02, 0.98, "", 0, 3540.872 + i * 0.001, 13946.026, 21.6,
                                          'N', 'E', 'A');
    chunk("02" + meta.twocc, uint32_t(r.size()), r);
  }
  const uint64_t idxAt = 1028 + rel;
  f.Put(idxAt, Chunk("idx1", idx));
  f.Put(0, Bytes("RIFF") + LE32(uint32_t(f.size - 8)) + head.substr(8) + Bytes("LIST") + LE32(uint32_t(idxAt - 1028)) + "movi");
  return f.Write(path);
}

}  // namespace oneminute
