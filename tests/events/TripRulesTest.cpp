// Trip grouping and the trip summary.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "events/Trips.h"

namespace {

using events::Moment;

TEST(GroupTrips, TableOfCards) {
  struct Case {
    const char* name;
    std::vector<Moment> moments;
    std::vector<std::vector<size_t>> trips;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"back to back", {{"f", 0, 60}, {"f", 60, 120}, {"f", 121, 180}}, {{0, 1, 2}}},
      {"within the tolerance", {{"f", 0, 60}, {"f", 65, 125}}, {{0, 1}}},
      {"just past the tolerance", {{"f", 0, 60}, {"f", 65.5, 125}}, {{0}, {1}}},
      {"out of order", {{"f", 121, 180}, {"f", 0, 60}, {"f", 60, 120}}, {{1, 2, 0}}},
      // An event clip inside a drive overlaps it and belongs to it; the next drive starts later.
      {"overlapping event clip", {{"f", 0, 60}, {"f", 30, 50}, {"f", 60, 120}, {"f", 900, 960}}, {{0, 1, 2}, {3}}},
      {"two cameras", {{"a", 0, 60}, {"b", 0, 60}, {"a", 60, 120}}, {{0, 2}, {1}}},
      {"unknown start stands alone", {{"f", 0, 60}, {"f", nan, nan}, {"f", 60, 120}}, {{0, 2}, {1}}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(events::GroupTrips(c.moments), c.trips);
  }
}

// A drive north along a meridian: 0.001 deg of latitude is 111.2 m.
std::vector<events::TrackPoint> North(double t0, int seconds, double kmh) {
  std::vector<events::TrackPoint> out;
  const double degPerS = kmh / 3.6 / 111195.0;
  for (int i = 0; i <= seconds; ++i) out.push_back({t0 + i, 48.0 + degPerS * i, 11.0, kmh});
  return out;
}

TEST(Summarize, DistanceLeavesOutGapsAndJumps) {
  // 60 s at 72 km/h (1.2 km), a stop of 30 s, another 60 s at 36 km/h (0.6 km) from where it stopped.
  std::vector<events::TrackPoint> track = North(0, 60, 72);
  const events::TrackPoint end1 = track.back();
  for (int i = 1; i <= 30; ++i) track.push_back({60.0 + i, end1.lat, end1.lon, 0});
  for (events::TrackPoint p : North(90, 60, 36)) {
    p.lat += end1.lat - 48.0;
    track.push_back(p);
  }
  const std::vector<events::Kind> kinds = {events::Kind::Impact, events::Kind::HardBraking, events::Kind::Impact};
  events::TripSummary s = events::Summarize(0, 150, track, kinds);
  EXPECT_NEAR(s.distanceKm, 1.8, 0.018);
  EXPECT_DOUBLE_EQ(s.durationS, 150);
  EXPECT_NEAR(s.movingS, 120, 1.0);
  EXPECT_NEAR(s.maxKmh, 72, 1e-9);
  EXPECT_NEAR(s.meanKmh, 54, 0.6);
  EXPECT_EQ(s.events[size_t(events::Kind::Impact)], 2);
  EXPECT_EQ(s.events[size_t(events::Kind::HardBraking)], 1);

  // A fix 50 km off (a glitch), a speed spike and a 5-minute gap with the car 3 km on: none count.
  std::vector<events::TrackPoint> bad = North(0, 60, 72);
  bad[30].lat += 0.45;
  bad[31].kmh = 250;
  std::vector<events::TrackPoint> later = North(360, 60, 72);
  for (events::TrackPoint& p : later) p.lat += 0.03;
  bad.insert(bad.end(), later.begin(), later.end());
  s = events::Summarize(0, 420, bad, {});
  EXPECT_NEAR(s.distanceKm, 2.4 - 0.04, 0.03);  // two drives of 1.2 km, less the segments around the glitch
  EXPECT_NEAR(s.maxKmh, 72, 1e-9);
}

TEST(Summarize, OverlappingClipsCountOnce) {
  std::vector<events::TrackPoint> track = North(0, 60, 72);
  const std::vector<events::TrackPoint> again(track.begin() + 20, track.begin() + 40);
  track.insert(track.end(), again.begin(), again.end());
  EXPECT_NEAR(events::Summarize(0, 60, track, {}).distanceKm, 1.2, 0.012);
}

}  // namespace
