// 70mai: Normal/Front/NO20191130-120156-000121.MP4; the kind from the prefix, the camera from the
// Front / Back folder, and the two folders of one moment side by side.
#include "cameras/CameraFamily.h"

namespace cameras {

// Reads a stem laid out as a two-letter kind, then yyyyMMdd from index 2, '-' at 10, HHmmss from
// 11, '-' at 17, and a sequence from 18 to the end. For example, NO20191130-120156-000121 is 24
// characters with a six-digit sequence.
bool Match70mai(const NameContext& where, Recognised* out) {
  std::string_view stem;
  // The 19 to 26 bounds keep indices 10, 17 and 18 inside the stem, and leave one to eight
  // sequence digits.
  if (!name::SplitVideoExtension(where.name, &stem) || stem.size() < 19 || stem.size() > 26) return false;
  const char* kind;
  if (name::StartsWithNoCase(stem, "NO")) kind = kNormal;
  else if (name::StartsWithNoCase(stem, "EV")) kind = kEvent;
  else if (name::StartsWithNoCase(stem, "PA")) kind = kParking;
  else return false;
  int y, mo, d, h, mi, s, seq;
  if (!name::Digits(stem, 2, 4, &y) || !name::Digits(stem, 6, 2, &mo) || !name::Digits(stem, 8, 2, &d) ||
      stem[10] != '-' || !name::Digits(stem, 11, 2, &h) || !name::Digits(stem, 13, 2, &mi) ||
      !name::Digits(stem, 15, 2, &s) || stem[17] != '-' || !name::Digits(stem, 18, stem.size() - 18, &seq))
    return false;
  if (!name::ValidDateTime(y, mo, d, h, mi, s)) return false;
  // Each earlier return leaves out unwritten.
  name::SetDateTime(out, y, mo, d, h, mi, s);
  out->kind = kind;
  out->momentTag = std::string{name::Upper(stem[0]), name::Upper(stem[1])};
  // Back and Rear folders, or Inside and Interior ones, set setFolderUp to 1, so the set's folder
  // is the one above and pairs them with Front.
  if (name::EqualsNoCase(where.parent, "Back") || name::EqualsNoCase(where.parent, "Rear")) {
    out->position = kRear;
    out->channel = 1;
    out->cameraTag = "R";
    out->setFolderUp = 1;
  } else if (name::EqualsNoCase(where.parent, "Inside") || name::EqualsNoCase(where.parent, "Interior")) {
    out->position = kInterior;
    out->channel = 2;
    out->cameraTag = "I";
    out->setFolderUp = 1;
  } else {
    out->cameraTag = "F";
    // Other folders keep out's position and channel (front and 0 in a fresh Recognised).
    out->setFolderUp = name::EqualsNoCase(where.parent, "Front") ? 1 : 0;
  }
  return true;
}

}  // namespace cameras
