// A section of a recording saved as a file of its own, for handing an incident on: the video and
// sound packets from the key picture at or before the start up to the end are copied into a
// QuickTime file (which, unlike MP4, carries PCM sound). Nothing is decoded or encoded.
#pragma once

#include <cstdint>
#include <string>

namespace clipexport {

struct SectionResult {
  bool ok = false;
  std::string error;       // one line when !ok
  double first = 0;        // where the saved section starts in the clip (a key picture), seconds
  double last = 0;         // time of the last picture saved, seconds
  int64_t packets = 0;     // packets written
};

// Longest section saved in one go (a clip is minutes long; this bounds a bad request).
constexpr double kMaxSectionSeconds = 3600.0;

// Copies [start, end] seconds of `input` into `output`. The file is written under a temporary
// name next to `output` and renamed over it only when complete; on failure nothing is left.
SectionResult SaveClipSection(const std::string& input, const std::string& output, double start, double end);

}  // namespace clipexport
