// The telemetry graph on the real main window: where and when it shows, what it draws for the
// playing clip, seeking by a click on it, the speed unit from the profile, the GPS export against
// `ovrano meta`, and the trip read for the map.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QToolButton>
#include <cmath>
#include <cstdio>

#include "CardWindowFixture.h"
#include "SpeedUnitSetting.h"
#include "TelemetryGraph.h"
#include "ThemeClass/ThemeSlider.h"
#include "ThemeClass/ThemeStatic.h"
#include "rules/PlaybackRules.h"
#include "rules/TelemetryRules.h"

namespace {

std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string ReadFile(const fs::path& p) {
  std::string s;
  if (FILE* f = std::fopen(p.c_str(), "rb")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

// Clips play at 0.1x (Play(..., true)), so that their two or three seconds outlast the test.
class TelemetryWindowTest : public CardWindowTest {
 protected:
  void SetUp() override {
    CardWindowTest::SetUp();
    SetProfile("Environment", "GpsPopup", "0");  // no map window over the panel
    KeepVolumesInTheTestFolder();
  }
  void TearDown() override {
    if (dlg_) dlg_->MovieStop(true);
    CardWindowTest::TearDown();
    SpeedUnitSetting::Instance().Reload();
  }

  CTelemetryGraph* Graph() const { return dlg_->m_pTelemetryGraph; }
  bool GraphShown() const { return Graph() && !Graph()->isHidden(); }

  // Ctrl+E, answering the save dialog with `name` in the test folder; returns the proposed path.
  QString ExportAs(const std::string& name) {
    QString proposed;
    OnNextModal([&](QWidget* w) {
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      proposed = QDir(d->directory()).filePath(QFileInfo(d->selectedFiles().value(0)).fileName());
      // Typed into the name field, as a user would (selectFile waits for the folder to be listed).
      const QString path = QString::fromStdString((dir_ / name).string());
      d->selectFile(path);
      if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(path);
      static_cast<QDialog*>(d)->accept();
    });
    QTest::keyClick(dlg_.get(), Qt::Key_E, Qt::ControlModifier);
    // The key may reach the window from the event loop: wait for the file.
    EXPECT_TRUE(WaitFor([&] { return fs::exists(dir_ / name); }, 5000)) << name;
    return proposed;
  }

  static std::string Ovrano() { return (fs::path(OVRANO_VIEWER_EXE).parent_path() / "ovrano").string(); }
};

TEST_F(TelemetryWindowTest, TakesTheMagnifiersPlaceWhileAClipWithDataPlays) {
  Open();
  ASSERT_NE(Graph(), nullptr);
  EXPECT_FALSE(GraphShown()) << "nothing plays";
  Play(kTrackClip, true);
  ASSERT_TRUE(GraphShown());
  EXPECT_EQ(Graph()->geometry(), dlg_->LowLightPicture()->geometry());
  EXPECT_EQ(Graph()->geometry().size(), QSize(300, 300));
  EXPECT_EQ(Graph()->geometry().topLeft(), QPoint(dlg_->width() - 306, 72));
  const telemetry::Series& s = Graph()->Data();
  EXPECT_EQ(static_cast<int>(s.speed.size()), dlg_->m_GpsData->GetFrameCount());
  EXPECT_NEAR(s.length, dlg_->m_fPlayTime, 1e-9);

  // The magnifier's picture keeps its place: while it shows, the graph does not.
  dlg_->LowLightPicture()->show();
  QApplication::processEvents();
  EXPECT_FALSE(GraphShown());
  dlg_->LowLightPicture()->hide();
  QApplication::processEvents();
  EXPECT_TRUE(GraphShown());
  // Folded panel: hidden; spread again: back.
  dlg_->OnBnClickedBtnExpand();
  QApplication::processEvents();
  EXPECT_FALSE(dlg_->IsWindowExpanded());
  EXPECT_FALSE(GraphShown());
  dlg_->OnBnClickedBtnExpand();
  QApplication::processEvents();
  EXPECT_TRUE(GraphShown());
  EXPECT_EQ(Graph()->geometry().topLeft(), QPoint(dlg_->width() - 306, 72));
  // A stop takes it away; a clip without any data does not bring it.
  dlg_->MovieStop(true);
  EXPECT_FALSE(GraphShown());
  Play(kNoGpsClip, true);
  dlg_->TelemetryTick();
  EXPECT_FALSE(GraphShown());
}

TEST_F(TelemetryWindowTest, PositionLineFollowsThePlayAndAClickSeeksEveryChannel) {
  Open();
  Play(kTrackClip, true);
  ASSERT_TRUE(WaitFor([&] { return dlg_->Player().GetPosition(0) > 0.05; }));
  dlg_->TelemetryTick();
  const double length = dlg_->m_fPlayTime;
  const telemetry::GraphLayout l = telemetry::LayoutFor(300, 300);
  const QRgb line = Graph()->Style().position;
  auto lineAt = [&](int x) {
    int n = 0;
    for (int y = l.speedPlot.top(); y <= l.gPlot.bottom(); ++y) n += Graph()->Frame().pixel(x, y) == line;
    return n == l.gPlot.bottom() - l.speedPlot.top() + 1;
  };
  const int x0 = telemetry::XForTime(l, Graph()->Position(), length);
  EXPECT_TRUE(lineAt(x0));
  EXPECT_NEAR(Graph()->Position(), dlg_->Player().GetPosition(0), 0.2);

  // A click at 75 % of the clip: every channel goes there, as the seek bar would take them.
  const double target = 0.75 * length;
  const int x = telemetry::XForTime(l, target, length);
  const double clicked = telemetry::TimeForX(l, x, length);
  dlg_->MoviePause();
  QTest::mouseClick(Graph(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 200));
  QApplication::processEvents();
  ASSERT_TRUE(WaitFor([&] { return std::fabs(dlg_->Player().GetPosition(0) - clicked) < 0.15; }, 5000))
      << dlg_->Player().GetPosition(0) << " for " << clicked;
  for (int ch = 1; ch < dlg_->VideoChannels(); ++ch)
    EXPECT_TRUE(WaitFor([&] { return std::fabs(dlg_->Player().GetPosition(ch) - clicked) < 0.15; }, 5000)) << ch;
  EXPECT_EQ(dlg_->GetThemeSlider(IDC_SLIDER_SEEKTIME)->GetPos(), playback::WholeSeconds(clicked));
  EXPECT_TRUE(lineAt(x));
  EXPECT_FALSE(lineAt(x0));
  // A click on the header (the read-out) seeks nothing.
  QTest::mouseClick(Graph(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 8));
  QTest::qWait(200);
  EXPECT_NEAR(dlg_->Player().GetPosition(0), clicked, 0.15);
}

TEST_F(TelemetryWindowTest, EventAndImpactsOfTheClipAreDrawn) {
  Open();
  Play(kEventClip, true);
  ASSERT_TRUE(GraphShown());
  const telemetry::Series& s = Graph()->Data();
  ASSERT_FALSE(dlg_->Markers().EventTimes().empty());
  EXPECT_EQ(s.eventTime, dlg_->Markers().EventTimes().front());
  ASSERT_FALSE(s.impacts.empty()) << "the card's clip has a knock";
  const telemetry::GraphLayout l = telemetry::LayoutFor(300, 300);
  const QImage& plot = Graph()->Plot();
  auto column = [&](double t, QRgb c) {
    int n = 0;
    for (int y = l.gPlot.top(); y <= l.gPlot.bottom(); ++y) n += plot.pixel(telemetry::XForTime(l, t, s.length), y) == c;
    return n;
  };
  EXPECT_GT(column(s.eventTime, Graph()->Style().event), 20);
  EXPECT_GT(column(s.impacts.front(), Graph()->Style().impact), 20);
}

TEST_F(TelemetryWindowTest, SeiOnlyClipGrowsTheGraphAsFixesArrive) {
  Open();
  Play(kSeiClip, true);
  EXPECT_EQ(dlg_->m_GpsData->GetFrameCount(), 0);
  ASSERT_TRUE(WaitFor([&] { return Graph()->Data().speed.size() >= 2; }, 10000));
  EXPECT_TRUE(GraphShown());
  EXPECT_TRUE(Graph()->Data().fromSei);
  const size_t before = Graph()->Data().g.size();
  ASSERT_TRUE(WaitFor([&] { return Graph()->Data().g.size() > before + 2; }, 10000));
  // The new samples are drawn at the next tick without a whole drawing: the plot shows the speed.
  dlg_->TelemetryTick();
  const telemetry::Series& s = Graph()->Data();
  const telemetry::GraphLayout l = telemetry::LayoutFor(300, 300);
  const telemetry::SpeedPoint& p = s.speed.back();
  ASSERT_FALSE(std::isnan(p.kmh));
  const telemetry::Scales sc = telemetry::ScalesFor(s, telemetry::SpeedUnit::Kmh, false);
  EXPECT_EQ(Graph()->Plot().pixel(telemetry::XForTime(l, p.t, s.length), telemetry::YForSpeed(l, p.kmh, sc.speedTop)),
            Graph()->Style().speed);
}

TEST_F(TelemetryWindowTest, SpeedUnitFromTheProfile) {
  struct Case {
    const char* value;  // nullptr: no key
    telemetry::SpeedUnit unit;
  } cases[] = {{nullptr, telemetry::SpeedUnit::Kmh},
               {"km/h", telemetry::SpeedUnit::Kmh},
               {"mph", telemetry::SpeedUnit::Mph},
               {"furlongs", telemetry::SpeedUnit::Kmh}};
  for (const Case& c : cases) {
    dlg_.reset();
    fs::remove(Ini());
    SetProfile("Theme", "Path", OVRANO_BUNDLED_THEME_DIR);
    if (c.value) SetProfile("Environment", "SpeedUnit", c.value);
    Open(false);
    EXPECT_EQ(Graph()->Unit(), c.unit) << (c.value ? c.value : "(none)");
  }
  // Switching the setting (the map window's right click) reaches the graph and the profile.
  SpeedUnitSetting::Instance().SetUnit(telemetry::SpeedUnit::Mph);
  EXPECT_EQ(Graph()->Unit(), telemetry::SpeedUnit::Mph);
  EXPECT_EQ(Profile("Environment", "SpeedUnit"), "mph");
}

TEST_F(TelemetryWindowTest, ExportIsTheSameTrackAsOvranoMeta) {
  Open();
  Play(kTrackClip, true);
  const std::string clip = dlg_->Player().m_strFile[0];
  const QString proposed = ExportAs("track.gpx");
  EXPECT_EQ(proposed.toStdString(), (dir_ / "Pictures" / "PCSW" / "NOML0001_20240501_101500_f.gpx").string());
  const std::string gpx = ReadFile(dir_ / "track.gpx");
  ASSERT_FALSE(gpx.empty());
  EXPECT_EQ(gpx, RunCommand("'" + Ovrano() + "' meta --gpx '" + clip + "' 2>/dev/null"));
  EXPECT_NE(gpx.find("<trkpt "), std::string::npos);
  // A name ending in .csv is CSV.
  ExportAs("track.CSV");
  const std::string csv = ReadFile(dir_ / "track.CSV");
  EXPECT_EQ(csv, RunCommand("'" + Ovrano() + "' meta --csv '" + clip + "' 2>/dev/null"));
  EXPECT_EQ(csv.rfind("file,index,lat,lon,speed_kmh,course\n", 0), 0u);
  // The graph's corner button opens the same dialog.
  bool seen = false;
  OnNextModal([&](QWidget* w) {
    seen = qobject_cast<QFileDialog*>(w) != nullptr;
    static_cast<QDialog*>(w)->reject();
  });
  Graph()->ExportButton()->click();
  QApplication::processEvents();
  EXPECT_TRUE(seen);
}

TEST_F(TelemetryWindowTest, NoTrackNoDialog) {
  Open();
  Play(kNoGpsClip, true);
  bool dialog = false;
  OnNextModal([&](QWidget* w) {
    dialog = true;
    static_cast<QDialog*>(w)->reject();
  });
  QTest::keyClick(dlg_.get(), Qt::Key_E, Qt::ControlModifier);
  QTest::qWait(300);
  EXPECT_FALSE(dialog);
  EXPECT_EQ(dlg_->GetThemeStatic(IDC_STATIC_NOTICE)->GetCaption(), "No GPS track");
  // Nothing exported while stopped either.
  dlg_->MovieStop(true);
  QTest::keyClick(dlg_.get(), Qt::Key_E, Qt::ControlModifier);
  QTest::qWait(300);
  EXPECT_FALSE(dialog);
}

TEST_F(TelemetryWindowTest, TheTripIsReadAfterTheStartAndDroppedByAClipChange) {
  Open();
  Play(kTrackClip, true);
  // Nothing is read while the clip starts.
  EXPECT_EQ(dlg_->Trip().Requested(), false);
  EXPECT_TRUE(dlg_->Trip().Paths().empty());
  dlg_->TelemetryTick();
  ASSERT_EQ(dlg_->Trip().Requested(), true);
  // The card's NOML front clips follow each other within 2 minutes; the rear file, the event
  // clips and the upper-case copies in the card's top folder are no part of it.
  std::vector<std::string> names;
  for (const std::string& p : dlg_->Trip().Paths()) names.push_back(fs::path(p).filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "NOML0001_20240501_101500_f.mp4", "NOML0002_20240501_101600_f.mp4",
                       "NOML0003_20240501_101700_f.mp4", "NOML0004_20240501_101800_f.mp4",
                       "NOML0005_20240501_101830_f.mp4", "NOML0006_20240501_101900_f.mp4",
                       "NOML0007_20240501_101930_f.mp4", "NOML0008_20240501_102000_f.mp4",
                       "NOML0009_20240501_102030_f.mp4", "NOML0010_20240501_102100_f.avi",
                       "NOML0011_20240501_102130_f.mov"}));
  ASSERT_TRUE(WaitFor([&] { return dlg_->Trip().PointsSerial() == dlg_->Trip().Serial(); }, 10000));
  // The same positions the loader reads, in the trip's order.
  EXPECT_EQ(dlg_->Trip().Points(), CTripLoader::LoadTrack(dlg_->Trip().Paths()));
  EXPECT_GT(dlg_->Trip().Points().size(), 10u);

  // A result that arrives after the clip changed belongs to nothing.
  const unsigned old = dlg_->Trip().Serial();
  Play(kEventClip, true);
  EXPECT_NE(dlg_->Trip().Serial(), old);
  const size_t kept = dlg_->Trip().Points().size();
  dlg_->OnTripLoaded(old, {telemetry::GeoPoint{1, 2}, telemetry::GeoPoint{1.001, 2}});
  EXPECT_EQ(dlg_->Trip().Points().size(), kept);
  // An event clip alone in its folder is no trip.
  dlg_->TelemetryTick();
  EXPECT_TRUE(dlg_->Trip().Paths().empty());
  EXPECT_TRUE(dlg_->Trip().Points().empty());
}

}  // namespace
