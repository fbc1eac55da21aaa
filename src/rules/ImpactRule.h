// The G-sensor impact rule the seek bar's markers use, and the gravity an other camera's readings
// carry. Header only and Qt-free, so the card-wide event pass shares it without the window's rules.
#pragma once

#include <cmath>
#include <vector>

#include "cameras/Track.h"

namespace gpsrules {

constexpr double kImpactThreshold = 0.35;

// Readings a car can give: finite, |G| at most 16.
constexpr double kMaxPlausibleG = 16.0;
inline bool PlausibleG(double x, double y, double z) {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
  return x * x + y * y + z * z <= kMaxPlausibleG * kMaxPlausibleG;
}

// sqrt(x^2 + y^2 + 0.9 z^2) >= 0.35. Values that are not plausible are no impact.
inline bool IsImpact(double x, double y, double z) {
  if (!PlausibleG(x, y, z)) return false;
  return std::sqrt(x * x + y * y + 0.9 * z * z) >= kImpactThreshold;
}

// Other cameras record gravity with the rest: their clip's mean plausible reading is gravity in the
// camera's mounting, and an impact is measured from it rather than from zero.
struct Gravity {
  double x = 0, y = 0, z = 0;
};
inline Gravity MeanReading(const std::vector<cameras::TimedG>& g) {
  Gravity m;
  size_t n = 0;
  for (const cameras::TimedG& s : g) {
    const GSensorSample& v = s.sample;
    if (!PlausibleG(v.x, v.y, v.z)) continue;
    m.x += v.x;
    m.y += v.y;
    m.z += v.z;
    ++n;
  }
  if (n) {
    m.x /= double(n);
    m.y /= double(n);
    m.z /= double(n);
  }
  return m;
}

}  // namespace gpsrules
