// The pieces the families' name matchers share.
#pragma once

#include <string_view>

#include "cameras/Camera.h"

namespace cameras::name {

// Exactly n ASCII digits at s[pos...]; their value in *out.
bool Digits(std::string_view s, size_t pos, size_t n, int* out);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool ContainsNoCase(std::string_view s, std::string_view part);
char Upper(char c);
// "mp4", "mov", "avi", "ts", "m2ts", "mkv" after the last dot, any case; the stem before it.
bool SplitVideoExtension(std::string_view name, std::string_view* stem);
// A plausible calendar date and clock time (years 1970-2099; a leap second allowed).
bool ValidDateTime(int year, int month, int day, int hour, int minute, int second);
void SetDateTime(Recognised* r, int year, int month, int day, int hour, int minute, int second);

}  // namespace cameras::name
