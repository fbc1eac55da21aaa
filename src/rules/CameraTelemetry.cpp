#include "rules/CameraTelemetry.h"

#include <cmath>
#include <limits>

#include "rules/GpsRules.h"

namespace telemetry {

namespace {
constexpr double kGapSeconds = 2.0;
}

void BuildFromTimedTrack(Series* s, double length, const cameras::CameraTrack& track) {
  s->Clear();
  s->length = length;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double last = -1;
  for (const cameras::TimedFix& f : track.fixes) {
    if (!std::isfinite(f.t) || f.t < 0 || (length > 0 && f.t > length + 1)) continue;
    const double kmh = f.record.speed;
    if (!s->speed.empty() && f.t - last > kGapSeconds && !std::isnan(s->speed.back().kmh))
      s->speed.push_back({last, nan});  // nothing is known in between
    s->speed.push_back({f.t, std::isfinite(kmh) && kmh >= 0 && kmh <= kMaxPlausibleKmh ? kmh : nan});
    last = f.t;
  }
  // These cameras record gravity with the rest: an impact is measured from the clip's mean reading
  // (gravity in the camera's mounting), not from zero.
  double mean[3] = {0, 0, 0};
  size_t n = 0;
  for (const cameras::TimedG& g : track.g) {
    const GSensorSample& v = g.sample;
    if (!gpsrules::PlausibleG(v.x, v.y, v.z)) continue;
    mean[0] += v.x;
    mean[1] += v.y;
    mean[2] += v.z;
    ++n;
  }
  for (double& m : mean) m = n ? m / double(n) : 0.0;
  last = -1;
  for (const cameras::TimedG& g : track.g) {
    if (!std::isfinite(g.t) || g.t < 0 || (length > 0 && g.t > length + 1)) continue;
    const GSensorSample& v = g.sample;
    if (!gpsrules::PlausibleG(v.x, v.y, v.z)) continue;
    s->g.push_back({g.t, v.x, v.y, v.z, last >= 0 && g.t - last <= kSeiJoinSeconds});
    if (gpsrules::IsImpact(v.x - mean[0], v.y - mean[1], v.z - mean[2]) &&
        (s->impacts.empty() || g.t - s->impacts.back() >= kImpactMergeSeconds))
      s->impacts.push_back(g.t);
    last = g.t;
  }
  s->eventTime = -1;
}

}  // namespace telemetry
