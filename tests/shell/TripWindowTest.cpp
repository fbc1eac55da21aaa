// A drive cut into files plays as one in the window: a double click on its first moment plays the
// moments after it without opening the players again, the list's selection and the window's clip
// follow the moment on show, Left jumps back across files, and the end of the drive does not go back
// into it.
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "ListCtrlOp.h"
#include "MainWindowFixture.h"
#include "ThemeClass/ThemeSlider.h"
#include "ThemeClass/ThemeStatic.h"
#include "ViewerProcess.h"
#include "rules/PlaybackRules.h"

namespace {

class TripWindowTest : public MainWindowTest, protected ViewerProcess {
 protected:
  void TearDown() override {
    StopViewer();
    MainWindowTest::TearDown();
  }
  // Three moments of front + rear, two seconds each, named two seconds apart.
  std::string MakeDrive() {
    const fs::path card = dir_ / "drive";
    fs::create_directories(card / "NOML");
    for (int i = 0; i < 3; ++i) {
      const std::string stamp = "20240501_1200" + std::string(i == 0 ? "00" : i == 1 ? "02" : "04");
      const std::string base = (card / "NOML" / ("NOML000" + std::to_string(i + 1) + "_" + stamp)).string();
      const std::string front = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=d=2:s=320x240:r=30 -f lavfi -i "
                                "sine=f=440:r=48000:d=2 -c:v libx264 -preset ultrafast -g 15 -pix_fmt yuv420p -c:a aac "
                                "-shortest '" + base + "_f.mp4'";
      const std::string rear = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=d=2:s=160x120:r=30 -c:v libx264 "
                               "-preset ultrafast -g 15 -pix_fmt yuv420p '" + base + "_r.mp4'";
      if (std::system(front.c_str()) != 0 || std::system(rear.c_str()) != 0) return {};
    }
    return card.string();
  }
  static void DoubleClickRow(CListCtrlOp* list, int row) {
    ASSERT_GE(row, 0);
    list->EnsureVisible(row);
    const QRect r = list->visualRect(list->model()->index(row, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }
};

TEST_F(TripWindowTest, TheDrivePlaysOnAndTheSelectionFollowsItsMoments) {
  const std::string card = MakeDrive();
  if (card.empty()) GTEST_SKIP() << "ffmpeg cannot make the clips";
  CVelaPlayerDlg2& dlg = Open();
  dlg.OpenPaths({card});
  CListCtrlOp* list = dlg.FileList();
  ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == 6; }));
  const std::string last = card + "/NOML/NOML0003_20240501_120004_f.mp4";
  const std::string lastRear = card + "/NOML/NOML0003_20240501_120004_r.mp4";
  // The rear row of the first moment: the drive is the front camera's all the same.
  DoubleClickRow(list, list->FindRowByPath(card + "/NOML/NOML0001_20240501_120000_r.mp4"));
  ASSERT_TRUE(WaitFor([&] { return dlg.PlayState() == playback::kPlaying && dlg.VideoChannels() == 2; }));
  ASSERT_TRUE(dlg.Player().PlaysTrip());
  VideoState* front = dlg.Player().GetPlayer(0);
  const std::string firstFront = card + "/NOML/NOML0001_20240501_120000_f.mp4";
  ASSERT_EQ(dlg.Player().m_strFile[0], firstFront);
  // Played forward in time although the list shows the newest first; Left jumps back across the
  // files, and the first moment is the window's clip again.
  ASSERT_TRUE(WaitFor([&] { return list->GetCurrentRow() == list->FindRowByPath(card + "/NOML/NOML0002_20240501_120002_f.mp4"); }, 20000));
  QTest::keyClick(list, Qt::Key_Left);
  ASSERT_TRUE(WaitFor([&] { return list->GetCurrentRow() == list->FindRowByPath(firstFront); }, 5000));
  EXPECT_EQ(dlg.Player().m_strFile[0], firstFront);
  // T: the bar spans the drive and reads the camera's clock; the choice is remembered.
  QTest::keyClick(list, Qt::Key_T);
  EXPECT_EQ(dlg.GetThemeSlider(IDC_SLIDER_SEEKTIME)->GetRangeMax(), 6);
  EXPECT_TRUE(dlg.GetThemeStatic(IDC_STATIC_NOWPOSITION)->GetCaption().endsWith(QStringLiteral("/  12:00:06")))
      << dlg.GetThemeStatic(IDC_STATIC_NOWPOSITION)->GetCaption().toStdString();
  EXPECT_EQ(Profile("Environment", "TripTimeline"), "1");
  ASSERT_TRUE(WaitFor([&] { return list->GetCurrentRow() == list->FindRowByPath(last); }, 20000));
  EXPECT_EQ(dlg.Player().GetPlayer(0), front) << "the players were opened again";
  EXPECT_EQ(dlg.Player().m_strFile[0], last);
  EXPECT_EQ(dlg.Player().m_strFile[1], lastRear);
  EXPECT_LE(dlg.Player().GetExactDuration(0), 2.1);
  // The end of the drive stops: nothing after it in time, and it does not play again.
  ASSERT_TRUE(WaitFor([&] { return dlg.PlayState() == playback::kStopped; }, 20000));
  EXPECT_EQ(list->GetCurrentRow(), list->FindRowByPath(last));
}

// The real program under real X events: Down to the first moment's front row, Space, and the drive
// plays through its three moments without a clip being opened again.
TEST_F(TripWindowTest, KeysPlayTheDriveThroughInTheRealProgram) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  if (Command("sh", {"-c", "command -v xdotool"}).isEmpty()) GTEST_SKIP() << "needs xdotool";
  const std::string card = MakeDrive();
  if (card.empty()) GTEST_SKIP() << "ffmpeg cannot make the clips";
  CVelaPlayerDlg2& ref = Open();
  const QSize size = ref.geometry().size();
  dlg_.reset();
  Launch(dir_, card, size);
  if (HasFatalFailure()) return;
  // Newest first, the rear under its front: the fifth row is the first moment's front.
  for (int i = 0; i < 4; ++i) Command("xdotool", {"key", "--window", wid_, "Down"});
  const qsizetype from = err_.size();
  Command("xdotool", {"key", "--window", wid_, "space"});
  const qsizetype planned = WaitTrace("trip of 3 moments, playing from 0", from, 20000);
  ASSERT_GE(planned, 0) << err_.mid(from).toStdString();
  const qsizetype second = WaitTrace("the trip goes on with " + QString::fromStdString(card) + "/NOML/NOML0002", planned, 20000);
  ASSERT_GE(second, 0) << err_.mid(planned).toStdString();
  const qsizetype third = WaitTrace("the trip goes on with " + QString::fromStdString(card) + "/NOML/NOML0003", second, 20000);
  ASSERT_GE(third, 0) << err_.mid(second).toStdString();
  EXPECT_LT(err_.indexOf("MoviePlay(", planned), 0) << "a clip was opened again inside the drive";
  EXPECT_EQ(proc_.state(), QProcess::Running);
}

}  // namespace
