// The map window docked to the real main window: beside it on a wide screen, inside the window
// (with the pictures moved aside) when maximised, following moves, resizes, folding and
// maximising made with X requests; a drag with real pointer events undocks it until the next clip;
// the speed and G-force graph keeps changing on screen while the map is open. Maximised mode fills
// the work area with or without a window manager (window.cmake also runs these under openbox).
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include "../map/TileServer.h"
#include "CardWindowFixture.h"
#include "MapDlg.h"
#include "TelemetryGraph.h"
#include "ffplay/KFFMpegPlayer.h"
#include "MovieWndDlg.h"
#include "platform/Connectivity.h"
#include "rules/LayoutRules.h"

namespace {

QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(20000);
  return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// A top-level window's rectangle as the X server has it.
QRect XGeometry(const QWidget* w) {
  const QString out = RunTool("xwininfo", {"-id", QString::number(w->winId())});
  auto value = [&](const char* key) {
    const QRegularExpression re(QString::fromLatin1(key) + QStringLiteral(":\\s+(-?\\d+)"));
    const auto m = re.match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -99999;
  };
  return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

class MapDockWindowTest : public CardWindowTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    if (RunTool("sh", {"-c", "command -v xdotool && command -v xwininfo && command -v xprop"}).count('\n') < 3)
      GTEST_SKIP() << "needs xdotool, xwininfo and xprop";
    CardWindowTest::SetUp();
    SetProfile("Map", "TileUrl", tiles_.Template().toStdString());
    ovrano::Connectivity::SetForced(false);
  }
  void TearDown() override {
    CardWindowTest::TearDown();
    ovrano::Connectivity::SetForced(std::nullopt);
  }

  static QRect Work() { return QGuiApplication::primaryScreen()->availableGeometry(); }
  QString Wid(const QWidget* w) const { return QString::number(w->winId()); }
  CMapDlg* Map() const { return dlg_->MapDlg(); }

  // Opens the window and plays a GPS clip slowly until its map is on screen.
  void PlayWithMap(const char* clip = kTrackClip) {
    Open();
    QApplication::processEvents();
    Play(clip, true);
    ASSERT_TRUE(WaitFor([&] { return Map() && Map()->isVisible(); }, 8000)) << "the map opens";
    SettleMap();
  }
  // Until the X server and the widget agree on where the map and the main window are.
  void SettleMap() {
    WaitFor([&] {
      return Map() && XGeometry(Map()) == Map()->geometry() && XGeometry(dlg_.get()) == dlg_->geometry();
    }, 3000);
  }

  // The pictures on screen now, in global coordinates.
  std::vector<QRect> Pictures() const {
    std::vector<QRect> out;
    for (int ch = 0; ch < 4; ++ch)
      if (MovieWndDlg* w = dlg_->Player().GetMovieWnd(ch); w && w->isVisible())
        out.emplace_back(w->mapToGlobal(QPoint(0, 0)), w->size());
    return out;
  }
  QRect GlobalRect(const QWidget* w) const { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

  // The map where a docked map belongs: on the work area, over no picture, not over the panel, and
  // the X server agrees with the widget.
  void ExpectDockedAndClear(const char* when) {
    SCOPED_TRACE(when);
    ASSERT_NE(Map(), nullptr);
    SettleMap();
    const QRect map = Map()->geometry();
    EXPECT_TRUE(dlg_->IsMapDocked());
    EXPECT_EQ(XGeometry(Map()), map);
    EXPECT_TRUE(Work().contains(map)) << map.x() << "," << map.y();
    const QRect fullVideo = layout::VideoArea(dlg_->size(), !dlg_->IsWindowExpanded()).translated(dlg_->pos());
    if (map.intersects(dlg_->geometry()) && 2 * (map.width() + 3) > fullVideo.width()) {
      // A screen too small for a strip beside the pictures: the map lies over their top right.
      EXPECT_EQ(map.topRight(), fullVideo.topRight());
      EXPECT_EQ(dlg_->VideoAreaNow().translated(dlg_->pos()), fullVideo);
      return;
    }
    const std::vector<QRect> pictures = Pictures();
    EXPECT_FALSE(pictures.empty());
    for (const QRect& p : pictures) EXPECT_FALSE(p.intersects(map)) << "picture at " << p.x() << "," << p.y();
    const QRect video = dlg_->VideoAreaNow().translated(dlg_->pos());
    EXPECT_FALSE(video.intersects(map));
    const int panelLeft = dlg_->x() + dlg_->width() - (dlg_->IsWindowExpanded() ? 315 : 7);
    EXPECT_FALSE(QRect(panelLeft, dlg_->y(), dlg_->x() + dlg_->width() - panelLeft, dlg_->height()).intersects(map));
  }
  // Beside the main window on the right, top edges lined up (a 1920 x 1080 screen has room for it).
  void ExpectBesideOnTheRight(const char* when) {
    SCOPED_TRACE(when);
    ExpectDockedAndClear(when);
    EXPECT_EQ(Map()->x(), dlg_->x() + dlg_->width());
    EXPECT_EQ(Map()->y(), dlg_->y());
  }
  bool XMoveMain(int x, int y) {
    RunTool("xdotool", {"windowmove", Wid(dlg_.get()), QString::number(x), QString::number(y)});
    return WaitFor([&] { return dlg_->pos() == QPoint(x, y); }, 3000);
  }
  bool XSizeMain(int w, int h) {
    RunTool("xdotool", {"windowsize", Wid(dlg_.get()), QString::number(w), QString::number(h)});
    return WaitFor([&] { return dlg_->size() == QSize(w, h); }, 3000);
  }
  // A press on the map's title, moves in steps and a release, as a hand does it.
  void DragMap(const QPoint& by) {
    const QPoint from = Map()->mapToGlobal(QPoint(150, 18));
    RunTool("xdotool", {"mousemove", QString::number(from.x()), QString::number(from.y())});
    QTest::qWait(100);
    RunTool("xdotool", {"mousedown", "1"});
    QTest::qWait(200);
    for (int i = 1; i <= 5; ++i) {
      const QPoint p = from + by * i / 5;
      RunTool("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())});
      QTest::qWait(80);
    }
    RunTool("xdotool", {"mouseup", "1"});
    QTest::qWait(200);
  }

  maptest::TileServer tiles_;
};

TEST_F(MapDockWindowTest, DockedMapFollowsMovesResizesFoldingAndMaximising) {
  if (Work().width() < 1650) GTEST_SKIP() << "needs a screen wide enough for the window and the map";
  PlayWithMap();
  ASSERT_EQ(dlg_->VideoChannels(), 2);
  ExpectBesideOnTheRight("opened");

  ASSERT_TRUE(XMoveMain(Work().x() + 60, Work().y() + 150));
  ExpectBesideOnTheRight("main window moved");

  ASSERT_TRUE(XSizeMain(1300, 860));
  ExpectBesideOnTheRight("main window resized");

  // Against the right edge there is no room there: the map goes to the left side.
  ASSERT_TRUE(XMoveMain(Work().right() + 1 - 1300, Work().y() + 100));
  ExpectDockedAndClear("main window at the right edge");
  EXPECT_EQ(Map()->x() + Map()->width(), dlg_->x());

  ASSERT_TRUE(XMoveMain(Work().x() + 60, Work().y() + 100));
  dlg_->OnBnClickedBtnExpand();  // fold
  ASSERT_FALSE(dlg_->IsWindowExpanded());
  ExpectBesideOnTheRight("folded");
  dlg_->OnBnClickedBtnExpand();  // spread
  ExpectBesideOnTheRight("spread");

  const QRect normal = dlg_->geometry();
  dlg_->OnBnClickedBtnFullscreen();
  ASSERT_TRUE(WaitFor([&] { return dlg_->geometry() == Work(); }, 3000)) << "maximised fills the work area";
  ExpectDockedAndClear("maximised");
  // Inside the window now, at the top right of the video area, left of the panel.
  EXPECT_TRUE(dlg_->geometry().contains(Map()->geometry()));
  EXPECT_EQ(Map()->y(), dlg_->y() + 60);
  EXPECT_EQ(Map()->x() + Map()->width(), dlg_->x() + dlg_->width() - 315);
  // The pictures were laid out again in what the map leaves of the video area.
  const QRect left = dlg_->VideoAreaNow().translated(dlg_->pos());
  EXPECT_LT(left.width(), layout::VideoArea(dlg_->size(), false).width());
  for (const QRect& p : Pictures()) EXPECT_TRUE(left.contains(p)) << p.x() << "," << p.y() << " " << p.width();

  dlg_->OnBnClickedBtnExpand();  // fold while maximised: the map moves to the new right end
  ExpectDockedAndClear("maximised, folded");
  EXPECT_EQ(Map()->x() + Map()->width(), dlg_->x() + dlg_->width() - 7);
  dlg_->OnBnClickedBtnExpand();

  dlg_->OnBnClickedBtnFullscreen();
  ASSERT_TRUE(WaitFor([&] { return dlg_->geometry() == normal; }, 3000));
  ExpectBesideOnTheRight("restored");
  EXPECT_EQ(dlg_->VideoAreaNow(), layout::VideoArea(dlg_->size(), false)) << "the strip is given back";
}

TEST_F(MapDockWindowTest, ADragUndocksTheMapUntilTheNextClip) {
  PlayWithMap();
  ExpectDockedAndClear("opened");
  const QPoint docked = Map()->pos();
  DragMap(QPoint(-300, 200));
  ASSERT_TRUE(WaitFor([&] { return !dlg_->IsMapDocked(); }, 3000)) << "the drag undocks it";
  const QPoint put = Map()->pos();
  EXPECT_NE(put, docked);
  EXPECT_LT(put.x(), docked.x());
  EXPECT_GT(put.y(), docked.y());

  // The main window moves and is maximised: the map stays where the user put it.
  ASSERT_TRUE(XMoveMain(dlg_->x() + 40, dlg_->y() + 30));
  QTest::qWait(200);
  EXPECT_EQ(Map()->pos(), put);
  dlg_->OnBnClickedBtnFullscreen();
  ASSERT_TRUE(WaitFor([&] { return dlg_->geometry() == Work(); }, 3000));
  QTest::qWait(200);
  EXPECT_EQ(Map()->pos(), put);
  EXPECT_EQ(XGeometry(Map()).topLeft(), put);
  EXPECT_EQ(dlg_->VideoAreaNow(), layout::VideoArea(dlg_->size(), false)) << "an undocked map takes no strip";
  dlg_->OnBnClickedBtnFullscreen();
  ASSERT_TRUE(WaitFor([&] { return dlg_->geometry() != Work(); }, 3000));

  // The next clip docks it again.
  Play(kSeiClip, true);
  ASSERT_TRUE(WaitFor([&] { return Map() && Map()->isVisible() && dlg_->IsMapDocked(); }, 8000));
  ExpectDockedAndClear("next clip");
  EXPECT_NE(Map()->pos(), put);
}

// The graph lives in the panel: with the map open it is not covered and keeps being drawn.
TEST_F(MapDockWindowTest, TheGraphStaysVisibleAndChangesWithTheMapOpen) {
  PlayWithMap();
  CTelemetryGraph* graph = dlg_->findChild<CTelemetryGraph*>();
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(WaitFor([&] { return graph->isVisible(); }, 5000)) << "a GPS clip shows its graph";
  const QRect area = GlobalRect(graph);
  EXPECT_FALSE(area.intersects(Map()->geometry()));
  // What the screen shows there, twice while playing: the position line has moved.
  auto grab = [&] {
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
  };
  const QImage first = grab();
  const double at = graph->Position();
  ASSERT_TRUE(WaitFor([&] { return graph->Position() > at + 0.05; }, 8000)) << "playing";
  QTest::qWait(100);
  const QImage second = grab();
  ASSERT_EQ(first.size(), area.size());
  EXPECT_NE(first, second);
  // And it is the graph, not something on top of it: the screen shows the graph's own picture.
  const QImage own = graph->grab().toImage().convertToFormat(second.format());
  int same = 0;
  for (int y = 0; y < own.height(); y += 10)
    for (int x = 0; x < own.width(); x += 10) same += own.pixel(x, y) == second.pixel(x, y);
  const int samples = ((own.height() + 9) / 10) * ((own.width() + 9) / 10);
  EXPECT_GT(same, samples * 8 / 10);
}

// Maximised mode takes the whole work area whether or not a window manager acts on the request,
// and leaving it puts the window back.
TEST_F(MapDockWindowTest, MaximisedModeFillsTheWorkAreaAndRestores) {
  CVelaPlayerDlg2& dlg = Open();
  const QRect before = dlg.geometry();
  const bool windowManager = RunTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
  dlg.OnBnClickedBtnFullscreen();
  // With no window manager on the display there is nothing to wait for: the window takes it at once.
  if (!windowManager) {
    EXPECT_EQ(dlg.geometry(), Work());
  }
  ASSERT_TRUE(WaitFor([&] { return dlg.geometry() == Work(); }, 3000))
      << dlg.width() << "x" << dlg.height();
  EXPECT_TRUE(WaitFor([&] { return XGeometry(&dlg) == Work(); }, 3000));
  EXPECT_EQ(dlg.FullScreenMode(), 1);
  dlg.OnBnClickedBtnFullscreen();
  ASSERT_TRUE(WaitFor([&] { return dlg.geometry() == before; }, 3000)) << dlg.width() << "x" << dlg.height();
  EXPECT_TRUE(WaitFor([&] { return XGeometry(&dlg) == before; }, 3000));
  EXPECT_EQ(dlg.FullScreenMode(), 0);
}

}  // namespace
