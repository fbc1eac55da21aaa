// What an H.264 SEI "user data unregistered" unit holds. Encoders other than the camera's put their
// own things there: libx264 its settings text on the first picture, Tesla a protobuf after a run of
// 0x42 bytes. Units known to be something else are no GPS block; unknown identifiers still are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

enum class SeiUserDataKind { CameraBlock, X264Settings, Tesla };

// libx264's identifier dc45e9bd-e6d9-48b7-962c-d820d923eeef.
inline constexpr uint8_t kX264SeiId[16] = {0xdc, 0x45, 0xe9, 0xbd, 0xe6, 0xd9, 0x48, 0xb7,
                                           0x96, 0x2c, 0xd8, 0x20, 0xd9, 0x23, 0xee, 0xef};

// Tesla's payload: at least two 0x42 bytes, then 0x69.
inline bool IsTeslaSeiForm(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] == 0x42) ++i;
  return i >= 2 && i < n && p[i] == 0x69;
}

// data as the scanner delivers a unit: payload type, payload size (0xFF bytes then the last one for
// payloads of 255 bytes and more), then the payload.
inline SeiUserDataKind ClassifySeiUserData(const uint8_t* data, size_t count) {
  if (!data || count < 2) return SeiUserDataKind::CameraBlock;
  size_t at = 1;
  while (at < count && data[at] == 0xff) ++at;
  ++at;  // the size's last byte
  if (at >= count) return SeiUserDataKind::CameraBlock;
  const uint8_t* payload = data + at;
  const size_t n = count - at;
  if (n >= 16 && std::memcmp(payload, kX264SeiId, 16) == 0) return SeiUserDataKind::X264Settings;
  if (IsTeslaSeiForm(payload, n)) return SeiUserDataKind::Tesla;
  return SeiUserDataKind::CameraBlock;
}
