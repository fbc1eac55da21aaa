// Other cameras' cards in the main window: a BlackVue front/rear pair plays on two channels from a
// double click on either row, a Tesla minute starts with its four cameras in channel order, its
// pillar plays alone, a Tesla event clip names its reason, and the kind filter offers the kinds
// the list holds.
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "EventWnd.h"
#include "ListCtrlOp.h"
#include "MainWindowFixture.h"
#include "PlaybackTestUtil.h"
#include "ViewerProcess.h"
#include "ScanInBackground.h"
#include "ThemeClass/ThemeListBox.h"
#include "ffplay/FFMpegPlayer.h"

namespace {

class CameraSetWindowTest : public MainWindowTest {
 protected:
  // Copies test-card clips under other cameras' names: {card-relative target, test-card source}.
  std::string MakeCard(const char* name, const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path card = dir_ / name;
    for (const auto& [to, from] : files) {
      fs::create_directories((card / to).parent_path());
      fs::copy_file(fs::path(TestCard()) / from, card / to);
    }
    return card.string();
  }
  CVelaPlayerDlg2& OpenCard(const std::string& card) {
    CVelaPlayerDlg2& dlg = Open();
    dlg.OpenPaths({card});
    EXPECT_TRUE(WaitFor([&] { return dlg.FileList()->GetItemCount() > 0 && dlg.FileList()->GetCurrentRow() == 0; }));
    return dlg;
  }
  // A double click on the row's date cell, as the user gives it.
  static void DoubleClickRow(CListCtrlOp* list, int row) {
    ASSERT_GE(row, 0);
    list->EnsureVisible(row);
    const QRect r = list->visualRect(list->model()->index(row, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }
  static std::vector<std::string> Files(CVelaPlayerDlg2& dlg) {
    std::vector<std::string> out;
    for (int ch = 0; ch < dlg.VideoChannels() && ch < 4; ++ch) out.push_back(dlg.Player().m_strFile[ch]);
    return out;
  }
  static std::vector<std::string> FilterItems(CVelaPlayerDlg2& dlg) {
    std::vector<std::string> out;
    for (int i = 0; i < dlg.FilterList()->GetCount(); ++i) out.push_back(dlg.FilterList()->GetText(i).toStdString());
    return out;
  }
};

TEST_F(CameraSetWindowTest, ABlackVuePairPlaysOnTwoChannelsAndNextStepsOverIt) {
  const std::string card = MakeCard("blackvue", {{"BlackVue/Record/20240501_101830_NF.mp4", "NOML/NOML0005_20240501_101830_f.mp4"},
                                                 {"BlackVue/Record/20240501_101830_NR.mp4", "NOML/NOML0005_20240501_101830_r.mp4"},
                                                 {"BlackVue/Record/20240501_101900_EF.mp4", "NOML/NOML0006_20240501_101900_f.mp4"}});
  CVelaPlayerDlg2& dlg = OpenCard(card);
  BoxAnswerer boxes(false);
  CListCtrlOp* list = dlg.FileList();
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(FilterItems(dlg), (std::vector<std::string>{"ALL", "Normal", "Event", "Events"}));
  EXPECT_EQ(list->GetItemText(0, 0).toStdString(), "Event");
  const std::string front = card + "/BlackVue/Record/20240501_101830_NF.mp4";
  const std::string rear = card + "/BlackVue/Record/20240501_101830_NR.mp4";
  // Newest first, and within the moment the front above the rear.
  EXPECT_EQ(list->FindRowByPath(front), 1);
  EXPECT_EQ(list->FindRowByPath(rear), 2);

  DoubleClickRow(list, list->FindRowByPath(rear));
  ASSERT_TRUE(WaitFor([&] { return dlg.PlayState() == 0 && dlg.VideoChannels() == 2; }));
  EXPECT_EQ(Files(dlg), (std::vector<std::string>{front, rear}));

  // Previous from the pair goes to the moment above it, Next from there to the pair's front row.
  PostMessage(&dlg, WM_COMMAND, IDC_BTN_MOVIEPREV, 0);
  ASSERT_TRUE(WaitFor([&] { return list->GetCurrentRow() == 0; }));
  PostMessage(&dlg, WM_COMMAND, IDC_BTN_MOVIENEXT, 0);
  ASSERT_TRUE(WaitFor([&] { return list->GetCurrentRow() == 1 && dlg.VideoChannels() == 2; }));
  EXPECT_EQ(Files(dlg), (std::vector<std::string>{front, rear}));
  dlg.Player().CloseAll();
}

TEST_F(CameraSetWindowTest, ATeslaMinuteStartsWithItsFourCamerasInChannelOrder) {
  const std::string clip = "NOML/NOML0004_20240501_101800_f.mp4";
  const std::string dirRel = "TeslaCam/SavedClips/2024-05-01_10-16-00/";
  const std::string base = dirRel + "2024-05-01_10-15-00-";
  const std::string card = MakeCard("tesla", {{base + "right_repeater.mp4", clip},
                                              {base + "left_pillar.mp4", clip},
                                              {base + "back.mp4", clip},
                                              {base + "front.mp4", clip},
                                              {base + "left_repeater.mp4", clip}});
  std::ofstream(dir_ / "tesla" / dirRel / "event.json")
      << R"({"timestamp":"2024-05-01T10:15:01","reason":"user_interaction_honk","camera":"0"})";
  CVelaPlayerDlg2& dlg = OpenCard(card);
  BoxAnswerer boxes(false);
  CListCtrlOp* list = dlg.FileList();
  ASSERT_EQ(list->GetItemCount(), 5);
  const auto P = [&](const char* cam) { return card + "/" + base + cam + ".mp4"; };
  // The set's rows in channel order, the pillar last.
  std::vector<std::string> rows;
  for (int r = 0; r < list->GetItemCount(); ++r) rows.push_back(list->GetRecord(r)->path);
  EXPECT_EQ(rows, (std::vector<std::string>{P("front"), P("back"), P("left_repeater"), P("right_repeater"), P("left_pillar")}));

  DoubleClickRow(list, list->FindRowByPath(P("left_repeater")));
  ASSERT_TRUE(WaitFor([&] { return dlg.VideoChannels() == 4; }));
  EXPECT_EQ(Files(dlg), (std::vector<std::string>{P("front"), P("back"), P("left_repeater"), P("right_repeater")}));
  // The event's reason beside the clip's name, and its moment (1 s into the 2 s clip) on the seek bar.
  EXPECT_TRUE(dlg.GetThemeStatic(IDC_STATIC_NOTICE)->GetCaption().contains(QStringLiteral("user_interaction_honk")));
  const auto markers = dlg.findChildren<CEventWnd*>();
  EXPECT_EQ(std::count_if(markers.begin(), markers.end(), [](const CEventWnd* w) { return w->isVisible(); }), 1);

  DoubleClickRow(list, list->FindRowByPath(P("left_pillar")));
  ASSERT_TRUE(WaitFor([&] { return dlg.VideoChannels() == 1; }));
  EXPECT_EQ(Files(dlg), (std::vector<std::string>{P("left_pillar")}));
  dlg.Player().CloseAll();
}

// A card that takes longer to read than a picture's time: the window's timers (its painting) go on
// meanwhile, and the caller still gets the whole card.
TEST_F(CameraSetWindowTest, ABigCardIsReadWhileTheWindowGoesOn) {
  const fs::path card = dir_ / "big";
  int made = 0;
  for (int folder = 0; folder < 40; ++folder) {
    const fs::path dir = card / "BlackVue" / ("Record" + std::to_string(folder));
    fs::create_directories(dir);
    for (int i = 0; i < 1000; ++i, ++made) {
      char name[64];
      std::snprintf(name, sizeof name, "202405%02d_%02d%02d%02d_N%c.mp4", 1 + folder % 28, i / 120, i / 2 % 60,
                    folder % 60, "FR"[i % 2]);
      std::ofstream(dir / name).flush();
    }
  }
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(1);
  QElapsedTimer clock;
  clock.start();
  const CardScan scan = ScanCardKeepingWindowAlive(card.string());
  const qint64 ms = clock.elapsed();
  EXPECT_EQ(static_cast<int>(scan.records.size()), made);
  if (ms > 50) {
    EXPECT_GT(ticks, 0) << "the window stood still for " << ms << " ms";
  }
}

// --- the real program under real X events --------------------------------------------------------

class CameraSetEndToEndTest : public CameraSetWindowTest, protected ViewerProcess {
 protected:
  void TearDown() override {
    StopViewer();
    CameraSetWindowTest::TearDown();
  }
  void DoubleClick(const QPoint& p) {
    Command("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "--repeat", "2", "--delay",
                    "60", "1"});
  }
};

TEST_F(CameraSetEndToEndTest, ClicksStartABlackVuePairOnTwoChannelsAndATeslaSetInChannelOrder) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  if (Command("sh", {"-c", "command -v xdotool"}).isEmpty()) GTEST_SKIP() << "needs xdotool";
  const std::string tesla = "TeslaCam/RecentClips/2024-05-01_10-15-00-";
  const std::string clip = "NOML/NOML0004_20240501_101800_f.mp4";
  const std::string card = MakeCard("mixed", {{"Record/20240501_101830_NF.mp4", "NOML/NOML0005_20240501_101830_f.mp4"},
                                              {"Record/20240501_101830_NR.mp4", "NOML/NOML0005_20240501_101830_r.mp4"},
                                              {tesla + "front.mp4", clip},
                                              {tesla + "back.mp4", clip},
                                              {tesla + "left_repeater.mp4", clip},
                                              {tesla + "right_repeater.mp4", clip}});
  const auto P = [&](const std::string& rel) { return card + "/" + rel; };
  // Where the rows are, read off a window of the same size and theme on the same card.
  CVelaPlayerDlg2& ref = OpenCard(card);
  const QRect refGeom = ref.geometry();
  CListCtrlOp* list = ref.FileList();
  ASSERT_EQ(list->GetItemCount(), 6);
  const auto rowOffset = [&](const std::string& path) {
    const int row = list->FindRowByPath(path);
    EXPECT_GE(row, 0) << path;
    const QRect r = list->visualRect(list->model()->index(row, 1));
    return list->viewport()->mapTo(&ref, r.center());
  };
  const QPoint rearAt = rowOffset(P("Record/20240501_101830_NR.mp4"));
  const QPoint rightAt = rowOffset(P(tesla + "right_repeater.mp4"));
  dlg_.reset();

  Launch(dir_, card, refGeom.size());
  if (HasFatalFailure()) return;

  // The rear row of the BlackVue moment: front and rear on channels 0 and 1.
  const qsizetype pair = err_.size();
  DoubleClick(win_.topLeft() + rearAt);
  const qsizetype rearLine = WaitTrace("channel 1 plays '" + QString::fromStdString(P("Record/20240501_101830_NR.mp4")) + "'", pair);
  ASSERT_GE(rearLine, 0) << err_.mid(pair).toStdString();
  EXPECT_GE(err_.indexOf("channel 0 plays '" + QString::fromStdString(P("Record/20240501_101830_NF.mp4")) + "'", pair), 0);
  ASSERT_GE(WaitTrace("Channel 1 at", pair), 0) << err_.mid(pair).toStdString();

  // The right repeater's row: the Tesla minute starts with its four cameras in channel order.
  const qsizetype set = err_.size();
  DoubleClick(win_.topLeft() + rightAt);
  ASSERT_GE(WaitTrace("channel 3 plays", set), 0) << err_.mid(set).toStdString();
  qsizetype at = set;
  const char* order[] = {"front", "back", "left_repeater", "right_repeater"};
  for (int ch = 0; ch < 4; ++ch) {
    const QString line = QStringLiteral("channel %1 plays '").arg(ch) + QString::fromStdString(P(tesla + order[ch] + ".mp4")) + "'";
    const qsizetype found = err_.indexOf(line, at);
    EXPECT_GE(found, 0) << line.toStdString();
    if (found >= 0) at = found;
  }
}

}  // namespace
