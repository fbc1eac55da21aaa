#include "ffplay/SeiUserData.h"

#include <cstring>

#include "ffplay/SeiUserDataKind.h"

namespace {

// Position of the next 00 00 00 01 at or after from, or size when there is none.
size_t FindStartCode(const uint8_t* p, size_t from, size_t size) {
  size_t i = from;
  while (i + 4 <= size) {
    const void* hit = std::memchr(p + i + 3, 0x01, size - (i + 3));
    if (!hit) return size;
    size_t pos = static_cast<size_t>(static_cast<const uint8_t*>(hit) - p) - 3;
    if (p[pos] == 0 && p[pos + 1] == 0 && p[pos + 2] == 0) return pos;
    i = pos + 1;
  }
  return size;
}

}  // namespace

size_t ScanSeiUserData(const uint8_t* packet, size_t size, SeiUserDataFn fn, void* ctx) {
  if (!packet) return 0;
  size_t found = 0;
  size_t start = 0;
  while (start < size) {
    // Each unit is taken to begin with a 4-byte start code; it ends where the next one begins.
    size_t end = start + 4 < size ? FindStartCode(packet, start + 4, size) : size;
    if (end - start >= 6 && (packet[start + 4] & 0x1F) == 6 && packet[start + 5] == 5) {
      size_t count = end - (start + 5);
      if (count > kSeiUserDataMax) count = kSeiUserDataMax;
      ++found;
      if (fn) fn(ctx, packet + start + 5, count);
    }
    start = end;
  }
  return found;
}

bool ReadSeiGpsFix(const uint8_t* data, size_t count, GpsFixMessage* out) {
  if (!data || count < 2 || !out) return false;
  // A unit shorter than the payload it announces is cut short: drop it. A copy at the 256-byte cap
  // is complete as far as the receiver is concerned.
  if (count < kSeiUserDataMax && 2u + data[1] > count) return false;
  // libx264's settings and Tesla's records are no camera block.
  if (ClassifySeiUserData(data, count) != SeiUserDataKind::CameraBlock) return false;
  *out = count > kSeiGpsFixOffset ? GpsFixMessage::FromBytes(data + kSeiGpsFixOffset, count - kSeiGpsFixOffset)
                                  : GpsFixMessage{};
  return true;
}
