// 70mai: Normal/Front/NO20191130-120156-000121.MP4; the kind from the prefix, the camera from the
// Front / Back folder, and the two folders of one moment side by side.
// Its records (70mai Pro): a top-level `GPS ` box of 36-byte little-endian records, one a second:
// at 4 a valid flag, at 8 the second in the clip, at 12 the speed in metres per hour, at 16 N|S and
// the latitude (DDMM.MMM x 1000) at 17, at 21 E|W and the longitude at 22; all zeros end the list.
// Reference: exiftool's QuickTimeStream documentation of the 70mai Pro.
#include <string>

#include "bytes/Bytes.h"
#include "cameras/Names.h"
#include "cameras/families/Families.h"

namespace cameras {

namespace {

bool Match(const NameContext& where, Recognised* out) {
  std::string_view stem;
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
  name::SetDateTime(out, y, mo, d, h, mi, s);
  out->kind = kind;
  out->momentTag = std::string{name::Upper(stem[0]), name::Upper(stem[1])};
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
    out->setFolderUp = name::EqualsNoCase(where.parent, "Front") ? 1 : 0;
  }
  return true;
}

}  // namespace

bool ReadMai70Gps(Mp4File& mp4, CameraTrack* out) {
  const Box* box = mp4.FindTop("GPS ");
  if (!box) return false;
  constexpr size_t kRecord = 36;
  const std::string body = mp4.Read(box->Body(), box->BodySize(), kRecord * kMaxFixes);
  const auto* p = reinterpret_cast<const uint8_t*>(body.data());
  const int64_t start = mp4.CreationSeconds();
  for (size_t at = 0; at + kRecord <= body.size(); at += kRecord) {
    const uint8_t* r = p + at;
    bool zero = true;
    for (size_t i = 0; i < kRecord && zero; ++i) zero = r[i] == 0;
    if (zero) break;  // the list ends
    const uint32_t valid = ovrano::ReadLE32(r + 4), seconds = ovrano::ReadLE32(r + 8), metresPerHour = ovrano::ReadLE32(r + 12);
    if (!valid || (r[16] != 'N' && r[16] != 'S') || (r[21] != 'E' && r[21] != 'W')) continue;
    double lat = DdmmToDegrees(ovrano::ReadLE32(r + 17) / 1e3), lon = DdmmToDegrees(ovrano::ReadLE32(r + 22) / 1e3);
    if (r[16] == 'S') lat = -lat;
    if (r[21] == 'W') lon = -lon;
    // No date in the record: the camera's clock at the clip's start plus the record's second.
    const int64_t clock = start == kNoTime ? kNoTime : (start + int64_t(seconds)) * 1000;
    AddFix(out, double(seconds), lat, lon, metresPerHour / 1000.0, 0, clock, false);
  }
  return true;
}

namespace {
constexpr LayoutReader kReaders[] = {
    {"70mai", 20, [](Mp4File& m, const char*, CameraTrack* o) { return ReadMai70Gps(m, o); }},
};
}  // namespace

extern const CameraFamily k70maiFamily = {"70mai", Match, kReaders};

}  // namespace cameras
