// Playback control on the real window with the small sample card: speed, volume and mute, the
// popup list, the moment walks of Next and Previous, and an end-to-end run of the real program
// driven by X events.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ListCtrlOp.h"
#include "MainWindowFixture.h"
#include "PlaybackTestUtil.h"
#include "ViewerProcess.h"
#include "ThemeClass/ThemeListBox.h"
#include "ffplay/FFMpegPlayer.h"
#include "rules/FileListRules.h"

namespace {

class PlaybackWindowTest : public MainWindowTest {
 protected:
  // The window on the sample card, newest clip first.
  CVelaPlayerDlg2& OpenCard(const std::string& folder = TestCard()) {
    CVelaPlayerDlg2& dlg = Open();
    dlg.OpenPaths({folder});
    EXPECT_TRUE(WaitFor([&] { return dlg.FileList()->GetItemCount() > 0 && dlg.FileList()->GetCurrentRow() == 0; }));
    return dlg;
  }
  int Row(CVelaPlayerDlg2& dlg, const std::string& rel, const std::string& folder = TestCard()) {
    const int row = dlg.FileList()->FindRowByPath(folder + "/" + rel);
    EXPECT_GE(row, 0) << rel;
    return row;
  }
  // A click where the slider reads `value` (the slider maps pixels to values itself).
  static void ClickSlider(CThemeSlider* s, int value) {
    ASSERT_NE(s, nullptr);
    int x = -1;
    for (int px = 0; px < s->width() && x < 0; ++px)
      if (s->ValueFromPoint(px) == value) x = px;
    ASSERT_GE(x, 0) << "no pixel of the slider reads " << value;
    QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, QPoint(x, s->height() / 2));
  }
  static double Speed(CVelaPlayerDlg2& dlg) { return player_speed(dlg.Player().GetPlayer(0)); }
  static QString Notice(CVelaPlayerDlg2& dlg) { return dlg.GetThemeStatic(IDC_STATIC_NOTICE)->GetCaption(); }
};

TEST_F(PlaybackWindowTest, RateBandsSnapWhilePlayingAndWaitWhilePaused) {
  CVelaPlayerDlg2& dlg = OpenCard();
  BoxAnswerer boxes(false);
  dlg.OnListDblClk(Row(dlg, "NOML/NOML0006_20240501_101900_f.mp4"));
  ASSERT_EQ(dlg.PlayState(), 0);
  CThemeSlider* rate = dlg.GetThemeSlider(IDC_SLIDER_RATE);
  struct Case {
    int drop, snap;
    double speed;
    const char* notice;
  } cases[] = {{7, 0, 0.1, "X0.1 Speed"}, {8, 10, 0.2, "X0.2 Speed"}, {32, 30, 1.0, "X1.0 Speed"},
               {33, 40, 1.5, "X1.5 Speed"}, {54, 50, 2.0, "X2.0 Speed"}, {55, 60, 3.0, "X3.0 Speed"},
               {0, 0, 0.1, "X0.1 Speed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    ClickSlider(rate, c.drop);
    ASSERT_EQ(dlg.PlayState(), 0);
    EXPECT_EQ(rate->GetPos(), c.snap);
    EXPECT_DOUBLE_EQ(Speed(dlg), c.speed);
    EXPECT_EQ(Notice(dlg), c.notice);
  }

  // Paused: the move is kept, the speed stays until play resumes.
  QTest::keyClick(dlg.FileList(), Qt::Key_Space);
  ASSERT_EQ(dlg.PlayState(), 1);
  ClickSlider(rate, 55);
  EXPECT_EQ(dlg.m_nRatePos, 55);
  EXPECT_DOUBLE_EQ(Speed(dlg), 0.1);
  QTest::keyClick(dlg.FileList(), Qt::Key_Space);
  ASSERT_EQ(dlg.PlayState(), 0);
  EXPECT_DOUBLE_EQ(Speed(dlg), 3.0);
  EXPECT_EQ(rate->GetPos(), 60);
  EXPECT_EQ(Notice(dlg), "X3.0 Speed");
  // The notice gives way to the file name again (paused, so no next clip shows its speed).
  dlg.MoviePause();
  const QString name = QString::fromStdString(std::string(FileNamePart(dlg.FileList()->GetCurrentRecord()->path)));
  EXPECT_TRUE(WaitFor([&] { return Notice(dlg) == name; }, 4000))
      << Notice(dlg).toStdString() << " timer " << dlg.IsTimerActive(kTimerNotice) << " state " << dlg.PlayState();
}

// Comma steps both cameras back one picture (pausing a playing clip), to the same moment; period
// steps forward as F does.
TEST_F(PlaybackWindowTest, CommaStepsBothCamerasBackAPictureAndPeriodForward) {
  CVelaPlayerDlg2& dlg = OpenCard();
  BoxAnswerer boxes(false);
  dlg.OnListDblClk(Row(dlg, "NOML/NOML0001_20240501_101500_f.mp4"));
  ASSERT_EQ(dlg.PlayState(), 0);
  VideoState* front = dlg.Player().GetPlayer(0);
  VideoState* rear = dlg.Player().GetPlayer(1);
  ASSERT_TRUE(front && rear);
  ASSERT_TRUE(WaitFor([&] { return player_shown_pts(front) > 0.7; }));
  QTest::keyClick(dlg.FileList(), Qt::Key_Comma);
  EXPECT_EQ(dlg.PlayState(), 1);  // paused by the step
  const double picture = player_picture_duration(front);
  auto both_at = [&](double t) {
    return WaitFor([&] {
      return std::fabs(player_shown_pts(front) - t) < picture / 2 && std::fabs(player_shown_pts(rear) - t) < picture / 2;
    });
  };
  // The first press went back from wherever playing had got to, a picture before it.
  const double t = dlg.m_fLastPosition;
  ASSERT_GT(t, 0.6);
  ASSERT_TRUE(both_at(t)) << "front " << player_shown_pts(front) << " rear " << player_shown_pts(rear) << " for " << t;
  for (int back = 1; back <= 2; ++back) {
    QTest::keyClick(dlg.FileList(), Qt::Key_Comma);
    EXPECT_TRUE(both_at(t - back * picture)) << back << ": front " << player_shown_pts(front) << " rear "
                                              << player_shown_pts(rear);
  }
  QTest::keyClick(dlg.FileList(), Qt::Key_Period);
  EXPECT_TRUE(both_at(t - picture)) << "front " << player_shown_pts(front) << " rear " << player_shown_pts(rear);
  EXPECT_EQ(dlg.PlayState(), 1);
}

// ] and [ step the speed one band, Backspace goes back to 1.0; paused, the band waits for play.
TEST_F(PlaybackWindowTest, BracketKeysStepTheSpeedAndBackspaceResetsIt) {
  CVelaPlayerDlg2& dlg = OpenCard();
  BoxAnswerer boxes(false);
  dlg.OnListDblClk(Row(dlg, "NOML/NOML0006_20240501_101900_f.mp4"));
  ASSERT_EQ(dlg.PlayState(), 0);
  CThemeSlider* rate = dlg.GetThemeSlider(IDC_SLIDER_RATE);
  struct Case {
    Qt::Key key;
    int pos;
    double speed;
    const char* notice;
  } cases[] = {{Qt::Key_BracketRight, 40, 1.5, "X1.5 Speed"}, {Qt::Key_BracketRight, 50, 2.0, "X2.0 Speed"},
               {Qt::Key_BracketLeft, 40, 1.5, "X1.5 Speed"},  {Qt::Key_Backspace, 30, 1.0, "X1.0 Speed"},
               {Qt::Key_BracketLeft, 20, 0.5, "X0.5 Speed"},  {Qt::Key_BracketLeft, 10, 0.2, "X0.2 Speed"}};
  for (const Case& c : cases) {
    QTest::keyClick(dlg.FileList(), c.key);
    EXPECT_EQ(rate->GetPos(), c.pos) << c.notice;
    EXPECT_DOUBLE_EQ(Speed(dlg), c.speed) << c.notice;
    EXPECT_EQ(Notice(dlg), c.notice);
  }
  QTest::keyClick(dlg.FileList(), Qt::Key_Space);
  ASSERT_EQ(dlg.PlayState(), 1);
  QTest::keyClick(dlg.FileList(), Qt::Key_BracketRight);
  EXPECT_EQ(rate->GetPos(), 20);
  EXPECT_DOUBLE_EQ(Speed(dlg), 0.2);
  QTest::keyClick(dlg.FileList(), Qt::Key_Space);
  ASSERT_EQ(dlg.PlayState(), 0);
  EXPECT_DOUBLE_EQ(Speed(dlg), 0.5);
}

TEST_F(PlaybackWindowTest, VolumeNoticeMuteAndUnmute) {
  CVelaPlayerDlg2& dlg = Open();
  CThemeSlider* volume = dlg.GetThemeSlider(IDC_SLIDER_VOLUME);
  ClickSlider(volume, 64);
  ASSERT_EQ(volume->GetPos(), 64);
  EXPECT_EQ(dlg.m_nVolume, 64);
  EXPECT_EQ(Notice(dlg), "Volume : 50");

  Press(dlg.GetThemeButton(IDC_BTN_MUTE));
  EXPECT_EQ(dlg.m_nMuteState, 4);
  EXPECT_EQ(Notice(dlg), "Volume : 0");
  EXPECT_EQ(volume->GetPos(), 0);

  Press(dlg.GetThemeButton(IDC_BTN_MUTE));
  EXPECT_EQ(dlg.m_nMuteState, 3);
  EXPECT_EQ(volume->GetPos(), 64);
  EXPECT_EQ(Notice(dlg), "Volume : 50");

  // Keys: - and + by 8 of 128; a key while muted un-mutes from silence.
  QTest::keyClick(dlg.FileList(), Qt::Key_Minus);
  EXPECT_EQ(dlg.m_nVolume, 56);
  EXPECT_EQ(Notice(dlg), "Volume : 43");
  QTest::keyClick(dlg.FileList(), Qt::Key_M);
  EXPECT_EQ(dlg.m_nMuteState, 4);
  QTest::keyClick(dlg.FileList(), Qt::Key_Plus);
  EXPECT_EQ(dlg.m_nMuteState, 3);
  EXPECT_EQ(dlg.m_nVolume, 8);
}

TEST_F(PlaybackWindowTest, PopupOffersPlayOnlyWhilePaused) {
  CVelaPlayerDlg2& dlg = OpenCard();
  BoxAnswerer boxes(false);
  auto first = [&] {
    PostMessage(&dlg, WM_USER_SHOW_POPUP, 200, 200);
    QApplication::processEvents();
    return dlg.PopupList() ? dlg.PopupList()->GetText(0) : QString();
  };
  EXPECT_EQ(first(), "Pause");  // stopped
  dlg.OnListDblClk(Row(dlg, "NOML/NOML0006_20240501_101900_f.mp4"));
  EXPECT_EQ(first(), "Pause");
  ASSERT_EQ(dlg.PopupList()->GetCount(), 7);
  EXPECT_EQ(dlg.PopupList()->GetText(1), "Stop");
  EXPECT_EQ(dlg.PopupList()->GetText(2), "Capture");
  EXPECT_EQ(dlg.PopupList()->GetText(3), "Backup");
  EXPECT_EQ(dlg.PopupList()->GetText(4), "Export video…");
  EXPECT_EQ(dlg.PopupList()->GetText(5), "Trip timeline");
  EXPECT_EQ(dlg.PopupList()->GetText(6), "Show read-outs");
  EXPECT_GE(dlg.PopupList()->height(), 7 * 23) << "every entry has its row";
  dlg.MoviePause();
  EXPECT_EQ(first(), "Play");
  // Choosing "Play" (a release on row 0) resumes and hides the list.
  QTest::mouseClick(dlg.PopupList(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 11));
  EXPECT_EQ(dlg.PlayState(), 0);
  EXPECT_FALSE(dlg.PopupList()->isVisible());
  // "Stop" stops.
  first();
  QTest::mouseClick(dlg.PopupList(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 23 + 11));
  EXPECT_EQ(dlg.PlayState(), 2);
}

TEST_F(PlaybackWindowTest, NextVisitsEveryMomentOnceAndPrevFindsAMomentsFirstRow) {
  CVelaPlayerDlg2& dlg = OpenCard();
  BoxAnswerer boxes(false);
  CListCtrlOp* list = dlg.FileList();
  const int n = list->GetItemCount();
  const int pairFirst = Row(dlg, "NOML/NOML0005_20240501_101830_r.mp4");
  const int pairSecond = Row(dlg, "NOML/NOML0005_20240501_101830_f.mp4");
  ASSERT_EQ(pairSecond, pairFirst + 1);  // newest first: r sorts above f

  dlg.OnListDblClk(0);
  std::vector<int> visited{list->GetCurrentRow()};
  for (int i = 0; i < n + 2; ++i) {
    const int before = list->GetCurrentRow();
    PostMessage(&dlg, WM_COMMAND, IDC_BTN_MOVIENEXT, 0);
    // Let a refused codec's stop arrive before the next step.
    ASSERT_TRUE(WaitFor([&] { return list->GetCurrentRow() != before || dlg.PlayState() == 2; }));
    QTest::qWait(60);
    if (list->GetCurrentRow() == before) break;  // the end: stopped where it was
    visited.push_back(list->GetCurrentRow());
  }
  std::vector<int> expected;
  for (int r = 0; r < n; ++r)
    if (r != pairSecond) expected.push_back(r);
  EXPECT_EQ(visited, expected);
  EXPECT_EQ(dlg.PlayState(), 2);

  // Previous from the row below the pair lands on the pair's first row; from there on the one above.
  dlg.OnListDblClk(pairSecond + 1);
  TraceCapture trace;
  PostMessage(&dlg, WM_COMMAND, IDC_BTN_MOVIEPREV, 0);
  ASSERT_TRUE(WaitFor([&] { return trace.Contains("MoviePlay> m_fPlayTime"); }));
  EXPECT_EQ(list->GetCurrentRow(), pairFirst);
  QTest::keyClick(list, Qt::Key_PageUp);
  EXPECT_EQ(list->GetCurrentRow(), pairFirst - 1);
}

TEST_F(PlaybackWindowTest, UpperCaseNamesAreEachTheirOwnMoment) {
  // Three single-stream clips named with upper-case camera letters: no moment in their names.
  const fs::path card = dir_ / "upper";
  fs::create_directories(card / "NOML");
  const std::string clip = TestCard() + "/NOML/NOML0004_20240501_101800_f.mp4";
  for (const char* name : {"NOML0001_20240501_120000_F.MP4", "NOML0002_20240501_120100_F.MP4", "NOML0003_20240501_120200_R.MP4"})
    fs::copy_file(clip, card / "NOML" / name);
  CVelaPlayerDlg2& dlg = OpenCard(card.string());
  BoxAnswerer boxes(false);
  CListCtrlOp* list = dlg.FileList();
  ASSERT_EQ(list->GetItemCount(), 3);
  dlg.OnListDblClk(0);
  for (int expected : {1, 2}) {
    PostMessage(&dlg, WM_COMMAND, IDC_BTN_MOVIENEXT, 0);
    ASSERT_TRUE(WaitFor([&] { return list->GetCurrentRow() == expected; })) << expected;
    EXPECT_EQ(dlg.PlayState(), 0);
  }
  PostMessage(&dlg, WM_COMMAND, IDC_BTN_MOVIEPREV, 0);
  ASSERT_TRUE(WaitFor([&] { return list->GetCurrentRow() == 1; }));
}

TEST_F(PlaybackWindowTest, BrokenClipsGiveTheirBoxOrStopAndTheListStaysUsable) {
  const fs::path card = dir_ / "bad";
  fs::create_directories(card / "NOML");
  Touch("bad/NOML/NOML0001_20240501_120000_f.mp4");                                      // zero bytes
  std::ofstream(card / "NOML" / "NOML0002_20240501_120100_f.mp4") << "just some text\n";  // text named .mp4
  {
    // A clip whose picture stream no decoder knows: the sample description renamed.
    std::ifstream in(TestCard() + "/NOML/NOML0007_20240501_101930_f.mp4", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every "avc1": the brand list names it too.
    size_t renamed = 0;
    for (size_t at = bytes.find("avc1"); at != std::string::npos; at = bytes.find("avc1", at + 4), ++renamed)
      bytes.replace(at, 4, "zq9x");
    ASSERT_GT(renamed, 0u);
    std::ofstream(card / "NOML" / "NOML0003_20240501_120200_f.mp4", std::ios::binary) << bytes;
  }
  fs::copy_file(TestCard() + "/NOML/NOML0007_20240501_101930_f.mp4", card / "NOML" / "NOML0004_20240501_120300_f.mp4");
  CVelaPlayerDlg2& dlg = OpenCard(card.string());
  BoxAnswerer boxes(false);
  CListCtrlOp* list = dlg.FileList();
  ASSERT_EQ(list->GetItemCount(), 4);
  const int good = Row(dlg, "NOML/NOML0004_20240501_120300_f.mp4", card.string());
  const int undecodable = Row(dlg, "NOML/NOML0003_20240501_120200_f.mp4", card.string());
  const int empty = Row(dlg, "NOML/NOML0001_20240501_120000_f.mp4", card.string());
  const int text = Row(dlg, "NOML/NOML0002_20240501_120100_f.mp4", card.string());

  dlg.OnListDblClk(empty);
  EXPECT_EQ(dlg.PlayState(), 2);
  dlg.OnListDblClk(text);
  EXPECT_EQ(dlg.PlayState(), 2);
  EXPECT_EQ(boxes.sections, (std::vector<std::string>{"DlgMsgBox_Corrupted", "DlgMsgBox_Corrupted"}));

  // A codec without a decoder ends in a full stop without a box.
  dlg.OnListDblClk(undecodable);
  ASSERT_TRUE(WaitFor([&] { return dlg.PlayState() == 2; }));
  EXPECT_EQ(boxes.sections.size(), 2u);

  // A clip deleted while it plays: the window stops, says it is gone (not damaged) and drops its row.
  const std::string goodPath = list->GetRecord(good)->path;
  dlg.OnListDblClk(good);
  ASSERT_EQ(dlg.PlayState(), 0);
  fs::remove(goodPath);
  ASSERT_TRUE(WaitFor([&] { return boxes.sections.size() == 3; }));
  EXPECT_EQ(boxes.sections.back(), "DlgMsgBox_FileGone");
  EXPECT_EQ(dlg.PlayState(), 2);
  EXPECT_EQ(list->GetItemCount(), 3);
  EXPECT_LT(list->FindRowByPath(goodPath), 0);
}

// --- the real program under real X events --------------------------------------------------------

class ViewerEndToEndTest : public MainWindowTest, protected ViewerProcess {
 protected:
  void TearDown() override {
    StopViewer();
    MainWindowTest::TearDown();
  }
  QImage Screen() {
    const QString file = QString::fromStdString((dir_ / "screen.png").string());
    Command("import", {"-window", "root", file});
    return QImage(file).convertToFormat(QImage::Format_RGB32);
  }
  static double Differing(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1.0;
    qint64 n = 0;
    for (int y = 0; y < a.height(); ++y) {
      const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
      const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
      for (int x = 0; x < a.width(); ++x) n += pa[x] != pb[x];
    }
    return static_cast<double>(n) / (a.width() * a.height());
  }
  // Channel rectangles from the trace, in screen coordinates.
  std::vector<QRect> Channels(qsizetype from) {
    std::vector<QRect> out;
    static const QRegularExpression re(QStringLiteral("Channel (\\d) at (-?\\d+),(-?\\d+) (\\d+)x(\\d+)"));
    auto it = re.globalMatch(err_.mid(from));
    while (it.hasNext()) {
      const auto m = it.next();
      out.emplace_back(win_.x() + m.captured(2).toInt(), win_.y() + m.captured(3).toInt(), m.captured(4).toInt(),
                       m.captured(5).toInt());
    }
    return out;
  }
  void Click(const QPoint& p, int repeat = 1) {
    Command("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "--repeat",
                    QString::number(repeat), "--delay", "60", "1"});
  }
  // To the focused window (the list has the focus after a clip starts); no synthetic events.
  void Key(const char* key) { Command("xdotool", {"key", key}); }
  static bool HaveTools() { return Command("sh", {"-c", "command -v xdotool && command -v import"}).count('\n') >= 2; }
};

TEST_F(ViewerEndToEndTest, DoubleClickPlaysBothChannelsSpacePausesFStepsNextMovesOn) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  if (!HaveTools()) GTEST_SKIP() << "needs xdotool and import";
  // Geometry of the list rows and the rate slider, read off a window of the same size and theme.
  CVelaPlayerDlg2& ref = Open();
  const QRect refGeom = ref.geometry();

  Launch(dir_, TestCard(), refGeom.size());
  if (HasFatalFailure()) return;
  ref.OpenPaths({TestCard()});
  ASSERT_TRUE(WaitFor([&] { return ref.FileList()->GetCurrentRow() == 0; }));
  CListCtrlOp* list = ref.FileList();
  // Start-up order, newest first; the clip (front and rear streams) is in view.
  const int pair = list->FindRowByPath(TestCard() + "/NOML/NOML0003_20240501_101700_f.mp4");
  ASSERT_GE(pair, 0);
  const std::string nextClip = list->GetRecord(pair + 1)->path;
  auto rowPoint = [&](int row) {
    const QRect r = list->visualRect(list->model()->index(row, 1));
    return win_.topLeft() + list->viewport()->mapTo(&ref, r.center());
  };
  CThemeSlider* rate = ref.GetThemeSlider(IDC_SLIDER_RATE);
  ASSERT_NE(rate, nullptr);
  ASSERT_NE(ref.GetThemeButton(IDC_BTN_RATE), nullptr);
  const QPoint rateSlow = win_.topLeft() + rate->mapTo(&ref, QPoint(rate->PositionFromValue(0), rate->height() / 2));
  const QPoint rateButton = win_.topLeft() + ref.GetThemeButton(IDC_BTN_RATE)->geometry().center();
  const QPoint pairPoint = rowPoint(pair);
  dlg_.reset();  // out of the way of the program's window

  // The slowest speed first (kept while stopped), so the 2 s clips last while we look.
  Click(rateSlow);
  // Double click on the clip with a front and a rear stream.
  const qsizetype played = err_.size();
  Click(pairPoint, 2);
  ASSERT_GE(WaitTrace("file='" + QString::fromStdString(TestCard()) + "/NOML/NOML0003_20240501_101700_f.mp4'", played), 0)
      << err_.toStdString();
  ASSERT_GE(WaitTrace("SetRate(0) on movie play", played), 0) << err_.toStdString();
  const std::vector<QRect> ch = Channels(played);
  ASSERT_EQ(ch.size(), 2u) << err_.toStdString();

  // Both channel windows change over time.
  const QImage start = Screen();
  for (const QRect& r : ch) {
    ASSERT_TRUE(WaitFor([&] { return Differing(Screen().copy(r), start.copy(r)) > 0.01; }, 20000))
        << "channel at " << r.x() << "," << r.y();
  }

  // Space pauses: the pictures stop changing.
  Key("space");
  QImage paused;
  ASSERT_TRUE(WaitFor([&] {
    const QImage a = Screen();
    QTest::qWait(1200);  // at 0.1x a new picture is due about every 0.3 s
    const QImage b = Screen();
    paused = b;
    return Differing(a.copy(ch[0]), b.copy(ch[0])) == 0 && Differing(a.copy(ch[1]), b.copy(ch[1])) == 0;
  }, 15000));

  // F shows one more picture.
  const qsizetype stepped = err_.size();
  Key("f");
  ASSERT_GE(WaitTrace("step", stepped), 0);
  ASSERT_TRUE(WaitFor([&] { return Differing(Screen().copy(ch[0]), paused.copy(ch[0])) > 0.01; }, 10000));

  // Next (Page Down) plays the next moment.
  const qsizetype next = err_.size();
  Key("Next");
  ASSERT_GE(WaitTrace("file='" + QString::fromStdString(nextClip) + "'", next), 0)
      << err_.mid(next).toStdString();

  // Back to normal speed: the position text moves.
  const qsizetype normal = err_.size();
  Click(rateButton);
  // The read-out updates once a second, so a 2 s clip shows 1 or 2 s elapsed.
  ASSERT_TRUE(WaitFor([&] {
    err_ += QString::fromLocal8Bit(proc_.readAllStandardError());
    return err_.indexOf("Position 00:00:01", normal) >= 0 || err_.indexOf("Position 00:00:02", normal) >= 0;
  }, 30000)) << err_.mid(normal).toStdString();
}

// Four cameras of one moment (the names' camera codes 1 to 4): a double click shows four moving
// pictures, channel 0 on top and channels 2, 1, 3 below.
TEST_F(ViewerEndToEndTest, DoubleClickOnAFourCameraRowShowsFourMovingPictures) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  if (!HaveTools()) GTEST_SKIP() << "needs xdotool and import";
  const fs::path card = dir_ / "four";
  fs::create_directories(card / "NOML");
  const char* colours[] = {"red", "green", "blue", "yellow"};
  for (int cam = 1; cam <= 4; ++cam) {
    const std::string out = (card / "NOML" / ("NOML0001_20240501_100000_" + std::to_string(cam) + ".mp4")).string();
    // A moving test picture, tinted per camera so the places can be told apart.
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "testsrc2=d=20:s=640x480:r=36", "-vf",
                                           QString("drawbox=x=0:y=0:w=640:h=80:color=%1:t=fill").arg(colours[cam - 1]),
                                           "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                                           QString::fromStdString(out)}),
              0);
  }
  CVelaPlayerDlg2& ref = Open();
  const QSize size = ref.geometry().size();
  ref.OpenPaths({card.string()});
  ASSERT_TRUE(WaitFor([&] { return ref.FileList()->GetItemCount() == 4; }));
  CListCtrlOp* list = ref.FileList();
  const int row = list->FindRowByPath((card / "NOML" / "NOML0001_20240501_100000_1.mp4").string());
  ASSERT_GE(row, 0);
  Launch(dir_, card.string(), size);
  if (HasFatalFailure()) return;
  const QRect r = list->visualRect(list->model()->index(row, 1));
  const QPoint rowPoint = win_.topLeft() + list->viewport()->mapTo(&ref, r.center());
  dlg_.reset();

  const qsizetype played = err_.size();
  Click(rowPoint, 2);
  ASSERT_GE(WaitTrace("Channel 3 at", played), 0) << err_.mid(played).toStdString();
  const std::vector<QRect> ch = Channels(played);
  ASSERT_EQ(ch.size(), 4u) << err_.mid(played).toStdString();
  // Channel 0 alone on top; below it, left to right, channels 2, 1, 3.
  EXPECT_LT(ch[0].bottom(), ch[1].top() + 2);
  EXPECT_LT(ch[2].right(), ch[1].left() + 2);
  EXPECT_LT(ch[1].right(), ch[3].left() + 2);
  const QImage start = Screen();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(WaitFor([&] { return Differing(Screen().copy(ch[i]), start.copy(ch[i])) > 0.01; }, 20000));
  }
  // Each place shows its own camera: the tint of its top band.
  const QImage shot = Screen();
  if (const char* keep = std::getenv("OVRANO_KEEP_SCREENSHOT")) shot.save(keep);
  const QRgb expected[] = {qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QRgb got = shot.pixel(ch[i].center().x(), ch[i].top() + std::max(2, ch[i].height() / 20));
    EXPECT_LT(std::abs(qRed(got) - qRed(expected[i])) + std::abs(qGreen(got) - qGreen(expected[i])) +
                  std::abs(qBlue(got) - qBlue(expected[i])),
              120)
        << std::hex << got;
  }
}

}  // namespace
