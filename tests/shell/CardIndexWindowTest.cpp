// The card index in the real main window: it runs after the list is shown with its progress on the
// notice line, a second folder cancels it, the kind filter's "Events" lists the card's events, and a
// double click on an event plays its clip from before the moment.
#include <QHeaderView>
#include <QLabel>
#include <cstdlib>
#include <fstream>
#include <set>

#include "CardWindowFixture.h"
#include "EventWnd.h"
#include "EventsView.h"
#include "TelemetryGraph.h"
#include "GoProClipWriter.h"
#include "ThemeClass/ThemeListBox.h"
#include "ThemeClass/ThemeStatic.h"
#include "rules/FileListRules.h"

namespace {

class CardIndexWindowTest : public CardWindowTest {
 protected:
  void TearDown() override {
    ::unsetenv("OVRANO_TEST_INDEX_DELAY_MS");
    CardWindowTest::TearDown();
  }
  QString Notice() const { return dlg_->GetThemeStatic(IDC_STATIC_NOTICE)->GetCaption(); }
  // A 10 s GoPro-style clip in dir_/card/NOML with a slow walk's fixes (six a second), G from `g(i)`
  // per fix; its path.
  template <class G>
  std::string WriteWalk(const char* name, G g) {
    const fs::path card = dir_ / "card";
    fs::create_directories(card / "NOML");
    const std::string video = (dir_ / "video.mp4").string();
    // A key picture each second, as cameras write them: a seek lands within a second of its target.
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=15:duration=10 -c:v libx264 -g 15 "
                            "-pix_fmt yuv420p '" + video + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(video, std::ios::binary);
    const camfix::Bytes clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto drive = camfix::Drive(10, 48.1173, 11.5167);
    std::vector<camfix::Fix> fixes;
    for (int i = 0; i < 60; ++i) {
      camfix::Fix f = drive[size_t(i / 6)];
      f.lat += 0.00005 * (i % 6);
      f.gz = 1.0;
      f.gx = g(i);
      fixes.push_back(f);
    }
    const camfix::Bytes gopro = clipwriter::GoProClip(clip, fixes);
    EXPECT_FALSE(gopro.empty());
    std::ofstream(card / "NOML" / name, std::ios::binary) << gopro;
    SetProfile("Theme", "LastPlayFolder", card.string());
    return (card / "NOML" / name).string();
  }
  static bool HaveX264() { return std::system("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264") == 0; }
  bool IndexDone() const { return dlg_->CardIndex().FinishedSerial() == dlg_->CardIndex().Serial(); }
  // "Events" from the kind filter, by clicks on the header zone and the filter's last item.
  void ChooseEvents() {
    CVelaPlayerDlg2& dlg = *dlg_;
    QHeaderView* h = dlg.FileList()->header();
    const QPoint zone = filelist::HeaderHotZones(dlg.rect()).kind.center();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, h->viewport()->mapFrom(&dlg, zone));
    CThemeListBox* filter = dlg.FilterList();
    ASSERT_TRUE(filter->isVisible());
    const int last = filter->GetCount() - 1;
    ASSERT_EQ(filter->GetText(last), QLatin1String(filelist::kFilterEvents));
    QTest::mouseClick(filter, Qt::LeftButton, Qt::NoModifier, QPoint(40, last * 23 + 11));
    ASSERT_NE(dlg.CardIndex().View(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return dlg.CardIndex().View()->isVisible(); }, 2000));
  }
};

TEST_F(CardIndexWindowTest, ThePassRunsAfterTheListWithItsProgressAndFindsTheCardsEvents) {
  ::setenv("OVRANO_TEST_INDEX_DELAY_MS", "400", 1);
  CVelaPlayerDlg2& dlg = Open();
  // The list is there while the pass runs, and says how far it is.
  ASSERT_TRUE(WaitFor([&] { return dlg.FileList()->GetItemCount() > 0; }));
  ASSERT_TRUE(dlg.CardIndex().Running());
  const size_t total = dlg.CardIndex().Total();
  ASSERT_GT(total, 2u);
  const QString of = QStringLiteral(" of %1").arg(total);
  ASSERT_TRUE(WaitFor([&] { return dlg.CardIndex().Done() >= 1; }, 5000));
  EXPECT_TRUE(Notice().startsWith(QStringLiteral("Indexing events: "))) << Notice().toStdString();
  EXPECT_TRUE(Notice().endsWith(of)) << Notice().toStdString();

  // The window stays usable: a clip plays meanwhile, its name beside the progress.
  Play(kTrackClip, true);
  // (A passing notice of the speed may come first.)
  EXPECT_TRUE(WaitFor([&] { return Notice().startsWith(QString::fromLatin1(kTrackClip)) && Notice().contains(of); }, 4000))
      << Notice().toStdString();
  EXPECT_TRUE(dlg.CardIndex().Running());

  ASSERT_TRUE(WaitFor([&] { return IndexDone(); }, 30000));
  EXPECT_TRUE(WaitFor([&] { return Notice() == QString::fromLatin1(kTrackClip); }, 4000))
      << "the name alone once the pass is done: " << Notice().toStdString();
  EXPECT_EQ(dlg.CardIndex().Clips().size(), total);

  // The events view: the camera's own event clips are there, each row naming its clip.
  ChooseEvents();
  EXPECT_EQ(dlg.FileList()->HeaderText(0), QLatin1String(filelist::kFilterEvents));
  CEventsView* view = dlg.CardIndex().View();
  std::set<std::string> cameraEventClips;
  for (int r = 0; r < view->RowCount(); ++r)
    if (view->CellText(r, 1) == QLatin1String("Camera event")) cameraEventClips.insert(view->CellText(r, 3).toStdString());
  EXPECT_EQ(cameraEventClips.count(kEventClip), 1u);
  for (const std::string& name : cameraEventClips) EXPECT_EQ(name.substr(0, 2), "EV") << name;
  // Rows in time order.
  for (int r = 1; r < view->RowCount(); ++r) {
    if (view->CellText(r, 0).startsWith('2') && view->CellText(r - 1, 0).startsWith('2')) {
      EXPECT_LE(view->CellText(r - 1, 0), view->CellText(r, 0));
    }
  }

  // Another kind brings the rows back.
  QHeaderView* h = dlg.FileList()->header();
  QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                    h->viewport()->mapFrom(&dlg, filelist::HeaderHotZones(dlg.rect()).kind.center()));
  QTest::mouseClick(dlg.FilterList(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 11));  // "ALL"
  EXPECT_FALSE(view->isVisible());
  EXPECT_EQ(dlg.FileList()->HeaderText(0), "Kind");
}

TEST_F(CardIndexWindowTest, OpeningAnotherFolderCancelsThePassUnderWay) {
  // Slow enough that the first pass would take minutes.
  ::setenv("OVRANO_TEST_INDEX_DELAY_MS", "5000", 1);
  CVelaPlayerDlg2& dlg = Open();
  ASSERT_TRUE(WaitFor([&] { return dlg.FileList()->GetItemCount() > 0; }));
  ASSERT_TRUE(dlg.CardIndex().Running());
  const unsigned first = dlg.CardIndex().Serial();

  ::setenv("OVRANO_TEST_INDEX_DELAY_MS", "0", 1);
  Touch("second/NOML/NOML0001_20240601_080000_f.mp4");
  Touch("second/EVGS/EVGS0001_20240601_080100_f.mp4");
  const std::string second = (dir_ / "second").string();
  dlg.OpenPaths({second});
  ASSERT_TRUE(WaitFor([&] { return IndexDone() && dlg.CardIndex().Serial() != first; }, 10000));
  ASSERT_EQ(dlg.CardIndex().Clips().size(), 2u) << "the second folder's clips only";
  for (const events::IndexedClip& c : dlg.CardIndex().Clips()) EXPECT_EQ(c.clip.path.rfind(second, 0), 0u) << c.clip.path;
  // The first pass stopped at its clip's pause instead of reading the card to its end.
  EXPECT_TRUE(WaitFor([&] { return dlg.CardIndex().Threads() == 0; }, 10000));
  EXPECT_FALSE(Notice().contains(QStringLiteral("Indexing"))) << Notice().toStdString();
}

TEST_F(CardIndexWindowTest, ADoubleClickOnAnEventPlaysItsClipFromBeforeTheMoment) {
  if (!HaveX264()) GTEST_SKIP() << "no libx264";
  // One jolt 7 s in.
  const char* name = "NOML0001_20230514_093000_f.mp4";
  const std::string path = WriteWalk(name, [](int i) { return i == 42 ? 3.0 : 0.0; });
  CVelaPlayerDlg2& dlg = Open();
  ASSERT_TRUE(WaitFor([&] { return IndexDone() && dlg.CardIndex().Current(); }, 20000));
  ChooseEvents();
  CEventsView* view = dlg.CardIndex().View();
  int row = -1;
  for (int r = 0; r < view->RowCount(); ++r)
    if (view->CellText(r, 1) == QLatin1String("Impact")) row = r;
  ASSERT_GE(row, 0) << "the jolt is listed";
  const double moment = view->Row(row)->t;
  EXPECT_NEAR(moment, 7.0, 1.0);

  dlg.m_nRatePos = 0;  // a tenth of the speed: the position read below is where play started
  const QRect cell = view->visualRect(view->model()->index(row, 1));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  ASSERT_EQ(dlg.PlayState(), 0);
  EXPECT_EQ(dlg.Player().m_strFile[0], path);
  ASSERT_TRUE(WaitFor([&] { return dlg.Player().GetPosition(0) > 0.5; }, 10000));
  const double at = dlg.Player().GetPosition(0);
  EXPECT_GE(at, moment - events::kPlayBeforeS - 0.5) << "from a few seconds before the moment";
  EXPECT_LT(at, moment) << "not past it";
  EXPECT_TRUE(view->isVisible()) << "the events view stays";
  // The trip's summary line over the graph counts the jolt.
  QLabel* line = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    line = dlg.findChild<QLabel*>(QStringLiteral("TripSummary"));
    return line && !line->isHidden();
  }, 5000));
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("Trip "))) << line->text().toStdString();
  EXPECT_TRUE(line->text().contains(QStringLiteral("; 1 impact"))) << line->text().toStdString();
}

// A camera that shakes (on foot, on a rough road) passes the seek bar's 0.35 g over and over; once the
// index holds the clip its markers are the index's impacts, and a shake is none.
TEST_F(CardIndexWindowTest, AShakingCamerasSeekBarMarksOnlyTheIndexsImpacts) {
  if (!HaveX264()) GTEST_SKIP() << "no libx264";
  WriteWalk("NOML0001_20230514_093000_f.mp4", [](int i) { return i % 2 ? 0.8 : -0.8; });
  CVelaPlayerDlg2& dlg = Open();
  ASSERT_TRUE(WaitFor([&] { return IndexDone() && dlg.CardIndex().Current(); }, 20000));
  ASSERT_EQ(dlg.CardIndex().Clips().size(), 1u);
  for (const events::Event& e : dlg.CardIndex().Clips()[0].records.events) EXPECT_NE(e.kind, events::Kind::Impact) << e.t;
  Play("NOML0001_20230514_093000_f.mp4");
  ASSERT_NE(dlg.m_pTelemetryGraph, nullptr);
  EXPECT_GE(dlg.m_pTelemetryGraph->Data().impacts.size(), 5u) << "the graph's rule sees the shake";
  ASSERT_TRUE(WaitFor([&] { return dlg.Player().GetPosition(0) > 6.0 || dlg.PlayState() != 0; }, 15000));
  int markers = 0;
  for (CEventWnd* w : dlg.Markers().ImpactMarkers()) markers += w != nullptr;
  EXPECT_EQ(markers, 0);
}

}  // namespace
