// The main window's geometry as tables: control positions, the video area, the channel
// arrangement, folding and spreading across one or two monitors, snapping and first placement.
// Every expected figure is worked out by hand from the layout rules, not taken from a run.
#include "rules/LayoutRules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Printers for QRect, QPoint and QSize, so that a failed EXPECT_EQ on these types shows their
// coordinates and sizes in the message.
static void PrintTo(const QRect& r, std::ostream* os) {
  *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
static void PrintTo(const QPoint& p, std::ostream* os) { *os << "QPoint(" << p.x() << ", " << p.y() << ")"; }
static void PrintTo(const QSize& s, std::ostream* os) { *os << "QSize(" << s.width() << " x " << s.height() << ")"; }

namespace {

using namespace layout;

// The rate controls show from 1040 wide when expanded and from 732 when folded. 1040 - 732 = 308
// is the width the fold takes away, so a folded window of width w behaves like an expanded one of
// w + 308; 1039 folded is 1347 expanded and shows.
TEST(LayoutPositions, RateControlsHideBelowTheirWidth) {
  struct Case {
    int width;
    bool folded;
    bool showRate;
  } cases[] = {
      {1039, false, false}, {1040, false, true}, {731, true, false}, {732, true, true},
      {1039, true, true},  // folded needs 308 less
  };
  // Height 800 and the last argument 60 stay fixed, so only the width and the fold state decide
  // showRate here.
  for (const Case& c : cases)
    EXPECT_EQ(LayoutPositions(c.width, 800, c.folded, 60).showRate, c.showRate)
        << c.width << (c.folded ? " folded" : " expanded");
}

// The two rows differ by 308 in width. btnResize, btnLowResize, btnOnOff, the list, btnDel,
// btnDelAll and the low-light picture all move left by exactly 308, so they keep their distance
// from the right edge. btnExpand moves only 2 (858 to 856), and the seek slider loses 8.
TEST(LayoutPositions, EveryControlBothStates) {
  // The same window expanded (1170) and folded (862): the bottom-right controls keep their places.
  struct Case {
    int width;
    bool folded;
    QPoint btnResize, btnLowResize, btnOnOff, btnExpand;
    QRect fileList;
    int seekWidth;
    QPoint btnDel, btnDelAll, lowLight;
  } cases[] = {
      {1170, false, {1063, 38}, {963, 38}, {863, 38}, {858, 312}, {864, 375, 305, 377}, 553, {887, 760}, {1014, 760},
       {864, 72}},
      {862, true, {755, 38}, {655, 38}, {555, 38}, {856, 312}, {556, 375, 305, 377}, 545, {579, 760}, {706, 760},
       {556, 72}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folded ? "folded" : "expanded");
    const ControlPositions p = LayoutPositions(c.width, 800, c.folded, 60);
    EXPECT_EQ(p.btnResize, c.btnResize);
    EXPECT_EQ(p.btnLowResize, c.btnLowResize);
    EXPECT_EQ(p.btnOnOff, c.btnOnOff);
    EXPECT_EQ(p.btnExpand, c.btnExpand);  // y: (800 - 60 - 115) / 2 = 312.5, truncated
    EXPECT_EQ(p.fileList, c.fileList);
    EXPECT_EQ(p.seekSlider, QPoint(150, 732));
    EXPECT_EQ(p.seekSliderWidth, c.seekWidth);
    EXPECT_EQ(p.btnMute, QPoint(715, 726));
    EXPECT_EQ(p.sliderVolume, QPoint(754, 730));
    EXPECT_EQ(p.btnRate, QPoint(591, 754));
    EXPECT_EQ(p.sliderRate, QPoint(636, 764));
    EXPECT_EQ(p.btnDel, c.btnDel);
    EXPECT_EQ(p.btnDelAll, c.btnDelAll);
    EXPECT_EQ(p.lowLightPicture, c.lowLight);
  }
  // One less in the last argument moves btnExpand down a pixel, (800 - 59 - 115) / 2 = 313, so
  // that argument is taken off the height before halving.
  EXPECT_EQ(LayoutPositions(1170, 800, false, 59).btnExpand.y(), 313);
}

// A 600 x 400 window is smaller than the fixed parts of the layout; the sizes that would come out
// negative are clamped to 0.
TEST(LayoutPositions, TinyWindowGivesNoNegativeSizes) {
  const ControlPositions p = LayoutPositions(600, 400, false, 60);
  EXPECT_EQ(p.fileList.height(), 0);
  EXPECT_EQ(p.seekSliderWidth, 0);
}

// Full screen, 1920 x 1080. Here the flag means expanded, the opposite sense of LayoutPositions'
// folded flag. Folding moves btnExpand, the volume slider, btnRate and the rate slider right by
// 308, btnMute by 312, and widens the seek slider by 312 (1303 to 1615).
TEST(LayoutFull, BottomControlsBothStates) {
  struct Case {
    bool expanded;
    QPoint btnExpand, btnMute, sliderVolume, btnRate, sliderRate;
    int seekWidth;
  } cases[] = {
      {true, {1606, 452}, {1465, 1006}, {1508, 1010}, {1345, 1034}, {1390, 1044}, 1303},
      {false, {1914, 452}, {1777, 1006}, {1816, 1010}, {1653, 1034}, {1698, 1044}, 1615},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expanded ? "expanded" : "folded");
    const FullPositions p = BottomPositionsFull(1920, 1080, c.expanded, 60);
    EXPECT_EQ(p.btnExpand, c.btnExpand);
    EXPECT_EQ(p.btnMute, c.btnMute);
    EXPECT_EQ(p.sliderVolume, c.sliderVolume);
    EXPECT_EQ(p.btnRate, c.btnRate);
    EXPECT_EQ(p.sliderRate, c.sliderRate);
    EXPECT_EQ(p.seekSlider, QPoint(150, 1012));
    EXPECT_EQ(p.seekSliderWidth, c.seekWidth);
  }
}

// The area keeps 3 on the left and 60 at the top and is 203 shorter than the window (800 to 597,
// 1080 to 877). Expanded at 1920 it is 318 narrower than the window, folded only 10. At 1170
// expanded and 862 folded both give 852, so folding never changes the video. A window too small
// for the insets gives 0 x 0.
TEST(LayoutVideoArea, InsetsBothStates) {
  EXPECT_EQ(VideoArea(QSize(1170, 800), false), QRect(3, 60, 852, 597));
  EXPECT_EQ(VideoArea(QSize(862, 800), true), QRect(3, 60, 852, 597));  // folding keeps the video
  EXPECT_EQ(VideoArea(QSize(1920, 1080), false), QRect(3, 60, 1602, 877));
  EXPECT_EQ(VideoArea(QSize(1920, 1080), true), QRect(3, 60, 1910, 877));
  EXPECT_EQ(VideoArea(QSize(100, 100), false).size(), QSize(0, 0));
}

// The picture is centred in the area. First case: height 496, width 881, x = 3 + (1600 - 881) / 2
// = 362, y = 60 + (500 - 496) / 2 = 62. An area of zero or negative size gives an empty rectangle
// at the area's own top-left corner.
TEST(LayoutFitOne, TableOfAreasAndPictures) {
  struct Case {
    QRect area;
    int w, h;
    QRect expected;
  } cases[] = {
      {{3, 60, 1600, 500}, 1280, 720, {362, 62, 881, 496}},  // 500 high: 496, a multiple of 16
      {{3, 60, 810, 600}, 1280, 720, {3, 135, 810, 450}},    // width-bound: height from 800
      {{0, 0, 1000, 562}, 1280, 720, {0, 2, 1000, 558}},     // 562 fits exactly: still width-bound
      {{0, 0, 1000, 561}, 1280, 720, {2, 0, 995, 560}},      // one less: height-bound
      {{0, 0, 1600, 500}, 640, 480, {469, 2, 661, 496}},     // the picture's own aspect
      {{0, 0, 1600, 500}, 0, 720, {359, 2, 881, 496}},       // unknown size: 1280 x 720
      {{0, 0, 1600, 500}, 1280, 0, {359, 2, 881, 496}},
      {{0, 0, 1600, 500}, 0, 0, {359, 2, 881, 496}},
      {{0, 0, 0, 0}, 1280, 720, {0, 0, 0, 0}},  // empty area: nothing, no fault
      {{10, 10, -5, -5}, 1280, 720, {10, 10, 0, 0}},
  };
  // The message names the area and picture sizes, so a failing row can be found in the table.
  for (const Case& c : cases)
    EXPECT_EQ(FitOne(c.area, c.w, c.h), c.expected) << c.area.width() << "x" << c.area.height() << " " << c.w << "x"
                                                    << c.h;
}

// Checks each of the four shown flags on its own, so a failure names the channel that is wrong.
void ExpectShown(const ChannelRects& r, bool s0, bool s1, bool s2, bool s3) {
  EXPECT_EQ(r.shown[0], s0);
  EXPECT_EQ(r.shown[1], s1);
  EXPECT_EQ(r.shown[2], s2);
  EXPECT_EQ(r.shown[3], s3);
}

// The missing-channel flags with all four channels present.
const bool kNoneMissing[4] = {false, false, false, false};

// A single channel gets the same rectangles as FitOne gives for the same areas, height-bound and
// width-bound.
TEST(LayoutArrange, OneChannel) {
  const ChannelRects r = ArrangeChannels(1, QRect(3, 60, 1600, 500), 1280, 720, kNoneMissing);
  EXPECT_EQ(r.rect[0], QRect(362, 62, 881, 496));
  ExpectShown(r, true, false, false, false);
  EXPECT_EQ(ArrangeChannels(1, QRect(3, 60, 810, 600), 1280, 720, kNoneMissing).rect[0], QRect(3, 135, 810, 450));
}

// The two channels stack in one column. Width-bound: each is 600 x 337, and 674 in all is centred
// in 800, so y = 60 + (800 - 674) / 2 = 123 and channel 1 starts at 123 + 337 = 460. Height-bound:
// 444 wide, x = 3 + (1000 - 444) / 2 = 281.
TEST(LayoutArrange, TwoChannelsOneAboveTheOther) {
  struct Case {
    const char* name;
    QRect area;
    int w0, h0;
    QRect ch0, ch1;
  } cases[] = {
      // 1000 wide would be 562 high each; two do not fit in 500: 250 each, centred across.
      {"height-bound", {3, 60, 1000, 500}, 1280, 720, {281, 60, 444, 250}, {281, 310, 444, 250}},
      {"width-bound", {3, 60, 600, 800}, 1280, 720, {3, 123, 600, 337}, {3, 460, 600, 337}},
      {"unknown size", {3, 60, 1000, 500}, 0, 0, {281, 60, 444, 250}, {281, 310, 444, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChannelRects r = ArrangeChannels(2, c.area, c.w0, c.h0, kNoneMissing);
    EXPECT_EQ(r.rect[0], c.ch0);
    EXPECT_EQ(r.rect[1], c.ch1);
    ExpectShown(r, true, true, false, false);
  }
  // With channel 1 flagged missing only channel 0 is shown. The rectangles are not checked in this
  // case.
  const bool ch1Missing[4] = {false, true, false, false};
  ExpectShown(ArrangeChannels(2, QRect(3, 60, 600, 800), 1280, 720, ch1Missing), true, false, false, false);
}

// Channel 0 sits alone at the top of the middle column. Channel 1 is below it, with channel 2 on
// its left and channel 3 on its right in the bottom row.
TEST(LayoutArrange, FourChannelsWithChannelTwoMissing) {
  struct Case {
    const char* name;
    QRect area;
    QRect ch0, ch1, ch2, ch3;
  } cases[] = {
      // A third of 1200 is 400 wide, 225 high; two rows (450) fit in 600: centred down.
      {"width-bound", {3, 60, 1200, 600}, {403, 135, 400, 225}, {403, 360, 400, 225}, {3, 360, 400, 225},
       {803, 360, 400, 225}},
      // A third of 1500 is 500 wide, 281 high; two rows do not fit in 500: 250 high, centred across.
      {"height-bound", {3, 60, 1500, 500}, {531, 60, 444, 250}, {531, 310, 444, 250}, {87, 310, 444, 250},
       {975, 310, 444, 250}},
  };
  // Only channel 2 is flagged missing.
  const bool ch2Missing[4] = {false, false, true, false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Arranging with no channel missing gives channel 2's slot. Arranging again with it missing
    // must leave channels 0, 1 and 3 where the table puts them.
    const ChannelRects all = ArrangeChannels(4, c.area, 1280, 720, kNoneMissing);
    ExpectShown(all, true, true, true, true);
    const ChannelRects r = ArrangeChannels(4, c.area, 1280, 720, ch2Missing);
    EXPECT_EQ(r.rect[0], c.ch0);
    EXPECT_EQ(r.rect[1], c.ch1);
    EXPECT_EQ(r.rect[3], c.ch3);
    ExpectShown(r, true, true, false, true);
    // Channel 2's place stays empty: nothing shown moves into it.
    EXPECT_EQ(all.rect[2], c.ch2);
    // No shown channel overlaps the empty slot, so a missing channel leaves a gap rather than
    // moving its neighbours.
    for (int ch : {0, 1, 3}) EXPECT_FALSE(r.rect[ch].intersects(c.ch2)) << ch;
  }
}

// Any count other than 1, 2 or 4 gives channel 0 the whole area and shows only it. A null
// missing-channel array is accepted for these counts.
TEST(LayoutArrange, OtherCountsFillTheAreaWithChannelZero) {
  const QRect area(3, 60, 1602, 877);
  for (int count : {0, 3, 5}) {
    const ChannelRects r = ArrangeChannels(count, area, 1280, 720, nullptr);
    EXPECT_EQ(r.rect[0], area) << count;
    ExpectShown(r, true, false, false, false);
  }
}

// Channels 0 to 3 put the marker 46 apart from x = 124. A channel out of range, such as -1 or 4,
// puts it at 74. With height 800, y is 665 for every channel.
TEST(LayoutPicChPos, MarkerUnderEachButton) {
  struct Case {
    int channel;
    int x;
  } cases[] = {{-1, 74}, {0, 124}, {1, 170}, {2, 216}, {3, 262}, {4, 74}};
  for (const Case& c : cases) EXPECT_EQ(PicChPosPoint(c.channel, 800), QPoint(c.x, 665)) << c.channel;
}

// Turns a null name into "(none)", so EXPECT_EQ compares text rather than pointer addresses.
// Building a std::string from a null pointer is not allowed.
std::string Name(const char* s) { return s ? s : "(none)"; }

// No channels give no pictures and no buttons. One channel gives only a background. Two and four
// channels add the marker, the layout button and one channel button for each channel present.
TEST(LayoutChannelBackground, ByChannelCount) {
  struct Case {
    int channels;
    const char* background;
    const char* layoutButton;
    bool marker, layout;
    bool buttons[4];
  } cases[] = {
      {0, nullptr, nullptr, false, false, {false, false, false, false}},
      {1, "IDB_BG_1CH.bmp", nullptr, false, false, {false, false, false, false}},
      {2, "IDB_BG_2CH_LENGTH.bmp", "IDB_BTN_2CH_LENGTH.bmp", true, true, {true, true, false, false}},
      {4, "IDB_BG_4CH.bmp", "IDB_BTN_4CH.bmp", true, true, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channels);
    const ChannelBackground bg = ChannelCountBackground(c.channels);
    EXPECT_EQ(Name(bg.background), Name(c.background));
    EXPECT_EQ(Name(bg.layoutButton), Name(c.layoutButton));
    EXPECT_EQ(bg.showMarker, c.marker);
    EXPECT_EQ(bg.showLayoutButton, c.layout);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bg.showChannelButton[i], c.buttons[i]) << i;
  }
}

// Picks whether a row of the panel table calls FoldWindowRect or SpreadWindowRect.
enum Panel { kFold, kSpread };

// Fold takes 308 off the width (1170 to 862) and spread adds it back. The rows pass cx 1920 with
// vx 1920 for one monitor and vx 3840 for two. In the straddling rows, d is the folded right edge
// past the primary: 1488 + 862 - 1920 = 430. Below 431, half of 862, the window stays and ends at
// the primary's edge, 1920 - 862 = 1058. At 431 it moves to x = 1920. A right monitor of 2944 -
// 1920 = 1024 holds at most 1023.
TEST(LayoutPanel, FoldAndSpreadOnOneAndTwoMonitors) {
  struct Case {
    Panel op;
    const char* name;
    QRect window;
    int cx, vx;
    QRect expected;
  } cases[] = {
      {kFold, "wholly on the primary", {300, 100, 1170, 800}, 1920, 1920, {300, 100, 862, 800}},
      {kFold, "left edge off screen", {-200, 50, 1170, 800}, 1920, 1920, {0, 50, 862, 800}},
      {kFold, "two: wholly on the primary", {300, 100, 1170, 800}, 1920, 3840, {300, 100, 862, 800}},
      {kFold, "two: left edge off screen", {-200, 50, 1170, 800}, 1920, 3840, {0, 50, 862, 800}},
      // R = 2170: less than 308 onto the right monitor, so only the size changes.
      {kFold, "two: a little onto the right", {1000, 100, 1170, 800}, 1920, 3840, {1000, 100, 862, 800}},
      // R = 2658, d = 430 < 585 - 154: stays on the primary, ending at its edge.
      {kFold, "two: straddling, d below half", {1488, 100, 1170, 800}, 1920, 3840, {1058, 100, 862, 800}},
      // R = 2659, d = 431: moves onto the right monitor.
      {kFold, "two: straddling, d at half", {1489, 100, 1170, 800}, 1920, 3840, {1920, 100, 862, 800}},
      // Folded still wider than the primary: it takes the primary's width.
      {kFold, "two: wider than the primary", {0, 0, 2400, 900}, 1920, 3840, {0, 0, 1920, 900}},
      // A 1024-wide right monitor: folded 1092 does not fit, so 1023.
      {kFold, "two: right monitor too narrow", {1544, 0, 1400, 900}, 1920, 2944, {1920, 0, 1023, 900}},
      {kFold, "two: wholly on the right", {2000, 100, 1170, 800}, 1920, 3840, {2000, 100, 862, 800}},

      {kSpread, "room to grow", {300, 100, 862, 800}, 1920, 1920, {300, 100, 1170, 800}},
      {kSpread, "near the right edge: ends at the edge", {1000, 100, 862, 800}, 1920, 1920, {750, 100, 1170, 800}},
      {kSpread, "wider than the screen", {100, 0, 1700, 900}, 1920, 1920, {0, 0, 1919, 900}},
      {kSpread, "two: near the primary's edge", {1000, 100, 862, 800}, 1920, 3840, {750, 100, 1170, 800}},
      // R = 2262 but most of it (520 of 862) on the primary: back onto the primary.
      {kSpread, "two: straddling, mostly primary", {1400, 100, 862, 800}, 1920, 3840, {750, 100, 1170, 800}},
      {kSpread, "two: straddling, mostly right", {1500, 100, 862, 800}, 1920, 3840, {1920, 100, 1170, 800}},
      {kSpread, "two: room on the right", {2000, 100, 862, 800}, 1920, 3840, {2000, 100, 1170, 800}},
      {kSpread, "two: near the right monitor's edge", {2900, 100, 862, 800}, 1920, 3840, {2670, 100, 1170, 800}},
      {kSpread, "two: right monitor too narrow", {2000, 100, 862, 800}, 1920, 2944, {1920, 100, 1023, 800}},
  };
  for (const Case& c : cases) {
    // The same rectangle, cx and vx go to whichever function the row names.
    const QRect r = c.op == kFold ? FoldWindowRect(c.window, c.cx, c.vx) : SpreadWindowRect(c.window, c.cx, c.vx);
    EXPECT_EQ(r, c.expected) << (c.op == kFold ? "fold, " : "spread, ") << c.name;
  }
}

// Folding at x = 300 leaves 300 + 862 on the primary, and spreading gives back the first rectangle
// exactly: the left edge never moves.
TEST(LayoutFold, FoldThenSpreadOnThePrimaryKeepsTheLeftEdge) {
  const QRect folded = FoldWindowRect(QRect(300, 100, 1170, 800), 1920, 3840);
  EXPECT_EQ(SpreadWindowRect(folded, 1920, 3840), QRect(300, 100, 1170, 800));
}

// Folding takes 308 off the minimum width only: 1170 to 862 and 1024 to 716. The height is
// unchanged.
TEST(LayoutMinTrack, FoldedIsNarrowerByThePanel) {
  EXPECT_EQ(MinTrackSize(QSize(1170, 800), false), QSize(1170, 800));
  EXPECT_EQ(MinTrackSize(QSize(1170, 800), true), QSize(862, 800));
  EXPECT_EQ(MinTrackSize(QSize(1024, 768), true), QSize(716, 768));
}

// An edge less than 20 pixels from the work area's edge, from inside or outside, snaps onto it.
// For the right edge, 1501 + 400 = 1901 is 19 short of 1920 and snaps to x = 1520, while 1900 is
// 20 short and stays. For the bottom, 721 + 300 = 1021 snaps to y = 1040 - 300 = 740. If the grab
// point is more than 20 off the cursor, the rectangle is moved first so that the grab point is
// under the cursor: 621 - 100 = 521 is 21 off and moves, 620 stays.
TEST(LayoutSnap, TwentyPixelsOnEachEdge) {
  const QRect work(0, 0, 1920, 1040);
  const QPoint grab(100, 10);
  const QSize size(400, 300);
  struct Case {
    QPoint topLeft;
    QPoint cursor;  // none given: the cursor sits on the grab point
    QPoint expected;
  } cases[] = {
      {{19, 300}, {}, {0, 300}},      {{20, 300}, {}, {20, 300}},      // left
      {{-19, 300}, {}, {0, 300}},     {{-20, 300}, {}, {-20, 300}},    // left, from outside
      {{500, 19}, {}, {500, 0}},      {{500, 20}, {}, {500, 20}},      // top
      {{1501, 300}, {}, {1520, 300}}, {{1500, 300}, {}, {1500, 300}},  // right edge 1901 / 1900
      {{1539, 300}, {}, {1520, 300}}, {{1540, 300}, {}, {1540, 300}},  // right edge 1939 / 1940
      {{500, 721}, {}, {500, 740}},   {{500, 720}, {}, {500, 720}},    // bottom edge 1021 / 1020
      {{10, 735}, {}, {0, 740}},                                       // a corner snaps both ways
      // Put back under the cursor when it is more than 20 pixels off the grab point.
      {{500, 300}, {621, 310}, {521, 300}},
      {{500, 300}, {620, 310}, {500, 300}},
      {{500, 300}, {579, 310}, {479, 300}},
      {{500, 300}, {580, 310}, {500, 300}},
      {{500, 300}, {600, 331}, {500, 321}},
      {{500, 300}, {600, 330}, {500, 300}},
      {{500, 300}, {115, 310}, {0, 300}},  // put back to 15, then snapped
  };
  for (const Case& c : cases) {
    // A null QPoint is (0, 0), so no row can give a cursor at the origin. Such a row falls back to
    // the grab point under the window's own corner.
    const QPoint cursor = c.cursor.isNull() ? c.topLeft + grab : c.cursor;
    EXPECT_EQ(SnapMovingRect(QRect(c.topLeft, size), cursor, grab, work), QRect(c.expected, size))
        << c.topLeft.x() << "," << c.topLeft.y();
  }
  // A second monitor's work area below a top panel.
  EXPECT_EQ(SnapMovingRect(QRect(QPoint(1935, 45), size), QPoint(2035, 55), grab, QRect(1920, 32, 1920, 1008)),
            QRect(QPoint(1920, 32), size));
  // No work area: no snapping, but still kept under the cursor.
  EXPECT_EQ(SnapMovingRect(QRect(QPoint(15, 15), size), QPoint(115, 25), grab, QRect()), QRect(QPoint(15, 15), size));
  // Cursor 150 minus grab 100 puts the left edge 35 from 15, over 20, so it moves to 50. With no
  // work area nothing snaps to x = 0.
  EXPECT_EQ(SnapMovingRect(QRect(QPoint(15, 15), size), QPoint(150, 25), grab, QRect()), QRect(QPoint(50, 15), size));
}

// When the window fits, it is centred across and placed a third of the spare height down: x =
// (1920 - 1170) / 2 = 375, y = (1080 - 800) / 3 = 93, or 240 / 3 = 80 for 1040 high. When the work
// area is smaller in either direction, the window and its minimum size take the whole work area,
// but never less than 800 x 600. An empty work area also gives 800 x 600.
TEST(LayoutDefaultPos, WorkAreas) {
  const QSize window(1170, 800), minTrack(1170, 800);
  struct Case {
    QRect workArea;
    QRect expected;
    bool took;
    QSize minTrack;
  } cases[] = {
      {{0, 0, 1920, 1080}, {375, 93, 1170, 800}, false, {1170, 800}},  // a third of 280 free
      {{0, 0, 1920, 1040}, {375, 80, 1170, 800}, false, {1170, 800}},
      {{1920, 0, 1920, 1080}, {2295, 93, 1170, 800}, false, {1170, 800}},
      {{0, 0, 1920, 800}, {375, 0, 1170, 800}, false, {1170, 800}},  // exactly as high: at the top
      {{0, 0, 1024, 768}, {0, 0, 1024, 768}, true, {1024, 768}},
      {{100, 50, 1024, 768}, {100, 50, 1024, 768}, true, {1024, 768}},
      {{0, 0, 800, 600}, {0, 0, 800, 600}, true, {800, 600}},
      {{0, 0, 640, 480}, {0, 0, 800, 600}, true, {800, 600}},  // never below 800 x 600
      {{0, 0, 1024, 1200}, {0, 0, 1024, 1200}, true, {1024, 1200}},
      {{0, 0, 0, 0}, {0, 0, 800, 600}, true, {800, 600}},  // no work area known
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.workArea.width() << "x" << c.workArea.height());
    // The same 1170 x 800 window and minimum size go into every row; only the work area changes.
    const DefaultPlacement p = DefaultWindowPos(window, c.workArea, minTrack);
    EXPECT_EQ(p.window, c.expected);
    EXPECT_EQ(p.tookWorkArea, c.took);
    // The minimum size comes back changed only in the rows where the work area was taken.
    EXPECT_EQ(p.minTrack, c.minTrack);
  }
}

}  // namespace
