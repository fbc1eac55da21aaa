// Google's camera motion metadata: a `camm` track of little-endian records, each with a type.
#include <cstring>
#include <string>
#include <vector>

#include "cameras/CameraTrack.h"
#include "ffplay/ParserCommon.h"

namespace cameras {

namespace {

double LeDouble(const uint8_t* p) {
  uint64_t v = uint64_t(ovrano::ReadLE32(p)) | (uint64_t(ovrano::ReadLE32(p + 4)) << 32);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}
float LeFloat(const uint8_t* p) {
  uint32_t v = ovrano::ReadLE32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Record sizes by type, the 4-byte header included.
size_t RecordSize(uint16_t type) {
  static const size_t kSizes[] = {16, 12, 16, 16, 16, 28, 60, 16};
  return type < sizeof kSizes / sizeof kSizes[0] ? kSizes[type] : 0;
}

}  // namespace

bool ReadCammGps(Mp4File& mp4, CameraTrack* out) {
  for (const Mp4Track& track : mp4.Tracks()) {
    if (std::memcmp(track.format, "camm", 4) != 0) continue;
    const int64_t created = mp4.CreationSeconds();
    const std::vector<Sample> samples = mp4.Samples(track, kMaxFixes);
    mp4.ReadSpans(SpansOf(samples), 1u << 16, [&](size_t i, const uint8_t* p, size_t n) {
      const Sample& s = samples[i];
      for (size_t at = 0; at + 4 <= n;) {
        const uint16_t type = uint16_t(p[at + 2] | p[at + 3] << 8);
        const size_t size = RecordSize(type);
        if (!size || at + size > n) break;
        const uint8_t* r = p + at;
        if (type == 5) {
          AddFix(out, s.time, LeDouble(r + 4), LeDouble(r + 12), 0, 0, kNoTime, false, LeDouble(r + 20));
        } else if (type == 6) {
          // GPS time (seconds since 1980-01-06), fix type, position, altitude, velocities east/north.
          double secs = LeDouble(r + 4);
          constexpr double kGpsEpoch = 315964800;
          // Some cameras write Unix time: only a time far before the clip's creation is GPS time.
          if (created != kNoTime && double(created) - secs > 5 * 365 * 86400.0) secs += kGpsEpoch;
          const int64_t clock = std::isfinite(secs) && secs > 0 && secs < 1e11 ? int64_t(std::llround(secs * 1000)) : kNoTime;
          const int32_t fix = int32_t(ovrano::ReadLE32(r + 12));
          const double east = LeFloat(r + 44), north = LeFloat(r + 48);
          if (fix >= 2) AddFix(out, s.time, LeDouble(r + 16), LeDouble(r + 24), std::hypot(east, north) * kMpsToKmh, 0,
                               clock, true, LeFloat(r + 32));
        } else if (type == 3) {
          AddG(out, s.time, LeFloat(r + 4) / kStandardGravity, LeFloat(r + 8) / kStandardGravity,
               LeFloat(r + 12) / kStandardGravity);
        }
        at += size;
      }
    });
    return true;
  }
  return false;
}

}  // namespace cameras
