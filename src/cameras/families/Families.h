// What the families give beyond their descriptors: the readers and decoders of the layouts only one
// family writes, for the tests and the fuzzers. The registry reaches each family by its descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cameras/Mp4File.h"

namespace cameras {

// BlackVue: NMEA text (lines "[ms]$GPRMC,..."); start is the sttm value (ms), 0 when unknown.
bool ReadBlackVueGps(Mp4File& mp4, const char* path, CameraTrack* out);
void DecodeBlackVueNmea(const char* text, size_t size, int64_t startMs, CameraTrack* out);
void DecodeBlackVue3gf(const uint8_t* data, size_t size, int64_t startMs, CameraTrack* out);

// 70mai Pro: the `GPS ` box.
bool ReadMai70Gps(Mp4File& mp4, CameraTrack* out);

// Thinkware's and Garmin's text tracks.
bool ReadThinkwareText(Mp4File& mp4, CameraTrack* out);
bool ReadGarminText(Mp4File& mp4, CameraTrack* out);
// Where "PNDM" starts in a Garmin sample (at 0, or after a 4-byte size); SIZE_MAX for any other sample.
size_t GarminPndmAt(const uint8_t* p, size_t n);

// Tesla: SEI units of the video. One payload (after payload type and size: the 0x42 run, 0x69, the
// message; emulation prevention already removed); true when it was Tesla's form.
bool ReadTeslaSei(Mp4File& mp4, CameraTrack* out);
bool DecodeTeslaPayload(const uint8_t* data, size_t size, double t, CameraTrack* out);
// Whether an SEI user-data payload (after type and size) is Tesla's 0x42...0x69 form.
bool IsTeslaSeiPayload(const uint8_t* data, size_t size);

}  // namespace cameras
