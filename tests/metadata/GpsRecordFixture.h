// A usable GPS record as the parsers store a valid RMC sentence, for the tests of what reads or
// writes tracks.
#pragma once

#include "ffplay/ISimpleParser.h"

namespace fixtures {

inline GpsRecord Fix(double lat, double lon, double kmh, double course = 0.0) {
  GpsRecord r;
  r.valid = 'A';
  r.isRmc = 1;
  r.latitude = lat;
  r.longitude = lon;
  r.speed = kmh;
  r.course = course;
  return r;
}

}  // namespace fixtures
