// What the window shows of the card index, as tables: the events view's rows and their order,
// strengths, where a row plays from, the progress and notice lines, the playing clip's impacts and
// trip, the trip's summary line; and the pass itself stopping when told.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "events/CardIndex.h"
#include "events/EventView.h"

namespace {

using events::CardClip;
using events::Event;
using events::IndexedClip;
using events::Kind;

// 2024-05-01 08:30:00 as the catalogue's name gives it.
double At0830() { return *events::StartSeconds("2024.05.01", "08:30:00_0000_f"); }

// Builds one index entry with a fixed 60 s length, so every event time in these tables lies inside
// its clip unless a case says otherwise.
IndexedClip Clip(const std::string& path, double start, std::vector<Event> evs, const std::string& camera = "own|NOML") {
  IndexedClip c;
  c.clip.path = path;
  c.clip.start = start;
  c.clip.camera = camera;
  c.records.length = 60;
  c.records.events = std::move(evs);
  return c;
}

// Rows are sorted by wall clock across clips: the clip start plus the event's time, with seconds
// cut off, so 08:31:00 + 12.4 s reads 08:31:12. A clip with a NaN start sorts after all dated
// rows, and its clock is the time in the clip as +m:ss, so 75 s reads +1:15.
TEST(EventView, RowsAreInClockOrderAcrossClipsWithTheirTexts) {
  const double t0 = At0830();
  // The later clip comes first in the index (the list is newest first); unknown starts go last.
  const std::vector<IndexedClip> clips = {
      Clip("/card/NOML/NOML0002_20240501_083100_f.mp4", t0 + 60,
           {{Kind::HardBraking, 12.4, 14.25}, {Kind::Impact, 0.5, 2.456}}),
      Clip("/card/odd.mp4", NAN, {{Kind::CameraEvent, 75.0, 1}}),
      Clip("/card/NOML/NOML0001_20240501_083000_f.mp4", t0, {{Kind::SharpTurn, 59.0, 0.61}}),
  };
  const std::vector<events::EventRow> rows = events::EventRows(clips);
  struct Want {
    const char* clock;
    const char* kind;
    const char* strength;
    const char* clip;
    double t;
  };
  // Strength texts follow StrengthText: 2.456 g becomes "2.46 g", 14.25 km/h/s becomes "14.2
  // km/h/s", and a camera event has none.
  const Want want[] = {
      {"2024-05-01 08:30:59", "Sharp turn", "0.61 g", "NOML0001_20240501_083000_f.mp4", 59.0},
      {"2024-05-01 08:31:00", "Impact", "2.46 g", "NOML0002_20240501_083100_f.mp4", 0.5},
      {"2024-05-01 08:31:12", "Hard braking", "14.2 km/h/s", "NOML0002_20240501_083100_f.mp4", 12.4},
      {"+1:15", "Camera event", "", "odd.mp4", 75.0},
  };
  ASSERT_EQ(rows.size(), std::size(want));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].clock, want[i].clock) << i;
    EXPECT_EQ(rows[i].kind, want[i].kind) << i;
    EXPECT_EQ(rows[i].strength, want[i].strength) << i;
    EXPECT_EQ(rows[i].clip, want[i].clip) << i;
    EXPECT_EQ(rows[i].t, want[i].t) << i;
    // The row's full path must end with the file name shown in its clip column.
    EXPECT_EQ(rows[i].path.substr(rows[i].path.size() - rows[i].clip.size()), rows[i].clip) << i;
  }
  // An empty index gives no rows rather than failing.
  EXPECT_TRUE(events::EventRows({}).empty());
}

TEST(EventView, StrengthTextByKind) {
  struct Case {
    Kind kind;
    double strength;
    const char* text;
  };
  // Both g kinds use two decimals and both km/h/s kinds use one. A camera event, or any strength
  // that is NaN or infinite, gives an empty text instead of a number.
  const Case cases[] = {
      {Kind::Impact, 1.5, "1.50 g"},           {Kind::SharpTurn, 0.404, "0.40 g"},
      {Kind::HardBraking, 10.0, "10.0 km/h/s"}, {Kind::HardAcceleration, 23.46, "23.5 km/h/s"},
      {Kind::CameraEvent, 1.0, ""},             {Kind::Impact, NAN, ""},
      {Kind::HardBraking, INFINITY, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(events::StrengthText(Event{c.kind, 0, c.strength}), c.text) << c.strength;
}

TEST(EventView, ARowPlaysFromAFewSecondsBeforeItsMomentNotBeforeTheStart) {
  struct Case {
    double t, from;
  };
  // PlayFrom is t minus kPlayBeforeS, clamped at zero: 10 gives 7, 3.5 gives 0.5, and 1 gives 0.
  // Negative, NaN and infinite moments all start the clip at 0.
  const Case cases[] = {{10.0, 7.0}, {3.5, 0.5}, {3.0, 0.0}, {1.0, 0.0}, {0.0, 0.0}, {-4.0, 0.0}, {NAN, 0.0}, {INFINITY, 0.0}};
  for (const Case& c : cases) EXPECT_EQ(events::PlayFrom(c.t), c.from) << c.t;
  EXPECT_EQ(events::kPlayBeforeS, 3.0);
}

TEST(EventView, ProgressAndTheNoticeLineAtRest) {
  EXPECT_EQ(events::ProgressText(120, 2000), "Indexing events: 120 of 2000");
  EXPECT_EQ(events::ProgressText(0, 0), "Indexing events: 0 of 0");
  // The done count is capped at the total, so 7 of 5 prints as 5 of 5.
  EXPECT_EQ(events::ProgressText(7, 5), "Indexing events: 5 of 5");  // never past the total
  struct Case {
    const char* name;
    const char* progress;
    const char* line;
  };
  // Either part may be empty, and then the other stands alone with no separator. With both parts,
  // the name comes first.
  const Case cases[] = {
      {"NOML0001.mp4", "", "NOML0001.mp4"},
      {"", "Indexing events: 1 of 2", "Indexing events: 1 of 2"},
      {"NOML0001.mp4", "Indexing events: 1 of 2", "NOML0001.mp4  \xc2\xb7  Indexing events: 1 of 2"},
      {"", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(events::RestingNotice(c.name, c.progress), c.line) << c.name << c.progress;
}

TEST(EventView, ThePlayingClipsImpactsAndItsTripsEventsWithAPosition) {
  const double t0 = At0830();
  // Only these two events carry a position flag plus latitude and longitude, apart from the rear
  // clip's event, which belongs to another trip.
  Event fixed{Kind::HardBraking, 20, 12, true, 48.1, 11.5};
  Event late{Kind::Impact, 40.5, 2.0, true, 48.2, 11.6};
  // Two clips of one drive, a third of another camera at the same time, a fourth an hour later.
  std::vector<IndexedClip> clips = {
      Clip("/c/a.mp4", t0, {{Kind::Impact, 30, 3.0}, fixed, {Kind::Impact, 5, 1.8}}),
      Clip("/c/b.mp4", t0 + 60, {late, {Kind::CameraEvent, 1, 1}}),
      Clip("/c/rear.mp4", t0, {{Kind::Impact, 2, 2.0, true, 1, 1}}, "BlackVue|rear"),
      Clip("/c/c.mp4", t0 + 3600, {{Kind::SharpTurn, 3, 0.5, true, 40, 10}}),
  };
  const IndexedClip* a = events::FindClip(clips, "/c/a.mp4");
  ASSERT_EQ(a, &clips[0]);
  EXPECT_EQ(events::FindClip(clips, "/c/none.mp4"), nullptr);
  // Impact times come back in ascending order whatever order the events were stored in. A clip
  // without impacts gives an empty list.
  EXPECT_EQ(events::ImpactTimes(*a), (std::vector<double>{5, 30}));
  EXPECT_TRUE(events::ImpactTimes(clips[3]).empty());

  const std::vector<events::CardTrip> trips = events::CardTrips(clips);
  // Clips a and b are back to back from one camera, so they form one trip. The rear camera at the
  // same time and clip c an hour later each fall outside it.
  const events::CardTrip* trip = events::TripOfClip(trips, clips, "/c/b.mp4");
  ASSERT_NE(trip, nullptr);
  EXPECT_EQ(events::TripOfClip(trips, clips, "/c/a.mp4"), trip);
  EXPECT_NE(events::TripOfClip(trips, clips, "/c/c.mp4"), trip);
  EXPECT_NE(events::TripOfClip(trips, clips, "/c/rear.mp4"), trip);
  EXPECT_EQ(events::TripOfClip(trips, clips, "/c/none.mp4"), nullptr);
  // Only the trip's events that have a position are returned, in clip order: fixed from a, then
  // late from b.
  const std::vector<Event> marks = events::TripEventsWithFix(*trip, clips);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].lat, fixed.lat);
  EXPECT_EQ(marks[1].lon, late.lon);
  // The trip counts 3 impacts: two from clip a and one from clip b.
  EXPECT_EQ(trip->summary.events[size_t(Kind::Impact)], 3);
}

TEST(EventView, TripSummaryLine) {
  events::TripSummary s;
  s.distanceKm = 12.34;
  s.durationS = 25 * 60 + 10;
  s.movingS = 21 * 60 + 2;
  s.maxKmh = 88.4;
  s.meanKmh = 41.2;
  s.events[size_t(Kind::Impact)] = 1;
  s.events[size_t(Kind::HardBraking)] = 2;
  // Distance gets one decimal and both durations are h:mm:ss. Speeds are rounded to whole numbers,
  // and only kinds with a non-zero count are listed after the semicolon.
  EXPECT_EQ(events::TripSummaryText(s),
            "Trip 12.3 km in 0:25:10 (moving 0:21:02), top 88 km/h, mean 41 km/h; 1 impact, 2 hard braking");
  // 1 mile = 1.609344 km.
  s.distanceKm = 16.09344;
  s.maxKmh = 160.9344;
  s.meanKmh = 80.4672;
  s.events = {};
  // With the imperial flag, kilometres are divided by 1.609344, so 16.09344 km reads 10.0 mi and
  // 160.9344 km/h reads 100 mph. With no events, nothing follows the speeds.
  EXPECT_EQ(events::TripSummaryText(s, true),
            "Trip 10.0 mi in 0:25:10 (moving 0:21:02), top 100 mph, mean 50 mph");
}

TEST(CardIndexPass, StopsBetweenClipsOnceToldAndReportsEachClip) {
  std::vector<CardClip> clips;
  for (int i = 0; i < 6; ++i) clips.push_back({"/nonexistent/clip" + std::to_string(i) + ".mp4", "NOML", -1, "", "own|x", 0});
  std::atomic<bool> cancel{false};
  std::vector<std::pair<size_t, size_t>> seen;
  // The callback runs after each clip with (done, total). The cancel flag is checked before the
  // next clip, so setting it at done == 2 keeps exactly two results.
  const auto out = events::IndexCard(clips, "", events::Thresholds{}, &cancel, [&](size_t done, size_t total) {
    seen.emplace_back(done, total);
    if (done == 2) cancel = true;
  });
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].clip.path, clips[1].path);
  EXPECT_EQ(seen, (std::vector<std::pair<size_t, size_t>>{{1, 6}, {2, 6}}));
  // Not told: every clip, a missing file with no events.
  seen.clear();
  // With no cancel flag every clip is indexed. Files that cannot be opened still get an entry,
  // just with no events.
  const auto all = events::IndexCard(clips, "", events::Thresholds{}, nullptr, [&](size_t d, size_t t) { seen.emplace_back(d, t); });
  ASSERT_EQ(all.size(), 6u);
  EXPECT_EQ(seen.back(), (std::pair<size_t, size_t>{6, 6}));
  for (const IndexedClip& c : all) EXPECT_TRUE(c.records.events.empty());
}

}  // namespace
