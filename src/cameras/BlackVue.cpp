// BlackVue: Record/20240501_101500_NF.mp4, the kind and the camera letters at the end.
#include <cstring>

#include "cameras/CameraFamily.h"

namespace cameras {

namespace {

const char* KindOf(char letter) {
  switch (letter) {
    case 'N': return kNormal;
    case 'P': return kParking;
    case 'M': return kManual;
    // Impact, parking impact, overspeed, hard acceleration / cornering / braking, geofence,
    // drowsiness and the rest of the alerts are all event recordings.
    case 'E': case 'I': case 'O': case 'A': case 'T': case 'B': case 'R': case 'X': case 'G': case 'D':
      return kEvent;
    default: return nullptr;
  }
}

}  // namespace

bool MatchBlackVue(const NameContext& where, Recognised* out) {
  std::string_view stem;
  if (!name::SplitVideoExtension(where.name, &stem) || stem.size() != 18) return false;
  int y, mo, d, h, mi, s;
  if (!name::Digits(stem, 0, 4, &y) || !name::Digits(stem, 4, 2, &mo) || !name::Digits(stem, 6, 2, &d) ||
      stem[8] != '_' || !name::Digits(stem, 9, 2, &h) || !name::Digits(stem, 11, 2, &mi) ||
      !name::Digits(stem, 13, 2, &s) || stem[15] != '_')
    return false;
  if (!name::ValidDateTime(y, mo, d, h, mi, s)) return false;
  const char* kind = KindOf(stem[16]);
  if (!kind) return false;
  switch (stem[17]) {
    case 'F': out->position = kFront; out->channel = 0; break;
    case 'R': out->position = kRear; out->channel = 1; break;
    case 'I': out->position = kInterior; out->channel = 2; break;
    default: return false;
  }
  name::SetDateTime(out, y, mo, d, h, mi, s);
  out->kind = kind;
  out->momentTag = std::string(1, stem[16]);
  out->cameraTag = std::string(1, stem[17]);
  return true;
}

}  // namespace cameras
