// The graph of a clip whose records carry their own time in the clip.
#include <gtest/gtest.h>

#include <cmath>

#include "rules/CameraTelemetry.h"

namespace {

cameras::TimedFix FixAt(double t, double kmh) {
  cameras::TimedFix f;
  f.record.valid = 'A';
  f.record.isRmc = 1;
  f.record.latitude = 48.0;
  f.record.longitude = 11.0;
  f.record.speed = kmh;
  f.t = t;
  return f;
}

cameras::TimedG GAt(double t, float x, float y, float z) {
  cameras::TimedG g;
  g.sample.x = x;
  g.sample.y = y;
  g.sample.z = z;
  g.t = t;
  return g;
}

TEST(CameraTelemetry, PointsSitAtTheRecordsOwnTimes) {
  cameras::CameraTrack track;
  // 18 Hz GPS for the first second, then a gap of 5 s, then one fix.
  for (int i = 0; i < 18; ++i) track.fixes.push_back(FixAt(i / 18.0, 50.0 + i));
  track.fixes.push_back(FixAt(6.0, 20.0));
  track.fixes.push_back(FixAt(7.0, 5000.0));  // implausible speed: a gap, not a point
  // Gravity on z all along; a knock on x at 0.6 s and again at 1.0 s.
  track.g = {GAt(0.5, 0, 0, 1), GAt(0.6, 0.8f, 0, 1), GAt(1.0, 0.8f, 0, 1), GAt(3.0, 0, 0, 1), GAt(3.1, 99, 99, 99)};
  for (int i = 0; i < 20; ++i) track.g.push_back(GAt(4.0 + i * 0.1, 0, 0, 1));
  telemetry::Series s;
  telemetry::BuildFromTimedTrack(&s, 10.0, track);
  ASSERT_EQ(s.speed.size(), 18u + 1 + 1 + 1);  // a break point before the fix after the gap
  EXPECT_DOUBLE_EQ(s.speed[17].t, 17 / 18.0);
  EXPECT_TRUE(std::isnan(s.speed[18].kmh));
  EXPECT_DOUBLE_EQ(s.speed[19].t, 6.0);
  EXPECT_DOUBLE_EQ(s.speed[19].kmh, 20.0);
  EXPECT_TRUE(std::isnan(s.speed[20].kmh));
  ASSERT_EQ(s.g.size(), 24u);  // 99 g is no reading
  EXPECT_FALSE(s.g[0].joined);
  EXPECT_TRUE(s.g[1].joined);
  EXPECT_FALSE(s.g[3].joined);  // 2 s after the one before
  // Impacts at 0.6 s and not again at 1.0 s (within a second).
  ASSERT_EQ(s.impacts.size(), 1u);
  EXPECT_DOUBLE_EQ(s.impacts[0], 0.6);
  EXPECT_LT(s.eventTime, 0);
}

}  // namespace
