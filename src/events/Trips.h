// Trips: the moments of one camera set that follow each other, and each trip's summary. Pure
// functions; Qt-free.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "events/Events.h"

namespace events {

constexpr double kTripToleranceS = 5.0;  // a moment starting this long after the last one ended goes on

struct Moment {
  std::string_view camera;  // the camera set; moments of different sets never share a trip
  double start = 0;         // camera-clock seconds
  double end = 0;           // start + length (start when the length is unknown)
};
// Trips as lists of indices into `moments`, each in start order: of one camera, every moment starting
// no later than `tolerance` after the latest end so far. Trips come in order of their first start
// (ties by camera). Moments whose start is not a number stand alone.
std::vector<std::vector<size_t>> GroupTrips(std::span<const Moment> moments, double tolerance = kTripToleranceS);

struct TrackPoint {
  double t = 0;  // camera-clock seconds
  double lat = 0, lon = 0;
  double kmh = 0;
};

// Segments longer than this in time are a gap (no fix in between), and a segment faster than
// kMaxSegmentKmh is a jump off the road (a glitch, a fix carried over): neither counts.
constexpr double kMaxSegmentGapS = 10.0;
constexpr double kMaxSegmentKmh = 300.0;
constexpr double kMovingKmh = 3.0;  // slower is standing (GPS wander)

struct TripSummary {
  double start = 0, end = 0;  // camera-clock seconds
  double durationS = 0;
  double distanceKm = 0;
  double movingS = 0;
  double maxKmh = 0;   // of the recorded speeds with single-sample spikes taken out
  double meanKmh = 0;  // distance over moving time
  std::array<int, kKindCount> events{};
};

// Great-circle distance in metres.
double DistanceMeters(double lat1, double lon1, double lat2, double lon2);

// The summary of a trip from `start` to `end` with its track (any order; points repeated at one time
// and points not on the earth are left out) and its events' kinds.
TripSummary Summarize(double start, double end, std::vector<TrackPoint> track, std::span<const Kind> eventKinds);

}  // namespace events
