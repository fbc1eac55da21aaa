// Playable clips with camera records for the window tests: an ffmpeg clip with boxes added to its
// moov, and a GoPro-style clip (a `gpmd` track of one payload a second, six fixes each).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../cameras/CameraFixtures.h"

namespace clipwriter {

using camfix::Bytes;

// The top-level boxes of an MP4 file: [offset, size) of each, by type.
inline size_t FindTopBox(const Bytes& file, const char* type, size_t* size) {
  for (size_t at = 0; at + 8 <= file.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.data() + at);
    const size_t n = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
    if (n < 8 || at + n > file.size()) break;
    if (file.compare(at + 4, 4, type) == 0) {
      *size = n;
      return at;
    }
    at += n;
  }
  return std::string::npos;
}

// The clip with `moovExtra(dataAt)` added to its moov (which ffmpeg writes last); an mdat appended to
// the result has its body at dataAt.
template <class Extra>
Bytes WithMoovExtra(const Bytes& clip, Extra moovExtra, uint32_t* dataAt) {
  size_t moovSize = 0;
  const size_t moov = FindTopBox(clip, "moov", &moovSize);
  if (moov == std::string::npos || moov + moovSize != clip.size()) return {};
  const Bytes head = clip.substr(0, moov);
  const Bytes body = clip.substr(moov + 8, moovSize - 8);
  // The extra boxes' size does not depend on the offsets they hold.
  *dataAt = uint32_t(head.size() + 8 + body.size() + moovExtra(0).size() + 8);
  return head + camfix::Atom("moov", body + moovExtra(*dataAt));
}

inline uint32_t PadTo32k(uint32_t at) { return (0x8000 - at % 0x8000) % 0x8000; }

// `clip` with a GoPro `gpmd` track of `fixes` (six a second; a whole number of seconds); empty when
// the clip's moov is not last.
inline Bytes GoProClip(const Bytes& clip, const std::vector<camfix::Fix>& fixes) {
  camfix::Track t{"meta", "gpmd", Bytes(), 1000, {}, {}};
  Bytes payloads;
  std::vector<uint32_t> rel;
  for (size_t i = 0; i + 6 <= fixes.size(); i += 6) {
    rel.push_back(uint32_t(payloads.size()));
    t.samples.push_back(camfix::GpmfPayload({fixes.begin() + long(i), fixes.begin() + long(i + 6)}, false));
    payloads += t.samples.back();
    t.durations.push_back(1000);
  }
  uint32_t dataAt = 0;
  const Bytes gopro = WithMoovExtra(clip, [&](uint32_t at) {
    std::vector<uint32_t> offsets;
    for (uint32_t r : rel) offsets.push_back(at + r);
    return camfix::TrakBox(t, 7, offsets, camfix::Mac1904(2023, 5, 14, 9, 31, 0));
  }, &dataAt);
  return gopro.empty() ? gopro : gopro + camfix::Atom("mdat", payloads);
}

}  // namespace clipwriter
