/*
 * Finds moments in a clip from its records. Impacts and OwnImpacts read G readings, SpeedChanges
 * reads speed samples for braking and acceleration, and Turns reads headings for lateral
 * acceleration. DetectCameraTrack and DetectOwnCamera each clamp the thresholds, turn a clip's
 * records into those samples, run the rules and add the camera's own event. They then hand every
 * detection to Merge, which folds detections of one kind that follow within mergeS into the
 * strongest. Last, they attach a position to each merged event. Kind names and threshold bounds
 * are fixed tables.
 */
#include "events/Events.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "rules/ImpactRule.h"

namespace events {

namespace {

constexpr double kMaxBridgeS = 2.0;     // speed samples further apart are not joined
constexpr double kFixNearS = 2.0;       // an event gets the position of a fix this close
constexpr double kMaxPlausibleKmh = 1000.0;
constexpr double kOwnMaxG = 15.0;       // the own camera's "missing" readings are 99 g
constexpr double kG = 9.80665;
// Indexed by the Kind's integer value, so the order must follow the enum.
constexpr const char* kNames[kKindCount] = {"impact", "hard_braking", "hard_acceleration", "sharp_turn",
                                            "camera_event"};

// A sample passes only with a finite, non-negative time and a finite speed from 0 to 1000 km/h.
bool Plausible(double t, double kmh) { return std::isfinite(t) && t >= 0 && std::isfinite(kmh) && kmh >= 0 && kmh <= kMaxPlausibleKmh; }

// A single sample far from both neighbours is a glitch, not a speed: the median of three.
std::vector<SpeedSample> Despike(std::span<const SpeedSample> in) {
  // Reads from in while writing to out, so each median uses the raw neighbours rather than ones
  // already smoothed; the first and last samples stay as they are.
  std::vector<SpeedSample> out(in.begin(), in.end());
  for (size_t i = 1; i + 1 < in.size(); ++i) {
    // Neighbours more than 4 s apart are not smoothed together, so samples across a gap are not
    // mixed.
    if (in[i + 1].t - in[i - 1].t > 2 * kMaxBridgeS) continue;
    double a = in[i - 1].kmh, b = in[i].kmh, c = in[i + 1].kmh;
    // The median of a, b and c: e.g. 40, 90, 42 gives max(40, min(90, 42)) = 42, which removes the
    // spike.
    out[i].kmh = std::max(std::min(a, b), std::min(std::max(a, b), c));
  }
  return out;
}

// Speed at time t by linear interpolation between the samples around it (indices <= hi); nothing
// when t lies outside them or in a gap.
std::optional<double> SpeedAt(const std::vector<SpeedSample>& s, size_t hi, double t) {
  // hi limits the search to samples up to the current one; t must lie in [s[0].t, s[hi].t), so s[j
  // + 1] exists below.
  if (s.empty() || hi >= s.size() || t < s.front().t || t >= s[hi].t) return std::nullopt;
  size_t j = hi;
  while (s[j].t > t) --j;  // stops: s[0].t <= t
  if (s[j].t == t) return s[j].kmh;
  const SpeedSample& a = s[j];
  const SpeedSample& b = s[j + 1];
  // e.g. samples at 10 s (50 km/h) and 11 s (60 km/h) give 55 km/h at 10.5 s; samples more than 2
  // s apart give nothing.
  if (b.t - a.t > kMaxBridgeS) return std::nullopt;
  return a.kmh + (b.kmh - a.kmh) * (t - a.t) / (b.t - a.t);
}

}  // namespace

const char* KindName(Kind kind) {
  const int i = static_cast<int>(kind);
  // A value outside the enum, possible through a cast, maps to "unknown".
  return i >= 0 && i < kKindCount ? kNames[i] : "unknown";
}

std::optional<Kind> KindFromName(std::string_view name) {
  for (int i = 0; i < kKindCount; ++i)
    if (name == kNames[i]) return static_cast<Kind>(i);
  return std::nullopt;
}

const Bounds& ThresholdBounds() {
  // Fields follow the Thresholds order: impactG, braking, acceleration, turnG, turnMinKmh,
  // windowS, mergeS.
  static const Bounds b{Thresholds{0.5, 3.0, 3.0, 0.1, 5.0, 1.0, 1.0}, Thresholds{8.0, 40.0, 40.0, 1.5, 80.0, 10.0, 60.0}};
  return b;
}

Thresholds Clamp(Thresholds t) {
  const Bounds& b = ThresholdBounds();
  // A non-finite value takes the Thresholds default instead of a bound.
  auto keep = [](double v, double lo, double hi, double fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; };
  const Thresholds d;
  t.impactG = keep(t.impactG, b.min.impactG, b.max.impactG, d.impactG);
  t.brakingKmhPerS = keep(t.brakingKmhPerS, b.min.brakingKmhPerS, b.max.brakingKmhPerS, d.brakingKmhPerS);
  t.accelerationKmhPerS =
      keep(t.accelerationKmhPerS, b.min.accelerationKmhPerS, b.max.accelerationKmhPerS, d.accelerationKmhPerS);
  t.turnG = keep(t.turnG, b.min.turnG, b.max.turnG, d.turnG);
  t.turnMinKmh = keep(t.turnMinKmh, b.min.turnMinKmh, b.max.turnMinKmh, d.turnMinKmh);
  t.windowS = keep(t.windowS, b.min.windowS, b.max.windowS, d.windowS);
  t.mergeS = keep(t.mergeS, b.min.mergeS, b.max.mergeS, d.mergeS);
  return t;
}

std::vector<Event> SpeedChanges(std::span<const SpeedSample> speed, const Thresholds& th) {
  std::vector<SpeedSample> clean;
  clean.reserve(speed.size());
  for (const SpeedSample& s : speed)
    if (Plausible(s.t, s.kmh) && (clean.empty() || s.t > clean.back().t)) clean.push_back(s);
  clean = Despike(clean);
  std::vector<Event> out;
  const double w = th.windowS;
  for (size_t i = 0; i < clean.size(); ++i) {
    // The speed w seconds earlier, interpolated; a sample whose earlier moment falls before the
    // first sample or in a gap yields nothing.
    const std::optional<double> before = SpeedAt(clean, i, clean[i].t - w);
    if (!before) continue;
    // e.g. w = 3 with 60 km/h now and 90 km/h then gives a rate of -10 km/h/s: braking at the
    // default 10, timed 1.5 s before this sample.
    const double rate = (clean[i].kmh - *before) / w;
    if (-rate >= th.brakingKmhPerS) out.push_back({Kind::HardBraking, clean[i].t - w / 2, -rate});
    else if (rate >= th.accelerationKmhPerS) out.push_back({Kind::HardAcceleration, clean[i].t - w / 2, rate});
  }
  // Successive samples in one braking usually each cross the threshold; Merge later folds them
  // into one event.
  return out;
}

std::vector<Event> Turns(std::span<const HeadingSample> heading, const Thresholds& th) {
  std::vector<Event> out;
  for (size_t i = 1; i < heading.size(); ++i) {
    const HeadingSample& a = heading[i - 1];
    const HeadingSample& b = heading[i];
    const double dt = b.t - a.t;
    // !(dt > 0) also rejects a NaN interval; pairs more than 2 s apart or with implausible speeds
    // are not compared.
    if (!(dt > 0) || dt > kMaxBridgeS || !Plausible(a.t, a.kmh) || !Plausible(b.t, b.kmh)) continue;
    if (!std::isfinite(a.course) || !std::isfinite(b.course)) continue;
    const double kmh = std::min(a.kmh, b.kmh);  // the slower end: a heading at walking pace wanders
    if (kmh < th.turnMinKmh) continue;
    // Wraps the change to within ±180 degrees, so a course going from 350 to 10 counts as a
    // 20-degree turn, not 340.
    double turn = std::fmod(b.course - a.course, 360.0);
    if (turn > 180) turn -= 360;
    if (turn < -180) turn += 360;
    const double omega = std::fabs(turn) * std::numbers::pi / 180.0 / dt;  // rad/s
    // Lateral acceleration v·ω in g: e.g. 36 km/h (10 m/s) turning 30 degrees in 1 s gives 10 ×
    // 0.5236 / 9.80665 ≈ 0.53 g, over the default 0.4.
    const double lateralG = (a.kmh + b.kmh) / 2 / 3.6 * omega / kG;
    if (lateralG >= th.turnG) out.push_back({Kind::SharpTurn, (a.t + b.t) / 2, lateralG});
  }
  return out;
}

std::vector<Event> Impacts(const std::vector<cameras::TimedG>& g, const Thresholds& th) {
  std::vector<Event> out;
  // The mean of all readings stands for gravity and is subtracted from each reading before its
  // magnitude is taken.
  const gpsrules::Gravity mean = gpsrules::MeanReading(g);
  for (const cameras::TimedG& s : g) {
    const GSensorSample& v = s.sample;
    if (!std::isfinite(s.t) || s.t < 0 || !gpsrules::PlausibleG(v.x, v.y, v.z)) continue;
    const double x = v.x - mean.x, y = v.y - mean.y, z = v.z - mean.z;
    const double m = std::sqrt(x * x + y * y + z * z);
    if (m >= th.impactG) out.push_back({Kind::Impact, s.t, m});
  }
  return out;
}

std::vector<Event> OwnImpacts(const GSensorSample* g, int gCount, int gpsCount, int frameCount, double length) {
  std::vector<Event> out;
  if (!g) gCount = 0;
  // Records are spread evenly over the clip: n is the frame count, else the longer of the two
  // record arrays; e.g. 60 s over 1800 frames puts one record every 1/30 s.
  const int n = frameCount > 0 ? frameCount : std::max(std::max(gCount, gpsCount), 0);
  if (n <= 0 || !std::isfinite(length) || length <= 0) return out;
  const double step = length / n;
  const int used = std::min(gCount, n);  // records past the frame count belong to no play position
  for (int i = 0; i < used; ++i) {
    const GSensorSample& a = g[i];
    // A record with any non-finite axis or any axis at or past kOwnMaxG is skipped.
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z) || std::fabs(a.x) >= kOwnMaxG ||
        std::fabs(a.y) >= kOwnMaxG || std::fabs(a.z) >= kOwnMaxG)
      continue;
    if (!gpsrules::IsImpact(a.x, a.y, a.z)) continue;
    out.push_back({Kind::Impact, i * step, std::sqrt(double(a.x) * a.x + double(a.y) * a.y + 0.9 * double(a.z) * a.z)});
  }
  return out;
}

std::vector<Event> Merge(std::vector<Event> detections, double mergeS) {
  // Sorting by time first lets each kind's run be tracked through one open slot; the sort is
  // stable, so equal times keep their input order.
  std::stable_sort(detections.begin(), detections.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
  std::vector<Event> out;
  // lastT[k] is read only once open[k] is set, and the same step also sets lastT[k].
  double lastT[kKindCount];
  int open[kKindCount];
  for (int k = 0; k < kKindCount; ++k) open[k] = -1;
  for (const Event& d : detections) {
    const int k = static_cast<int>(d.kind);
    if (k < 0 || k >= kKindCount || !std::isfinite(d.t)) continue;
    // Each detection is compared with the previous one, not with the run's first: detections at 0,
    // 4 and 8 s with mergeS 5 become one event. A stronger detection replaces the whole event,
    // moment included.
    if (open[k] >= 0 && d.t - lastT[k] <= mergeS) {
      Event& e = out[size_t(open[k])];
      if (d.strength > e.strength) e = d;
    } else {
      open[k] = int(out.size());
      out.push_back(d);
    }
    lastT[k] = d.t;
  }
  // Events were appended in the order of their first detection, but a replacement can move one
  // later, so the result is sorted again.
  std::stable_sort(out.begin(), out.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
  return out;
}

bool IsCameraEventClip(const ClipFacts& clip) {
  static constexpr std::string_view kKinds[] = {"EVGS", "EVSW", "Event", "Parking", "Manual"};
  for (std::string_view k : kKinds)
    if (clip.kind == k) return true;
  return !clip.eventReason.empty();
}

namespace {

std::vector<HeadingSample> HeadingsFromPositions(const std::vector<cameras::TimedFix>& fixes) {
  std::vector<HeadingSample> out;
  constexpr double kRad = std::numbers::pi / 180.0;
  for (size_t i = 1; i < fixes.size(); ++i) {
    const GpsRecord& a = fixes[i - 1].record;
    const GpsRecord& b = fixes[i].record;
    // Identical positions give no bearing; atan2(0, 0) would return 0 degrees, a false northward
    // heading.
    if (a.latitude == b.latitude && a.longitude == b.longitude) continue;  // standing: no heading
    // The initial great-circle bearing from a to b in degrees, 0 north, within ±180; Turns wraps
    // the difference, so the range does not matter.
    const double y = std::sin((b.longitude - a.longitude) * kRad) * std::cos(b.latitude * kRad);
    const double x = std::cos(a.latitude * kRad) * std::sin(b.latitude * kRad) -
                     std::sin(a.latitude * kRad) * std::cos(b.latitude * kRad) * std::cos((b.longitude - a.longitude) * kRad);
    // Placed at the pair's midpoint in time, with their mean speed.
    out.push_back({(fixes[i - 1].t + fixes[i].t) / 2, (a.speed + b.speed) / 2, std::atan2(y, x) / kRad});
  }
  return out;
}

// The camera's own event: at its moment when it recorded one inside the clip, else at the start.
void AddCameraEvent(std::vector<Event>* out, const ClipFacts& clip) {
  if (!IsCameraEventClip(clip)) return;
  // A negative or non-finite offset, or one past a known length, puts the event at the clip's
  // start.
  double t = clip.eventOffset >= 0 && std::isfinite(clip.eventOffset) ? clip.eventOffset : 0.0;
  if (clip.length > 0 && t > clip.length) t = 0;
  out->push_back({Kind::CameraEvent, t, 1.0});
}

}  // namespace

std::vector<Event> DetectCameraTrack(const cameras::CameraTrack& track, const ClipFacts& clip, const Thresholds& raw) {
  // Clamped here, so callers may pass thresholds that have not been checked.
  const Thresholds th = Clamp(raw);
  std::vector<Event> found = Impacts(track.g, th);
  std::vector<SpeedSample> speed;
  std::vector<HeadingSample> heading;
  bool anyCourse = false;
  for (const cameras::TimedFix& f : track.fixes) {
    speed.push_back({f.t, f.record.speed});
    heading.push_back({f.t, f.record.speed, f.record.course});
    // A course of exactly 0 on every fix is taken to mean that no course was recorded.
    anyCourse |= f.record.course != 0;
  }
  // Layouts without a course (GoPro's GPS5, ...): the heading from one position to the next, at the
  // middle of the two.
  if (!anyCourse) heading = HeadingsFromPositions(track.fixes);
  // Tesla keeps the car's speed even where it has no position.
  if (track.fixes.empty())
    for (const cameras::DriveState& d : track.drive) speed.push_back({d.t, double(d.speedMps) * 3.6});
  for (const Event& e : SpeedChanges(speed, th)) found.push_back(e);
  for (const Event& e : Turns(heading, th)) found.push_back(e);
  AddCameraEvent(&found, clip);
  std::vector<Event> out = Merge(std::move(found), th.mergeS);
  for (Event& e : out) {
    // The fix nearest in time (fixes are in time order).
    auto it = std::lower_bound(track.fixes.begin(), track.fixes.end(), e.t,
                               [](const cameras::TimedFix& f, double t) { return f.t < t; });
    const cameras::TimedFix* best = nullptr;
    if (it != track.fixes.end()) best = &*it;
    // The earlier fix wins only when strictly closer; e.g. an event at 5.0 with fixes at 4.2 and
    // 5.6 picks 5.6 (0.6 against 0.8).
    if (it != track.fixes.begin() && (!best || e.t - (it - 1)->t < best->t - e.t)) best = &*(it - 1);
    // A fix further than 2 s away leaves the event without a position.
    if (best && std::fabs(best->t - e.t) <= kFixNearS) {
      e.hasFix = true;
      e.lat = best->record.latitude;
      e.lon = best->record.longitude;
    }
  }
  return out;
}

std::vector<Event> DetectOwnCamera(const GpsRecord* gps, int gpsCount, const GSensorSample* g, int gCount,
                                   int frameCount, const ClipFacts& clip, const Thresholds& raw) {
  const Thresholds th = Clamp(raw);
  if (!gps) gpsCount = 0;
  if (!g) gCount = 0;
  std::vector<Event> found = OwnImpacts(g, gCount, gpsCount, frameCount, clip.length);
  // The same n as in OwnImpacts, so GPS and G records share play positions at i × step.
  const int n = frameCount > 0 ? frameCount : std::max(gpsCount, gCount);
  const double step = n > 0 && clip.length > 0 ? clip.length / n : 0;
  std::vector<SpeedSample> speed;
  std::vector<HeadingSample> heading;
  // Records repeat the last fix until the next one arrives: one sample per change.
  const GpsRecord* previous = nullptr;
  // A zero step (no length or no records) leaves speed and heading empty, so no speed or turn
  // events are found.
  for (int i = 0; step > 0 && i < std::min(gpsCount, n); ++i) {
    const GpsRecord& r = gps[i];
    if (!r.Usable()) continue;
    // Only a change in position, speed or course starts a new sample, so a repeated fix does not
    // appear as constant speed at many times.
    if (previous && previous->latitude == r.latitude && previous->longitude == r.longitude &&
        previous->speed == r.speed && previous->course == r.course)
      continue;
    previous = &r;
    speed.push_back({i * step, r.speed});
    heading.push_back({i * step, r.speed, r.course});
  }
  for (const Event& e : SpeedChanges(speed, th)) found.push_back(e);
  for (const Event& e : Turns(heading, th)) found.push_back(e);
  ClipFacts withMoment = clip;
  // Without a catalogue offset, the first G record with a nonzero eventTime supplies it; a
  // negative one ends the search without setting it.
  if (withMoment.eventOffset < 0)
    for (int i = 0; i < gCount; ++i)
      if (g[i].eventTime != 0) {
        if (g[i].eventTime > 0) withMoment.eventOffset = g[i].eventTime;
        break;
      }
  AddCameraEvent(&found, withMoment);
  std::vector<Event> out = Merge(std::move(found), th.mergeS);
  // The record at the event's play position (a standing car repeats its fix: any age is fine).
  for (Event& e : out) {
    if (step <= 0) break;
    // Maps the event's time back to a record index, clamped to the GPS records in use; e.g. t =
    // 12.5 s at a step of 1/30 s gives record 375.
    const int i = std::clamp(int(e.t / step), 0, std::max(std::min(gpsCount, n) - 1, 0));
    // Covers gpsCount 0, where the clamp still gives index 0.
    if (i >= gpsCount) continue;
    const GpsRecord& r = gps[i];
    if (r.Usable() && std::isfinite(r.latitude) && std::isfinite(r.longitude) && std::fabs(r.latitude) <= 90 &&
        std::fabs(r.longitude) <= 180 && !(r.latitude == 0 && r.longitude == 0)) {
      e.hasFix = true;
      e.lat = r.latitude;
      e.lon = r.longitude;
    }
  }
  return out;
}

}  // namespace events
