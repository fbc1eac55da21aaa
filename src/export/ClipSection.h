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
  std::string saved;       // the file written (the output, or a free name beside it)
};

// Longest section saved in one go (a clip is minutes long; this bounds a bad request).
constexpr double kMaxSectionSeconds = 3600.0;

// How an existing file of the output's name is treated.
enum class Existing {
  kReplace,   // the name the user chose (the save dialog asked)
  kFreeName,  // nobody asked: "name (2).mov", "name (3).mov", ... the first name not taken
};

// Copies [start, end] seconds of `input` into `output`. The file is written into a new temporary
// file made exclusively (a fresh name, never through a link) in the output's folder, and takes its
// name only when complete; on failure nothing is left. `saved` in the result names the file made.
SectionResult SaveClipSection(const std::string& input, const std::string& output, double start, double end,
                              Existing existing = Existing::kReplace);

// "name (n).ext" for "name.ext" (n >= 2); the name itself for n < 2.
std::string NumberedName(const std::string& name, int n);

}  // namespace clipexport
