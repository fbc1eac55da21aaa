// BlackVue: a top-level `free` box with `sttm` (start, ms), `gps ` (NMEA lines after "[ms]") and
// `3gf ` (accelerometer) boxes, or the same data in .gps / .3gf files beside the clip.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cameras/CameraTrack.h"
#include "ffplay/ParserCommon.h"
#include "platform/CardGuard.h"

namespace cameras {

namespace {

constexpr size_t kMaxText = 16u << 20;

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "$...*hh": the XOR of the characters between '$' and '*'. A sentence without a checksum passes.
bool ChecksumOk(const char* s, size_t n) {
  const char* star = static_cast<const char*>(std::memchr(s, '*', n));
  if (!star) return true;
  if (size_t(star - s) + 3 > n) return false;
  const int hi = Hex(star[1]), lo = Hex(star[2]);
  if (hi < 0 || lo < 0) return false;
  uint8_t x = 0;
  for (const char* p = s + 1; p < star; ++p) x ^= uint8_t(*p);
  return x == uint8_t(hi * 16 + lo);
}

bool IsDigits(const std::string& s, size_t from, size_t n) {
  if (s.size() < from + n) return false;
  for (size_t i = from; i < from + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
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

// One "$GxRMC" sentence (without line end) into a fix: UTC time and date, DDMM.MMMM, knots.
bool ParseRmcSentence(const char* s, size_t n, double t, CameraTrack* out) {
  if (n < 7 || s[0] != '$' || std::memcmp(s + 3, "RMC,", 4) != 0 || !ChecksumOk(s, n)) return false;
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

void DecodeBlackVueNmea(const char* text, size_t size, int64_t startMs, CameraTrack* out) {
  if (!text) return;
  size_t at = 0;
  while (at < size) {
    const char* line = text + at;
    const char* nl = static_cast<const char*>(std::memchr(line, '\n', size - at));
    size_t n = nl ? size_t(nl - line) : size - at;
    at += n + 1;
    while (n && (line[n - 1] == '\r' || line[n - 1] == '\0')) --n;
    // "[1570000000000]$GPRMC,..."
    int64_t ms = -1;
    size_t i = 0;
    if (n && line[0] == '[') {
      int64_t v = 0;
      // At most 15 digits: ms since 1970 need 13.
      for (i = 1; i < n && i < 16 && line[i] >= '0' && line[i] <= '9'; ++i) v = v * 10 + (line[i] - '0');
      if (i < n && line[i] == ']') {
        ms = v;
        ++i;
      } else {
        continue;
      }
    }
    // Without the clip's start, the first time stamp marks it.
    if (ms >= 0 && startMs <= 0) startMs = ms;
    const double t = ms >= 0 ? (ms - startMs) / 1000.0 : 0.0;
    if (t < 0) continue;
    ParseRmcSentence(line + i, n - i, t, out);
  }
}

void DecodeBlackVue3gf(const uint8_t* data, size_t size, int64_t startMs, CameraTrack* out) {
  if (!data) return;
  for (size_t at = 0; at + 10 <= size; at += 10) {
    const uint32_t ms = ovrano::ReadBE32(data + at);
    if (ms == 0xffffffffu) break;
    auto axis = [&](size_t o) { return int16_t(uint16_t(data[at + o] << 8 | data[at + o + 1])); };
    // Tenths of m/s^2.
    const double t = startMs > 0 && int64_t(ms) >= startMs ? (int64_t(ms) - startMs) / 1000.0 : ms / 1000.0;
    const double k = 1.0 / (10.0 * kStandardGravity);
    AddG(out, t, axis(4) * k, axis(6) * k, axis(8) * k);
  }
}

bool ReadBlackVueGps(Mp4File& mp4, const char* path, CameraTrack* out) {
  int64_t start = 0;
  std::string nmea, accel;
  bool found = false;
  for (const Box& top : mp4.TopLevel()) {
    if (!top.Is("free")) continue;
    for (const Box& b : mp4.Children(top.Body(), top.offset + top.size, 64)) {
      if (b.Is("sttm") && b.BodySize() >= 8) {
        const std::string v = mp4.Read(b.Body(), 8, 8);
        if (v.size() == 8) start = int64_t(ovrano::ReadBE64(reinterpret_cast<const uint8_t*>(v.data())) & INT64_MAX);
        found = true;
      } else if (b.Is("gps ")) {
        nmea = mp4.Read(b.Body(), b.BodySize(), kMaxText);
        found = true;
      } else if (b.Is("3gf ")) {
        accel = mp4.Read(b.Body(), b.BodySize(), kMaxText);
        found = true;
      }
    }
    if (found) break;
  }
  // The files beside the clip, when the clip holds none.
  if (path && (nmea.empty() || accel.empty())) {
    // Only a regular file of the clip's own folder: a link there may point anywhere off the card.
    const std::string clip(path);
    const size_t slash = clip.rfind('/');
    std::string stem = slash == std::string::npos ? clip : clip.substr(slash + 1);
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
    auto side = [&](const char* ext) {
      ovrano::RandomAccessFile f;
      std::string data;
      if (!f.Adopt(cardguard::OpenBeside(clip, stem + ext, nullptr).release())) return data;
      data.resize(static_cast<size_t>(std::min<uint64_t>(f.Size(), kMaxText)));
      data.resize(f.ReadAt(0, data.data(), data.size()));
      return data;
    };
    if (nmea.empty()) nmea = side(".gps");
    if (accel.empty()) accel = side(".3gf");
    if (!found && nmea.empty() && accel.empty()) return false;
    // Without the clip's start, the first record of the text marks it.
    if (!start && nmea.size() > 2 && nmea[0] == '[')
      for (size_t i = 1; i < nmea.size() && i < 16 && nmea[i] >= '0' && nmea[i] <= '9'; ++i)
        start = start * 10 + (nmea[i] - '0');
  }
  if (nmea.empty() && accel.empty() && !found) return false;
  DecodeBlackVueNmea(nmea.data(), nmea.size(), start, out);
  DecodeBlackVue3gf(reinterpret_cast<const uint8_t*>(accel.data()), accel.size(), start, out);
  return true;
}

}  // namespace cameras
