#include "rules/TelemetryRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../metadata/GpsRecordFixture.h"

using namespace telemetry;
using fixtures::Fix;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

GSensorSample G(float x, float y, float z) {
  GSensorSample s;
  s.x = x;
  s.y = y;
  s.z = z;
  return s;
}

// A one-minute clip, one record per second: speed rising by 5/3 km/h a second (50 km/h at 30 s,
// 98.3 at 59 s), x steady at 0.25 g, one knock of 1 g on x at 20 s, the event at 45 s.
struct KnownClip {
  std::vector<GpsRecord> gps;
  std::vector<GSensorSample> g;
  Series series;
  KnownClip() {
    for (int i = 0; i < 60; ++i) {
      gps.push_back(Fix(35.0 + i * 1e-4, 139.0, i * 100.0 / 60.0));
      g.push_back(G(i == 20 ? 1.0f : 0.25f, 0.0f, 0.0f));
    }
    BuildFromTrack(&series, 60.0, 60, gps.data(), 60, g.data(), 60, 45);
  }
};

int CountColumn(const QImage& img, int x, int y0, int y1, QRgb c) {
  int n = 0;
  for (int y = y0; y <= y1; ++y) n += img.pixel(x, y) == c;
  return n;
}

}  // namespace

// ---- speed unit ------------------------------------------------------------------------------------------

TEST(TelemetrySpeedUnit, ProfileValues) {
  struct Case {
    const char* value;
    SpeedUnit unit;
  } cases[] = {
      {"", SpeedUnit::Kmh},     {"km/h", SpeedUnit::Kmh}, {"mph", SpeedUnit::Mph}, {"MPH", SpeedUnit::Kmh},
      {"mph ", SpeedUnit::Kmh}, {"kmh", SpeedUnit::Kmh},  {"1", SpeedUnit::Kmh},   {"\xff\xfe", SpeedUnit::Kmh},
  };
  for (const Case& c : cases) EXPECT_EQ(SpeedUnitFromProfile(c.value), c.unit) << '"' << c.value << '"';
  EXPECT_STREQ(SpeedUnitName(SpeedUnit::Kmh), "km/h");
  EXPECT_STREQ(SpeedUnitName(SpeedUnit::Mph), "mph");
  // What is written reads back as itself.
  for (SpeedUnit u : {SpeedUnit::Kmh, SpeedUnit::Mph}) EXPECT_EQ(SpeedUnitFromProfile(SpeedUnitName(u)), u);
  EXPECT_EQ(OtherSpeedUnit(SpeedUnit::Kmh), SpeedUnit::Mph);
  EXPECT_EQ(OtherSpeedUnit(SpeedUnit::Mph), SpeedUnit::Kmh);
}

TEST(TelemetrySpeedUnit, ConversionFromTheRecordedUnit) {
  struct Case {
    double speed;
    int recordUnit;
    SpeedUnit display;
    int shown;
  } cases[] = {
      {60, 0, SpeedUnit::Mph, 37},   // 37.28
      {60, 0, SpeedUnit::Kmh, 60},
      {60, 1, SpeedUnit::Kmh, 96},   // 96.56, as the map window shows a mile-per-hour record
      {60, 1, SpeedUnit::Mph, 60},   // straight, not through km/h and back (59.999...)
      {1, 1, SpeedUnit::Kmh, 1},     // 1.609
      {1, 1, SpeedUnit::Mph, 1},
      {1.609344, 0, SpeedUnit::Mph, 1},
      {0.5, 0, SpeedUnit::Mph, 0},
  };
  for (const Case& c : cases) {
    const std::optional<double> v = ConvertSpeed(c.speed, c.recordUnit, c.display);
    ASSERT_TRUE(v) << c.speed;
    EXPECT_EQ(WholeSpeed(*v), c.shown) << c.speed << " unit " << c.recordUnit;
  }
  // Every whole mph value survives a mile-per-hour record shown in mph.
  for (int mph = 0; mph <= 300; ++mph) EXPECT_EQ(WholeSpeed(*ConvertSpeed(mph, 1, SpeedUnit::Mph)), mph);
  EXPECT_FALSE(ConvertSpeed(60, 2, SpeedUnit::Kmh));
  EXPECT_FALSE(ConvertSpeed(60, 255, SpeedUnit::Mph));
  EXPECT_EQ(WholeSpeed(kNaN), 0);
  EXPECT_EQ(WholeSpeed(kInf), 0);
  EXPECT_EQ(WholeSpeed(1e300), 1000000);
  EXPECT_EQ(WholeSpeed(-37.9), -37);
}

// ---- scales ------------------------------------------------------------------------------------------------

TEST(TelemetryScales, SpeedAndGAxes) {
  const std::pair<double, double> speed[] = {{0, 40},     {37, 40},   {40, 40},   {40.5, 60},  {100, 100}, {101, 120},
                                             {199, 200},  {200, 200}, {201, 250}, {499, 500},  {501, 600}, {kNaN, 40},
                                             {-5, 40}};
  for (auto [max, top] : speed) EXPECT_EQ(SpeedScaleTop(max), top) << max;
  const std::pair<double, double> g[] = {{0, 1}, {0.99, 1}, {1, 1}, {1.01, 2}, {3.9, 4}, {8, 8}, {9, 16}, {14.9, 16}};
  for (auto [max, r] : g) EXPECT_EQ(GScaleRange(max), r) << max;

  KnownClip clip;
  EXPECT_EQ(ScalesFor(clip.series, SpeedUnit::Kmh, false), (Scales{100, 1}));
  EXPECT_EQ(ScalesFor(clip.series, SpeedUnit::Mph, false), (Scales{80, 1}));  // 62.1 mph
  EXPECT_EQ(ScalesFor(clip.series, SpeedUnit::Kmh, true), (Scales{100, 1}));
}

// ---- the picture ----------------------------------------------------------------------------------------------

TEST(TelemetryGraph, KnownTrackLandsOnItsScales) {
  KnownClip clip;
  const GraphStyle style;
  QImage plot;
  PlotState state;
  RenderPlot(clip.series, style, SpeedUnit::Kmh, false, &plot, &state);
  ASSERT_EQ(plot.size(), QSize(300, 300));
  ASSERT_EQ(plot.format(), QImage::Format_RGB32);

  // The layout of the 300 x 300 area: speed plot 30..294 x 24..148, G plot 30..294 x 161..285.
  const GraphLayout l = LayoutFor(300, 300);
  EXPECT_EQ(l.speedPlot, QRect(30, 24, 265, 125));
  EXPECT_EQ(l.gPlot, QRect(30, 161, 265, 125));
  EXPECT_EQ(XForTime(l, 0, 60), 30);
  EXPECT_EQ(XForTime(l, 30, 60), 162);
  EXPECT_EQ(XForTime(l, 60, 60), 294);
  EXPECT_EQ(YForSpeed(l, 0, 100), 148);
  EXPECT_EQ(YForSpeed(l, 50, 100), 86);
  EXPECT_EQ(YForSpeed(l, 100, 100), 24);
  EXPECT_EQ(YForG(l, 0.25, 1, false), 207);

  // 50 km/h at 30 s; nothing of the speed line above or below it in that column.
  EXPECT_EQ(plot.pixel(162, 86), style.speed);
  EXPECT_EQ(CountColumn(plot, 162, 24, 80, style.speed), 0);
  EXPECT_EQ(CountColumn(plot, 162, 92, 148, style.speed), 0);
  // The last record (98.3 km/h at 59 s) near the top right, the first at the bottom left.
  EXPECT_EQ(XForTime(l, 59, 60), 290);
  EXPECT_EQ(YForSpeed(l, 59 * 100.0 / 60.0, 100), 26);
  EXPECT_EQ(plot.pixel(290, 26), style.speed);
  EXPECT_EQ(plot.pixel(30, 148), style.speed);
  // G x at +0.25 g on the whole minute (away from the knock and the grid).
  EXPECT_EQ(plot.pixel(60, 207), style.gx);
  EXPECT_EQ(plot.pixel(250, 207), style.gx);
  // y and z at 0 g: the middle of the G plot.
  EXPECT_EQ(YForG(l, 0, 1, false), 223);
  EXPECT_EQ(plot.pixel(60, 223), style.gz);  // z is drawn last
  // The event moment at 45 s (x 228) across both plots, the impact at 20 s (x 118) on the G plot.
  EXPECT_EQ(XForTime(l, 45, 60), 228);
  EXPECT_GT(CountColumn(plot, 228, 24, 148, style.event), 40);
  EXPECT_GT(CountColumn(plot, 228, 161, 285, style.event), 40);
  EXPECT_EQ(XForTime(l, 20, 60), 118);
  EXPECT_EQ(plot.pixel(118, 165), style.impact);
  EXPECT_EQ(CountColumn(plot, 118, 24, 148, style.impact), 0);
  EXPECT_EQ(clip.series.impacts, std::vector<double>{20.0});
  // Outside the plots only the background.
  EXPECT_EQ(plot.pixel(5, 100), style.back);
  EXPECT_EQ(plot.pixel(150, 155), style.back);

  // In mph the scale tops at 80: 50 km/h (31.07 mph) lands lower.
  RenderPlot(clip.series, style, SpeedUnit::Mph, false, &plot, &state);
  EXPECT_EQ(YForSpeed(l, 50 / kKmPerMile, 80), 100);
  EXPECT_EQ(plot.pixel(162, 100), style.speed);
  // The magnitude: 0.25 g on a 0..1 axis.
  RenderPlot(clip.series, style, SpeedUnit::Kmh, true, &plot, &state);
  EXPECT_EQ(YForG(l, 0.25, 1, true), 254);
  EXPECT_EQ(plot.pixel(60, 254), style.gMagnitude);
  EXPECT_EQ(CountColumn(plot, 60, 161, 285, style.gx), 0);
}

TEST(TelemetryGraph, PositionLineFollowsThePlayPosition) {
  KnownClip clip;
  const GraphStyle style;
  QImage plot, frame;
  PlotState state;
  RenderPlot(clip.series, style, SpeedUnit::Kmh, false, &plot, &state);
  const QRgb white = qRgb(255, 255, 255);
  const GraphLayout l = LayoutFor(300, 300);
  struct Case {
    double position;
    int x;
  } cases[] = {{0, 30}, {15, 96}, {30, 162}, {59.9, 294}, {60, 294}, {75, 294}, {-3, 30}, {kNaN, 30}};
  for (const Case& c : cases) {
    ComposeFrame(plot, c.position, 60, white, &frame);
    ASSERT_EQ(frame.size(), plot.size());
    const int x2 = c.x + 1 <= l.speedPlot.right() ? c.x + 1 : c.x - 1;
    for (int x : {c.x, x2}) {
      // Over both plots, from the speed plot's top to the G plot's bottom.
      EXPECT_EQ(CountColumn(frame, x, 24, 285, white), 285 - 24 + 1) << c.position;
    }
    // Nowhere else: the frame equals the plot outside those two columns.
    int differing = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 300; ++x)
        if (x != c.x && x != x2) differing += frame.pixel(x, y) != plot.pixel(x, y);
    EXPECT_EQ(differing, 0) << c.position;
  }
  // The plot itself is left as it was.
  EXPECT_EQ(CountColumn(plot, 162, 161, 285, white), 0);
}

TEST(TelemetryGraph, ClickColumnGivesItsTime) {
  const GraphLayout l = LayoutFor(300, 300);
  for (double t : {0.0, 1.0, 12.5, 30.0, 59.0, 60.0}) {
    const double back = TimeForX(l, XForTime(l, t, 60), 60);
    EXPECT_NEAR(back, t, 60.0 / 264 / 2 + 1e-9) << t;
  }
  EXPECT_EQ(TimeForX(l, 162, 60), 30.0);
  EXPECT_EQ(TimeForX(l, 0, 60), 0.0);     // left of the plot
  EXPECT_EQ(TimeForX(l, 299, 60), 60.0);  // right of it
  EXPECT_EQ(TimeForX(l, 162, 0), 0.0);    // no length
}

TEST(TelemetryGraph, StreamedSamplesDrawTheSamePictureAsAWholeDrawing) {
  // Fixes arriving one by one, drawn on top of what is there, end as the same pixels as the series
  // drawn at once; a faster fix that changes the scale asks for a whole drawing.
  const GraphStyle style;
  Series grown;
  grown.length = 30;
  QImage incremental;
  PlotState state;
  RenderPlot(grown, style, SpeedUnit::Kmh, false, &incremental, &state);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  for (int i = 0; i < 300; ++i) {
    GpsFixMessage b;
    b.hasFix = 1;
    b.latitude = 35;
    b.longitude = 139;
    b.speed = 20 + i * 0.05;
    b.gx = jitter(rng);
    b.gy = jitter(rng);
    b.gz = jitter(rng);
    const double t = i < 150 ? i * 0.1 : 20 + (i - 150) * 0.05;  // a jump forward at 15 s
    ASSERT_TRUE(AddSeiSample(&grown, t, b));
    ASSERT_TRUE(ExtendPlot(grown, style, SpeedUnit::Kmh, false, &incremental, &state)) << i;
  }
  QImage whole;
  PlotState wholeState;
  RenderPlot(grown, style, SpeedUnit::Kmh, false, &whole, &wholeState);
  EXPECT_EQ(incremental, whole);
  // The jump left a gap: no speed drawn between 15 s and 20 s.
  const GraphLayout l = LayoutFor(300, 300);
  EXPECT_EQ(CountColumn(whole, XForTime(l, 17.5, 30), 24, 148, style.speed), 0);

  GpsFixMessage fast;
  fast.hasFix = 1;
  fast.latitude = 35;
  fast.longitude = 139;
  fast.speed = 130;
  ASSERT_TRUE(AddSeiSample(&grown, 28, fast));
  EXPECT_FALSE(ExtendPlot(grown, style, SpeedUnit::Kmh, false, &incremental, &state));
  EXPECT_FALSE(ExtendPlot(grown, style, SpeedUnit::Mph, false, &incremental, &state));
}

TEST(TelemetryGraph, SeiSamplesInTimeOrderOnly) {
  Series s;
  s.length = 10;
  GpsFixMessage b;
  b.hasFix = 1;
  b.latitude = 35;
  b.longitude = 139;
  b.speed = 50;
  b.speedUnit = 1;  // miles per hour: kept in km/h
  EXPECT_TRUE(AddSeiSample(&s, 1.0, b));
  ASSERT_EQ(s.speed.size(), 1u);
  EXPECT_DOUBLE_EQ(s.speed[0].kmh, 50 * kKmPerMile);
  EXPECT_FALSE(AddSeiSample(&s, 0.5, b));  // replayed after a seek back
  EXPECT_FALSE(AddSeiSample(&s, 1.0, b));
  EXPECT_FALSE(AddSeiSample(&s, kNaN, b));
  b.hasFix = 0;
  b.gx = 0.4;
  EXPECT_TRUE(AddSeiSample(&s, 2.0, b));  // no fix, but G and an impact
  EXPECT_EQ(s.speed.size(), 1u);
  EXPECT_EQ(s.g.size(), 2u);
  EXPECT_TRUE(AddSeiSample(&s, 2.5, b));  // within the second of the first: the same marker
  EXPECT_EQ(s.impacts, std::vector<double>{2.0});
  b.speedUnit = 7;  // an unknown unit: no speed
  b.hasFix = 1;
  EXPECT_TRUE(AddSeiSample(&s, 3.0, b));
  EXPECT_EQ(s.speed.size(), 1u);
  EXPECT_EQ(s.impacts, (std::vector<double>{2.0, 3.0}));
  b.gx = 99;  // a missing reading
  b.speedUnit = 0;
  b.speed = kInf;
  EXPECT_FALSE(AddSeiSample(&s, 4.0, b));
  EXPECT_TRUE(s.fromSei);
}

TEST(TelemetryGraph, HostileRecordsBreakTheLinesInsteadOfBendingTheScales) {
  std::vector<GpsRecord> gps = {Fix(35, 139, 40), Fix(35, 139, kNaN), Fix(35, 139, 1e9), Fix(kNaN, 139, 50),
                                Fix(35, 139, -4),  Fix(35, 139, 60)};
  gps.push_back(GpsRecord{});  // never parsed
  GpsRecord voidFix = Fix(35, 139, 70);
  voidFix.valid = 'V';
  gps.push_back(voidFix);
  std::vector<GSensorSample> g = {G(0.1f, 0, 0), G(99, 99, 99), G(std::nanf(""), 0, 0), G(0, 0, 0.2f)};
  Series s;
  BuildFromTrack(&s, 8, 8, gps.data(), static_cast<int>(gps.size()), g.data(), static_cast<int>(g.size()), 62235);
  ASSERT_EQ(s.speed.size(), 8u);
  int lines = 0;
  for (const SpeedPoint& p : s.speed) lines += !std::isnan(p.kmh);
  EXPECT_EQ(lines, 2);  // 40 and 60
  EXPECT_EQ(ScalesFor(s, SpeedUnit::Kmh, false), (Scales{60, 1}));
  ASSERT_EQ(s.g.size(), 2u);
  EXPECT_FALSE(s.g[1].joined);  // the missing readings in between break the line
  EXPECT_LT(s.eventTime, 0);    // beyond the clip
  // Counts that do not fit the arrays, null arrays, no length: nothing, no crash.
  BuildFromTrack(&s, 60, 100000, gps.data(), -5, nullptr, 40, 5);
  EXPECT_FALSE(s.HasData());
  BuildFromTrack(&s, kNaN, 10, gps.data(), 8, g.data(), 4, 5);
  EXPECT_FALSE(s.HasData());
  // Records beyond the frame count belong to no position.
  BuildFromTrack(&s, 2, 2, gps.data(), 8, g.data(), 4, 1);
  EXPECT_EQ(s.speed.size(), 2u);
  EXPECT_EQ(s.eventTime, 1);
  QImage img;
  PlotState st;
  RenderPlot(s, GraphStyle{}, SpeedUnit::Kmh, false, &img, &st);  // draws without touching outside the image
  EXPECT_EQ(img.size(), QSize(300, 300));
}

TEST(TelemetryGraph, ReadoutAtAPosition) {
  KnownClip clip;
  const Readout r = ReadoutAt(clip.series, 30.4, SpeedUnit::Kmh);
  ASSERT_TRUE(r.speed && r.g);
  EXPECT_DOUBLE_EQ(*r.speed, 50.0);
  EXPECT_DOUBLE_EQ(*r.g, 0.25);
  EXPECT_EQ(WholeSpeed(*ReadoutAt(clip.series, 30.4, SpeedUnit::Mph).speed), 31);
  EXPECT_FALSE(ReadoutAt(clip.series, -1, SpeedUnit::Kmh).speed);
  EXPECT_FALSE(ReadoutAt(Series{}, 5, SpeedUnit::Kmh).g);
}

TEST(TelemetryGraph, ShownOnlyInTheMagnifiersPlaceWithData) {
  struct Case {
    bool expanded, magnifier, open, data, shown;
  } cases[] = {
      {true, false, true, true, true},   {true, true, true, true, false},  {false, false, true, true, false},
      {true, false, false, true, false}, {true, false, true, false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(GraphShown(c.expanded, c.magnifier, c.open, c.data), c.shown);
}

// ---- trips -------------------------------------------------------------------------------------------------

TEST(TelemetryTrip, StartTimesFromTheName) {
  EXPECT_EQ(StartSeconds("1970.01.01", "00:00:00_0001_f"), 0);
  EXPECT_EQ(StartSeconds("2024.05.01", "10:15:00_0001_f"), 1714558500);
  // Over midnight and a leap day.
  EXPECT_EQ(*StartSeconds("2024.03.01", "00:00:30_0002_f") - *StartSeconds("2024.02.29", "23:59:30_0001_f"), 60);
  EXPECT_EQ(*StartSeconds("2024.02.29", "00:00:00_0002_f") - *StartSeconds("2024.02.28", "00:00:00_0001_f"), 86400);
  for (auto [date, time] : {std::pair{"2024.13.01", "10:00:00_1_f"}, {"2024.05.01", "24:00:00_1_f"},
                            {"2024.05.1", "10:00:00"}, {"2024-05-01", "10:00:00"}, {"2024.05.01", "10:00"},
                            {"", ""}, {"2024.05.01", "1a:00:00"}})
    EXPECT_FALSE(StartSeconds(date, time)) << date << ' ' << time;
}

TEST(TelemetryTrip, ClipsWithin2MinutesOfTheSameCameraFormATrip) {
  struct Row {
    const char* folder;
    const char* kind;
    const char* camera;
    const char* time;
  };
  const Row rows[] = {
      {"/c/NOML", "NOML", "f.", "10:00:00"},  // 0
      {"/c/NOML", "NOML", "f.", "10:01:59"},  // 1: 119 s after 0
      {"/c/NOML", "NOML", "f.", "10:04:00"},  // 2: 121 s after 1
      {"/c/NOML", "NOML", "r.", "10:01:00"},  // 3: another camera
      {"/c/EVGS", "EVGS", "f.", "10:01:00"},  // 4: another kind folder
      {"/c/NOML", "NOML", "f.", "10:05:00"},  // 5: 60 s after 2
      {"/d/NOML", "NOML", "f.", "10:01:00"},  // 6: another folder of the same kind
      {"/c/NOML", "NOML", "f.", "bad"},       // 7: no start time
      {"/c/NOML", "NOML", "f.", "10:06:00"},  // 8: 60 s after 5
  };
  std::vector<TripClip> clips;
  for (const Row& r : rows) clips.push_back({r.folder, r.kind, r.camera, StartSeconds("2024.05.01", r.time)});
  struct Case {
    size_t current;
    std::vector<size_t> trip;
  } cases[] = {
      {0, {0, 1}}, {1, {0, 1}}, {2, {2, 5, 8}}, {5, {2, 5, 8}}, {8, {2, 5, 8}},
      {3, {3}},    {4, {4}},    {6, {6}},       {7, {7}},
  };
  for (const Case& c : cases) EXPECT_EQ(TripOf(clips, c.current), c.trip) << c.current;
  // The list's order does not matter: reversed rows give the same trips, in start order.
  std::vector<TripClip> reversed(clips.rbegin(), clips.rend());
  const size_t n = clips.size();
  std::vector<size_t> trip = TripOf(reversed, n - 1 - 2);
  for (size_t& i : trip) i = n - 1 - i;
  EXPECT_EQ(trip, (std::vector<size_t>{2, 5, 8}));
  EXPECT_TRUE(TripOf(clips, 99).empty());
}

TEST(TelemetryTrip, ALongDriveIsCutAroundThePlayingClip) {
  std::vector<TripClip> clips;
  for (int i = 0; i < 400; ++i) clips.push_back({"/c/NOML", "NOML", "f.", int64_t{1000} + i * 60});
  for (size_t current : {size_t{0}, size_t{10}, size_t{200}, size_t{399}}) {
    const std::vector<size_t> trip = TripOf(clips, current);
    ASSERT_EQ(trip.size(), kMaxTripClips) << current;
    EXPECT_NE(std::find(trip.begin(), trip.end(), current), trip.end()) << current;
    EXPECT_TRUE(std::is_sorted(trip.begin(), trip.end()));
    EXPECT_EQ(trip.back() - trip.front() + 1, kMaxTripClips);
  }
}

TEST(TelemetryTrip, TrackPointsOnTheEarthOnce) {
  GpsRecord voidFix = Fix(35.2, 139.2, 10);
  voidFix.valid = 'V';
  const GpsRecord records[] = {Fix(35.1, 139.1, 10), Fix(35.1, 139.1, 12), Fix(91, 139, 0), voidFix,
                               Fix(0, 0, 0),         Fix(35.11, 139.11, 14), Fix(35.1, 139.1, 0)};
  std::vector<GeoPoint> pts;
  AppendTrackPoints(&pts, records, 7);
  EXPECT_EQ(pts, (std::vector<GeoPoint>{{35.1, 139.1}, {35.11, 139.11}, {35.1, 139.1}}));
  AppendTrackPoints(&pts, nullptr, 5);
  EXPECT_EQ(pts.size(), 3u);
  // The next clip of the trip goes on where this one ended; one far away (a jump) is not joined.
  const GpsRecord next[] = {Fix(35.101, 139.101, 10), Fix(-34.6, -58.4, 10), Fix(-34.601, -58.401, 10)};
  AppendTrackPoints(&pts, next, 3);
  ASSERT_EQ(pts.size(), 7u);
  EXPECT_FALSE(pts[3].IsBreak());
  EXPECT_TRUE(pts[4].IsBreak());
  EXPECT_EQ(pts[5], (GeoPoint{-34.6, -58.4}));
}

// A crafted trip of millions of positions becomes a line the page can take: bounded, its ends kept,
// the breaks between far-apart parts kept; a real trip is left as it is.
TEST(TelemetryTrip, ALongTrackIsThinnedKeepingEndsAndBreaks) {
  const GeoPoint gap{std::numeric_limits<double>::quiet_NaN(), 0};
  std::vector<GeoPoint> real = {{1, 1}, {1.1, 1}, gap, {5, 5}};
  const std::vector<GeoPoint> before = real;
  ThinTrack(&real, kMaxTripPoints);
  EXPECT_EQ(real, before);

  std::vector<GeoPoint> crafted;
  for (int i = 0; i < 1000000; ++i) crafted.push_back({10 + i * 1e-6, 20});
  crafted.push_back(gap);
  for (int i = 0; i < 1000000; ++i) crafted.push_back({-10 - i * 1e-6, -20});
  ThinTrack(&crafted, kMaxTripPoints);
  ASSERT_LE(crafted.size(), kMaxTripPoints);
  EXPECT_GT(crafted.size(), kMaxTripPoints / 4);
  EXPECT_EQ(crafted.front(), (GeoPoint{10, 20}));
  EXPECT_EQ(crafted.back(), (GeoPoint{-10 - 999999 * 1e-6, -20}));
  EXPECT_EQ(std::count_if(crafted.begin(), crafted.end(), [](const GeoPoint& p) { return p.IsBreak(); }), 1);

  // Every position its own part (each far from the one before): still bounded.
  std::vector<GeoPoint> jumps;
  for (int i = 0; i < 300000; ++i) {
    jumps.push_back({i % 2 ? 10.0 : -10.0, 0});
    jumps.push_back(gap);
  }
  ThinTrack(&jumps, kMaxTripPoints);
  EXPECT_LE(jumps.size(), kMaxTripPoints);
  EXPECT_FALSE(jumps.back().IsBreak());
}

TEST(TelemetryTrip, Distances) {
  EXPECT_NEAR(DistanceMeters({35.0, 139.0}, {35.0, 139.0}), 0, 1e-9);
  EXPECT_NEAR(DistanceMeters({0, 0}, {0, 1}), 111195, 1);           // a degree on the equator
  EXPECT_NEAR(DistanceMeters({35.0, 139.0}, {35.045, 139.0}), 5004, 5);  // just over the break
  EXPECT_NEAR(DistanceMeters({0, 179.99}, {0, -179.99}), 2224, 1);   // over the date line, the short way
}

// The moments that play as one: each starts no later than the tolerance after the one before ended.
TEST(PlayableRunTest, MomentsFollowingEachOtherWithinTheTolerance) {
  struct Case {
    const char* what;
    std::vector<int64_t> start;
    std::vector<double> length;
    size_t at;
    std::pair<size_t, size_t> run;
  };
  const std::vector<Case> cases = {
      {"one-minute files back to back", {0, 60, 120, 180}, {60, 60, 60, 60}, 2, {0, 3}},
      {"a file a second short still joins (names count whole seconds)", {0, 60, 120}, {59.0, 60, 60}, 0, {0, 2}},
      {"a pause longer than the tolerance cuts", {0, 60, 130, 190}, {60, 60, 60, 60}, 0, {0, 1}},
      {"seen from after the pause", {0, 60, 130, 190}, {60, 60, 60, 60}, 3, {2, 3}},
      {"just within the tolerance", {0, 65}, {60, 60}, 1, {0, 1}},
      {"a file whose length is unknown stands alone and cuts", {0, 60, 120}, {60, 0, 60}, 0, {0, 0}},
      {"the unknown one itself", {0, 60, 120}, {60, 0, 60}, 1, {1, 1}},
      {"short parking clips far apart", {0, 600, 1200}, {30, 30, 30}, 1, {1, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(telemetry::PlayableRun(c.start, c.length, c.at), c.run) << c.what;
}
