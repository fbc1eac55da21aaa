// Tesla: TeslaCam/RecentClips/[YYYY-MM-DD/]2024-05-01_10-15-00-front.mp4, and the event folders
// TeslaCam/SavedClips/<moment>/ and SentryClips/<moment>/ (with event.json). Four cameras of one
// minute play together; the pillar cameras of newer cars are listed with them and play alone.
#include "cameras/CameraFamily.h"

namespace cameras {

namespace {

struct TeslaCamera {
  const char* suffix;
  const char* position;
  int channel;
};
constexpr TeslaCamera kCameras[] = {
    {"front", kFront, 0},           {"back", kBack, 1},
    {"left_repeater", kLeftRepeater, 2}, {"right_repeater", kRightRepeater, 3},
    {"left_pillar", kLeftPillar, -1},   {"right_pillar", kRightPillar, -1},
};

bool IsClipsFolder(std::string_view folder, std::string_view which) { return name::EqualsNoCase(folder, which); }

}  // namespace

bool MatchTesla(const NameContext& where, Recognised* out) {
  std::string_view stem;
  if (!name::SplitVideoExtension(where.name, &stem) || stem.size() < 24 || stem.size() > 34) return false;
  int y, mo, d, h, mi, s;
  if (!name::Digits(stem, 0, 4, &y) || stem[4] != '-' || !name::Digits(stem, 5, 2, &mo) || stem[7] != '-' ||
      !name::Digits(stem, 8, 2, &d) || stem[10] != '_' || !name::Digits(stem, 11, 2, &h) || stem[13] != '-' ||
      !name::Digits(stem, 14, 2, &mi) || stem[16] != '-' || !name::Digits(stem, 17, 2, &s) || stem[19] != '-')
    return false;
  if (!name::ValidDateTime(y, mo, d, h, mi, s)) return false;
  const std::string_view cam = stem.substr(20);
  const TeslaCamera* found = nullptr;
  for (const TeslaCamera& c : kCameras)
    if (cam == c.suffix) found = &c;
  if (!found) return false;
  name::SetDateTime(out, y, mo, d, h, mi, s);
  out->position = found->position;
  out->channel = found->channel;
  out->fourChannel = true;
  out->cameraTag = found->suffix;
  const bool saved = IsClipsFolder(where.grandparent, "SavedClips") || IsClipsFolder(where.parent, "SavedClips");
  const bool sentry = IsClipsFolder(where.grandparent, "SentryClips") || IsClipsFolder(where.parent, "SentryClips");
  if (saved || sentry) {
    out->kind = kEvent;
    // Only an event's own folder holds its event.json.
    out->teslaEventFolder = !IsClipsFolder(where.parent, "SavedClips") && !IsClipsFolder(where.parent, "SentryClips");
  }
  return true;
}

}  // namespace cameras
