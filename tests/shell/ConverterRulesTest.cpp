/*
 * Checks the pure rules behind the video converter's controls: how window and picture sizes become
 * scale factors, where a grab region starts around the pointer, how the zoom level cycles, when
 * drawing starts, which button pictures and visibility follow from the switches, and when the
 * pointer is reported or shows a hand. Each test runs a table of cases against one rule function,
 * so a new case is one more row.
 */
#include <gtest/gtest.h>

#include <string>

#include "rules/ConverterRules.h"

using namespace converter;

namespace {

// Play-state values that StartState, ReportChannel and PressActs take: 0 playing, 1 paused, 2
// stopped.
constexpr int kPlaying = 0, kPaused = 1, kStopped = 2;

struct ScaleCase {
  int pw, ph, sw, sh, ww, wh;
  float sx, sy;
};

TEST(ConverterRules, ScaleFactorsUseThePresentedSize) {
  const ScaleCase cases[] = {
      {1280, 720, 1920, 1080, 640, 360, 2.0f, 2.0f},
      {1280, 720, 1920, 1080, 1280, 720, 1.0f, 1.0f},
      // A 4K picture is presented at the screen size: the factors come from 1920 x 1080.
      {3840, 2160, 1920, 1080, 960, 540, 2.0f, 2.0f},
      // Larger in one direction only: the whole screen size is used.
      {2560, 720, 1920, 1080, 960, 540, 2.0f, 2.0f},
      {1280, 1200, 1920, 1080, 960, 540, 2.0f, 2.0f},
      // Single precision: 720 / 496.
      {1280, 720, 1920, 1080, 880, 496, 1280.0f / 880.0f, 720.0f / 496.0f},
  };
  // In the 4K row the picture is taken at 1920 x 1080, so 1920 / 960 = 2.0 and 1080 / 540 = 2.0.
  for (const ScaleCase& c : cases) {
    const Scale s = ScaleFactors(c.pw, c.ph, c.sw, c.sh, c.ww, c.wh);
    EXPECT_FLOAT_EQ(s.sx, c.sx) << c.pw << "x" << c.ph << " in " << c.ww << "x" << c.wh;
    EXPECT_FLOAT_EQ(s.sy, c.sy) << c.pw << "x" << c.ph << " in " << c.ww << "x" << c.wh;
  }
}

// A zero or negative size anywhere gives factors of 0 instead of a division by zero.
TEST(ConverterRules, NoSizeGivesZeroFactorsNotInfinity) {
  for (const ScaleCase& c : {ScaleCase{1280, 720, 1920, 1080, 0, 360, 0, 0}, ScaleCase{0, 0, 1920, 1080, 640, 360, 0, 0},
                             ScaleCase{1280, 720, 1920, 1080, 640, -1, 0, 0}}) {
    const Scale s = ScaleFactors(c.pw, c.ph, c.sw, c.sh, c.ww, c.wh);
    EXPECT_EQ(s.sx, 0.0f);
    EXPECT_EQ(s.sy, 0.0f);
  }
}

// The origin is the pointer times the factor, truncated, less 150: 320 * 2 - 150 = 490 and 180 * 2
// - 150 = 210.
TEST(ConverterRules, GrabOriginCentresTheRegionOnThePointer) {
  struct Case {
    Scale s;
    int cx, cy, x, y;
  } cases[] = {
      {{2.0f, 2.0f}, 320, 180, 490, 210},
      {{1.0f, 1.0f}, 0, 0, -150, -150},  // the renderer keeps the region inside the picture
      {{1.5f, 1.25f}, 101, 99, 1, -27},  // (int)151.5 - 150, (int)123.75 - 150
      {{2.0f, 2.0f}, 960, 540, 1770, 930},
  };
  for (const Case& c : cases) {
    const Origin o = GrabOrigin(c.s, c.cx, c.cy);
    EXPECT_EQ(o.x, c.x) << c.cx;
    EXPECT_EQ(o.y, c.y) << c.cy;
  }
}

// Levels step down from 2 and wrap from 0 back to 3; values outside the cycle, such as -1 or 7,
// also restart at 3.
TEST(ConverterRules, ZoomCycleRunsThreeTwoOneZeroThree) {
  int level = kZoomNone;
  const int expected[] = {2, 1, 0, 3, 2};
  for (int e : expected) {
    level = NextZoomLevel(level);
    EXPECT_EQ(level, e);
  }
  EXPECT_EQ(NextZoomLevel(-1), 3);
  EXPECT_EQ(NextZoomLevel(7), 3);
}

// Only an unsuspended, expanded view whose clip plays or is paused starts in kConvertPlay; every
// other row gives kConvertSuspended.
TEST(ConverterRules, StartDrawsOnlyWhenExpandedAndPlayingOrPaused) {
  struct Case {
    bool suspended, expanded;
    int play;
    int state;
  } cases[] = {
      {false, true, kPlaying, kConvertPlay},       {false, true, kPaused, kConvertPlay},
      {false, true, kStopped, kConvertSuspended},  {false, false, kPlaying, kConvertSuspended},
      {true, true, kPlaying, kConvertSuspended},   {true, false, kStopped, kConvertSuspended},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StartState(c.suspended, c.expanded, c.play), c.state)
        << c.suspended << c.expanded << c.play;
}

// The zoom switch picks the RESIZE1 picture and the bright switch picks LOWLIGHT1, whatever the
// other flags are.
TEST(ConverterRules, ButtonPicturesAndVisibility) {
  struct Case {
    bool on, expanded, zoom, bright;
    std::string resize, lowLight;
    bool setVisibility, shown;
  } cases[] = {
      {false, true, false, false, "IDB_BTN_RESIZE.bmp", "IDB_BTN_LOWLIGHT.bmp", true, false},
      {false, false, true, true, "IDB_BTN_RESIZE1.bmp", "IDB_BTN_LOWLIGHT1.bmp", true, false},
      {true, true, true, false, "IDB_BTN_RESIZE1.bmp", "IDB_BTN_LOWLIGHT.bmp", true, true},
      {true, true, false, true, "IDB_BTN_RESIZE.bmp", "IDB_BTN_LOWLIGHT1.bmp", true, true},
      // Folded: only the pictures change.
      {true, false, true, true, "IDB_BTN_RESIZE1.bmp", "IDB_BTN_LOWLIGHT1.bmp", false, false},
  };
  for (const Case& c : cases) {
    const ButtonLook look = ConverterButtons(c.on, c.expanded, c.zoom, c.bright);
    EXPECT_EQ(look.resizePicture, c.resize);
    EXPECT_EQ(look.lowLightPicture, c.lowLight);
    EXPECT_EQ(look.setVisibility, c.setVisibility) << c.on << c.expanded;
    // Whether the buttons are shown matters only when visibility is set at all, that is, when the
    // view is expanded.
    if (look.setVisibility) {
      EXPECT_EQ(look.shown, c.shown) << c.on << c.expanded;
    }
  }
  EXPECT_STREQ(OnOffPicture(true), "IDB_BTN_ON.bmp");
  EXPECT_STREQ(OnOffPicture(false), "IDB_BTN_OFF.bmp");
}

// A report needs kConvertPlay and a playing or paused clip; a hand needs kConvertPlay and the
// flag; a press acts only with both flags and an unstopped clip.
TEST(ConverterRules, PointerReportsAndHandCursor) {
  EXPECT_TRUE(ReportChannel(kConvertPlay, kPlaying));
  EXPECT_TRUE(ReportChannel(kConvertPlay, kPaused));
  EXPECT_FALSE(ReportChannel(kConvertPlay, kStopped));
  EXPECT_FALSE(ReportChannel(kConvertSuspended, kPlaying));
  EXPECT_FALSE(ReportChannel(kConvertStopped, kPlaying));
  EXPECT_TRUE(HandCursor(kConvertPlay, true));
  EXPECT_FALSE(HandCursor(kConvertPlay, false));
  EXPECT_FALSE(HandCursor(kConvertSuspended, true));
  EXPECT_TRUE(PressActs(true, true, kPaused));
  EXPECT_FALSE(PressActs(false, true, kPlaying));
  EXPECT_FALSE(PressActs(true, false, kPlaying));
  EXPECT_FALSE(PressActs(true, true, kStopped));
}

}  // namespace
