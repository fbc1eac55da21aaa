// Garmin: DCIM/100EVENT/GRMN0001.MP4. The name has no time (the container's creation time is the
// start); the folder gives the kind.
#include "cameras/CameraFamily.h"

namespace cameras {

bool MatchGarmin(const NameContext& where, Recognised* out) {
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

}  // namespace cameras
