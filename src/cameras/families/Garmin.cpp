// Garmin: DCIM/100EVENT/GRMN0001.MP4. The name has no time (the container's creation time is the
// start); the folder gives the kind.
// Its records: a `text` track of binary samples, "PNDM" (after an optional 4-byte size) then at +8
// the speed (big-endian uint16, mph) and at +12 and +16 latitude and longitude (int32 semicircles,
// 2^31 = 180 degrees), one a second; the time is the clip's start plus the sample's.
// Reference: exiftool's QuickTimeStream documentation of Garmin.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/Bytes.h"
#include "cameras/Names.h"
#include "cameras/families/Families.h"

namespace cameras {

namespace {

bool Match(const NameContext& where, Recognised* out) {
  std::string_view stem;
  int number;
  if (!name::SplitVideoExtension(where.name, &stem) || stem.size() != 8 || !name::StartsWithNoCase(stem, "GRMN") ||
      !name::Digits(stem, 4, 4, &number))
    return false;
  const std::string_view folder = where.parent;
  if (name::ContainsNoCase(folder, "EVENT")) out->kind = kEvent;
  else if (name::ContainsNoCase(folder, "UNSVD")) out->kind = kNormal;
  else if (name::ContainsNoCase(folder, "SAVED")) out->kind = kManual;
  else if (name::ContainsNoCase(folder, "PARK")) out->kind = kParking;
  else out->kind = kNormal;
  out->timeFromContainer = true;
  out->momentTag = std::string(stem.substr(4));
  return true;
}

}  // namespace

size_t GarminPndmAt(const uint8_t* p, size_t n) {
  if (n >= 4 && !std::memcmp(p, "PNDM", 4)) return 0;
  if (n >= 8 && p[0] == 0 && !std::memcmp(p + 4, "PNDM", 4)) return 4;
  return SIZE_MAX;
}

bool ReadGarminText(Mp4File& mp4, CameraTrack* out) {
  for (const Mp4Track& track : mp4.Tracks()) {
    if (std::memcmp(track.handler, "text", 4) != 0 && std::memcmp(track.handler, "sbtl", 4) != 0) continue;
    const std::vector<Sample> samples = mp4.Samples(track, kMaxFixes);
    const int64_t created = mp4.CreationSeconds();
    bool garmin = false;
    mp4.ReadSpans(SpansOf(samples), ovrano::kMaxCameraSample, [&](size_t i, const uint8_t* p, size_t n) {
      const Sample& s = samples[i];
      const size_t pndm = GarminPndmAt(p, n);
      if (pndm == SIZE_MAX || n < pndm + 20) return;
      garmin = true;
      const double speed = ovrano::ReadBE16(p + pndm + 8) * kMphToKmh;
      const double lat = SemicirclesToDegrees(int32_t(ovrano::ReadBE32(p + pndm + 12)));
      const double lon = SemicirclesToDegrees(int32_t(ovrano::ReadBE32(p + pndm + 16)));
      const int64_t clock = created == kNoTime ? kNoTime : created * 1000 + int64_t(std::llround(s.time * 1000));
      AddFix(out, s.time, lat, lon, speed, 0, clock, true);
    });
    if (garmin) return true;
  }
  return false;
}

namespace {
constexpr LayoutReader kReaders[] = {
    {"garmin", 41, [](Mp4File& m, const char*, CameraTrack* o) { return ReadGarminText(m, o); }},
};
}  // namespace

extern const CameraFamily kGarminFamily = {"Garmin", Match, kReaders};

}  // namespace cameras
