// How much of a card's file a reader takes in, whatever the file's tables declare. One rule for all:
// each cap is what the longest recording a camera of that kind really writes could hold, with room to
// spare; a table that declares more is crafted and is read this far only. What a whole clip may cost
// the camera readers in reads and bytes is bounded beside these (cameras::Mp4File's budget).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovrano {

// The parsers of the program's own camera: one record per picture (60 a second at most) or a few
// sensor readings a second; 100 a second for an hour is more than any of them.
constexpr uint32_t kMaxMetadataRecords = 100u * 3600u;
// Bytes of one metadata atom (GPS text, sensor records): 100 records a second for an hour of the
// longest NMEA text is well below.
constexpr uint64_t kMaxMetadataBytes = 64u << 20;

// Other cameras' records of one clip: hours of 18 Hz GPS, an hour of a 200 Hz accelerometer.
constexpr size_t kMaxCameraFixes = 1u << 20;
constexpr size_t kMaxCameraG = 1u << 21;
// One sample of a metadata track (a GPMF payload holds a second of every sensor).
constexpr size_t kMaxCameraPayload = 4u << 20;
// One text sample, CAMM sample or SEI unit.
constexpr size_t kMaxCameraSample = 64u << 10;
// A text box or file of NMEA lines or accelerometer records (BlackVue).
constexpr size_t kMaxCameraText = 16u << 20;

}  // namespace ovrano
