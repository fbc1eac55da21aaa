// Read-only random access to a recording for the metadata parsers: positioned reads through a small
// window, so an atom walk costs a few system calls and nothing is ever read in bulk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Trace.h"

// Error trace of a parser's Parse, also from the helpers Parse calls, so every line names Class::Parse.
#define PARSE_TRACE_ERR(Class, ...)                                                                      \
  do {                                                                                                  \
    if (::ovrano::TraceEnabled())                                                                       \
      ::ovrano::TraceWrite(__FILE__, __LINE__, "int " #Class "::Parse(const char*)", true, __VA_ARGS__); \
  } while (0)

namespace ovrano {

class ParserFile {
 public:
  ParserFile() = default;
  ~ParserFile() { Close(); }
  ParserFile(const ParserFile&) = delete;
  ParserFile& operator=(const ParserFile&) = delete;

  // Opens a regular file for reading; false for anything else (folders, devices, pipes).
  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  uint64_t Size() const { return size_; }

  // Copies up to n bytes from offset off; returns how many were available (short at the end).
  size_t ReadAt(uint64_t off, void* dst, size_t n);
  bool ReadExact(uint64_t off, void* dst, size_t n) { return ReadAt(off, dst, n) == n; }
  // The same without the read-ahead window: for scattered records, where a window would be wasted.
  size_t ReadDirect(uint64_t off, void* dst, size_t n);

  // Bytes the file holds from off on (0 past the end).
  uint64_t Remaining(uint64_t off) const { return off < size_ ? size_ - off : 0; }

 private:
  static constexpr size_t kWindow = 4096;
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t winOff_ = 0;
  size_t winLen_ = 0;
  uint8_t window_[kWindow];
};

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
