// The header of an ISO base media (MP4, QuickTime) box: a 32-bit size and a four-character type, the
// size 1 meaning a 64-bit size follows and 0 "to the end of the enclosing space". Each walker of the
// program (the MP4 parsers' flat walk, the camera readers' tree, the creation-time look) reads headers
// here and keeps its own rules on top: what a size of 0 means to it, whether a box may run past its
// parent, and which types it stops at.
#pragma once

#include <cstdint>

#include "bytes/Bytes.h"

namespace ovrano {

constexpr uint32_t FourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

struct BoxHeader {
  uint64_t offset = 0;      // of the header
  uint64_t size = 0;        // as declared, header included (the 64-bit one where given); 0: to the end
  uint32_t type = 0;        // big-endian four-character code
  uint32_t headerSize = 8;  // 16 with a 64-bit size
  uint8_t typeBytes[4] = {};

  bool ToEnd() const { return size == 0; }
};

// Reads the header at `at` through read(offset, dst, n), which gives true only when all n bytes came.
// `largeSizes` false takes a size of 1 as it stands (a walker that skips such a box by 8 bytes).
// False when the bytes are not there.
template <class Read>
bool ReadLargeSize(Read&& read, BoxHeader* box);

template <class Read>
bool ReadBoxHeader(Read&& read, uint64_t at, BoxHeader* box, bool largeSizes = true) {
  uint8_t h[8];
  if (!read(at, h, 8)) return false;
  box->offset = at;
  box->size = ReadBE32(h);
  box->type = ReadBE32(h + 4);
  for (int i = 0; i < 4; ++i) box->typeBytes[i] = h[4 + i];
  box->headerSize = 8;
  return !largeSizes || ReadLargeSize(read, box);
}

// For a header read with `largeSizes` false: the 64-bit size that follows a short size of 1 (nothing
// to do for any other size). False when its bytes are not there.
template <class Read>
bool ReadLargeSize(Read&& read, BoxHeader* box) {
  if (box->size != 1 || box->headerSize != 8) return true;
  uint8_t large[8];
  if (!read(box->offset + 8, large, 8)) return false;
  box->size = ReadBE64(large);
  box->headerSize = 16;
  return true;
}

}  // namespace ovrano
