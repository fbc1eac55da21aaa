// GoPro: DCIM/100GOPRO/GX010001.MP4 (GH for AVC): recording 0001, chapter 01. Older models name the
// first chapter GOPR0001.MP4 and the next ones GP010001.MP4. No time in the name: the container's.
// Their records: GPMF in a `gpmd` track (layouts/Gpmf.cpp).
#include "cameras/Names.h"
#include "cameras/layouts/Layouts.h"

namespace cameras {

namespace {

bool Match(const NameContext& where, Recognised* out) {
  std::string_view stem;
  if (!name::SplitVideoExtension(where.name, &stem) || stem.size() != 8) return false;
  int chapter, recording;
  if (name::StartsWithNoCase(stem, "GOPR")) {
    if (!name::Digits(stem, 4, 4, &recording)) return false;
    chapter = 0;
  } else {
    const char second = name::Upper(stem[1]);
    if (name::Upper(stem[0]) != 'G' || (second != 'X' && second != 'H' && second != 'P') ||
        !name::Digits(stem, 2, 2, &chapter) || !name::Digits(stem, 4, 4, &recording))
      return false;
  }
  out->timeFromContainer = true;
  // "0001_01": the recording, then the chapter, so the chapters of one recording sort together.
  out->momentTag = std::string(stem.substr(4)) + '_' + (chapter < 10 ? "0" : "") + std::to_string(chapter);
  return true;
}

}  // namespace

namespace {
constexpr LayoutReader kReaders[] = {
    {"gopro-gpmf", 30, [](Mp4File& m, const char*, CameraTrack* o) { return ReadGoProGpmf(m, o); }},
};
}  // namespace

extern const CameraFamily kGoProFamily = {"GoPro", Match, kReaders};

}  // namespace cameras
