// Record layouts that several camera families write. Each reader returns true when it recognised its
// layout and filled `out` (records may still be few); the decoders take the bytes of one block,
// payload or sentence and are also what the tests and the fuzzers drive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cameras/Mp4File.h"

namespace cameras {

// Novatek "freeGPS" blocks (Viofo, Kenwood, Vantrue, Rove, Azdome and many others): through the moov's
// `gps ` index (`scan` false), or by scanning the media data on 32 KiB steps.
bool ReadNovatekGps(Mp4File& mp4, CameraTrack* out, bool scan);
// One freeGPS block (from its size field on); appends the fix at clip time t. False when the block is
// no layout known here or holds no valid fix.
bool DecodeFreeGpsBlock(const uint8_t* block, size_t size, double t, CameraTrack* out);

// GoPro's GPMF, in a `gpmd` metadata track (also written by other cameras that took the format up).
bool ReadGoProGpmf(Mp4File& mp4, CameraTrack* out);
// One GPMF payload; `t` and `duration` place its records in the clip.
void DecodeGpmf(const uint8_t* data, size_t size, double t, double duration, CameraTrack* out);

// NMEA 0183 text (BlackVue's lines, Thinkware's text track). One "$GPRMC"/"$GNRMC" sentence (no line
// end) with status A into a fix at clip time t: UTC date and time, DDMM.MMMM, knots. A checksum that
// does not match, or a field that is no number, drops it.
bool ParseRmcSentence(const char* s, size_t n, double t, CameraTrack* out);

// Google's camera motion metadata: a `camm` track.
bool ReadCammGps(Mp4File& mp4, CameraTrack* out);

}  // namespace cameras
