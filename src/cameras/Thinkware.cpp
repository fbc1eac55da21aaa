// Thinkware: cont_rec/REC_2024_05_01_10_15_00_F.MP4; the prefix gives the kind (EVT_, PAR_, MAN_).
#include "cameras/CameraFamily.h"

namespace cameras {

bool MatchThinkware(const NameContext& where, Recognised* out) {
  std::string_view stem;
  if (!name::SplitVideoExtension(where.name, &stem) || stem.size() != 25) return false;
  const std::string_view prefix = stem.substr(0, 3);
  const char* kind;
  if (name::EqualsNoCase(prefix, "REC")) kind = kNormal;
  else if (name::EqualsNoCase(prefix, "EVT")) kind = kEvent;
  else if (name::EqualsNoCase(prefix, "PAR") || name::EqualsNoCase(prefix, "MOT")) kind = kParking;
  else if (name::EqualsNoCase(prefix, "MAN")) kind = kManual;
  else return false;
  int v[6];
  // Where each field starts in the stem; the character just before each start must be '_', so in
  // "REC_2024_05_01_10_15_00_F" the year is read from 4 to 7, after the '_' at 3.
  static const size_t kAt[] = {4, 9, 12, 15, 18, 21};
  static const size_t kLen[] = {4, 2, 2, 2, 2, 2};
  for (int i = 0; i < 6; ++i) {
    if (stem[kAt[i] - 1] != '_' || !name::Digits(stem, kAt[i], kLen[i], &v[i])) return false;
  }
  if (stem[23] != '_' || !name::ValidDateTime(v[0], v[1], v[2], v[3], v[4], v[5])) return false;
  switch (name::Upper(stem[24])) {
    case 'F': out->position = kFront; out->channel = 0; break;
    case 'R': out->position = kRear; out->channel = 1; break;
    case 'I': out->position = kInterior; out->channel = 2; break;
    default: return false;
  }
  name::SetDateTime(out, v[0], v[1], v[2], v[3], v[4], v[5]);
  out->kind = kind;
  out->momentTag = std::string{name::Upper(prefix[0]), name::Upper(prefix[1]), name::Upper(prefix[2])};
  out->cameraTag = std::string(1, name::Upper(stem[24]));
  return true;
}

}  // namespace cameras
