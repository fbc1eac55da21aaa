// A drive cut into files plays as one in the window: a double click on its first moment plays the
// moments after it without opening the players again, the list's selection and the window's clip
// follow the moment on show, Left jumps back across files, and the end of the drive does not go back
// into it. Marks set in different files of the drive give the piece an export takes.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ExportDialogDriver.h"
#include "ListCtrlOp.h"
#include "MainWindowFixture.h"
#include "ThemeClass/ThemeButton.h"
#include "ThemeClass/ThemeSlider.h"
#include "ThemeClass/ThemeStatic.h"
#include "ViewerProcess.h"
#include "../export/DecodedPictures.h"
#include "export/Draw.h"
#include "export/Readouts.h"
#include "export/VideoExport.h"
#include "rules/PlaybackRules.h"
#include "rules/SectionRules.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using Pictures = testpictures::Decoded;
using testpictures::Decode;

// How many pixels of the clock's place differ between a picture and `text` drawn by our own code
// into a black one, and how many pixels that text inks.
std::pair<size_t, size_t> ClockMismatch(const Pictures& d, size_t i, const std::string& text) {
  int x0, y0;
  clipexport::ClockTextOrigin(d.width, d.height, &x0, &y0);
  const int scale = clipexport::ReadoutScale(d.height);
  std::vector<uint8_t> y(size_t(d.width) * d.height, 16), u(size_t(d.width / 2) * (d.height / 2), 128), v(u);
  const clipexport::Picture p{{y.data(), u.data(), v.data()}, {d.width, d.width / 2, d.width / 2}, d.width, d.height};
  clipexport::DrawText(p, x0, y0, text, scale, clipexport::kWhite);
  size_t differ = 0, ink = 0;
  for (int r = y0; r < y0 + clipexport::TextHeight(scale); ++r)
    for (int x = x0; x < x0 + clipexport::TextWidth(text, scale); ++x) {
      const bool want = y[size_t(r) * d.width + x] > 160, seen = d.luma[i][size_t(r) * d.width + x] > 160;
      ink += want;
      differ += want != seen;
    }
  return {differ, ink};
}

class TripWindowTest : public MainWindowTest, protected ViewerProcess {
 protected:
  void TearDown() override {
    StopViewer();
    MainWindowTest::TearDown();
  }
  // Three moments of front + rear, two seconds each, named two seconds apart; a rear is left out
  // where `rears` says so, and `rearSource` is the rear's lavfi picture.
  std::string MakeDrive(const std::array<bool, 3>& rears = {true, true, true},
                        const std::string& rearSource = "testsrc=d=2:s=160x120:r=30") {
    const fs::path card = dir_ / "drive";
    fs::create_directories(card / "NOML");
    for (int i = 0; i < 3; ++i) {
      const std::string stamp = "20240501_1200" + std::string(i == 0 ? "00" : i == 1 ? "02" : "04");
      const std::string base = (card / "NOML" / ("NOML000" + std::to_string(i + 1) + "_" + stamp)).string();
      const std::string front = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=d=2:s=320x240:r=30 -f lavfi -i "
                                "sine=f=440:r=48000:d=2 -c:v libx264 -preset ultrafast -g 15 -pix_fmt yuv420p -c:a aac "
                                "-shortest '" + base + "_f.mp4'";
      const std::string rear = "ffmpeg -nostdin -loglevel error -y -f lavfi -i " + rearSource + " -c:v libx264 "
                               "-preset ultrafast -g 15 -pix_fmt yuv420p '" + base + "_r.mp4'";
      if (std::system(front.c_str()) != 0 || (rears[size_t(i)] && std::system(rear.c_str()) != 0)) return {};
    }
    return card.string();
  }
  static void DoubleClickRow(CListCtrlOp* list, int row) {
    ASSERT_GE(row, 0);
    list->EnsureVisible(row);
    const QRect r = list->visualRect(list->model()->index(row, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }

  // The drive's first moment plays as a trip of front and rear, paused at once.
  void PlayDrivePaused(CVelaPlayerDlg2& dlg, const std::string& card, int rows) {
    dlg.OpenPaths({card});
    CListCtrlOp* list = dlg.FileList();
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == rows; }));
    DoubleClickRow(list, list->FindRowByPath(card + "/NOML/NOML0001_20240501_120000_f.mp4"));
    ASSERT_TRUE(WaitFor([&] { return dlg.PlayState() == playback::kPlaying && dlg.VideoChannels() == 2; }));
    ASSERT_TRUE(dlg.Player().PlaysTrip());
    // Paused once both cameras show pictures: a pause before that would be undone by the start.
    ASSERT_TRUE(WaitFor([&] {
      for (UINT ch = 0; ch < 2; ++ch)
        if (!dlg.Player().GetPlayer(ch) || player_counters(dlg.Player().GetPlayer(ch)).presented < 3) return false;
      return true;
    }));
    dlg.MoviePause();
    QTest::qWait(200);
  }
  // Shows the picture at `t` on the drive's timeline (paused), as a step back does; the window
  // follows into its file.
  void ShowAt(CVelaPlayerDlg2& dlg, double t) {
    for (int ch = 0; ch < 4; ++ch) dlg.Player().SeekExactOnTrip(ch, t);
    ASSERT_TRUE(WaitFor([&] { return std::abs(dlg.Player().TripShownTime(0) - t) < 0.01; }))
        << dlg.Player().TripShownTime(0) << " for " << t;
    dlg.UpdatePosition();
  }
  // Ctrl+Shift+S: the dialog gets the layout, the front's own size, fast, and `out`; Export.
  void ExportKey(CVelaPlayerDlg2& dlg, const fs::path& out, int layoutIndex, QString* proposed) {
    bool seen = false;
    OnNextModal([&](QWidget* w) {
      seen = true;
      FillExportDialog(w, out, layoutIndex, 2, 0, proposed);
    });
    dlg.activateWindow();
    (void)QTest::qWaitForWindowActive(&dlg);
    QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return seen; }));
    ASSERT_TRUE(WaitFor([&] { return !dlg.VideoExport().Running(); }, 60000));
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
  // As long as the other waits: a loaded machine may take seconds to show the first file again.
  ASSERT_TRUE(WaitFor([&] { return list->GetCurrentRow() == list->FindRowByPath(firstFront); }, 20000));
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

// I in the first file, O in the second: the export is that piece, from the first file's picture at
// I (its clock drawn on the first picture) for O - I; the marks stay while the drive moves on.
// With O in the third file and no rear in the second moment, the third rear keeps its place.
TEST_F(TripWindowTest, MarksInTwoFilesExportThePieceBetweenThem) {
  const std::string card = MakeDrive({true, false, true}, "color=c=white:d=2:s=160x120:r=30");
  if (card.empty()) GTEST_SKIP() << "ffmpeg cannot make the clips";
  KeepVideosInTheTestFolder();
  CVelaPlayerDlg2& dlg = Open();
  PlayDrivePaused(dlg, card, 5);
  if (HasFatalFailure()) return;
  KFFMpegPlayer& player = dlg.Player();
  ShowAt(dlg, 1.0);
  if (HasFatalFailure()) return;
  QTest::keyClick(&dlg, Qt::Key_I);
  const double in = dlg.Sections().MarkIn();
  EXPECT_NEAR(in, 1.0, 0.01);
  ShowAt(dlg, player.PartStart(1) + 0.5);
  if (HasFatalFailure()) return;
  ASSERT_EQ(player.m_strFile[0], card + "/NOML/NOML0002_20240501_120002_f.mp4");
  QTest::keyClick(&dlg, Qt::Key_O);
  EXPECT_EQ(dlg.Sections().MarkIn(), in) << "the I mark of the first file was dropped";
  const double out = dlg.Sections().MarkOut();
  EXPECT_NEAR(out, player.PartStart(1) + 0.5, 0.01);

  const fs::path piece = dir_ / "exports" / "piece.mp4";
  fs::create_directories(piece.parent_path());
  QString proposed;
  ExportKey(dlg, piece, 0, &proposed);  // the front alone
  if (HasFatalFailure()) return;
  std::string name = section::FileName("NOML0001_20240501_120000_f.mp4", in, out);
  name = name.substr(0, name.size() - 4) + ".mp4";
  EXPECT_EQ(QFileInfo(proposed).fileName().toStdString(), name);
  const clipexport::ExportResult& r = dlg.VideoExport().LastResult();
  ASSERT_TRUE(r.ok) << r.error;
  const double picture = 1.0 / 30;
  EXPECT_NEAR(r.duration, out - in, picture + 1e-3);
  const Pictures d = Decode(piece.string(), {0});
  EXPECT_EQ(d.count, r.pictures);
  EXPECT_NEAR(d.count, (out - in) / picture, 1.0);
  // The first picture's clock: the first file's name (12:00:00) and the picture at I.
  ASSERT_EQ(d.luma[0].size(), size_t(d.width) * d.height);
  const int hundredths = static_cast<int>(std::lround(in * 100));
  char expected[40], neighbour[40];
  std::snprintf(expected, sizeof expected, "2024-05-01 12:00:%02d.%02d", hundredths / 100, hundredths % 100);
  std::snprintf(neighbour, sizeof neighbour, "2024-05-01 12:00:%02d.%02d", (hundredths + 10) / 100, (hundredths + 10) % 100);
  const auto [differ, ink] = ClockMismatch(d, 0, expected);
  ASSERT_GT(ink, 100u);
  EXPECT_LT(differ, ink / 20) << "the first picture does not read " << expected;
  EXPECT_GT(ClockMismatch(d, 0, neighbour).first, 3 * differ + ink / 50);

  // O in the third file: the rear of the third moment starts with it, after the second's dark place.
  ShowAt(dlg, player.PartStart(2) + 0.5);
  if (HasFatalFailure()) return;
  QTest::keyClick(&dlg, Qt::Key_O);
  const double out3 = dlg.Sections().MarkOut();
  const fs::path across = dir_ / "exports" / "across.mp4";
  ExportKey(dlg, across, 2, nullptr);  // side by side
  if (HasFatalFailure()) return;
  ASSERT_TRUE(dlg.VideoExport().LastResult().ok) << dlg.VideoExport().LastResult().error;
  auto index = [&](double t) { return static_cast<int>(std::lround((t - in) / picture)); };
  const double second = player.PartStart(1), third = player.PartStart(2);
  const std::vector<int> chosen = {index(1.5), index(second + 0.3), index(second + 1.7), index(third + 0.2)};
  const Pictures a = Decode(across.string(), chosen);
  EXPECT_NEAR(a.count, (out3 - in) / picture, 1.0);
  const clipexport::Geometry g = clipexport::LayoutGeometry(clipexport::Layout::kSide, clipexport::OutputSize::kSource, 320, 240);
  ASSERT_EQ(a.width, g.width);
  const clipexport::Box cell = g.cell[1];
  auto rear = [&](size_t i) { return int(a.luma[i][size_t(cell.y + 4) * a.width + cell.x + 4]); };
  for (size_t i = 0; i < chosen.size(); ++i) ASSERT_EQ(a.luma[i].size(), size_t(a.width) * a.height) << i;
  EXPECT_GT(rear(0), 200) << "the first rear";
  EXPECT_NEAR(rear(1), clipexport::kDarkGrey.y, 6) << "no rear in the second moment";
  EXPECT_NEAR(rear(2), clipexport::kDarkGrey.y, 6) << "no rear in the second moment";
  EXPECT_GT(rear(3), 200) << "the third rear left its place";
}

// Ctrl+S copies the clip on show: the part of the marked piece lying in it; a piece in other files
// saves nothing and says so.
TEST_F(TripWindowTest, SavingASectionOfADriveCopiesThePartInTheClipOnShow) {
  const std::string card = MakeDrive();
  if (card.empty()) GTEST_SKIP() << "ffmpeg cannot make the clips";
  CVelaPlayerDlg2& dlg = Open();
  PlayDrivePaused(dlg, card, 6);
  if (HasFatalFailure()) return;
  KFFMpegPlayer& player = dlg.Player();
  ShowAt(dlg, 1.0);
  if (HasFatalFailure()) return;
  QTest::keyClick(&dlg, Qt::Key_I);
  ShowAt(dlg, player.PartStart(1) + 0.5);
  if (HasFatalFailure()) return;
  QTest::keyClick(&dlg, Qt::Key_O);
  const section::Range inClip = dlg.CurrentSection();
  ASSERT_TRUE(inClip.valid);
  EXPECT_NEAR(inClip.start, 0, 1e-9);
  EXPECT_NEAR(inClip.end, 0.5, 0.01);
  const fs::path saved = dir_ / "saved" / "front.mov";
  fs::create_directories(saved.parent_path());
  ASSERT_TRUE(dlg.SaveSectionTo(saved.string()));
  ASSERT_TRUE(WaitFor([&] { return !dlg.Sections().Saving() && fs::exists(saved); }));
  // The second file's pictures from its start to O.
  EXPECT_NEAR(Decode(saved.string(), {}).count, 0.5 * 30 + 1, 1.0);
  // On the third file the piece is elsewhere: nothing to save.
  ShowAt(dlg, player.PartStart(2) + 0.5);
  if (HasFatalFailure()) return;
  EXPECT_FALSE(dlg.CurrentSection().valid);
  EXPECT_FALSE(dlg.SaveSectionTo((dir_ / "saved" / "nothing.mov").string()));
}

// The chapters of one GoPro recording (GX01…, GX02…, dated by their containers) play as one.
TEST_F(TripWindowTest, TheChaptersOfAGoProRecordingPlayAsOne) {
  const fs::path folder = dir_ / "gopro" / "DCIM" / "100GOPRO";
  fs::create_directories(folder);
  for (int chapter = 1; chapter <= 2; ++chapter) {
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=d=2:s=320x240:r=30 -c:v libx264 "
                            "-preset ultrafast -g 15 -pix_fmt yuv420p -metadata creation_time=2023-05-14T09:30:0" +
                            std::to_string(2 * (chapter - 1)) + "Z '" + (folder / ("GX0" + std::to_string(chapter) + "0001.MP4")).string() + "'";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ffmpeg cannot make the clips";
  }
  CVelaPlayerDlg2& dlg = Open();
  dlg.OpenPaths({(dir_ / "gopro").string()});
  CListCtrlOp* list = dlg.FileList();
  ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == 2; }));
  const std::string first = (folder / "GX010001.MP4").string(), second = (folder / "GX020001.MP4").string();
  DoubleClickRow(list, list->FindRowByPath(first));
  ASSERT_TRUE(WaitFor([&] { return dlg.PlayState() == playback::kPlaying; }));
  ASSERT_TRUE(dlg.Player().PlaysTrip()) << "the chapters play one by one";
  VideoState* player = dlg.Player().GetPlayer(0);
  ASSERT_TRUE(WaitFor([&] { return dlg.Player().m_strFile[0] == second; }, 20000));
  EXPECT_EQ(dlg.Player().GetPlayer(0), player) << "the second chapter was opened as a clip of its own";
  EXPECT_EQ(list->GetCurrentRow(), list->FindRowByPath(second));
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
