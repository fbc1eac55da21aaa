// The detection rules as tables of drives: ordinary stops, GPS noise, a shaking action camera and the
// moments that must be found, once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "events/EventSettings.h"
#include "events/Events.h"
#include "rules/TelemetryRules.h"

namespace {

using events::Event;
using events::Kind;

// Speed at 1 Hz for `seconds` from a function of time.
std::vector<events::SpeedSample> SpeedProfile(int seconds, const std::function<double(double)>& kmh, double hz = 1.0) {
  std::vector<events::SpeedSample> out;
  for (int i = 0; i <= int(seconds * hz); ++i) out.push_back({i / hz, kmh(i / hz)});
  return out;
}

std::vector<Event> Merged(std::vector<Event> d) { return events::Merge(std::move(d), 5.0); }

struct SpeedCase {
  const char* name;
  std::vector<events::SpeedSample> speed;
  int braking, acceleration;
  double at;  // moment of the first event, when one is expected
};

// 50 km/h, then a linear change from `from` to `to` between t0 and t0 + dur.
std::function<double(double)> Ramp(double from, double to, double t0, double dur) {
  return [=](double t) { return t < t0 ? from : t > t0 + dur ? to : from + (to - from) * (t - t0) / dur; };
}

TEST(SpeedChanges, TableOfDrives) {
  // Deterministic +-3 km/h jitter: alternating and pseudo-random around a cruise.
  unsigned seed = 7;
  auto jitter = [&seed](double) {
    seed = seed * 1103515245u + 12345u;
    return 60.0 + double(int(seed >> 16) % 7 - 3);
  };
  const std::vector<SpeedCase> cases = {
      {"stop from 50 in 8 s", SpeedProfile(40, Ramp(50, 0, 15, 8)), 0, 0, 0},
      {"50 to 10 in 2 s", SpeedProfile(40, Ramp(50, 10, 20, 2)), 1, 0, 21},
      {"50 to 10 in 2 s at 10 Hz", SpeedProfile(40, Ramp(50, 10, 20, 2), 10), 1, 0, 21},
      {"jitter +-3 km/h", SpeedProfile(120, jitter), 0, 0, 0},
      {"alternating +-3 km/h", SpeedProfile(60, [](double t) { return int(t) % 2 ? 53.0 : 47.0; }), 0, 0, 0},
      {"one sample glitch to 0", SpeedProfile(40, [](double t) { return t == 20 ? 0.0 : 50.0; }), 0, 0, 0},
      {"pull away 0 to 50 in 10 s", SpeedProfile(40, Ramp(0, 50, 10, 10)), 0, 0, 0},
      {"0 to 45 in 3 s", SpeedProfile(40, Ramp(0, 45, 10, 3)), 0, 1, 11.5},
      {"two hard brakes 20 s apart",
       SpeedProfile(60, [](double t) { return t < 10 ? 80.0 : t < 12 ? 80 - 20 * (t - 10) : t < 30 ? 40 + 2 * (t - 12) : t < 32 ? 76 - 18 * (t - 30) : 40.0; }),
       2, 0, 11},
  };
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Event> ev = Merged(events::SpeedChanges(c.speed, events::Thresholds{}));
    int b = 0, a = 0;
    for (const Event& e : ev) (e.kind == Kind::HardBraking ? b : a) += 1;
    EXPECT_EQ(b, c.braking);
    EXPECT_EQ(a, c.acceleration);
    if (!ev.empty()) {
      EXPECT_NEAR(ev.front().t, c.at, 1.0);
    }
  }
}

TEST(SpeedChanges, GapsAreNotBridged) {
  // 50 km/h, nothing for 10 s, then 0: a tunnel, not a brake.
  std::vector<events::SpeedSample> s = SpeedProfile(20, [](double) { return 50.0; });
  for (int i = 30; i < 50; ++i) s.push_back({double(i), 0.0});
  EXPECT_TRUE(events::SpeedChanges(s, events::Thresholds{}).empty());
}

struct TurnCase {
  const char* name;
  double kmh, degPerSecond;
  int seconds;
  int turns;
};

TEST(Turns, TableOfCorners) {
  const std::vector<TurnCase> cases = {
      // 50 km/h at 30 deg/s: 13.9 m/s x 0.52 rad/s = 0.74 g.
      {"roundabout taken fast", 50, 30, 4, 1},
      // 50 km/h at 5 deg/s: 0.12 g, a motorway bend.
      {"gentle bend", 50, 5, 10, 0},
      // Turning on the spot at walking pace: the GPS heading swings, the car does not.
      {"heading wander at 5 km/h", 5, 90, 6, 0},
      {"straight", 90, 0, 20, 0},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<events::HeadingSample> h;
    for (int i = 0; i < 10; ++i) h.push_back({double(i), c.kmh, 350.0});
    for (int i = 1; i <= c.seconds; ++i) h.push_back({9.0 + i, c.kmh, std::fmod(350.0 + c.degPerSecond * i, 360.0)});
    const double last = h.back().course;
    for (int i = 1; i <= 10; ++i) h.push_back({9.0 + c.seconds + i, c.kmh, last});
    const std::vector<Event> ev = Merged(events::Turns(h, events::Thresholds{}));
    EXPECT_EQ(int(ev.size()), c.turns);
    if (c.turns) {
      EXPECT_NEAR(ev.front().t, 9.5 + c.seconds / 2.0, c.seconds / 2.0 + 0.5);
      EXPECT_NEAR(ev.front().strength, c.kmh / 3.6 * c.degPerSecond * M_PI / 180 / 9.80665, 0.01);
    }
  }
}

std::vector<cameras::TimedG> GTrack(int seconds, double hz, const std::function<void(double, double*, double*, double*)>& f) {
  std::vector<cameras::TimedG> g;
  for (int i = 0; i <= int(seconds * hz); ++i) {
    double x = 0, y = 0, z = 0;
    f(i / hz, &x, &y, &z);
    cameras::TimedG s;
    s.t = i / hz;
    s.sample.x = float(x);
    s.sample.y = float(y);
    s.sample.z = float(z);
    g.push_back(s);
  }
  return g;
}

TEST(Impacts, GravityOnAnyAxisAndShakingCameras) {
  struct Case {
    const char* name;
    std::vector<cameras::TimedG> g;
    int impacts;
    double at;
  };
  const std::vector<Case> cases = {
      // Gravity on y (a camera mounted on its side) is no impact, on any axis.
      {"resting, gravity on y", GTrack(30, 10, [](double, double*, double* y, double*) { *y = -1.0; }), 0, 0},
      {"resting, gravity on z", GTrack(30, 10, [](double, double*, double*, double* z) { *z = 1.0; }), 0, 0},
      // A jolt of 3 g on x lasting 0.3 s: one impact, however many samples pass.
      {"jolt at 12 s",
       GTrack(30, 10, [](double t, double* x, double*, double* z) { *z = 1.0; if (t >= 12 && t < 12.3) *x = 3.0; }), 1, 12},
      // An action camera carried on foot: +-0.8 g at the step rate, for a minute.
      {"walking with an action camera",
       GTrack(60, 20, [](double t, double* x, double* y, double*) { *y = 1.0 + 0.8 * std::sin(2 * M_PI * 1.8 * t); *x = 0.3 * std::cos(2 * M_PI * 0.9 * t); }),
       0, 0},
      // Two jolts 20 s apart are two events.
      {"two jolts",
       GTrack(40, 10, [](double t, double*, double*, double* z) { *z = 1.0; if (std::fabs(t - 5) < 0.01 || std::fabs(t - 25) < 0.01) *z = 4.0; }),
       2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Event> ev = Merged(events::Impacts(c.g, events::Thresholds{}));
    EXPECT_EQ(int(ev.size()), c.impacts);
    if (c.impacts) {
      EXPECT_NEAR(ev.front().t, c.at, 0.5);
    }
  }
}

TEST(Merge, OneEventPerKindWithinFiveSecondsAtItsPeak) {
  const std::vector<Event> d = {{Kind::Impact, 10, 1.0}, {Kind::Impact, 11, 3.0}, {Kind::Impact, 14, 2.0},
                                {Kind::HardBraking, 12, 11}, {Kind::Impact, 15.5, 1.2}, {Kind::Impact, 30, 1.6}};
  const std::vector<Event> ev = events::Merge(d, 5.0);
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].kind, Kind::Impact);
  EXPECT_DOUBLE_EQ(ev[0].t, 11);  // the peak of the run 10..15.5 (each within 5 s of the last)
  EXPECT_DOUBLE_EQ(ev[0].strength, 3.0);
  EXPECT_EQ(ev[1].kind, Kind::HardBraking);  // another kind is not merged in
  EXPECT_DOUBLE_EQ(ev[2].t, 30);
}

// A jolt of the card's own camera gives the event where the seek bar puts its marker.
TEST(OwnCamera, JoltIsWhereTheMarkerIs) {
  struct Case {
    int frames, jolt;
    double length;
  };
  for (const Case c : {Case{1800, 900, 60.0}, Case{1798, 17, 59.93}, Case{60, 59, 60.0}}) {
    std::vector<GSensorSample> g(size_t(c.frames));
    for (GSensorSample& s : g) s.z = 0.1f;  // the own camera records without gravity
    g[size_t(c.jolt)].x = 1.2f;
    telemetry::Series series;
    telemetry::BuildFromTrack(&series, c.length, c.frames, nullptr, 0, g.data(), c.frames, 0);
    const std::vector<Event> ev = events::DetectOwnCamera(nullptr, 0, g.data(), c.frames, c.frames,
                                                          events::ClipFacts{"NOML", -1, "", c.length}, events::Thresholds{});
    ASSERT_EQ(series.impacts.size(), 1u);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, Kind::Impact);
    EXPECT_DOUBLE_EQ(ev[0].t, series.impacts[0]);
  }
}

TEST(CameraEvent, KindsAndReasons) {
  struct Case {
    events::ClipFacts clip;
    int expected;
    double at;
  };
  const std::vector<Case> cases = {
      {{"NOML", -1, "", 60}, 0, 0},     {{"Normal", -1, "", 60}, 0, 0},     {{"EVGS", -1, "", 60}, 1, 0},
      {{"EVSW", -1, "", 60}, 1, 0},     {{"Event", 42, "", 60}, 1, 42},     {{"Parking", -1, "", 60}, 1, 0},
      {{"Manual", -1, "", 60}, 1, 0},   {{"Normal", 20, "user_interaction_honk", 60}, 1, 20},
      {{"Event", 500, "", 60}, 1, 0},  // a moment past the clip's end is not believed
  };
  for (const Case& c : cases) {
    const std::vector<Event> ev = events::DetectCameraTrack(cameras::CameraTrack{}, c.clip, events::Thresholds{});
    ASSERT_EQ(int(ev.size()), c.expected) << c.clip.kind;
    if (c.expected) {
      EXPECT_EQ(ev[0].kind, Kind::CameraEvent);
      EXPECT_DOUBLE_EQ(ev[0].t, c.at);
    }
  }
  // The own camera's G records carry the moment of its event.
  std::vector<GSensorSample> g(600);
  g[300].eventTime = 31;
  const std::vector<Event> ev =
      events::DetectOwnCamera(nullptr, 0, g.data(), 600, 600, events::ClipFacts{"EVGS", -1, "", 60}, events::Thresholds{});
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_DOUBLE_EQ(ev[0].t, 31);
}

TEST(Thresholds, ProfileValuesClampedToBounds) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ovrano-events-ini-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string ini = (dir / "info.ini").string();
  const events::Bounds& b = events::ThresholdBounds();
  {
    std::ofstream(ini) << "[Events]\nImpactG=100\nBrakingKmhPerSecond=0\nAccelerationKmhPerSecond=12.5\n"
                          "TurnG=abc\nWindowSeconds=-4\nMergeSeconds=3x\n";
  }
  const events::Thresholds t = events::ReadThresholds(ini);
  const events::Thresholds d;
  EXPECT_DOUBLE_EQ(t.impactG, b.max.impactG);
  EXPECT_DOUBLE_EQ(t.brakingKmhPerS, b.min.brakingKmhPerS);
  EXPECT_DOUBLE_EQ(t.accelerationKmhPerS, 12.5);
  EXPECT_DOUBLE_EQ(t.turnG, d.turnG);
  EXPECT_DOUBLE_EQ(t.windowS, b.min.windowS);
  EXPECT_DOUBLE_EQ(t.mergeS, d.mergeS);
  EXPECT_DOUBLE_EQ(t.turnMinKmh, d.turnMinKmh);
  // No profile: the defaults, which lie within their bounds.
  const events::Thresholds none = events::ReadThresholds((dir / "missing.ini").string());
  EXPECT_DOUBLE_EQ(none.brakingKmhPerS, d.brakingKmhPerS);
  EXPECT_GE(d.impactG, b.min.impactG);
  EXPECT_LE(d.impactG, b.max.impactG);
  std::filesystem::remove_all(dir);
}

}  // namespace
