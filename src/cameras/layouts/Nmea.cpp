// NMEA 0183 sentences as cameras write them into text (BlackVue's `gps ` box and .gps file,
// Thinkware's text track): "$GPRMC,hhmmss.ss,A,DDMM.MMMM,N,DDDMM.MMMM,E,knots,course,ddmmyy,...*hh",
// the checksum the XOR of the characters between '$' and '*'. Only RMC with status A makes a fix.
// Reference: NMEA 0183 (RMC), as exiftool's and gpsd's documentation describe it.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bytes/Bytes.h"
#include "cameras/layouts/Layouts.h"

namespace cameras {

namespace {

// "$...*hh": the XOR of the characters between '$' and '*'. A sentence without a checksum passes.
bool ChecksumOk(const char* s, size_t n) {
  const char* star = static_cast<const char*>(std::memchr(s, '*', n));
  if (!star) return true;
  if (size_t(star - s) + 3 > n) return false;
  const int hi = ovrano::HexDigitValue(star[1]), lo = ovrano::HexDigitValue(star[2]);
  if (hi < 0 || lo < 0) return false;
  uint8_t x = 0;
  for (const char* p = s + 1; p < star; ++p) x ^= uint8_t(*p);
  return x == uint8_t(hi * 16 + lo);
}

bool IsDigits(const std::string& s, size_t from, size_t n) {
  return s.size() >= from + n && ovrano::AllDigits(reinterpret_cast<const uint8_t*>(s.data()) + from, n);
}

// Strict decimal ("123.45"); false for anything else.
bool Number(const std::string& s, double* v) {
  if (s.empty() || s.size() > 32) return false;
  bool digit = false, point = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c == '.' && !point) point = true;
    else return false;
  }
  if (!digit) return false;
  // Not strtod: the program runs in the user's locale, where the decimal mark may be a comma.
  const auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
  return r.ec == std::errc() && std::isfinite(*v);
}

}  // namespace

bool ParseRmcSentence(const char* s, size_t n, double t, CameraTrack* out) {
  if (n < 7 || s[0] != '$' || std::memcmp(s + 3, "RMC,", 4) != 0) return false;
  if (!ChecksumOk(s, n)) {
    if (out) ++out->dropped.badChecks;
    return false;
  }
  std::string f[13];
  size_t k = 0;
  for (size_t i = 1; i < n && s[i] != '*' && k < 13; ++i) {
    if (s[i] == ',') ++k;
    else if (k < 13) f[k] += s[i];
  }
  // 1 time, 2 status, 3 lat, 4 N|S, 5 lon, 6 E|W, 7 knots, 8 course, 9 date
  if (f[2] != "A" || (f[4] != "N" && f[4] != "S") || (f[6] != "E" && f[6] != "W")) return false;
  double lat, lon, knots = 0, course = 0;
  if (!Number(f[3], &lat) || !Number(f[5], &lon)) return false;
  if (!f[7].empty() && !Number(f[7], &knots)) return false;
  if (!f[8].empty() && !Number(f[8], &course)) return false;
  int64_t clock = kNoTime;
  if (IsDigits(f[1], 0, 6) && IsDigits(f[9], 0, 6)) {
    double sec = 0;
    Number(f[1].substr(4), &sec);
    const int dd = std::atoi(f[9].substr(0, 2).c_str()), mm = std::atoi(f[9].substr(2, 2).c_str());
    const int yy = std::atoi(f[9].substr(4, 2).c_str());
    clock = ClockMs(yy >= 70 ? 1900 + yy : 2000 + yy, mm, dd, std::atoi(f[1].substr(0, 2).c_str()),
                    std::atoi(f[1].substr(2, 2).c_str()), sec);
  }
  double la = DdmmToDegrees(lat), lo = DdmmToDegrees(lon);
  if (f[4] == "S") la = -la;
  if (f[6] == "W") lo = -lo;
  return AddFix(out, t, la, lo, knots * kKnotsToKmh, course, clock, true);
}

}  // namespace cameras
