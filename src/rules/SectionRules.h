// Saving a section of the playing clip: the range from the marks, and the file names proposed.
#pragma once

#include <string>

namespace section {

struct Range {
  bool valid = false;
  double start = 0, end = 0;  // seconds in the clip
};

// The marks as set by I and O (negative: not set). No start is the clip's start; no end, or one
// not after the start, is the clip's end; both are kept within 0..length.
Range Resolve(double markIn, double markOut, double length);

// "NOML0001_20240501_101500_f_0m05s-0m12s.mov" for that clip file name and range.
std::string FileName(const std::string& clipFileName, double start, double end);

// "0m05s" for 5.4 seconds (whole seconds, minutes unbounded).
std::string Stamp(double seconds);

}  // namespace section
