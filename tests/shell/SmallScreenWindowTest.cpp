// On screens smaller than the window's own size the window takes the work area (at least 800 x 600)
// and the speed controls hide rather than overlap. Runs on its own small virtual screen
// (tests/shell/window.cmake starts it); on a large screen there is nothing to check.
#include <QGuiApplication>
#include <QScreen>

#include "MainWindowFixture.h"

namespace {

TEST_F(MainWindowTest, SmallScreenTakesTheWorkArea) {
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  if (work.width() >= 1170 && work.height() >= 800) GTEST_SKIP() << "the screen is large enough";
  CVelaPlayerDlg2& dlg = Open();
  QApplication::processEvents();
  const QSize expected(std::max(800, work.width()), std::max(600, work.height()));
  EXPECT_EQ(dlg.size(), expected);
  EXPECT_EQ(dlg.pos(), work.topLeft());
  EXPECT_EQ(dlg.MinTrackSizeNow(), expected);
  // Below 1040 pixels the speed controls hide; whatever shows must not overlap the volume controls.
  auto* rate = dlg.GetThemeSlider(IDC_SLIDER_RATE);
  auto* rateBtn = dlg.GetThemeButton(IDC_BTN_RATE);
  EXPECT_EQ(rate->isVisibleTo(&dlg), dlg.width() >= 1040);
  EXPECT_EQ(rateBtn->isVisibleTo(&dlg), dlg.width() >= 1040);
  const QRect seek = dlg.GetThemeSlider(IDC_SLIDER_SEEKTIME)->geometry();
  EXPECT_GE(seek.width(), 0);
  for (QWidget* w : {static_cast<QWidget*>(dlg.GetThemeButton(IDC_BTN_MUTE)), static_cast<QWidget*>(dlg.GetThemeSlider(IDC_SLIDER_VOLUME))}) {
    if (rate->isVisibleTo(&dlg)) {
      EXPECT_FALSE(rate->geometry().intersects(w->geometry()));
    }
    EXPECT_TRUE(QRect(QPoint(0, 0), dlg.size()).contains(w->geometry())) << w->objectName().toStdString();
  }
  // The window still folds and spreads and closes.
  dlg.OnBnClickedBtnExpand();
  dlg.OnBnClickedBtnExpand();
  EXPECT_TRUE(dlg.IsWindowExpanded());
}

TEST_F(MainWindowTest, MissingThemeStillOpensAndCloses) {
  fs::create_directories(dir_ / "empty-theme");
  SetProfile("Theme", "Path", (dir_ / "empty-theme").string() + "/");
  CVelaPlayerDlg2& dlg = Open();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Ovrano Viewer Z7"));
  ASSERT_NE(dlg.GetThemeButton(IDC_BTN_EXIT), nullptr);
  QTest::mouseClick(dlg.GetThemeButton(IDC_BTN_EXIT), Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return !dlg.isVisible(); }));
}

TEST_F(MainWindowTest, BrokenThemeFilesStillOpen) {
  const fs::path theme = dir_ / "broken-theme";
  fs::create_directories(theme);
  std::ofstream(theme / "ConfigPos.ini") << "[DlgConfig]\nDlg(Pos)=garbage\nBtnExit(Pos)=-99999999999,5\n\xff\xfe\n";
  std::ofstream(theme / "ConfigImage.ini") << "[DlgConfig]\nBtnExit(Back)=../../../../etc/passwd\n";
  SetProfile("Theme", "Path", theme.string() + "/");
  CVelaPlayerDlg2& dlg = Open();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_GE(dlg.width(), 800);
}

}  // namespace
