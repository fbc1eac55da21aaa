// Where the docked map window goes: beside the main window where the work area has room, else
// inside it at the right end of the video area, and never over the pictures, the side panel or off
// the work area. Expected figures are worked out by hand from the rules.
#include "rules/MapDockRules.h"

#include <gtest/gtest.h>

#include <ostream>

#include "rules/LayoutRules.h"

static void PrintTo(const QRect& r, std::ostream* os) {
  *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace {

using namespace mapdock;

const QSize kMap(480, 400);

TEST(MapDock, Places) {
  struct Case {
    const char* what;
    QRect window;
    bool folded;
    QRect work;
    Side side;
    QPoint at;
    int reserve;
  } cases[] = {
      {"default place on 1920x1080", {135, 93, 1170, 800}, false, {0, 0, 1920, 1080}, Side::Right, {1305, 93}, 0},
      {"pushed to the right edge", {700, 93, 1170, 800}, false, {0, 0, 1920, 1080}, Side::Left, {220, 93}, 0},
      {"just room on the right", {270, 10, 1170, 800}, false, {0, 0, 1920, 1080}, Side::Right, {1440, 10}, 0},
      {"above the work area", {135, -50, 1170, 800}, false, {0, 0, 1920, 1080}, Side::Right, {1305, 0}, 0},
      {"low on the screen", {135, 900, 1170, 800}, false, {0, 0, 1920, 1080}, Side::Right, {1305, 680}, 0},
      {"work area below a top panel", {135, 10, 1170, 800}, false, {0, 32, 1920, 1048}, Side::Right, {1305, 32}, 0},
      {"second monitor", {2055, 93, 1170, 800}, false, {1920, 0, 1920, 1080}, Side::Right, {3225, 93}, 0},
      {"maximised", {0, 0, 1920, 1080}, false, {0, 0, 1920, 1080}, Side::Inside, {1125, 60}, 483},
      {"maximised, panel folded", {0, 0, 1920, 1080}, true, {0, 0, 1920, 1080}, Side::Inside, {1433, 60}, 483},
      {"maximised on the second monitor", {1920, 0, 1920, 1080}, false, {1920, 0, 1920, 1080}, Side::Inside,
       {3045, 60}, 483},
      {"maximised on 1366x768", {0, 0, 1366, 768}, false, {0, 0, 1366, 768}, Side::Inside, {571, 60}, 483},
      {"small screen: over the pictures", {0, 0, 1024, 768}, false, {0, 0, 1024, 768}, Side::Over, {229, 60}, 0},
      {"small screen, folded: a strip", {0, 0, 1024, 768}, true, {0, 0, 1024, 768}, Side::Inside, {537, 60}, 483},
      {"video area narrower than the map", {0, 0, 800, 600}, false, {0, 0, 800, 600}, Side::Over, {5, 60}, 0},
      {"hanging off the right edge", {400, 0, 1920, 1080}, false, {0, 0, 1920, 1080}, Side::Inside, {1440, 60}, 568},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Dock d = DockMap(c.window, layout::VideoArea(c.window.size(), c.folded), kMap, c.work);
    EXPECT_EQ(d.side, c.side);
    EXPECT_EQ(d.map, QRect(c.at, kMap));
    EXPECT_EQ(d.reserve, c.reserve);
  }
}

// Wherever the main window is and however large, the docked map covers neither the pictures' area
// (the video area less the strip given up) nor the side panel, and stays on the work area; only a
// video area too narrow for the strip has it over the pictures.
TEST(MapDock, NeverOverThePicturesOrThePanelAndAlwaysOnTheWorkArea) {
  const QRect work(0, 0, 1920, 1080);
  int inside = 0, beside = 0, over = 0;
  for (bool folded : {false, true})
    for (int w : {800, 1024, 1170 - (folded ? 308 : 0), 1440, 1920})
      for (int h : {800, 1080})
        for (int x = -200; x + w <= 2100; x += 97)
          for (int y : {-40, 0, 93, 300}) {
            const QRect window(x, y, w, h);
            SCOPED_TRACE(testing::Message() << x << "," << y << " " << w << "x" << h << (folded ? " folded" : ""));
            const QRect video = layout::VideoArea(window.size(), folded);
            const Dock d = DockMap(window, video, kMap, work);
            EXPECT_TRUE(work.contains(d.map));
            if (d.side == Side::Over) {
              // Only where a strip would take more than half the video area.
              ++over;
              EXPECT_GT(2 * (kMap.width() + kInsideGap), video.width());
              EXPECT_EQ(d.reserve, 0);
              continue;
            }
            const QRect pictures = VideoAreaLess(video, d.reserve).translated(window.topLeft());
            EXPECT_FALSE(d.map.intersects(pictures));
            const int panelLeft = window.x() + w - (folded ? 7 : 315);
            EXPECT_FALSE(d.map.intersects(QRect(panelLeft, window.y(), window.right() + 1 - panelLeft, h)));
            if (d.side == Side::Inside) {
              ++inside;
              EXPECT_GE(d.reserve, kMap.width() + kInsideGap);
              EXPECT_TRUE(window.contains(d.map) || !work.contains(window));
            } else {
              ++beside;
              EXPECT_EQ(d.reserve, 0);
              EXPECT_FALSE(d.map.intersects(window));
            }
          }
  EXPECT_GT(inside, 0);
  EXPECT_GT(beside, 0);
  EXPECT_GT(over, 0);
}

TEST(MapDock, VideoAreaLess) {
  EXPECT_EQ(VideoAreaLess(QRect(3, 60, 1602, 877), 483), QRect(3, 60, 1119, 877));
  EXPECT_EQ(VideoAreaLess(QRect(3, 60, 1602, 877), 0), QRect(3, 60, 1602, 877));
  EXPECT_EQ(VideoAreaLess(QRect(3, 60, 400, 877), 483), QRect(3, 60, 0, 877));
  EXPECT_EQ(VideoAreaLess(QRect(3, 60, 400, 877), -5), QRect(3, 60, 400, 877));
}

// The first placement leaves the map's room on the right where the screen is wide enough for both.
TEST(MapDock, DefaultPlaceLeavesRoomBeside) {
  const QSize window(1170, 800), minTrack(1170, 800);
  struct Case {
    QRect work;
    QRect expected;
  } cases[] = {
      {{0, 0, 1920, 1080}, {135, 93, 1170, 800}},
      {{1920, 0, 1920, 1080}, {2055, 93, 1170, 800}},
      {{0, 0, 1650, 1080}, {0, 93, 1170, 800}},    // exactly wide enough
      {{0, 0, 1649, 1080}, {239, 93, 1170, 800}},  // too narrow: centred alone, as without a map
      {{0, 0, 1024, 768}, {0, 0, 1024, 768}},      // small screen: the work area
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.work.x() << " " << c.work.width());
    const layout::DefaultPlacement p = layout::DefaultWindowPos(window, c.work, minTrack, kDefaultMapWidth);
    EXPECT_EQ(p.window, c.expected);
    const Dock d = DockMap(p.window, layout::VideoArea(p.window.size(), false), kMap, c.work);
    if (c.work.width() >= 1650) EXPECT_EQ(d.side, Side::Right);
  }
}

}  // namespace
