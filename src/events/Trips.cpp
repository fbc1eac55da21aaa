/*
 * Splits camera moments into trips and sums up one trip's GPS track. GroupTrips sorts indices
 * rather than the moments, so each trip is a list of positions into the caller's span. Summarize
 * works on its own copy of the track: it filters, sorts and de-duplicates it, then measures
 * distance, moving time and top speed with DistanceMeters, keeping no state between calls.
 */
#include "events/Trips.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace events {

std::vector<std::vector<size_t>> GroupTrips(std::span<const Moment> moments, double tolerance) {
  std::vector<size_t> order(moments.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable, so moments equal in camera and start keep their input order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const Moment& x = moments[a];
    const Moment& y = moments[b];
    if (x.camera != y.camera) return x.camera < y.camera;
    // Unknown starts last, each on its own.
    const bool xs = std::isfinite(x.start), ys = std::isfinite(y.start);
    if (xs != ys) return xs;
    // Two unknown starts compare equal, so they keep their input order too.
    return xs && x.start < y.start;
  });
  std::vector<std::vector<size_t>> trips;
  double latestEnd = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    const Moment& m = moments[order[k]];
    const bool known = std::isfinite(m.start);
    // An end that is missing or before the start counts as the start.
    const double end = known && std::isfinite(m.end) ? std::max(m.start, m.end) : m.start;
    // A moment joins the open trip only if both share a camera and both starts are known. With
    // tolerance 5, moments 0–60, 63–120 and 130: 63 <= 65 joins and latestEnd becomes 120, but 130
    // > 125 opens a new trip. latestEnd is a running maximum, so a short moment inside a long one
    // never shortens the reach.
    const bool goesOn = k > 0 && known && !trips.empty() && moments[trips.back().back()].camera == m.camera &&
                        std::isfinite(moments[trips.back().back()].start) && m.start <= latestEnd + tolerance;
    if (goesOn) {
      trips.back().push_back(order[k]);
      latestEnd = std::max(latestEnd, end);
    } else {
      trips.push_back({order[k]});
      latestEnd = end;
    }
  }
  // Each trip's first index has its smallest start. Stable, so trips starting together stay in
  // camera order, and unknown-start trips go last.
  std::stable_sort(trips.begin(), trips.end(), [&](const std::vector<size_t>& a, const std::vector<size_t>& b) {
    const double sa = moments[a.front()].start, sb = moments[b.front()].start;
    if (std::isfinite(sa) != std::isfinite(sb)) return std::isfinite(sa);
    return std::isfinite(sa) && sa < sb;
  });
  return trips;
}

double DistanceMeters(double lat1, double lon1, double lat2, double lon2) {
  constexpr double kEarthRadius = 6371000.0, kRad = std::numbers::pi / 180.0;
  const double dLat = (lat2 - lat1) * kRad, dLon = (lon2 - lon1) * kRad;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
  // Haversine form. The clamp stops rounding from pushing h past 1 or below 0, where sqrt or asin
  // would give NaN. One degree of latitude gives 2·6371000·asin(sin 0.5°) ≈ 111195 m.
  return 2 * kEarthRadius * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

TripSummary Summarize(double start, double end, std::vector<TrackPoint> track, std::span<const Kind> eventKinds) {
  TripSummary s;
  s.start = start;
  s.end = std::max(start, end);
  s.durationS = s.end - s.start;
  std::erase_if(track, [](const TrackPoint& p) {
    return !std::isfinite(p.t) || !std::isfinite(p.lat) || !std::isfinite(p.lon) || std::fabs(p.lat) > 90 ||
           std::fabs(p.lon) > 180 || (p.lat == 0 && p.lon == 0);
  });
  // Stable, so among points of equal time the earliest in the input comes first and is the one
  // unique keeps.
  std::stable_sort(track.begin(), track.end(), [](const TrackPoint& a, const TrackPoint& b) { return a.t < b.t; });
  // Overlapping clips (an event clip inside a drive) give the same moments twice: the first is kept.
  track.erase(std::unique(track.begin(), track.end(), [](const TrackPoint& a, const TrackPoint& b) { return a.t == b.t; }),
              track.end());
  double meters = 0;
  for (size_t i = 1; i < track.size(); ++i) {
    const TrackPoint& a = track[i - 1];
    const TrackPoint& b = track[i];
    const double dt = b.t - a.t;
    // dt is always positive here, since times are sorted and unique.
    if (dt > kMaxSegmentGapS) continue;
    const double d = DistanceMeters(a.lat, a.lon, b.lat, b.lon);
    // 20 m in 1 s is 72 km/h and counts. 200 m in 2 s is 360 km/h and is skipped, adding neither
    // distance nor moving time.
    if (d / dt * 3.6 > kMaxSegmentKmh) continue;
    meters += d;
    const double kmh = std::isfinite(a.kmh) && std::isfinite(b.kmh) ? (a.kmh + b.kmh) / 2 : d / dt * 3.6;
    if (kmh >= kMovingKmh) s.movingS += dt;
  }
  s.distanceKm = meters / 1000.0;
  // Top speed of the recorded speeds, a lone spike (a glitch) taken out by the median of three.
  for (size_t i = 0; i < track.size(); ++i) {
    double v = track[i].kmh;
    if (i > 0 && i + 1 < track.size()) {
      const double a = track[i - 1].kmh, c = track[i + 1].kmh;
      // Median of the point and its two neighbours: 50, 180, 52 gives 52. The first and last
      // points have no two neighbours and are taken as recorded.
      v = std::max(std::min(a, v), std::min(std::max(a, v), c));
    }
    if (std::isfinite(v) && v <= kMaxSegmentKmh) s.maxKmh = std::max(s.maxKmh, v);
  }
  // 10 km over 1800 moving seconds gives 10 / 0.5 = 20 km/h. No moving time gives 0.
  s.meanKmh = s.movingS > 0 ? s.distanceKm / (s.movingS / 3600.0) : 0;
  for (Kind k : eventKinds) {
    const int i = static_cast<int>(k);
    // Kinds outside 0..kKindCount-1 are not counted.
    if (i >= 0 && i < kKindCount) ++s.events[size_t(i)];
  }
  return s;
}

}  // namespace events
