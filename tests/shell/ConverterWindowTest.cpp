// The magnifier on the real window: when it shows, the zoom steps, folding, and the picture itself.
#include <QLabel>
#include <cstring>
#include <vector>

#include "MovieWndDlg.h"
#include "PlayingWindowFixture.h"
#include "TaviroDll.h"
#include "ThemeClass/ThemeButton.h"
#include "rules/ConverterRules.h"

namespace {

const char* kTwoStreams = "NOML/NOML0001_20240501_101500_f.mp4";

class ConverterWindowTest : public PlayingWindowTest {
 protected:
  static void Click(CVelaPlayerDlg2& dlg, int id) {
    CThemeButton* b = dlg.GetThemeButton(id);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << id;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    QApplication::processEvents();
  }
  static bool PictureShown(CVelaPlayerDlg2& dlg) {
    return dlg.LowLightPicture()->isVisible() && dlg.ConverterLoop().Published() > 0;
  }
  // A press on channel `ch`'s video window, as the window posts it.
  static void PressVideo(CVelaPlayerDlg2& dlg, int ch) {
    QWidget* w = dlg.Player().GetMovieWnd(ch);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
  }
};

TEST_F(ConverterWindowTest, OnWhileStoppedShowsNothingPlayingAndZoomShowTheMagnifier) {
  CVelaPlayerDlg2& dlg = Open();
  ASSERT_EQ(dlg.ConvertState(), ConvertStopped);
  Click(dlg, IDC_BTN_ONOFF);  // on at start-up: this switches it off
  EXPECT_FALSE(dlg.GetThemeButton(IDC_BTN_RESIZE)->isVisible());
  EXPECT_FALSE(dlg.GetThemeButton(IDC_BTN_LOWRESIZE)->isEnabled());
  Click(dlg, IDC_BTN_ONOFF);  // on again, while stopped
  EXPECT_EQ(dlg.ConvertState(), ConvertSuspended);
  EXPECT_TRUE(dlg.GetThemeButton(IDC_BTN_RESIZE)->isVisible());
  QTest::qWait(300);
  EXPECT_FALSE(dlg.LowLightPicture()->isVisible());
  EXPECT_EQ(dlg.ConverterLoop().Published(), 0u);

  const std::string clip = CopyClip(kTwoStreams, "card/NOML/a_f.mp4");
  ASSERT_TRUE(Play(dlg, clip, clip));
  EXPECT_FALSE(dlg.LowLightPicture()->isVisible());  // a clip alone changes nothing
  Click(dlg, IDC_BTN_RESIZE);
  EXPECT_EQ(dlg.ConvertState(), ConvertPlay);
  EXPECT_TRUE(WaitFor([&] { return PictureShown(dlg); }));
  // The thread's pictures reach the control: no longer the black it started with.
  EXPECT_TRUE(WaitFor([&] {
    const QImage img = dlg.LowLightImage();
    for (int y = 0; y < img.height(); y += 10)
      for (int x = 0; x < img.width(); x += 10)
        if ((img.pixel(x, y) & 0xFFFFFF) != 0) return true;
    return false;
  }));
  // Pointer moves report the channel now, and the hand cursor shows.
  auto* wnd = dlg.Player().GetMovieWnd(0);
  EXPECT_EQ(wnd->cursor().shape(), Qt::PointingHandCursor);
  Click(dlg, IDC_BTN_ONOFF);
  EXPECT_EQ(dlg.ConvertState(), ConvertStopped);
  EXPECT_FALSE(dlg.LowLightPicture()->isVisible());
  EXPECT_EQ(wnd->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ConverterWindowTest, PressesCycleTheZoomAndZoomOffKeepsTheLevel) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string clip = CopyClip(kTwoStreams, "card/NOML/a_f.mp4");
  ASSERT_TRUE(Play(dlg, clip, clip));
  Click(dlg, IDC_BTN_RESIZE);
  ASSERT_EQ(dlg.ZoomLevel(), 3);
  for (int expected : {2, 1, 0, 3, 2}) {
    PressVideo(dlg, 0);
    EXPECT_EQ(dlg.ZoomLevel(), expected);
  }
  PressVideo(dlg, 1);  // the other channel becomes the magnified one
  EXPECT_EQ(dlg.ZoomLevel(), 1);
  EXPECT_EQ(dlg.Magnifier().Channel(), 1);
  Click(dlg, IDC_BTN_RESIZE);  // zoom off: the level stays, presses leave it alone
  EXPECT_EQ(dlg.ZoomLevel(), 1);
  PressVideo(dlg, 0);
  EXPECT_EQ(dlg.ZoomLevel(), 1);
  EXPECT_EQ(dlg.ConvertState(), ConvertPlay);
  Click(dlg, IDC_BTN_RESIZE);  // on again starts from 3
  EXPECT_EQ(dlg.ZoomLevel(), 3);
  Click(dlg, IDC_BTN_ONOFF);   // off resets everything
  EXPECT_EQ(dlg.ZoomLevel(), 3);
  EXPECT_FALSE(dlg.Magnifier().ResizeOn());
}

TEST_F(ConverterWindowTest, FoldHidesThePictureAndSpreadShowsIt) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string clip = CopyClip(kTwoStreams, "card/NOML/a_f.mp4");
  ASSERT_TRUE(Play(dlg, clip, clip));
  Click(dlg, IDC_BTN_LOWRESIZE);
  ASSERT_TRUE(WaitFor([&] { return PictureShown(dlg); }));
  Click(dlg, IDC_BTN_EXPAND);
  ASSERT_FALSE(dlg.IsWindowExpanded());
  EXPECT_FALSE(dlg.LowLightPicture()->isVisible());
  EXPECT_EQ(dlg.ConvertState(), ConvertPlay);  // the thread keeps its state
  EXPECT_EQ(dlg.Player().GetMovieWnd(0)->cursor().shape(), Qt::ArrowCursor);
  Click(dlg, IDC_BTN_EXPAND);
  ASSERT_TRUE(dlg.IsWindowExpanded());
  EXPECT_TRUE(dlg.LowLightPicture()->isVisible());
  EXPECT_EQ(dlg.Player().GetMovieWnd(0)->cursor().shape(), Qt::PointingHandCursor);
}

// What the control shows is the library's zoom and brightening of the grabbed region, byte for
// byte: a paused clip keeps the region still while the test grabs it again.
TEST_F(ConverterWindowTest, PictureIsTheLibrarysResultOnTheGrabbedRegion) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string clip = CopyClip(kTwoStreams, "card/NOML/a_f.mp4");
  ASSERT_TRUE(Play(dlg, clip, clip));
  Click(dlg, IDC_BTN_RESIZE);
  Click(dlg, IDC_BTN_LOWRESIZE);
  PressVideo(dlg, 0);  // zoom 2
  PressVideo(dlg, 0);  // zoom 1: the 100 x 100 centre, three times
  QWidget* wnd = dlg.Player().GetMovieWnd(0);
  const QPoint at(wnd->width() / 3, wnd->height() / 2);
  QTest::mouseMove(wnd, at);
  ASSERT_TRUE(WaitFor([&] { return dlg.Magnifier().CenterX() == at.x() && dlg.Magnifier().CenterY() == at.y(); }));
  const unsigned long seen = dlg.ConverterLoop().Published();
  ASSERT_TRUE(WaitFor([&] { return dlg.ConverterLoop().Published() >= seen + 2; }));
  QTest::qWait(120);

  KFFMpegPlayer& p = dlg.Player();
  int w = 0, h = 0, ww = 0, wh = 0;
  p.GetVideoSize(0, &w, &h);
  p.GetWindowSize(0, &ww, &wh);
  const converter::Origin o =
      converter::GrabOrigin(converter::ScaleFactors(w, h, screen_width, screen_height, ww, wh), at.x(), at.y());
  std::vector<unsigned char> grab(converter::kGrabBytes), zoomed(converter::kPictureBytes),
      bright(converter::kPictureBytes);
  int gw = 300, gh = 300, stride = 0;
  ASSERT_EQ(p.GrabRegion(0, grab.data(), o.x, o.y, &gw, &gh, &stride), 0);
  EXPECT_EQ(gw, std::min(300, w));
  EXPECT_EQ(gh, std::min(300, h));
  ResizeImg(grab.data(), zoomed.data(), gw, gh, 150, 150, 1, 2);
  GetEnhancement(zoomed.data(), bright.data(), 300, 300, 150, 150);

  const QImage shown = dlg.LowLightImage();
  ASSERT_EQ(shown.format(), QImage::Format_BGR888);
  ASSERT_EQ(shown.bytesPerLine(), 900);
  EXPECT_EQ(std::memcmp(shown.constBits(), bright.data(), bright.size()), 0);
  // And it is not merely the unbrightened zoom.
  EXPECT_NE(std::memcmp(shown.constBits(), zoomed.data(), zoomed.size()), 0);
}

TEST_F(ConverterWindowTest, StoppingWaitsForTheThreadAndClosingPlayersAfterASuspendIsSafe) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string clip = CopyClip(kTwoStreams, "card/NOML/a_f.mp4");
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(Play(dlg, clip, clip));
    if (round == 0) Click(dlg, IDC_BTN_RESIZE);
    else dlg.ResumeConverter();
    ASSERT_EQ(dlg.ConvertState(), ConvertPlay);
    QTest::qWait(80);
    // A clip change: suspend, then the players go away while the thread is still alive.
    dlg.SuspendConverter();
    dlg.Player().CloseAll();
    dlg.m_nPlayState = 2;
    EXPECT_EQ(dlg.ConvertState(), ConvertSuspended);
  }
  const std::string lines = Traced([&] { dlg.StopConverter(); });
  EXPECT_EQ(dlg.ConvertState(), ConvertStopped);
  EXPECT_EQ(lines.find("Fail to detact thread dead"), std::string::npos) << lines;
  EXPECT_FALSE(dlg.Magnifier().ThreadJoinable());
}

}  // namespace
