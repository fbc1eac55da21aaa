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

namespace {

TEST(CameraTelemetry, DriveReadoutAtPlayTime) {
  std::vector<cameras::DriveState> states(3);
  states[0].t = 0;
  states[0].gear = 0;
  states[1].t = 1;
  states[1].gear = 1;
  states[1].speedMps = 12.5f;  // 45 km/h, 27.96 mph
  states[1].pedal = 0.25f;
  states[1].steering = -12.4f;
  states[1].brake = true;
  states[1].blinkLeft = true;
  states[1].autopilot = 3;
  states[2].t = 2;
  states[2].gear = 2;
  states[2].pedal = 40.0f;  // firmware that records percent
  states[2].blinkRight = true;
  states[2].autopilot = 9;  // unknown: not shown
  char text[128];
  struct Case {
    double t;
    telemetry::SpeedUnit unit;
    const char* want;
  } cases[] = {
      {0.5, telemetry::SpeedUnit::Kmh, "P 0 km/h  pedal 0%  steer 0"},
      {1.0, telemetry::SpeedUnit::Kmh, "D 45 km/h  pedal 25%  BRAKE  steer -12  <  TACC"},
      {1.9, telemetry::SpeedUnit::Mph, "D 27 mph  pedal 25%  BRAKE  steer -12  <  TACC"},
      {5.0, telemetry::SpeedUnit::Kmh, "R 0 km/h  pedal 40%  steer 0  >"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    ASSERT_TRUE(telemetry::DriveReadout(states, c.t, c.unit, text, sizeof text));
    EXPECT_STREQ(text, c.want);
  }
  EXPECT_FALSE(telemetry::DriveReadout(states, -1, telemetry::SpeedUnit::Kmh, text, sizeof text));
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(telemetry::DriveReadout({}, 1, telemetry::SpeedUnit::Kmh, text, sizeof text));
}

}  // namespace

namespace {

// Tesla records without a position still give the speed line.
TEST(CameraTelemetry, TeslaSpeedWithoutPositions) {
  cameras::CameraTrack track;
  for (int i = 0; i < 5; ++i) {
    cameras::DriveState d;
    d.t = i / 36.0;
    d.speedMps = 10.0f + i;
    track.drive.push_back(d);
  }
  telemetry::Series s;
  telemetry::BuildFromTimedTrack(&s, 1.0, track);
  ASSERT_EQ(s.speed.size(), 5u);
  EXPECT_DOUBLE_EQ(s.speed[4].t, 4 / 36.0);
  EXPECT_NEAR(s.speed[4].kmh, 50.4, 1e-4);
}

}  // namespace
