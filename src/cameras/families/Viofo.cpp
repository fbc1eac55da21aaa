// Viofo and the other Novatek cameras: DCIM/Movie/2024_0501_101500_0001F.MP4 (sequence number and
// camera letter, either may be missing); locked clips in RO, parking ones in Parking.
// Their records: Novatek freeGPS blocks (layouts/FreeGps.cpp).
#include "cameras/Names.h"
#include "cameras/layouts/Layouts.h"

namespace cameras {

namespace {

bool Match(const NameContext& where, Recognised* out) {
  std::string_view stem;
  if (!name::SplitVideoExtension(where.name, &stem) || stem.size() < 18 || stem.size() > 24) return false;
  int y, mo, d, h, mi, s;
  if (!name::Digits(stem, 0, 4, &y) || stem[4] != '_' || !name::Digits(stem, 5, 2, &mo) ||
      !name::Digits(stem, 7, 2, &d) || stem[9] != '_' || !name::Digits(stem, 10, 2, &h) ||
      !name::Digits(stem, 12, 2, &mi) || !name::Digits(stem, 14, 2, &s) || stem[16] != '_')
    return false;
  if (!name::ValidDateTime(y, mo, d, h, mi, s)) return false;
  // The rest: up to six digits, then at most one camera letter.
  const std::string_view rest = stem.substr(17);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits > 6 || rest.size() - digits > 1) return false;
  if (digits < rest.size()) {
    switch (name::Upper(rest[digits])) {
      case 'F': out->position = kFront; out->channel = 0; break;
      case 'R': out->position = kRear; out->channel = 1; break;
      case 'I': out->position = kInterior; out->channel = 2; break;
      default: return false;
    }
  }
  name::SetDateTime(out, y, mo, d, h, mi, s);
  if (name::EqualsNoCase(where.parent, "RO") || name::EqualsNoCase(where.parent, "EMR") ||
      name::EqualsNoCase(where.parent, "Event"))
    out->kind = kEvent;
  else if (name::EqualsNoCase(where.parent, "Parking"))
    out->kind = kParking;
  else
    out->kind = kNormal;
  // The sequence number counts files, so the front and rear of one moment may differ in it.
  out->cameraTag.reserve(rest.size());
  for (char c : rest) out->cameraTag += name::Upper(c);
  return true;
}

}  // namespace

namespace {
constexpr LayoutReader kReaders[] = {
    {"novatek-freegps", 10, [](Mp4File& m, const char*, CameraTrack* o) { return ReadNovatekGps(m, o, false); }},
    // The one that reads most: 32 KiB steps through the media data.
    {"novatek-freegps", 80, [](Mp4File& m, const char*, CameraTrack* o) { return ReadNovatekGps(m, o, true); }},
};
}  // namespace

extern const CameraFamily kViofoFamily = {"Viofo", Match, kReaders};

}  // namespace cameras
