/*
 * These are the string pieces the name matchers share. Upper folds only a to z, so every other
 * byte must match exactly.
 */
#include "cameras/Names.h"

#include "bytes/Bytes.h"

namespace cameras {

namespace name {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The checks are written to avoid overflow. For example, "GRMN0001" with pos 4 and n 4 gives 1.
bool Digits(std::string_view s, size_t pos, size_t n, int* out) {
  if (pos > s.size() || s.size() - pos < n) return false;
  return ovrano::ReadDigits(reinterpret_cast<const uint8_t*>(s.data()) + pos, n, out);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// An empty part matches any string, including an empty one.
bool ContainsNoCase(std::string_view s, std::string_view part) {
  if (part.size() > s.size()) return false;
  for (size_t i = 0; i + part.size() <= s.size(); ++i)
    if (EqualsNoCase(s.substr(i, part.size()), part)) return true;
  return false;
}

// Only the last dot counts, so "a.b.ts" gives "a.b". A name that is only an extension, such as
// ".mp4", is rejected.
bool SplitVideoExtension(std::string_view name, std::string_view* stem) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view ext = name.substr(dot + 1);
  for (const char* e : {"mp4", "mov", "avi", "ts", "m2ts", "mkv"})
    if (EqualsNoCase(ext, e)) {
      *stem = name.substr(0, dot);
      return true;
    }
  return false;
}

// The table allows February 29 for every year, and the leap test then removes it in common years;
// 2000 is a leap year. A second of 60 passes.
bool ValidDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1970 || year > 2099 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 60;
}

void SetDateTime(Recognised* r, int year, int month, int day, int hour, int minute, int second) {
  r->year = year;
  r->month = month;
  r->day = day;
  r->hour = hour;
  r->minute = minute;
  r->second = second;
}

}  // namespace name
}  // namespace cameras
