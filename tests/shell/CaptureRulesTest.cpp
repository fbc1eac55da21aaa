/*
 * Tests capture::ComposeLayout and capture::Compose, which lay out up to four video channels and
 * an optional map view in one picture. Each grab is replaced by a fake: FakeChannels paints each
 * channel in its own solid colour and records the sizes it was asked for, and FakeMap returns a
 * solid magenta image. The tests build a layout from the channel count, the channel sizes and the
 * map flag, compose it, and then check the picture's size, the colour at chosen pixels and the
 * sizes each grab was asked for. Other cases cover a failing grab, a missing map image and layouts
 * that must be refused.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <cstring>
#include <vector>

#include "rules/CaptureRules.h"

using namespace capture;

namespace {

// Each part has its own colour, so the colour at a pixel shows which part covers it; black marks
// places where no part is drawn.
const QRgb kChannelColour[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
const QRgb kMapColour = qRgb(255, 0, 255);
const QRgb kBlack = qRgb(0, 0, 0);

// A channel grab that paints the channel's colour over its whole picture, like a renderer whose
// picture fills the requested size, and remembers the sizes it was asked for.
struct FakeChannels {
  std::vector<QSize> asked[4];
  // A value of -1 lets every channel succeed; the channel equal to this value still records its
  // size but returns false without painting.
  int failing = -1;
  ChannelGrab Grab() {
    return [this](int ch, int w, int h, uchar* buf) {
      asked[ch].push_back(QSize(w, h));
      if (ch == failing) return false;
      // The alpha byte is forced opaque, and the buffer is filled as w*h pixels of 4 bytes each.
      const QRgb c = kChannelColour[ch] | 0xFF000000u;
      for (int i = 0; i < w * h; ++i) std::memcpy(buf + 4 * i, &c, 4);
      return true;
    };
  }
};

// The map window's snapshot: w x h, or w wide at a 4:3 aspect when no height is asked.
struct FakeMap {
  QSize asked;
  MapGrab Grab() {
    return [this](int w, int h) {
      asked = QSize(w, h);
      // A height of 0 lets the map choose its own 4:3 height, so a width of 400 gives 300.
      QImage m(w, h > 0 ? h : w * 3 / 4, QImage::Format_ARGB32);
      m.fill(kMapColour);
      return m;
    };
  }
};

struct Spot {
  int x, y;
  QRgb colour;
};

// Entries in sizes past the channel count stay at zero; each spot is one pixel whose colour is
// checked.
struct Case {
  const char* name;
  int channels;
  QSize sizes[4];
  bool map;
  QSize picture;
  std::vector<Spot> spots;
};

TEST(CaptureRules, PartsLandWhereTheScreenShowsThem) {
  // In the four-channel case the widths are 100/200/300/400, so the picture is w2+w1+w3 =
  // 300+200+400 = 900 wide and h0+h1 = 50+80 = 130 high. The bottom channels are aligned to the
  // bottom edge: channel 2 starts at y = 130-60 = 70, and channel 3 at x = 500, y = 130-70 = 60.
  const Case cases[] = {
      {"one channel", 1, {{640, 360}}, false, {640, 360}, {{0, 0, kChannelColour[0]}, {639, 359, kChannelColour[0]}}},
      {"one channel and the map",
       1,
       {{640, 360}},
       true,
       {1280, 360},
       {{0, 0, kChannelColour[0]}, {639, 359, kChannelColour[0]}, {640, 0, kMapColour}, {1279, 359, kMapColour}}},
      {"two channels at the wider size",
       2,
       {{640, 360}, {1280, 720}},
       false,
       {1280, 1440},
       {{0, 0, kChannelColour[0]}, {1279, 719, kChannelColour[0]}, {0, 720, kChannelColour[1]},
        {1279, 1439, kChannelColour[1]}}},
      {"two channels and the map below",
       2,
       {{1280, 720}, {1280, 720}},
       true,
       {1280, 2160},
       {{5, 5, kChannelColour[0]}, {5, 725, kChannelColour[1]}, {0, 1440, kMapColour}, {1279, 2159, kMapColour}}},
      {"four channels",
       4,
       {{100, 50}, {200, 80}, {300, 60}, {400, 70}},
       false,
       {900, 130},
       {
           {300, 0, kChannelColour[0]},   // channel 0 at (w2, 0)
           {399, 49, kChannelColour[0]},
           {400, 0, kBlack},              // right of channel 0, no map
           {300, 50, kChannelColour[1]},  // channel 1 at (w2, h0)
           {499, 129, kChannelColour[1]},
           {0, 70, kChannelColour[2]},  // channel 2 at (0, 130 - 60)
           {0, 69, kBlack},
           {500, 60, kChannelColour[3]},  // channel 3 at (w2 + w1, 130 - 70)
           {899, 129, kChannelColour[3]},
           {899, 0, kBlack},
       }},
      {"four channels and the map",
       4,
       {{100, 50}, {200, 80}, {300, 60}, {400, 70}},
       true,
       {900, 130},
       {
           {399, 0, kChannelColour[0]},
           {400, 0, kMapColour},  // map at (w0 + w2, 0), 400 wide, 300 high at 4:3: cut at the
           {799, 59, kMapColour},  // picture's bottom and under channel 3 where they meet
           {800, 0, kBlack},      // right of the map
           {500, 60, kChannelColour[3]},
           {0, 0, kBlack},
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout l = ComposeLayout(c.channels, c.sizes, c.map);
    ASSERT_TRUE(l.valid);
    FakeChannels channels;
    FakeMap map;
    const QImage img = Compose(l, channels.Grab(), map.Grab());
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), c.picture);
    // Only the RGB bits are compared; alpha is masked off.
    for (const Spot& s : c.spots)
      EXPECT_EQ(img.pixel(s.x, s.y) & 0xFFFFFF, s.colour & 0xFFFFFF) << "at " << s.x << "," << s.y;
    // Each channel must be grabbed exactly once for each Compose.
    for (int ch = 0; ch < c.channels; ++ch) EXPECT_EQ(channels.asked[ch].size(), 1u) << "channel " << ch;
  }
}

TEST(CaptureRules, CaptureAndMapSizesRequested) {
  {
    const QSize sizes[4] = {{640, 360}, {1280, 720}};
    const Layout l = ComposeLayout(2, sizes, true);
    FakeChannels channels;
    FakeMap map;
    Compose(l, channels.Grab(), map.Grab());
    EXPECT_EQ(channels.asked[0].at(0), QSize(1280, 720));  // both at the wider picture's size
    EXPECT_EQ(channels.asked[1].at(0), QSize(1280, 720));
    EXPECT_EQ(map.asked, QSize(1280, 720));
  }
  {
    const QSize sizes[4] = {{100, 50}, {200, 80}, {300, 60}, {400, 70}};
    const Layout l = ComposeLayout(4, sizes, true);
    FakeMap map;
    FakeChannels channels;
    Compose(l, channels.Grab(), map.Grab());
    // For the four-channel layout the map is asked for w3 wide with a height of 0, so it keeps its
    // own aspect.
    EXPECT_EQ(map.asked, QSize(400, 0));  // w3 wide, the map's own aspect
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(channels.asked[ch].at(0), sizes[ch]);
  }
}

TEST(CaptureRules, AChannelWithoutAPictureAbortsTheSave) {
  const QSize sizes[4] = {{640, 360}, {640, 360}};
  for (int failing : {0, 1}) {
    FakeChannels channels;
    channels.failing = failing;
    FakeMap map;
    // If either channel fails to grab, Compose returns a null image instead of a partial picture.
    EXPECT_TRUE(Compose(ComposeLayout(2, sizes, true), channels.Grab(), map.Grab()).isNull()) << failing;
  }
}

TEST(CaptureRules, OtherCountsAndMissingSizesSaveNothing) {
  const QSize sizes[4] = {{640, 360}, {640, 360}, {640, 360}, {640, 360}};
  for (int n : {0, 3, 5, -1}) EXPECT_FALSE(ComposeLayout(n, sizes, false).valid) << n;
  const QSize noSecond[4] = {{640, 360}, {0, 0}};
  EXPECT_FALSE(ComposeLayout(2, noSecond, false).valid);
  // One channel kMaxSide wide plus a map beside it would double the width, so the layout is marked
  // invalid.
  const QSize hostile[4] = {{kMaxSide, 100}};
  EXPECT_FALSE(ComposeLayout(1, hostile, true).valid);  // 2 x 32767 wide is refused, not allocated
  FakeChannels channels;
  // A default Layout is invalid, and Compose gives a null image even when no map grab is passed.
  EXPECT_TRUE(Compose(Layout{}, channels.Grab(), nullptr).isNull());
}

TEST(CaptureRules, NoMapWindowLeavesItsPlaceBlack) {
  const QSize sizes[4] = {{64, 36}};
  FakeChannels channels;
  // When the map grab returns a null image, the map's half stays black and the picture keeps its
  // full 128x36 size.
  const QImage img = Compose(ComposeLayout(1, sizes, true), channels.Grab(), [](int, int) { return QImage(); });
  ASSERT_EQ(img.size(), QSize(128, 36));
  EXPECT_EQ(img.pixel(100, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(img.pixel(10, 10) & 0xFFFFFF, kChannelColour[0] & 0xFFFFFF);
}

}  // namespace
