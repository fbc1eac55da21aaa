// Google's camera motion metadata (CAMM): a `camm` track whose samples hold little-endian records,
// each a 2-byte reserved field, a 2-byte type and the type's fields:
//   type 3  acceleration x, y, z (float, m/s^2)
//   type 5  latitude, longitude, altitude (double)
//   type 6  GPS time (double, s since 1980-01-06), fix type (int32), latitude, longitude (double),
//           altitude, accuracies, velocity east, north, up, speed accuracy (float)
// Reference: Google's "Camera Motion Metadata Spec" (Street View), and exiftool's QuickTime camm tags.
#include <cstring>
#include <string>
#include <vector>

#include "bytes/Bytes.h"
#include "cameras/layouts/Layouts.h"

namespace cameras {

namespace {

using ovrano::ReadLEDouble;
using ovrano::ReadLEFloat;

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
    mp4.ReadSpans(SpansOf(samples), ovrano::kMaxCameraSample, [&](size_t i, const uint8_t* p, size_t n) {
      const Sample& s = samples[i];
      for (size_t at = 0; at + 4 <= n;) {
        const uint16_t type = uint16_t(p[at + 2] | p[at + 3] << 8);
        const size_t size = RecordSize(type);
        if (!size || at + size > n) break;
        const uint8_t* r = p + at;
        if (type == 5) {
          AddFix(out, s.time, ReadLEDouble(r + 4), ReadLEDouble(r + 12), 0, 0, kNoTime, false, ReadLEDouble(r + 20));
        } else if (type == 6) {
          // GPS time (seconds since 1980-01-06), fix type, position, altitude, velocities east/north.
          double secs = ReadLEDouble(r + 4);
          constexpr double kGpsEpoch = 315964800;
          // Some cameras write Unix time: only a time far before the clip's creation is GPS time.
          if (created != kNoTime && double(created) - secs > 5 * 365 * 86400.0) secs += kGpsEpoch;
          const int64_t clock = std::isfinite(secs) && secs > 0 && secs < 1e11 ? int64_t(std::llround(secs * 1000)) : kNoTime;
          const int32_t fix = int32_t(ovrano::ReadLE32(r + 12));
          const double east = ReadLEFloat(r + 44), north = ReadLEFloat(r + 48);
          if (fix >= 2) AddFix(out, s.time, ReadLEDouble(r + 16), ReadLEDouble(r + 24), std::hypot(east, north) * kMpsToKmh, 0,
                               clock, true, ReadLEFloat(r + 32));
        } else if (type == 3) {
          AddG(out, s.time, ReadLEFloat(r + 4) / kStandardGravity, ReadLEFloat(r + 8) / kStandardGravity,
               ReadLEFloat(r + 12) / kStandardGravity);
        }
        at += size;
      }
    });
    return true;
  }
  return false;
}

}  // namespace cameras
