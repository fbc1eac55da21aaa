// Start-up, profile keys, layout thresholds, fold/spread and maximised mode on the real window.
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include "ListCtrlOp.h"
#include "MainWindowFixture.h"

namespace {

// The missing-key case must stay first: values written by SetProfile persist across iterations,
// and a nullptr value writes nothing.
TEST_F(MainWindowTest, GpsPopupProfileValues) {
  struct Case {
    const char* value;  // nullptr: the key is missing
    bool on;
  };
  const Case cases[] = {{nullptr, true}, {"1", true}, {"0", false}, {"yes", false}};
  for (const Case& c : cases) {
    if (c.value) SetProfile("Environment", "GpsPopup", c.value);
    // Each case opens a fresh window and drops it with dlg_.reset(), so every one reads the
    // profile anew.
    CVelaPlayerDlg2& dlg = Open(false);
    EXPECT_EQ(dlg.GpsPopup(), c.on) << (c.value ? c.value : "(missing)");
    // The GPS view follows the same profile value as the popup.
    EXPECT_EQ(dlg.GpsView(), c.on) << (c.value ? c.value : "(missing)");
    dlg_.reset();
  }
}

TEST_F(MainWindowTest, LastPlayFolderWithAndWithoutSeparatorLoadsTheSameClips) {
  Touch("card/NOML/NOML0001_20240501_083000_f.mp4");
  Touch("card/NOML/NOML0001_20240501_083000_r.mp4");
  Touch("card/EVGS/EVGS0002_20240501_084000_f.mp4");
  // Only camera kind folders and clips lying directly in the card are listed: NOML's two, EVGS's
  // one and the loose NOML0004 make 4, the file under other/ is left out.
  Touch("card/other/NOML0003_20240501_085000_f.mp4");  // not a camera folder
  Touch("card/NOML0004_20240501_085500_f.mp4");
  const std::string folder = (dir_ / "card").string();
  for (const std::string& value : {folder, folder + "/"}) {
    SetProfile("Theme", "LastPlayFolder", value);
    CVelaPlayerDlg2& dlg = Open(false);
    EXPECT_EQ(dlg.Catalogue().GetCount(), 4) << value;
    // Whichever form was stored, the current folder ends in exactly one '/'.
    EXPECT_EQ(dlg.CurrentFolder(), folder + "/");
    // The file list fills after the catalogue, so it is waited for.
    ASSERT_TRUE(WaitFor([&] { return dlg.FileList()->GetItemCount() == 4; }));
    dlg_.reset();
  }
  // Start-up shows newest first.
  SetProfile("Theme", "LastPlayFolder", folder);
  CVelaPlayerDlg2& dlg = Open(false);
  QApplication::processEvents();
  ASSERT_EQ(dlg.FileList()->GetItemCount(), 4);
  // Newest first: the 08:55:00 clip is row 0, the 08:30:00 clip row 3.
  EXPECT_EQ(dlg.FileList()->GetRecord(0)->timeLabel.substr(0, 8), "08:55:00");
  EXPECT_EQ(dlg.FileList()->GetRecord(3)->timeLabel.substr(0, 8), "08:30:00");
}

TEST_F(MainWindowTest, BadLastPlayFolderGivesAnEmptyList) {
  const std::string file = Touch("not-a-folder.mp4");
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked / "NOML");
  Touch("locked/NOML/NOML0001_20240501_083000_f.mp4");
  // No permissions make the folder unreadable; they are given back after the loop.
  fs::permissions(locked, fs::perms::none);
  // A missing path, a plain file and an unreadable folder each give an empty list.
  for (const std::string& value : {(dir_ / "gone").string(), file, locked.string()}) {
    SetProfile("Theme", "LastPlayFolder", value);
    CVelaPlayerDlg2& dlg = Open(false);
    QApplication::processEvents();
    // Root reads anything; only a readable folder may list clips.
    if (value != locked.string() || ::geteuid() != 0) {
      EXPECT_EQ(dlg.FileList()->GetItemCount(), 0) << value;
    }
    dlg_.reset();
  }
  fs::permissions(locked, fs::perms::owner_all);
  // Nothing of the profile was lost.
  EXPECT_EQ(Profile("Theme", "Path"), OVRANO_BUNDLED_THEME_DIR);
}

TEST_F(MainWindowTest, EmptyCatalogueLeavesTheSortAlone) {
  SetProfile("Theme", "LastPlayFolder", (dir_ / "empty").string());
  fs::create_directories(dir_ / "empty");
  CVelaPlayerDlg2& dlg = Open(false);
  QApplication::processEvents();
  QApplication::processEvents();
  // With nothing to sort, the date sort toggle stays at 0.
  EXPECT_EQ(dlg.m_nDateSortToggle, 0);
  EXPECT_EQ(dlg.FileList()->GetItemCount(), 0);
}

TEST_F(MainWindowTest, RateControlsHideBelowTheThresholds) {
  CVelaPlayerDlg2& dlg = Open();
  struct Case {
    int width;
    bool folded;
    bool shown;
  };
  // The folded limit is 308 pixels below the spread one (1040 − 308 = 732), the width the panel
  // takes; each threshold is tried at and one pixel below it.
  const Case cases[] = {{1040, false, true}, {1039, false, false}, {732, true, true}, {731, true, false}};
  for (const Case& c : cases) {
    // The fold button toggles, so it is pressed only when the state differs from the case.
    if (c.folded != !dlg.IsWindowExpanded()) dlg.OnBnClickedBtnExpand();
    // Lowering the minimum lets resize reach widths below the window's own minimum.
    dlg.setMinimumSize(100, 100);
    dlg.resize(c.width, 800);
    dlg.LayoutControls();
    EXPECT_EQ(dlg.GetThemeSlider(IDC_SLIDER_RATE)->isVisibleTo(&dlg), c.shown) << c.width;
    EXPECT_EQ(dlg.GetThemeButton(IDC_BTN_RATE)->isVisibleTo(&dlg), c.shown) << c.width;
  }
}

TEST_F(MainWindowTest, FoldAndSpreadChangeTheWindowAndThePanel) {
  CVelaPlayerDlg2& dlg = Open();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  dlg.setGeometry(work.x() + 100, work.y() + 50, 1170, 800);
  QApplication::processEvents();
  const QRect before = dlg.geometry();
  dlg.OnBnClickedBtnExpand();
  QApplication::processEvents();
  EXPECT_FALSE(dlg.IsWindowExpanded());
  // Folding removes 308 pixels while the top-left corner stays; the minimum shrinks the same way,
  // 1170 − 308 = 862.
  EXPECT_EQ(dlg.geometry().width(), before.width() - 308);
  EXPECT_EQ(dlg.geometry().topLeft(), before.topLeft());
  EXPECT_FALSE(dlg.FileList()->isVisibleTo(&dlg));
  EXPECT_EQ(dlg.MinTrackSizeNow(), QSize(1170 - 308, 800));
  dlg.OnBnClickedBtnExpand();
  QApplication::processEvents();
  EXPECT_TRUE(dlg.IsWindowExpanded());
  EXPECT_EQ(dlg.geometry().width(), before.width());
  EXPECT_TRUE(dlg.FileList()->isVisibleTo(&dlg));
  EXPECT_EQ(dlg.MinTrackSizeNow(), QSize(1170, 800));
}

TEST_F(MainWindowTest, FoldInMaximisedModeSpreadsAgainOnLeaving) {
  CVelaPlayerDlg2& dlg = Open();
  dlg.OnBnClickedBtnFullscreen();
  EXPECT_EQ(dlg.FullScreenMode(), 1);
  const int wide = dlg.width();
  // In maximised mode folding hides the panel but not the window's width; leaving the mode spreads
  // it again.
  dlg.OnBnClickedBtnExpand();  // fold in maximised mode: the window keeps its size
  EXPECT_FALSE(dlg.IsWindowExpanded());
  EXPECT_EQ(dlg.FullScreenMode(), 1);
  EXPECT_EQ(dlg.width(), wide);
  dlg.OnBnClickedBtnFullscreen();
  EXPECT_EQ(dlg.FullScreenMode(), 0);
  EXPECT_TRUE(dlg.IsWindowExpanded());
  EXPECT_TRUE(dlg.FileList()->isVisibleTo(&dlg));
}

TEST_F(MainWindowTest, ExitButtonEndsTheWindow) {
  CVelaPlayerDlg2& dlg = Open();
  QSignalSpy finished(&dlg, &QDialog::finished);
  QTest::mouseClick(dlg.GetThemeButton(IDC_BTN_EXIT), Qt::LeftButton);
  // The exit button ends the dialog once, seen as a single finished signal.
  ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }));
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(MainWindowTest, EnterAndEscapeNeverCloseTheWindow) {
  CVelaPlayerDlg2& dlg = Open();
  QSignalSpy finished(&dlg, &QDialog::finished);
  // A QDialog normally rejects on Escape; here none of the three keys may emit finished.
  for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) QTest::keyClick(&dlg, k);
  QApplication::processEvents();
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(dlg.isVisible());
}

}  // namespace
