// Fields of the bytes a card's files hold: big- and little-endian integers and IEEE floats, and runs
// of ASCII digits. Every parser and camera reader reads its fields through these; none checks a
// length, so the caller has made sure the bytes are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace ovrano {

inline uint16_t ReadBE16(const uint8_t* p) { return uint16_t(uint16_t(p[0]) << 8 | p[1]); }
inline uint32_t ReadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t ReadBE64(const uint8_t* p) { return (uint64_t(ReadBE32(p)) << 32) | ReadBE32(p + 4); }

inline uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[0] | uint16_t(p[1]) << 8); }
inline uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t ReadLE64(const uint8_t* p) { return uint64_t(ReadLE32(p)) | (uint64_t(ReadLE32(p + 4)) << 32); }

// IEEE 754 binary32 / binary64 from their bit patterns.
inline float FloatFromBits(uint32_t v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}
inline double DoubleFromBits(uint64_t v) {
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}
inline float ReadBEFloat(const uint8_t* p) { return FloatFromBits(ReadBE32(p)); }
inline double ReadBEDouble(const uint8_t* p) { return DoubleFromBits(ReadBE64(p)); }
inline float ReadLEFloat(const uint8_t* p) { return FloatFromBits(ReadLE32(p)); }
inline double ReadLEDouble(const uint8_t* p) { return DoubleFromBits(ReadLE64(p)); }

// Whether the n bytes at p are all ASCII digits.
inline bool AllDigits(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] < '0' || p[i] > '9') return false;
  return true;
}
// The value of n ASCII digits (n at most 9, so it fits); the caller has checked them with AllDigits.
inline int DigitsValue(const uint8_t* p, size_t n) {
  int v = 0;
  for (size_t i = 0; i < n && i < 9; ++i) v = v * 10 + (p[i] - '0');
  return v;
}
// Exactly n digits (at most 9) at p: their value in *out; false, *out untouched, otherwise.
inline bool ReadDigits(const uint8_t* p, size_t n, int* out) {
  if (n > 9 || !AllDigits(p, n)) return false;
  *out = DigitsValue(p, n);
  return true;
}
// The same for the n characters of a text from `at`, checked against its length.
inline bool ReadDigitsAt(std::string_view s, size_t at, size_t n, int* out) {
  return at <= s.size() && n <= s.size() - at && ReadDigits(reinterpret_cast<const uint8_t*>(s.data()) + at, n, out);
}

// The value of one hexadecimal digit, either case; -1 for any other character.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// a + b without wrapping past the largest value.
inline uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

}  // namespace ovrano
