// The piece's records as they go into the exported file: camera motion metadata (`camm`) samples and
// a GPX document, times from the piece's start. Qt-free.
//
// camm records are little-endian: 2 bytes reserved, 2 bytes type, then the type's fields. We write
//   type 6: GPS time (double, s since 1980-01-06), fix type (int32), latitude, longitude (double),
//           altitude, horizontal and vertical accuracy, velocity east, north, up, speed accuracy (float)
//   type 3: acceleration x, y, z (float, m/s^2)
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/Readouts.h"

namespace clipexport {

constexpr int kCammTimescale = 90000;
constexpr size_t kCammGpsSize = 60;
constexpr size_t kCammAccelSize = 16;

struct CammSample {
  double t = 0;  // seconds from the piece's start
  std::vector<uint8_t> bytes;
};

// Appends one record. `unixMs` is the fix's time (ms since 1970); kNoClock writes a time of 0.
void AppendCammGps(std::vector<uint8_t>* out, const PieceFix& fix, int64_t unixMs);
void AppendCammAccel(std::vector<uint8_t>* out, const PieceG& g);

// The records of [from, to) on the timeline, records of the same time in one sample, in time order.
// cameraClock(t) gives the camera's clock (ms since 1970) where a fix has no time of its own.
std::vector<CammSample> BuildCammSamples(const Telemetry& telemetry, double from, double to,
                                         const std::function<int64_t(double)>& cameraClock);

// The fixes of [from, to) as a GPX document (UTC times where the records have them). False when the
// piece has no fix.
bool BuildPieceGpx(const Telemetry& telemetry, double from, double to, const std::string& name, std::string* out);

// The muxer writes the motion track as timed metadata of another tag; this turns its sample entry
// (and handler name) into `camm` in the finished file. False when no such track was found.
bool MarkCammTrack(int fd);

}  // namespace clipexport
