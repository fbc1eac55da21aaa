// 70mai Pro: a top-level `GPS ` box of 36-byte records, one a second.
#include <string>

#include "cameras/CameraTrack.h"
#include "ffplay/ParserCommon.h"

namespace cameras {

bool ReadMai70Gps(Mp4File& mp4, CameraTrack* out) {
  const Box* box = mp4.FindTop("GPS ");
  if (!box) return false;
  constexpr size_t kRecord = 36;
  const std::string body = mp4.Read(box->Body(), box->BodySize(), kRecord * kMaxFixes);
  const auto* p = reinterpret_cast<const uint8_t*>(body.data());
  const int64_t start = mp4.CreationSeconds();
  for (size_t at = 0; at + kRecord <= body.size(); at += kRecord) {
    const uint8_t* r = p + at;
    bool zero = true;
    for (size_t i = 0; i < kRecord && zero; ++i) zero = r[i] == 0;
    if (zero) break;  // the list ends
    using ovrano::ReadLE32;
    const uint32_t valid = ReadLE32(r + 4), seconds = ReadLE32(r + 8), metresPerHour = ReadLE32(r + 12);
    if (!valid || (r[16] != 'N' && r[16] != 'S') || (r[21] != 'E' && r[21] != 'W')) continue;
    double lat = DdmmToDegrees(ReadLE32(r + 17) / 1e3), lon = DdmmToDegrees(ReadLE32(r + 22) / 1e3);
    if (r[16] == 'S') lat = -lat;
    if (r[21] == 'W') lon = -lon;
    // No date in the record: the camera's clock at the clip's start plus the record's second.
    const int64_t clock = start == kNoTime ? kNoTime : (start + int64_t(seconds)) * 1000;
    AddFix(out, double(seconds), lat, lon, metresPerHour / 1000.0, 0, clock, false);
  }
  return true;
}

}  // namespace cameras
