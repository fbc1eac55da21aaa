// Little helpers for writing container structures byte by byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace makecard {

using Bytes = std::vector<uint8_t>;

// Only the low 8 bits of v are kept.
inline void PutU8(Bytes& b, uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
// Most significant byte first: 0x1234 becomes 12 34.
inline void PutBE16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
// The shift counts down from 24, so the most significant byte is written first.
inline void PutBE32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
inline void PutBE64(Bytes& b, uint64_t v) {
  for (int s = 56; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
// Least significant byte first: 0x1234 becomes 34 12.
inline void PutLE16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutLE32(Bytes& b, uint32_t v) {
  for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(v >> s));
}
// Copies exactly four characters and no terminator, so cc must point at four or more chars.
inline void PutFourCC(Bytes& b, const char* cc) { b.insert(b.end(), cc, cc + 4); }
inline void PutBytes(Bytes& b, const void* p, size_t n) {
  const auto* c = static_cast<const uint8_t*>(p);
  b.insert(b.end(), c, c + n);
}
inline void PutZeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }

// Overwrites four existing bytes in place to patch a size written earlier. b must already hold
// bytes at through at + 3.
inline void SetBE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
// Little-endian counterpart of SetBE32, with the same requirement that b already holds bytes at
// through at + 3.
inline void SetLE32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
template <typename T>
inline void SetRaw(Bytes& b, size_t at, T v) {
  // Copies T's in-memory representation unchanged, with no byte swapping.
  std::memcpy(b.data() + at, &v, sizeof v);  // the camera writes little-endian; so does this host
}

// Reads four bytes from p, most significant first. The caller must ensure that four bytes are
// available.
inline uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Deterministic generator (splitmix64): the same seed gives the same card on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : m_state(seed) {}
  uint64_t Next() {
    // The state moves by the same constant on every call. The scrambling steps then depend only on
    // that state, so equal seeds yield equal sequences.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // The shift keeps the top 53 bits, and dividing by 2^53 spreads them evenly over [0,1) without
  // ever reaching 1.
  double Uniform() { return double(Next() >> 11) * (1.0 / 9007199254740992.0); }  // [0,1)
  // Scales Uniform onto [lo, hi). When lo equals hi it always returns lo.
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

 private:
  uint64_t m_state;
};

}  // namespace makecard
