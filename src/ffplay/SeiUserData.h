// H.264 SEI "user data unregistered" units, where the camera stores its live GPS and G-sensor block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ffplay/GpsFixMessage.h"

// Walks an H.264 packet as consecutive start-code units; for each unit whose fifth byte has NAL type 6
// and whose sixth byte is 5 (user data unregistered), calls fn(ctx, bytes, count) with the unit from
// its sixth byte on, at most 256 bytes. Returns the number of such units.
using SeiUserDataFn = void (*)(void* ctx, const uint8_t* data, size_t count);
size_t ScanSeiUserData(const uint8_t* packet, size_t size, SeiUserDataFn fn, void* ctx);

// Largest copy handed to the callback.
constexpr size_t kSeiUserDataMax = 256;
// The GpsFixMessage starts after payload type, payload size and the 16-byte identifier.
constexpr size_t kSeiGpsFixOffset = 18;

// Reads the GpsFixMessage out of one unit as ScanSeiUserData delivers it (data[0] payload type,
// data[1] payload size). False when the unit is empty or shorter than its stated payload (the unit is
// then dropped), or known to hold something else (libx264's settings, Tesla's records); bytes of the
// block beyond the unit read as zero.
bool ReadSeiGpsFix(const uint8_t* data, size_t count, GpsFixMessage* out);
