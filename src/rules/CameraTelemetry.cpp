/*
 * Turns a camera track whose records carry their own time into the graph's speed, G and impact
 * series, and formats one Tesla drive state as a line of text. BuildFromTimedTrack clears the
 * series, then fills speed from fixes, or from drive states when there are no fixes. It fills G
 * and impacts from the G samples, measured against their mean reading. DriveReadout finds the last
 * state at or before the play time by binary search, so the states must be sorted by time.
 */
#include "rules/CameraTelemetry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "rules/GpsRules.h"

namespace telemetry {

namespace {
// Fixes further apart than this get a NaN point between them, so the line breaks.
constexpr double kGapSeconds = 2.0;
}

void BuildFromTimedTrack(Series* s, double length, const cameras::CameraTrack& track) {
  s->Clear();
  s->length = length;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double last = -1;
  for (const cameras::TimedFix& f : track.fixes) {
    // Times more than 1 s past the length are dropped. A length of 0 or less means no upper bound.
    if (!std::isfinite(f.t) || f.t < 0 || (length > 0 && f.t > length + 1)) continue;
    const double kmh = f.record.speed;
    // At most one break per gap, and none after a point that is already NaN. For example, fixes at
    // 1.0 s and 4.5 s give (1.0, v), (1.0, NaN), (4.5, v).
    if (!s->speed.empty() && f.t - last > kGapSeconds && !std::isnan(s->speed.back().kmh))
      s->speed.push_back({last, nan});  // nothing is known in between
    // An implausible speed is kept as NaN rather than dropped, so the line breaks at that point.
    s->speed.push_back({f.t, std::isfinite(kmh) && kmh >= 0 && kmh <= kMaxPlausibleKmh ? kmh : nan});
    last = f.t;
  }
  // Tesla's records keep the car's speed even where they have no position.
  if (track.fixes.empty()) {
    for (const cameras::DriveState& d : track.drive) {
      if (!std::isfinite(d.t) || d.t < 0 || (length > 0 && d.t > length + 1)) continue;
      // m/s to km/h: 10 m/s gives 36 km/h. Drive states get no gap points.
      const double kmh = double(d.speedMps) * 3.6;
      s->speed.push_back({d.t, std::isfinite(kmh) && kmh >= 0 && kmh <= kMaxPlausibleKmh ? kmh : nan});
    }
  }
  // These cameras record gravity with the rest: an impact is measured from the clip's mean reading
  // (gravity in the camera's mounting), not from zero.
  const gpsrules::Gravity mean = gpsrules::MeanReading(track.g);
  last = -1;
  for (const cameras::TimedG& g : track.g) {
    if (!std::isfinite(g.t) || g.t < 0 || (length > 0 && g.t > length + 1)) continue;
    const GSensorSample& v = g.sample;
    if (!gpsrules::PlausibleG(v.x, v.y, v.z)) continue;
    // The last flag is true when this sample lies within kSeiJoinSeconds of the previous kept one.
    s->g.push_back({g.t, v.x, v.y, v.z, last >= 0 && g.t - last <= kSeiJoinSeconds});
    // An impact closer than kImpactMergeSeconds to the last recorded one is skipped.
    if (gpsrules::IsImpact(v.x - mean.x, v.y - mean.y, v.z - mean.z) &&
        (s->impacts.empty() || g.t - s->impacts.back() >= kImpactMergeSeconds))
      s->impacts.push_back(g.t);
    last = g.t;
  }
  s->eventTime = -1;
}

bool DriveReadout(const std::vector<cameras::DriveState>& states, double t, SpeedUnit unit, char* out, size_t n) {
  if (!out || n == 0) return false;
  out[0] = 0;
  // upper_bound with v < d.t finds the first state after t, so the state before it is the last one
  // at or before t.
  auto it = std::upper_bound(states.begin(), states.end(), t,
                             [](double v, const cameras::DriveState& d) { return v < d.t; });
  // t == t is false only for NaN, which gives no readout, as does a t before the first state.
  if (it == states.begin() || !(t == t)) return false;
  const cameras::DriveState& d = *(it - 1);
  static const char* const kGears[] = {"P", "D", "R", "N"};
  static const char* const kAutopilot[] = {"", "  FSD", "  AUTOSTEER", "  TACC"};
  // A gear or autopilot code outside 0..3 shows "-" or nothing instead of indexing past the
  // tables.
  const char* gear = d.gear >= 0 && d.gear <= 3 ? kGears[d.gear] : "-";
  const std::optional<double> speed = ConvertSpeed(double(d.speedMps) * 3.6, 0, unit);
  // The pedal is recorded as a fraction or as percent depending on the firmware.
  double pedal = std::isfinite(d.pedal) ? double(d.pedal) : 0.0;
  // A value of at most 1 is taken as a fraction: 0.25 gives 25, while 40 stays 40. The result is
  // clamped to 0..100.
  if (pedal <= 1.0) pedal *= 100.0;
  pedal = std::clamp(pedal, 0.0, 100.0);
  // Clamping keeps the rounded value well inside int range.
  const double steer = std::isfinite(d.steering) ? std::clamp(double(d.steering), -9999.0, 9999.0) : 0.0;
  // snprintf cuts the line to n bytes, terminator included.
  std::snprintf(out, n, "%s %d %s  pedal %d%%%s  steer %d%s%s%s", gear, speed ? WholeSpeed(*speed) : 0,
                SpeedUnitName(unit), int(std::lround(pedal)), d.brake ? "  BRAKE" : "", int(std::lround(steer)),
                d.blinkLeft ? "  <" : "", d.blinkRight ? "  >" : "",
                d.autopilot >= 0 && d.autopilot <= 3 ? kAutopilot[d.autopilot] : "");
  return true;
}

}  // namespace telemetry
