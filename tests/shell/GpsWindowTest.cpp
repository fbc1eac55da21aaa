// GPS routing on the real main window: the choice between the clip's track and the video stream's
// SEI data, the map window's life (creation, close button, GPS View button, no-GPS timer, health
// check), the event and impact markers, and the whole path with the real map page on a local tile
// server.
#include <unistd.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QProcess>
#include <QSet>
#include <cmath>
#include <cstring>

#include "../map/TileServer.h"
#include "EventWnd.h"
#include "CardWindowFixture.h"
#include "Google_map.h"
#include "MapDlg.h"
#include "MapPageProbe.h"
#include "ThemeClass/ThemeButton.h"
#include "ThemeClass/ThemeSlider.h"
#include "ThemeClass/ThemeStatic.h"
#include "platform/Connectivity.h"
#include "rules/GpsRules.h"
#include "rules/LayoutRules.h"

// The engine's hand-over of one SEI unit, as the decoding thread makes it.
void sei_dispatch(const uint8_t* data, size_t count);

namespace {

class GpsWindowTest : public CardWindowTest {
 protected:
  void SetUp() override {
    CardWindowTest::SetUp();
    SetProfile("Map", "TileUrl", tiles_.Template().toStdString());
    ovrano::Connectivity::SetForced(false);
  }
  void TearDown() override {
    CardWindowTest::TearDown();
    ovrano::Connectivity::SetForced(std::nullopt);
  }

  CThemeSlider* Seek() const { return dlg_->GetThemeSlider(IDC_SLIDER_SEEKTIME); }
  int ImpactMarkers() const {
    int n = 0;
    for (CEventWnd* w : dlg_->Markers().ImpactMarkers()) n += w != nullptr;
    return n;
  }
  bool MapOpen() const { return dlg_->MapDlg() != nullptr; }
  // A click on GPS View; the button reports it through a posted command.
  void ClickSettings() {
    const bool before = dlg_->GpsPopup();
    QTest::mouseClick(dlg_->GetThemeButton(IDC_BTN_SETTINGS), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return dlg_->GpsPopup() != before; }, 2000));
  }
  QString Notice() const { return dlg_->GetThemeStatic(IDC_STATIC_NOTICE)->GetCaption(); }

  // One SEI unit as the camera writes it, handed over as the decoding thread does.
  static void InjectSei(double lat, double lon, double gx, double gy, double gz) {
    GpsFixMessage block;
    block.hasFix = 1;
    block.latitude = lat;
    block.longitude = lon;
    block.gx = gx;
    block.gy = gy;
    block.gz = gz;
    uint8_t unit[98] = {5, 96};
    std::memcpy(unit + 2, "Z7-GPS-SEI-BLOCK", 16);
    std::memcpy(unit + 18, &block, sizeof block);
    sei_dispatch(unit, sizeof unit);
  }

  static GpsFixMessage Fix(double lat, double lon) {
    GpsFixMessage f;
    f.hasFix = 1;
    f.latitude = lat;
    f.longitude = lon;
    return f;
  }

  maptest::TileServer tiles_;
};

TEST_F(GpsWindowTest, AClipWithItsOwnTrackIgnoresTheSeiDataWholly) {
  Open();
  Play(kTrackClip, true);
  ASSERT_GT(dlg_->m_GpsData->GetFrameCount(), 0);
  ASSERT_TRUE(WaitFor([&] { return MapOpen(); }, 5000)) << "the track opens the map";
  for (int i = 0; i < 5; ++i) {
    InjectSei(10.0, 20.0, 1.5, 0.0, 0.0);  // a fix elsewhere and a hard knock
    QTest::qWait(30);
  }
  WaitFor([] { return false; }, 1200);  // a position tick
  EXPECT_EQ(ImpactMarkers(), 0);
  EXPECT_NE(dlg_->m_lastFix.latitude, 10.0);
  // The last fix handed over is a record of the track.
  bool fromTrack = false;
  for (int i = 0; i < dlg_->m_GpsData->GetFrameCount() && !fromTrack; ++i) {
    GpsRecord r;
    fromTrack = dlg_->m_GpsData->GetGps(i, &r) && r.latitude == dlg_->m_lastFix.latitude &&
                r.longitude == dlg_->m_lastFix.longitude;
  }
  EXPECT_TRUE(fromTrack);

  // The same units on a clip without a track of its own do count (its own knock comes at 1.4 s).
  Play(kSeiClip);
  dlg_->OnBnClickedBtnMoviePlay();  // pause at the start
  QTest::qWait(300);
  ASSERT_EQ(ImpactMarkers(), 0);
  InjectSei(10.0, 20.0, 1.5, 0.0, 0.0);
  EXPECT_TRUE(WaitFor([&] { return ImpactMarkers() == 1; }, 2000));
}

TEST_F(GpsWindowTest, SeiDataOfAClipWithoutTrackOpensTheMapAndMarksImpacts) {
  Open();
  Play(kSeiClip);
  ASSERT_EQ(dlg_->m_GpsData->GetFrameCount(), 0);
  ASSERT_TRUE(WaitFor([&] { return MapOpen(); }, 5000));
  EXPECT_FALSE(dlg_->IsTimerActive(kTimerNoGps)) << "GPS arrived: the no-GPS timer is stopped";
  EXPECT_NEAR(dlg_->m_lastFix.latitude, -34.6, 0.1);
  // The camera recorded a knock at 1.4 s.
  ASSERT_TRUE(WaitFor([&] { return ImpactMarkers() > 0; }, 6000));
  const int H = dlg_->height();
  for (CEventWnd* w : dlg_->Markers().ImpactMarkers()) {
    if (!w) continue;
    EXPECT_EQ(w->geometry().top(), H - 88);
    EXPECT_EQ(w->size(), QSize(17, 20));
    EXPECT_TRUE(w->isVisible());
    bool onABucket = false;
    for (int k = 0; k < 32; ++k) onABucket |= w->x() - 145 == k * Seek()->width() / 32;
    EXPECT_TRUE(onABucket) << w->x();
  }
  // Every stop removes them.
  dlg_->MovieStop(true);
  EXPECT_EQ(ImpactMarkers(), 0);
  EXPECT_EQ(dlg_->Markers().ImpactCount(), 0);
}

TEST_F(GpsWindowTest, ImpactMarkersFollowTheThresholdTheBucketsAndTheResetAtTheThirtySecond) {
  CVelaPlayerDlg2& dlg = Open();
  dlg.AddImpactMarker(0.2, 0.2, 0.1);
  EXPECT_EQ(ImpactMarkers(), 0);
  // Thumb at the middle of the slider: the marker at the start of bucket 16.
  CThemeSlider* seek = Seek();
  seek->SetRange(0, 100);
  seek->SetPos(50);
  dlg.AddImpactMarker(0.3, 0.2, 0.0);
  ASSERT_EQ(ImpactMarkers(), 1);
  const int thumb = seek->PositionFromValue(50);
  const int x = gpsrules::ImpactMarkerX(thumb, seek->width());
  EXPECT_LE(x, thumb);
  EXPECT_GT(x + seek->width() / 32.0, thumb);
  EXPECT_EQ(dlg.Markers().ImpactMarkers()[1]->geometry(), QRect(x + 145, dlg.height() - 88, 17, 20));
  for (int i = 2; i <= 31; ++i) dlg.AddImpactMarker(0.0, 0.0, 0.5);
  EXPECT_EQ(ImpactMarkers(), 31);
  EXPECT_EQ(dlg.findChildren<CEventWnd*>().size(), 31u);
  dlg.AddImpactMarker(0.5, 0.0, 0.0);  // the 32nd
  EXPECT_EQ(ImpactMarkers(), 1);
  EXPECT_EQ(dlg.findChildren<CEventWnd*>().size(), 1u) << "the earlier windows are gone, not hidden";
}

TEST_F(GpsWindowTest, EventClipCarriesItsMarkerReplacedOnResize) {
  CVelaPlayerDlg2& dlg = Open();
  Play(kEventClip);
  ASSERT_EQ(dlg.Markers().EventMarkers().size(), 1u);
  EXPECT_EQ(dlg.Markers().EventMarkerCount(), 1);
  CEventWnd* marker = dlg.Markers().EventMarkers()[0];
  // Event time 1 s of a 2 s clip: the middle of the slider.
  const int w = Seek()->width();
  EXPECT_EQ(marker->geometry(), QRect(w / 2 + 145, dlg.height() - 88, 17, 20));
  EXPECT_TRUE(marker->isVisible());
  // Above the seek bar, below the video area.
  EXPECT_LE(marker->geometry().bottom(), Seek()->geometry().top());
  EXPECT_EQ(marker->objectName(), "300000");
  // A wider window: the marker keeps its place in the clip.
  dlg.resize(dlg.width() + 200, dlg.height() + 40);
  QApplication::processEvents();
  ASSERT_EQ(Seek()->width(), w + 200);
  EXPECT_EQ(marker->geometry(), QRect((w + 200) / 2 + 145, dlg.height() - 88, 17, 20));
  // Drawn from the marker pictures: the overlay's glyph is white, its keyed parts are not magenta.
  const QImage shot = marker->grab().toImage();
  EXPECT_EQ(shot.pixelColor(8, 5), QColor(255, 255, 255));
  EXPECT_NE(shot.pixelColor(3, 3), QColor(255, 0, 255));
  EXPECT_NE(shot.pixelColor(3, 15), QColor(255, 0, 255));
  dlg.MovieStop(true);
  EXPECT_TRUE(dlg.Markers().EventMarkers().empty());
  EXPECT_TRUE(dlg.findChildren<CEventWnd*>().empty());
}

TEST_F(GpsWindowTest, TheMapOpensDockedBesideTheWindow) {
  CVelaPlayerDlg2& dlg = Open();
  dlg.ProcessGPSData(Fix(37.5, 127.0));
  ASSERT_TRUE(MapOpen());
  CMapDlg* map = dlg.MapDlg();
  EXPECT_TRUE(map->isVisible());
  // The first place leaves room on the right where the screen has it; elsewhere the map sits inside.
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  if (work.width() >= dlg.width() + map->width()) {
    EXPECT_EQ(map->geometry().topLeft(), dlg.mapToGlobal(QPoint(dlg.width(), 0)));
  } else {
    // Inside, at the top right of the video area (which gives up a strip for it where it can).
    const QRect video = layout::VideoArea(dlg.size(), false).translated(dlg.pos());
    EXPECT_EQ(map->geometry().topRight(), video.topRight());
    if (2 * (map->width() + 3) <= video.width()) {
      EXPECT_FALSE(dlg.VideoAreaNow().translated(dlg.pos()).intersects(map->geometry()));
    }
  }
  EXPECT_TRUE(work.contains(map->geometry()));
  EXPECT_FALSE(map->IsOnline()) << "made while the internet was not reachable";
  EXPECT_EQ(map->GetBrowser()->geometry(), QRect(2, 36, map->width() - 6, map->height() - 86));
}

TEST_F(GpsWindowTest, GpsViewOffClosesTheMapAndOnWaitsForTheNextFix) {
  CVelaPlayerDlg2& dlg = Open();
  Play(kTrackClip, true);
  ASSERT_TRUE(WaitFor([&] { return MapOpen(); }, 5000));

  ClickSettings();
  EXPECT_FALSE(MapOpen()) << "closed at once";
  EXPECT_FALSE(dlg.GpsPopup());
  EXPECT_FALSE(dlg.GpsView());
  EXPECT_EQ(Profile("Environment", "GpsPopup"), "0");
  EXPECT_EQ(Notice(), "GPS View : OFF");
  WaitFor([] { return false; }, 1500);  // fixes keep coming
  EXPECT_FALSE(MapOpen());

  // Paused, no fix comes: turning the view on must open nothing by itself.
  dlg.MoviePause();
  ClickSettings();
  EXPECT_TRUE(dlg.GpsPopup());
  EXPECT_EQ(Profile("Environment", "GpsPopup"), "1");
  EXPECT_EQ(Notice(), "GPS View : ON");
  WaitFor([] { return false; }, 1200);
  EXPECT_FALSE(MapOpen()) << "nothing before the next fix";
  dlg.OnBnClickedBtnMoviePlay();  // playing again: the next fix brings it
  EXPECT_TRUE(WaitFor([&] { return MapOpen(); }, 3000)) << "the next fix brings it";
}

TEST_F(GpsWindowTest, TheMapsCloseButtonDeletesItAndTheNextClipBringsItBack) {
  CVelaPlayerDlg2& dlg = Open();
  Play(kTrackClip, true);
  ASSERT_TRUE(WaitFor([&] { return MapOpen(); }, 5000));
  QPointer<CMapDlg> map = dlg.MapDlg();
  QTest::mouseClick(map->GetThemeButton(IDC_MAP_BTN_EXIT), Qt::LeftButton);
  EXPECT_TRUE(WaitFor([&] { return !dlg.GpsView(); }, 2000));
  ASSERT_TRUE(WaitFor([&] { return map.isNull(); }, 2000)) << "the object is deleted";
  EXPECT_FALSE(MapOpen());
  EXPECT_TRUE(dlg.GpsPopup()) << "the saved preference is untouched";
  WaitFor([] { return false; }, 1500);  // fixes keep coming: no map for this clip
  EXPECT_FALSE(MapOpen());

  Play(kTrackClip, true);
  EXPECT_TRUE(dlg.GpsView());
  EXPECT_TRUE(WaitFor([&] { return MapOpen(); }, 5000));
}

TEST_F(GpsWindowTest, ASeekTellsTheMapThatThePositionJumped) {
  CVelaPlayerDlg2& dlg = Open();
  Play(kTrackClip, true);
  ASSERT_TRUE(WaitFor([&] { return MapOpen(); }, 5000));
  CMapDlg* map = dlg.MapDlg();
  ASSERT_FALSE(map->IsRefreshPending()) << "a new clip in follow mode reinitialises instead";
  dlg.OnSeekReleased(0);  // to 1 s
  EXPECT_TRUE(map->IsRefreshPending()) << "the next fix only resets the map";
}

TEST_F(GpsWindowTest, NoGpsForFourSecondsClosesTheMapButKeepsGpsView) {
  CVelaPlayerDlg2& dlg = Open();
  Play(kTrackClip);
  ASSERT_TRUE(WaitFor([&] { return MapOpen(); }, 5000));
  Play(kNoGpsClip, true);
  ASSERT_TRUE(dlg.IsTimerActive(kTimerNoGps));
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(WaitFor([&] { return !MapOpen(); }, 8000));
  EXPECT_GE(t.elapsed(), 3800);
  EXPECT_TRUE(dlg.GpsView());
  EXPECT_FALSE(dlg.IsTimerActive(kTimerNoGps));
  EXPECT_EQ(dlg.m_nNoGpsTimerId, 0u);
  // A fix afterwards opens it again.
  dlg.ProcessGPSData(Fix(1.0, 2.0));
  EXPECT_TRUE(MapOpen());
}

// Records that take long to read: playback starts at once, the map of the clip before is not closed
// for "no GPS" while they are read, and the no-GPS period is counted from when they are in. A result
// for a clip that no longer plays is dropped.
TEST_F(GpsWindowTest, SlowRecordsNeitherHoldPlaybackNorSayNoGpsEarly) {
  CVelaPlayerDlg2& dlg = Open();
  Play(kTrackClip);
  ASSERT_TRUE(WaitFor([&] { return MapOpen(); }, 5000));
  struct Delay {
    Delay() { qputenv("OVRANO_TEST_RECORDS_DELAY_MS", "5000"); }
    ~Delay() { qunsetenv("OVRANO_TEST_RECORDS_DELAY_MS"); }
  } delay;
  dlg.m_nRatePos = 0;
  ASSERT_TRUE(dlg.MoviePlay(Row(kNoGpsClip)));
  ASSERT_EQ(dlg.PlayState(), 0) << "playing before the records are in";
  ASSERT_TRUE(dlg.RecordsPending());
  EXPECT_FALSE(dlg.IsTimerActive(kTimerNoGps));
  WaitFor([] { return false; }, 4500);  // past the no-GPS period of a clip start
  EXPECT_TRUE(dlg.RecordsPending());
  EXPECT_TRUE(MapOpen()) << "no GPS was said before the records were read";
  ASSERT_TRUE(WaitFor([&] { return !dlg.RecordsPending(); }, 15000));
  EXPECT_TRUE(dlg.IsTimerActive(kTimerNoGps));
  EXPECT_TRUE(MapOpen());
  EXPECT_TRUE(WaitFor([&] { return !MapOpen(); }, 8000)) << "the clip has no GPS: the map closes after all";

  // A clip changed while its records were read: the older read's result never lands.
  const unsigned before = dlg.m_nClipSerial;
  ASSERT_TRUE(dlg.MoviePlay(Row(kTrackClip)));
  ASSERT_TRUE(dlg.MoviePlay(Row(kNoGpsClip)));
  auto stale = std::make_shared<KGPSData2>();
  ASSERT_GE(stale->Load(dlg.FileList()->GetRecord(Row(kTrackClip))->path), 0);
  ASSERT_GT(stale->GetFrameCount(), 0);
  dlg.OnClipRecordsLoaded(before + 1, stale);  // the track clip's serial
  EXPECT_EQ(dlg.m_GpsData->GetFrameCount(), 0);
  EXPECT_TRUE(dlg.RecordsPending());
  ASSERT_TRUE(WaitFor([&] { return !dlg.RecordsPending(); }, 15000));
  // The records of the clip that plays: no usable fix, where the track clip's has some.
  auto usable = [](const KGPSData2& d) {
    int n = 0;
    GpsRecord r;
    for (int i = 0; i < d.GetFrameCount(); ++i) n += d.GetGps(i, &r);
    return n;
  };
  EXPECT_GT(usable(*stale), 0);
  EXPECT_EQ(usable(*dlg.m_GpsData), 0);
}

TEST_F(GpsWindowTest, AfterAResumeTheNoGpsTimerRunsForOnePointTwoSeconds) {
  CVelaPlayerDlg2& dlg = Open();
  Play(kTrackClip);
  ASSERT_TRUE(WaitFor([&] { return MapOpen(); }, 5000));
  Play(kNoGpsClip, true);
  dlg.OnBnClickedBtnMoviePlay();  // pause
  ASSERT_EQ(dlg.PlayState(), 1);
  EXPECT_FALSE(dlg.IsTimerActive(kTimerNoGps));
  EXPECT_TRUE(dlg.m_bNoGpsTimerPaused);
  WaitFor([] { return false; }, 4500);  // paused: the map stays
  EXPECT_TRUE(MapOpen());
  dlg.OnBnClickedBtnMoviePlay();  // resume
  ASSERT_EQ(dlg.PlayState(), 0);
  EXPECT_TRUE(dlg.IsTimerActive(kTimerNoGps));
  QElapsedTimer t;
  t.start();
  ASSERT_TRUE(WaitFor([&] { return !MapOpen(); }, 4000));
  EXPECT_GE(t.elapsed(), 1000);
  EXPECT_LT(t.elapsed(), 3500) << "the short period, not the four seconds of a clip start";
  EXPECT_TRUE(dlg.GpsView());
}

TEST_F(GpsWindowTest, HealthCheckMakesTheMapAgainOnlineWithoutMovingThePlayPosition) {
  CVelaPlayerDlg2& dlg = Open();
  Play(kTrackClip, true);
  ASSERT_TRUE(WaitFor([&] { return MapOpen(); }, 5000));
  QPointer<CMapDlg> offline = dlg.MapDlg();
  ASSERT_FALSE(offline->IsOnline());
  ASSERT_TRUE(WaitFor([&] { return dlg.Player().GetPosition(0) > 0.3; }, 8000));
  dlg.OnBnClickedBtnMoviePlay();  // pause, so that the position holds still
  ASSERT_EQ(dlg.PlayState(), 1);
  const double before = dlg.Player().GetPosition(0);

  ovrano::Connectivity::SetForced(true);
  dlg.CheckMapHealth();
  QApplication::processEvents();
  EXPECT_TRUE(offline.isNull()) << "the offline map is gone";
  ASSERT_TRUE(MapOpen());
  QPointer<CMapDlg> online = dlg.MapDlg();
  EXPECT_TRUE(online->IsOnline());
  EXPECT_TRUE(online->isVisible());
  EXPECT_EQ(dlg.PlayState(), 1);
  EXPECT_NEAR(dlg.Player().GetPosition(0), before, 0.05);

  // Within the same clip and ten seconds no second replacement, whatever the map does.
  online->hide();
  dlg.CheckMapHealth();
  EXPECT_EQ(dlg.MapDlg(), online.data());

  // Nothing to mend: the check leaves a healthy map alone.
  online->show();
  dlg.CheckMapHealth();
  EXPECT_EQ(dlg.MapDlg(), online.data());
}

TEST_F(GpsWindowTest, SeiUnitsWithBadSizesAreDropped) {
  CVelaPlayerDlg2& dlg = Open();  // nothing plays: only the units made here reach the window
  EXPECT_EQ(dlg.OnUserGpsData(0), -1);
  uint8_t unit[98] = {5, 96};
  GpsFixMessage block = Fix(1.0, 2.0);
  block.gx = 2.0;
  std::memcpy(unit + 18, &block, sizeof block);

  unit[1] = 200;  // announces more than there is
  sei_dispatch(unit, sizeof unit);
  EXPECT_EQ(dlg.OnUserGpsData(sizeof unit), -1);
  unit[1] = 96;
  sei_dispatch(unit, 60);  // cut short
  EXPECT_EQ(dlg.OnUserGpsData(60), -1);
  sei_dispatch(unit, sizeof unit);
  EXPECT_EQ(dlg.OnUserGpsData(1u << 30), 0) << "a huge count copies no more than the engine keeps";
  QApplication::processEvents();  // the posted copies of the same units
  EXPECT_FALSE(MapOpen()) << "nothing plays";
  EXPECT_EQ(ImpactMarkers(), 0);
}

// The whole path with the real map page: local tiles, the internet forced reachable.
TEST_F(GpsWindowTest, EndToEndTheGpsClipDrivesTheMapAndTheEventClipItsMarker) {
  ovrano::Connectivity::SetForced(true);
  CVelaPlayerDlg2& dlg = Open();
  QElapsedTimer t;
  t.start();
  Play(kTrackClip);
  ASSERT_TRUE(WaitFor([&] { return MapOpen(); }, 5000));
  EXPECT_LT(t.elapsed(), 5000);
  CMapDlg* map = dlg.MapDlg();
  EXPECT_TRUE(map->IsOnline());
  MapPageProbe page(map);
  ASSERT_TRUE(page.Ready());
  auto js = [&](const QString& expr) { return page.Ask(expr); };
  ASSERT_TRUE(WaitFor([&] { return js("typeof g_isMapLoaded !== 'undefined' && g_isMapLoaded") == "true"; }, 15000));
  // Play it again at half speed now that the page is there, and watch the marker.
  dlg.m_nRatePos = 20;
  ASSERT_TRUE(dlg.MoviePlay(Row(kTrackClip)));
  const QString where = "g_marker ? g_marker.getLatLng().lat.toFixed(6) + ',' + g_marker.getLatLng().lng.toFixed(6) : ''";
  QSet<QString> seen;
  WaitFor([&] {
    const QString s = js(where);
    if (!s.isEmpty()) seen.insert(s);
    return seen.size() >= 2;
  }, 8000);
  EXPECT_GE(seen.size(), 2) << "the marker moves with the play position";
  EXPECT_NE(map->GetLatitudeText(), "");
  bool tiles = false;
  for (const auto& r : tiles_.Requests()) tiles |= r.path.endsWith(".png");
  EXPECT_TRUE(tiles) << "the map drew tiles from the local server";

  Play(kEventClip);
  ASSERT_EQ(dlg.Markers().EventMarkers().size(), 1u);
  EXPECT_TRUE(dlg.Markers().EventMarkers()[0]->isVisible());
  EXPECT_EQ(dlg.childAt(dlg.Markers().EventMarkers()[0]->geometry().center()), dlg.Markers().EventMarkers()[0]) << "nothing covers it";
}

// The browser engine cannot run its page (its renderer will not start): playback goes on, the map
// stays closed and one error line says so. The engine starts once per process, so the failing one
// runs in a child process of this program.
TEST_F(GpsWindowTest, EngineThatCannotStartLeavesTheMapClosedAndPlaybackRunning) {
  if (qEnvironmentVariableIsSet("OVRANO_GPS_ENGINE_CHILD")) {
    ovrano::Connectivity::SetForced(true);
    CVelaPlayerDlg2& dlg = Open();
    Play(kTrackClip, true);
    ASSERT_TRUE(WaitFor([&] { return dlg.m_bMapEngineFailed != 0; }, 20000)) << "the engine's end is noticed";
    EXPECT_FALSE(MapOpen());
    const double at = dlg.Player().GetPosition(0);
    WaitFor([] { return false; }, 1500);  // fixes keep coming
    EXPECT_FALSE(MapOpen()) << "no new map that would fail again";
    EXPECT_EQ(dlg.PlayState(), 0);
    EXPECT_GT(dlg.Player().GetPosition(0), at) << "playback goes on";
    return;
  }
  struct Mode {
    const char* what;
    bool needsSuperuser;
    const char* unset;  // variable taken out of the child's environment
    const char* flags;  // QTWEBENGINE_CHROMIUM_FLAGS
  };
  const Mode modes[] = {
      {"renderer that does not start", false, "", "--renderer-cmd-prefix=/bin/false"},
      {"superuser with the sandbox on", true, "QTWEBENGINE_DISABLE_SANDBOX", ""},
  };
  for (const Mode& m : modes) {
    if (m.needsSuperuser && ::geteuid() != 0) continue;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OVRANO_GPS_ENGINE_CHILD", "1");
    env.insert("OVRANO_TRACE", "1");
    env.insert("QTWEBENGINE_CHROMIUM_FLAGS", m.flags);
    if (*m.unset) env.remove(m.unset);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=GpsWindowTest.EngineThatCannotStartLeavesTheMapClosedAndPlaybackRunning"});
    ASSERT_TRUE(child.waitForFinished(60000)) << m.what;
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << m.what;
    EXPECT_EQ(child.exitCode(), 0) << m.what << "\n" << out.toStdString();
    int engineErrors = 0;
    for (const QString& line : err.split('\n'))
      if (line.contains("CVelaPlayerDlg2::") && line.contains("*ERR*") && line.contains("engine")) ++engineErrors;
    EXPECT_EQ(engineErrors, 1) << m.what << "\n" << err.toStdString();
  }
}

}  // namespace
