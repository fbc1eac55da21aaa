#include "rules/PlaybackRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace playback;

namespace {

struct BandCase {
  int position;
  int snap;
  double speed;
  const char* notice;
};

TEST(RateBands, EveryBandEdgeSnapsAndNamesItsSpeed) {
  const BandCase cases[] = {
      {-5, 0, 0.1, "X0.1 Speed"}, {0, 0, 0.1, "X0.1 Speed"},   {7, 0, 0.1, "X0.1 Speed"},
      {8, 10, 0.2, "X0.2 Speed"}, {17, 10, 0.2, "X0.2 Speed"}, {18, 20, 0.5, "X0.5 Speed"},
      {27, 20, 0.5, "X0.5 Speed"}, {28, 30, 1.0, "X1.0 Speed"}, {30, 30, 1.0, "X1.0 Speed"},
      {32, 30, 1.0, "X1.0 Speed"}, {33, 40, 1.5, "X1.5 Speed"}, {43, 40, 1.5, "X1.5 Speed"},
      {44, 50, 2.0, "X2.0 Speed"}, {54, 50, 2.0, "X2.0 Speed"}, {55, 60, 3.0, "X3.0 Speed"},
      {60, 60, 3.0, "X3.0 Speed"}, {99, 60, 3.0, "X3.0 Speed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    const RateBand b = RateBandFor(c.position);
    EXPECT_EQ(b.snap, c.snap);
    EXPECT_DOUBLE_EQ(b.speed, c.speed);
    EXPECT_STREQ(b.notice, c.notice);
  }
}

TEST(RateBands, KeysStepToTheBandBeside) {
  struct Case {
    int position, direction, snap;
  } cases[] = {
      {30, 1, 40}, {30, -1, 20}, {0, -1, 0},  {60, 1, 60},  {33, 1, 50},  // 33 is in the 1.5 band
      {32, -1, 20}, {-5, 1, 10}, {99, -1, 50}, {10, 1, 20}, {50, -1, 40},
  };
  for (const Case& c : cases) EXPECT_EQ(NeighbourRateSnap(c.position, c.direction), c.snap) << c.position << " " << c.direction;
}

// ] past the slider's fastest band goes on to 4, 8 and 16 times; [ comes back a step at a time.
TEST(FastReviewTest, StepsPastTheSliderAndBack) {
  struct Case {
    int step, direction;
    bool atFastest;
    int next;
    double speed;  // of `next`
  };
  const Case cases[] = {
      {0, 1, false, 0, 0},   // below the fastest band the slider moves instead
      {0, 1, true, 1, 4},    {1, 1, true, 2, 8}, {2, 1, true, 3, 16},
      {3, 1, true, 3, 16},   // 16 is the end
      {3, -1, true, 2, 8},   {1, -1, true, 0, 0},  // back to the slider's 3.0
      {0, -1, true, 0, 0},   // the slider's own step down
      {9, 1, true, 3, 16},   // out of range is held
  };
  for (const Case& c : cases) {
    const int next = NextFastStep(c.step, c.direction, c.atFastest);
    EXPECT_EQ(next, c.next) << c.step << " " << c.direction;
    EXPECT_EQ(FastSpeed(next), c.speed) << c.step << " " << c.direction;
  }
  EXPECT_STREQ(FastNotice(3), "X16.0 Speed");
}

TEST(RateBands, SnappedPositionIsAFixedPoint) {
  // Dropping the slider where it was snapped must not move it again.
  for (int p = kRateMin; p <= kRateMax; ++p) {
    const RateBand b = RateBandFor(p);
    EXPECT_EQ(RateBandFor(b.snap).snap, b.snap) << p;
  }
}

TEST(PictureSize, LimitsOfChannelZeroAndOfThePair) {
  struct Case {
    int w, h, maxWidth;
    bool usable;
  } cases[] = {
      {80, 60, kMaxWidth, true},     {79, 60, kMaxWidth, false},   {80, 59, kMaxWidth, false},
      {6144, 3072, kMaxWidth, true}, {6145, 720, kMaxWidth, false}, {1280, 3073, kMaxWidth, false},
      {4096, 720, kMaxPairWidth, true}, {4097, 720, kMaxPairWidth, false}, {0, 0, kMaxWidth, false},
  };
  for (const auto& c : cases) EXPECT_EQ(PictureSizeUsable(c.w, c.h, c.maxWidth), c.usable) << c.w << "x" << c.h;
}

struct TextCase {
  double elapsed, length;
  const char* text;
};

TEST(PositionText, WholeSecondsOfElapsedAndLength) {
  const TextCase cases[] = {
      {0, 0, "00:00:00  /  00:00:00"},
      {0, 60.0, "00:00:00  /  00:01:00"},
      {59.99, 60.0, "00:00:59  /  00:01:00"},  // cut down, not rounded
      {3725.5, 7200.0, "01:02:05  /  02:00:00"},
      {90, 60, "00:01:00  /  00:01:00"},          // elapsed limited to the length
      {-3, 60, "00:00:00  /  00:01:00"},
      {359999, 360000, "99:59:59  /  100:00:00"},
      {std::nan(""), 60, "00:00:00  /  00:01:00"},
      {10, std::numeric_limits<double>::infinity(), "00:00:00  /  00:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsed);
    EXPECT_EQ(PositionText(c.elapsed, c.length), c.text);
  }
}

TEST(PositionUpdate, NearTheEndShowsTheEnd) {
  const PositionUpdate u = UpdatePosition(59.85, 60.0, 0, false);
  ASSERT_TRUE(u.changed);
  EXPECT_DOUBLE_EQ(u.position, 60.0);
  EXPECT_EQ(u.text, "00:01:00  /  00:01:00");
  EXPECT_TRUE(u.moveSlider);
  EXPECT_EQ(u.sliderPosition, 60);
  // 0.25 s before the end is not snapped.
  EXPECT_EQ(UpdatePosition(59.75, 60.0, 0, false).text, "00:00:59  /  00:01:00");
}

TEST(PositionUpdate, SamePositionDoesNothingAndReleaseMarkSparesTheSliderOnce) {
  EXPECT_FALSE(UpdatePosition(12.0, 60.0, 12.0, false).changed);
  EXPECT_FALSE(UpdatePosition(-1.0, 60.0, 0.0, false).changed);  // negative reads as 0

  const PositionUpdate marked = UpdatePosition(31.0, 60.0, 30.0, true);
  ASSERT_TRUE(marked.changed);
  EXPECT_FALSE(marked.moveSlider);
  EXPECT_TRUE(marked.clearReleaseMark);
  EXPECT_EQ(marked.text, "00:00:31  /  00:01:00");

  const PositionUpdate next = UpdatePosition(32.4, 60.0, 31.0, false);
  EXPECT_TRUE(next.moveSlider);
  EXPECT_EQ(next.sliderPosition, 32);
  EXPECT_FALSE(next.clearReleaseMark);
}

TEST(SeekRelease, SeeksOneSecondPastTheSliderUnlessAChannelEnded) {
  const SeekRelease r = OnSeekRelease(30, false, 60.0);
  EXPECT_TRUE(r.seek);
  EXPECT_DOUBLE_EQ(r.target, 31.0);
  EXPECT_TRUE(r.setLastShown);
  EXPECT_DOUBLE_EQ(r.lastShown, 31.0);

  const SeekRelease ended = OnSeekRelease(30, true, 60.0);
  EXPECT_FALSE(ended.seek);
  EXPECT_TRUE(ended.setLastShown);  // the slider position itself becomes the last shown
  EXPECT_DOUBLE_EQ(ended.lastShown, 30.0);

  // At the end: p + 1 is past the length, so the last shown position is left alone.
  const SeekRelease atEnd = OnSeekRelease(60, false, 60.0);
  EXPECT_TRUE(atEnd.seek);
  EXPECT_DOUBLE_EQ(atEnd.target, 61.0);
  EXPECT_FALSE(atEnd.setLastShown);
}

TEST(SeekJump, KeysJumpFiveSecondsWithinTheClip) {
  struct Case {
    double position, delta;
    bool ended;
    bool seek;
    double target;
  } cases[] = {
      {30.4, 5, false, true, 35.4}, {30.4, -5, false, true, 25.4}, {2, -5, false, true, 0},
      {58, 5, false, true, 60},     {30, 5, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position + c.delta);
    const SeekRelease r = OnSeekJump(c.position, c.delta, c.ended, 60.0);
    EXPECT_EQ(r.seek, c.seek);
    if (c.seek) {
      EXPECT_DOUBLE_EQ(r.target, c.target);
      EXPECT_DOUBLE_EQ(r.lastShown, c.target);
    }
  }
}

TEST(StepBack, ThePictureBeforeTheOneOnShow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double p = 1.0 / 30;
  struct Case {
    double shown, duration, target;
  } cases[] = {
      {1.0, p, 1.0 - p},       {p, p, 0.0},           {0.0, p, -1},  // the first picture has none before it
      {0.01, p, -1},           {0.02, p, 0.0},                       // half a picture from the start
      {-1, p, -1},             {nan, p, -1},          {inf, p, -1},  // nothing on show
      {2.0, 0.04, 1.96},       {2.0, 0, 2.0 - p},     {2.0, nan, 2.0 - p}, {2.0, 5.0, 2.0 - p},
  };
  for (const Case& c : cases) EXPECT_NEAR(StepBackTarget(c.shown, c.duration), c.target, 1e-9) << c.shown << " " << c.duration;
}

TEST(Volume, NoticePercentageAndMute) {
  struct Case {
    int volume;
    bool muted;
    const char* notice;
  } cases[] = {
      {64, false, "Volume : 50"}, {128, false, "Volume : 100"}, {0, false, "Volume : 0"},
      {1, false, "Volume : 0"},   {127, false, "Volume : 99"},  {64, true, "Volume : 0"},
      {500, false, "Volume : 100"}, {-4, false, "Volume : 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(VolumeNotice(c.volume, c.muted), c.notice) << c.volume;
  EXPECT_EQ(StepVolume(64, kVolumeKeyStep), 72);
  EXPECT_EQ(StepVolume(124, kVolumeKeyStep), 128);
  EXPECT_EQ(StepVolume(4, -kVolumeKeyStep), 0);
}

// Rows: the groupKey and path of each list row.
struct RowsFixture {
  std::vector<std::string> keys, paths;
  std::vector<MomentRow> rows;
  RowsFixture(std::initializer_list<std::pair<const char*, const char*>> list) {
    for (auto& [k, p] : list) keys.emplace_back(k), paths.emplace_back(p);
    for (size_t i = 0; i < keys.size(); ++i) rows.push_back({keys[i], paths[i]});
  }
};

TEST(Walks, FourChannelMomentThenAnother) {
  const RowsFixture f{
      {"noml0001_20200101_120000", "/c/NOML0001_20200101_120000_1.mp4"},
      {"noml0001_20200101_120000", "/c/NOML0001_20200101_120000_2.mp4"},
      {"noml0001_20200101_120000", "/c/NOML0001_20200101_120000_3.mp4"},
      {"noml0001_20200101_120000", "/c/NOML0001_20200101_120000_4.mp4"},
      {"noml0002_20200101_120100", "/c/NOML0002_20200101_120100_f.mp4"},
      {"noml0002_20200101_120100", "/c/NOML0002_20200101_120100_r.mp4"},
  };
  const Walk next = NextMoment(f.rows, 0);
  EXPECT_EQ(next.target, 4);
  EXPECT_EQ(next.skipped, (std::vector<int>{1, 2, 3}));

  const Walk prev = PrevMoment(f.rows, 4);
  EXPECT_EQ(prev.target, 0);
  EXPECT_TRUE(prev.skipped.empty());

  // From the second file of the later moment, back past its first file to the first of the four.
  const Walk prev2 = PrevMoment(f.rows, 5);
  EXPECT_EQ(prev2.target, 0);
  EXPECT_EQ(prev2.skipped, (std::vector<int>{4}));

  // Next from the last moment runs off the end.
  EXPECT_EQ(NextMoment(f.rows, 4).target, -1);
  EXPECT_EQ(NextMoment(f.rows, 5).target, -1);
  // Previous from the first moment's later rows runs past row 0.
  EXPECT_EQ(PrevMoment(f.rows, 3).target, -1);
  EXPECT_EQ(PrevMoment(f.rows, 0).target, -1);
}

TEST(Walks, EmptyGroupKeyRowsAreEachTheirOwnMoment) {
  // Upper-case camera names give no groupKey; every such row must be reachable.
  const RowsFixture f{
      {"", "/c/NOML0003_20200101_120200_F.MP4"},
      {"", "/c/NOML0003_20200101_120200_R.MP4"},
      {"", "/c/NOML0004_20200101_120300_F.MP4"},
  };
  EXPECT_EQ(NextMoment(f.rows, 0).target, 1);
  EXPECT_EQ(NextMoment(f.rows, 1).target, 2);
  EXPECT_EQ(NextMoment(f.rows, 2).target, -1);
  EXPECT_EQ(PrevMoment(f.rows, 2).target, 1);
  EXPECT_EQ(PrevMoment(f.rows, 1).target, 0);
  EXPECT_TRUE(NextMoment(f.rows, 0).skipped.empty());
}

TEST(Walks, SamePathIsNotSkippedAndNoCurrentRowStartsAtTheTop) {
  const RowsFixture f{
      {"k1", "/c/a"}, {"k1", "/c/a"}, {"k2", "/c/b"},
  };
  EXPECT_EQ(NextMoment(f.rows, 0).target, 1);  // a row repeating the path is a target of its own
  EXPECT_EQ(NextMoment(f.rows, -1).target, 0);
  EXPECT_EQ(NextMoment({}, -1).target, -1);
  EXPECT_EQ(PrevMoment({}, 0).target, -1);
  EXPECT_EQ(PrevMoment(f.rows, 7).target, -1);  // out of range: nothing
}

}  // namespace

// Sections: the marks resolved against the clip, and the proposed file names.
#include "rules/SectionRules.h"

TEST(Section, MarksResolveWithinTheClip) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double in, out, length;
    bool valid;
    double start, end;
  } cases[] = {
      {5, 12, 60, true, 5, 12},   {-1, -1, 60, true, 0, 60}, {5, -1, 60, true, 5, 60},
      {-1, 12, 60, true, 0, 12},  {12, 5, 60, true, 12, 60},  // an end before the start: to the clip's end
      {70, 80, 60, false, 60, 60}, {5, 99, 60, true, 5, 60},  {nan, nan, 60, true, 0, 60},
      {0, 0, 0, false, 0, 0},      {5, 12, nan, false, 0, 0},
  };
  for (const Case& c : cases) {
    const section::Range r = section::Resolve(c.in, c.out, c.length);
    SCOPED_TRACE(std::to_string(c.in) + " " + std::to_string(c.out) + " " + std::to_string(c.length));
    EXPECT_EQ(r.valid, c.valid);
    if (c.valid) {
      EXPECT_DOUBLE_EQ(r.start, c.start);
      EXPECT_DOUBLE_EQ(r.end, c.end);
    }
  }
}

TEST(Section, FileNamesFromTheClipAndTheRange) {
  EXPECT_EQ(section::FileName("NOML0001_20240501_101500_f.mp4", 5.4, 12.9), "NOML0001_20240501_101500_f_0m05s-0m12s.mov");
  EXPECT_EQ(section::FileName("/card/EVGS/EVGS0002_20240501_102200_f.avi", 61, 125), "EVGS0002_20240501_102200_f_1m01s-2m05s.mov");
  EXPECT_EQ(section::FileName("clip", 0, 1), "clip_0m00s-0m01s.mov");
  EXPECT_EQ(section::FileName(".mp4", 0, 1), ".mp4_0m00s-0m01s.mov");  // a dot file keeps its name
  EXPECT_EQ(section::FileName("", 0, 1), "Section_0m00s-0m01s.mov");
  // A card's over-long name is cut to fit a file name, not in the middle of a character.
  const std::string longName = std::string(199, 'a') + "\xc3\xa9" + std::string(80, 'b') + ".mp4";
  const std::string cut = section::FileName(longName, 0, 1);
  EXPECT_EQ(cut, std::string(199, 'a') + "_0m00s-0m01s.mov");
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(section::Stamp(-3), "0m00s");
  EXPECT_EQ(section::Stamp(3600 * 3 + 7), "180m07s");
}

// The drive's timeline reads the camera's clock: the start's time of day plus the position.
TEST(TripClockTextTest, TheCameraClockAtThePositionAndAtTheEnd) {
  const int64_t noon = 19844LL * 86400 + 12 * 3600;  // 2024-05-01 12:00:00
  EXPECT_EQ(TripClockText(noon, 0, 360), "12:00:00  /  12:06:00");
  EXPECT_EQ(TripClockText(noon, 65.9, 360), "12:01:05  /  12:06:00");
  EXPECT_EQ(TripClockText(noon, 999, 360), "12:06:00  /  12:06:00");  // held at the end
  EXPECT_EQ(TripClockText(noon + 11 * 3600 + 59 * 60, 120, 180), "00:01:00  /  00:02:00");  // past midnight
  EXPECT_EQ(TripClockText(noon, -5, std::nan("")), "12:00:00  /  12:00:00");
}
