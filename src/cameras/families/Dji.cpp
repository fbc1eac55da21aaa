// DJI action cameras (Osmo Action 3 and later), on a bike's or a car's mount:
// DCIM/DJI_001/DJI_20240501101500_0001_D.MP4, the camera's clock and the file's number in the name.
// One camera; every clip is a normal recording. Its records (a `djmd` track) are not read.
#include "cameras/Names.h"

namespace cameras {

namespace {

bool Match(const NameContext& where, Recognised* out) {
  std::string_view stem;
  if (!name::SplitVideoExtension(where.name, &stem) || stem.size() != 25 || !name::StartsWithNoCase(stem, "DJI_"))
    return false;
  int y, mo, d, h, mi, s, number;
  if (!name::Digits(stem, 4, 4, &y) || !name::Digits(stem, 8, 2, &mo) || !name::Digits(stem, 10, 2, &d) ||
      !name::Digits(stem, 12, 2, &h) || !name::Digits(stem, 14, 2, &mi) || !name::Digits(stem, 16, 2, &s) ||
      stem[18] != '_' || !name::Digits(stem, 19, 4, &number) || stem[23] != '_' || name::Upper(stem[24]) != 'D')
    return false;
  if (!name::ValidDateTime(y, mo, d, h, mi, s)) return false;
  name::SetDateTime(out, y, mo, d, h, mi, s);
  out->momentTag = std::string(stem.substr(19, 4));
  return true;
}

}  // namespace

extern const CameraFamily kDjiFamily = {"DJI", Match, {}};

}  // namespace cameras
