// Nextbase: DCIM/Video/240501_101500_001_FH.MP4 (two-digit year; camera F/R, quality H/L);
// Protected holds the event clips.
// No record layout of its own is read: the shared ones are tried on its clips as on any other.
#include "cameras/Names.h"

namespace cameras {

namespace {

bool Match(const NameContext& where, Recognised* out) {
  std::string_view stem;
  if (!name::SplitVideoExtension(where.name, &stem) || stem.size() != 20) return false;
  int y, mo, d, h, mi, s, seq;
  if (!name::Digits(stem, 0, 2, &y) || !name::Digits(stem, 2, 2, &mo) || !name::Digits(stem, 4, 2, &d) ||
      stem[6] != '_' || !name::Digits(stem, 7, 2, &h) || !name::Digits(stem, 9, 2, &mi) ||
      !name::Digits(stem, 11, 2, &s) || stem[13] != '_' || !name::Digits(stem, 14, 3, &seq) || stem[17] != '_')
    return false;
  y += 2000;
  if (!name::ValidDateTime(y, mo, d, h, mi, s)) return false;
  const char cam = name::Upper(stem[18]), quality = name::Upper(stem[19]);
  if (quality != 'H' && quality != 'L') return false;
  switch (cam) {
    case 'F': out->position = kFront; out->channel = 0; break;
    case 'R': out->position = kRear; out->channel = 1; break;
    case 'I': out->position = kInterior; out->channel = 2; break;
    default: return false;
  }
  name::SetDateTime(out, y, mo, d, h, mi, s);
  if (name::EqualsNoCase(where.parent, "Protected")) out->kind = kEvent;
  else if (name::EqualsNoCase(where.parent, "Parking")) out->kind = kParking;
  else out->kind = kNormal;
  out->cameraTag = std::string(stem.substr(14, 3)) + '_' + cam + quality;
  return true;
}

}  // namespace

extern const CameraFamily kNextbaseFamily = {"Nextbase", Match, {}};

}  // namespace cameras
