// What the metadata parsers share: the card file reader, big- and little-endian fields, bounded sums,
// and the error trace that names the parser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/RandomAccessFile.h"
#include "platform/Trace.h"

// Error trace of a parser's Parse, also from the helpers Parse calls, so every line names Class::Parse.
#define PARSE_TRACE_ERR(Class, ...)                                                                      \
  do {                                                                                                  \
    if (::ovrano::TraceEnabled())                                                                       \
      ::ovrano::TraceWrite(__FILE__, __LINE__, "int " #Class "::Parse(const char*)", true, __VA_ARGS__); \
  } while (0)

namespace ovrano {

// Records a clip's metadata can really hold: cameras write one record per picture (60 a second at
// most) or a few sensor readings a second; 100 a second for an hour is more than any of them. A
// table that declares more is crafted, and is read this far only.
constexpr uint32_t kMaxMetadataRecords = 100u * 3600u;
// Bytes of one metadata atom (GPS text, sensor records) that are read: 100 records a second for an
// hour of the longest NMEA text is well below.
constexpr uint64_t kMaxMetadataBytes = 64u << 20;

inline uint32_t ReadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t ReadBE64(const uint8_t* p) { return (uint64_t(ReadBE32(p)) << 32) | ReadBE32(p + 4); }
inline uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// a + b without wrapping past the largest value.
inline uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

}  // namespace ovrano
