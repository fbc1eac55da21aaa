// The map window's rules without a browser: the script texts, the position and speed texts, the
// follow and refresh rules, closing, and the drag snapping. Scripts are recorded instead of run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWidget>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <QContextMenuEvent>
#include <QDir>
#include <QTemporaryDir>

#include "Google_map.h"
#include "MapDlg.h"
#include "SpeedUnitSetting.h"
#include "ThemeClass/ThemeButton.h"
#include "platform/Profile.h"
#include "QtPrinters.h"
#include "platform/Connectivity.h"

namespace {

using mapdlg::SnapMovingRect;

class RecordingMapDlg : public CMapDlg {
 public:
  using CMapDlg::CMapDlg;
  using CMapDlg::OnCommand;
  using CMapDlg::OnTimer;
  bool ExecuteJScript(const QString& script) override {
    scripts << script;
    return true;
  }
  QStringList TakeScripts() {
    QStringList s = scripts;
    scripts.clear();
    return s;
  }
  QStringList scripts;
};

// The main window's stand-in: keeps the messages the map window posts to it.
class Owner : public QWidget {
 public:
  bool event(QEvent* e) override {
    if (e->type() == WindowMessage::EventType()) {
      auto* m = static_cast<WindowMessage*>(e);
      messages.push_back({m->msg, m->wParam});
      return true;
    }
    return QWidget::event(e);
  }
  std::vector<std::pair<UINT, WPARAM>> messages;
};

GpsFixMessage Fix(double lat, double lon, double speed = 0.0, uint8_t unit = 0) {
  GpsFixMessage m;
  m.hasFix = 1;
  m.speedUnit = unit;
  m.latitude = lat;
  m.longitude = lon;
  m.speed = speed;
  return m;
}

void Pump() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

class MapDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ovrano::Connectivity::SetForced(true);
    dlg = new RecordingMapDlg(&owner);
    dlg->Create();
    Pump();
    dlg->TakeScripts();
  }
  void TearDown() override {
    delete dlg;
    ovrano::Connectivity::SetForced(std::nullopt);
  }
  QStringList Feed(const GpsFixMessage& fix) {
    dlg->SetGpsData(&fix);
    Pump();
    return dlg->TakeScripts();
  }
  Owner owner;
  RecordingMapDlg* dlg = nullptr;
};

TEST(MapText, ScriptTextsForEverySignAndMode) {
  struct Case {
    bool follow, south, west;
    const char* script;
  } cases[] = {
      {true, false, false, "updateMap1('37.412153', '127.124060')"},
      {true, false, true, "updateMap1('37.412153', '-127.124060')"},
      {true, true, false, "updateMap1('-37.412153', '127.124060')"},
      {true, true, true, "updateMap1('-37.412153', '-127.124060')"},
      {false, false, false, "updateMap2('37.412153', '127.124060')"},
      {false, false, true, "updateMap2('37.412153', '-127.124060')"},
      {false, true, false, "updateMap2('-37.412153', '127.124060')"},
      {false, true, true, "updateMap2('-37.412153', '-127.124060')"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mapdlg::UpdateScript(c.follow, c.south, c.west, "37.412153", "127.124060"), c.script);
  EXPECT_EQ(mapdlg::UpdateScript(true, false, false, "", ""), "updateMap1('0.0', '0.0')");
}

TEST(MapText, CoordinatesPrintSixDecimalsOfTheAbsoluteValue) {
  EXPECT_EQ(mapdlg::FormatCoord(-33.5, 90), "33.500000");
  EXPECT_EQ(mapdlg::FormatCoord(151.25, 180), "151.250000");
  EXPECT_EQ(mapdlg::FormatCoord(-180.0, 180), "180.000000");
  EXPECT_EQ(mapdlg::FormatCoord(0.0000004, 90), "0.000000");
  // Values that are no coordinate become 0 (never "nan", "inf" or a 300-digit text).
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(), -1e308, 90.000001};
  for (double v : bad) EXPECT_EQ(mapdlg::FormatCoord(v, 90), "0.000000") << v;
}

TEST(MapText, DegreesMinutesSeconds) {
  struct Case {
    const char* value;
    bool negative;
    char pos, neg;
    const char* text;
  } cases[] = {
      {"37.412153", false, 'N', 'S', "37 24'43.75\" N"},
      {"33.500000", true, 'N', 'S', "33 30'0.00\" S"},
      {"151.250000", false, 'E', 'W', "151 15'0.00\" E"},
      {"0.000000", true, 'E', 'W', "0 0'0.00\" W"},
      {"180.000000", false, 'E', 'W', "180 0'0.00\" E"},
      {"", false, 'N', 'S', "0 0'0.00\" N"},
      {"rubbish", false, 'N', 'S', "0 0'0.00\" N"},
  };
  for (const Case& c : cases) EXPECT_EQ(mapdlg::DmsText(c.value, c.negative, c.pos, c.neg), c.text) << c.value;
}

TEST(MapText, SpeedInKilometresPerHour) {
  EXPECT_EQ(mapdlg::SpeedText(0, 60.9), "         60 km/h");
  EXPECT_EQ(mapdlg::SpeedText(1, 60.0), "         96 km/h");
  EXPECT_EQ(mapdlg::SpeedText(1, 0.0), "         0 km/h");
  EXPECT_FALSE(mapdlg::SpeedText(2, 60.0).has_value());
  EXPECT_FALSE(mapdlg::SpeedText(255, 60.0).has_value());
  EXPECT_EQ(mapdlg::SpeedText(0, std::nan("")), "         0 km/h");
  EXPECT_EQ(mapdlg::SpeedText(1, 1e300), "         1000000 km/h");
}

TEST(MapText, SpeedInMilesPerHour) {
  using telemetry::SpeedUnit;
  struct Case {
    int unit;
    double speed;
    const char* text;
  } cases[] = {
      {0, 60.0, "         37 mph"},  // 37.28
      {1, 60.0, "         60 mph"},  // a mile-per-hour record as it is
      {1, 1.0, "         1 mph"},
      {0, 1.609344, "         1 mph"},
      {0, 0.0, "         0 mph"},
      {0, std::nan(""), "         0 mph"},
  };
  for (const Case& c : cases) EXPECT_EQ(mapdlg::SpeedText(c.unit, c.speed, SpeedUnit::Mph), c.text) << c.speed;
  EXPECT_FALSE(mapdlg::SpeedText(2, 60.0, SpeedUnit::Mph).has_value());
  // km/h stays exactly as it was.
  EXPECT_EQ(mapdlg::SpeedText(1, 1.0, SpeedUnit::Kmh), "         1 km/h");
  EXPECT_EQ(mapdlg::SpeedText(0, 60.9, SpeedUnit::Kmh), mapdlg::SpeedText(0, 60.9));
}

TEST(MapText, TripScriptListsPositionsWithSixDecimals) {
  using telemetry::GeoPoint;
  EXPECT_EQ(mapdlg::TripTrackScript({}), "setTripTrack([])");
  EXPECT_EQ(mapdlg::TripTrackScript({GeoPoint{35.5, -139.25}, GeoPoint{-0.0000004, 180}}),
            "setTripTrack([[35.500000,-139.250000],[-0.000000,180.000000]])");
  // Values that are no position are left out: the script only ever holds numbers.
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(mapdlg::TripTrackScript({GeoPoint{1, inf}, GeoPoint{91, 0}, GeoPoint{1, 2}}),
            "setTripTrack([[1.000000,2.000000]])");
  // Breaks between positions; none at the ends, one for several.
  const GeoPoint brk{std::nan(""), 0};
  EXPECT_EQ(mapdlg::TripTrackScript({brk, GeoPoint{1, 2}, brk, brk, GeoPoint{3, 4}, GeoPoint{5, 6}, brk}),
            "setTripTrack([[1.000000,2.000000],null,[3.000000,4.000000],[5.000000,6.000000]])");
}

TEST(MapText, EventMarkersScriptHoldsPositionsAndPlainLabelsOnly) {
  using mapdlg::EventMark;
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<EventMark> marks;
    const char* script;
  };
  const Case cases[] = {
      {{}, "setEventMarkers([])"},
      {{{35.5, -139.25, "Hard braking"}, {-1, 2, "Impact"}},
       "setEventMarkers([[35.500000,-139.250000,\"Hard braking\"],[-1.000000,2.000000,\"Impact\"]])"},
      // No position: left out.
      {{{1, inf, "Impact"}, {91, 0, "Impact"}, {std::nan(""), 0, "Impact"}, {3, 4, "Sharp turn"}},
       "setEventMarkers([[3.000000,4.000000,\"Sharp turn\"]])"},
      // A label cannot end the string or the script.
      {{{0, 0, std::string("a\"b');</script>\\\n\0c", 19)}}, "setEventMarkers([[0.000000,0.000000,\"ab/scriptc\"]])"},
  };
  for (const Case& c : cases) EXPECT_EQ(mapdlg::EventMarkersScript(c.marks), c.script) << c.script;
}

TEST(MapSnap, KeepsTheGripAndSnapsEdgesWithinTwentyPixels) {
  const QRect work(0, 0, 1920, 1040);
  const QPoint grip(100, 10);
  const QSize size(400, 300);
  struct Case {
    QPoint topLeft;  // proposed
    QPoint cursor;
    QPoint expected;
  } cases[] = {
      {{500, 300}, {600, 310}, {500, 300}},     // nothing near an edge
      {{15, 300}, {115, 310}, {0, 300}},        // left edge snaps
      {{-19, 300}, {81, 310}, {0, 300}},        // also from outside
      {{20, 300}, {120, 310}, {20, 300}},       // 20 is not "within 20"
      {{500, 19}, {600, 29}, {500, 0}},         // top edge
      {{1510, 300}, {1610, 310}, {1520, 300}},  // right edge (1910 -> 1920)
      {{500, 745}, {600, 755}, {500, 740}},     // bottom edge (1045 -> 1040)
      {{10, 735}, {110, 745}, {0, 740}},        // a corner snaps both ways
      {{500, 300}, {650, 310}, {550, 300}},     // cursor 50 px off the grip: back under the cursor
      {{500, 300}, {615, 310}, {500, 300}},     // 15 px off: left alone
  };
  for (const Case& c : cases)
    EXPECT_EQ(SnapMovingRect(QRect(c.topLeft, size), c.cursor, grip, work).topLeft(), c.expected)
        << c.topLeft.x() << "," << c.topLeft.y();
  // The work area of a second monitor.
  EXPECT_EQ(SnapMovingRect(QRect(QPoint(1930, 100), size), QPoint(2030, 110), grip, QRect(1920, 0, 1280, 1024))
                .topLeft(),
            QPoint(1920, 100));
}

TEST_F(MapDlgTest, FixesBecomeScriptsAndTexts) {
  EXPECT_EQ(Feed(Fix(-33.5, 151.25)), QStringList{"updateMap1('-33.500000', '151.250000')"});
  EXPECT_EQ(dlg->GetLatitudeText(), "33 30'0.00\" S");
  EXPECT_EQ(dlg->GetLongitudeText(), "151 15'0.00\" E");
  EXPECT_EQ(Feed(Fix(37.412153, -122.0)), QStringList{"updateMap1('37.412153', '-122.000000')"});
  EXPECT_EQ(dlg->GetLatitudeText(), "37 24'43.75\" N");
  EXPECT_EQ(dlg->GetLongitudeText(), "122 0'0.00\" W");
}

TEST_F(MapDlgTest, SpeedTextFollowsTheUnit) {
  Feed(Fix(1.5, 2.5, 60.0, 1));
  EXPECT_EQ(dlg->GetSpeedText(), "         96 km/h");
  Feed(Fix(1.5, 2.5, 42.7, 0));
  EXPECT_EQ(dlg->GetSpeedText(), "         42 km/h");
  Feed(Fix(1.5, 2.5, 99.0, 3));
  EXPECT_EQ(dlg->GetSpeedText(), "         42 km/h") << "an unknown unit leaves the text";
}

TEST_F(MapDlgTest, RightClickOnTheSpeedSwitchesTheUnitAndWritesIt) {
  // A profile of its own.
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
  ASSERT_TRUE(QDir().mkpath(home.path() + "/Ovrano Viewer Z7"));
  const std::string ini = GetIniFolder() + "info.ini";
  struct Restore {
    QByteArray config;
    ~Restore() {
      if (config.isNull()) qunsetenv("XDG_CONFIG_HOME"); else qputenv("XDG_CONFIG_HOME", config);
      SpeedUnitSetting::Instance().Reload();
    }
  } restore{oldConfig};
  SpeedUnitSetting::Instance().Reload();  // no key: km/h
  Feed(Fix(1.5, 2.5, 60.0, 0));
  EXPECT_EQ(dlg->GetSpeedText(), "         60 km/h");

  CThemeButton* speed = dlg->GetThemeButton(IDC_MAP_BTN_SPEED);
  ASSERT_NE(speed, nullptr);
  auto rightClick = [&] {
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), speed->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(speed, &e);
    Pump();
  };
  rightClick();
  EXPECT_EQ(dlg->GetSpeedText(), "         37 mph") << "the shown speed changes at once";
  std::string value;
  ReadIniString(ini, "Environment", "SpeedUnit", value);
  EXPECT_EQ(value, "mph");
  Feed(Fix(1.5, 2.5, 60.0, 1));
  EXPECT_EQ(dlg->GetSpeedText(), "         60 mph");
  rightClick();
  EXPECT_EQ(dlg->GetSpeedText(), "         96 km/h");
  ReadIniString(ini, "Environment", "SpeedUnit", value);
  EXPECT_EQ(value, "km/h");
  // Its command (a left click) does nothing to the unit.
  dlg->OnCommand(IDC_MAP_BTN_SPEED, 0);
  Pump();
  EXPECT_EQ(SpeedUnitSetting::Instance().Unit(), telemetry::SpeedUnit::Kmh);
}

TEST_F(MapDlgTest, HostileFixesOnlyEverGiveFormattedNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const GpsFixMessage fixes[] = {Fix(std::nan(""), 10.0), Fix(inf, -inf),     Fix(1e308, -1e308),
                                 Fix(90.0, -180.0),       Fix(-90.0, 180.0),  Fix(0.0, 0.0),
                                 Fix(45.0, std::nan(""), std::nan(""), 1)};
  const QRegularExpression shape(R"(^updateMap1\('-?\d{1,3}\.\d{6}', '-?\d{1,3}\.\d{6}'\)$)");
  QStringList all;
  for (const GpsFixMessage& f : fixes) all << Feed(f);
  ASSERT_EQ(all.size(), 7);
  for (const QString& s : all) EXPECT_TRUE(shape.match(s).hasMatch()) << s.toStdString();
  EXPECT_EQ(all[0], "updateMap1('0.000000', '0.000000')") << "half a position is no position";
  EXPECT_EQ(all[2], "updateMap1('0.000000', '0.000000')");
  EXPECT_EQ(all[3], "updateMap1('90.000000', '-180.000000')");
  EXPECT_EQ(all[4], "updateMap1('-90.000000', '180.000000')");
  EXPECT_EQ(dlg->GetSpeedText(), "         0 km/h");
}

TEST_F(MapDlgTest, ABurstOfFixesIsDrawnOnceWithTheLatest) {
  for (int i = 0; i < 5000; ++i) {
    const GpsFixMessage f = Fix(10.0 + i * 1e-4, 20.0);
    dlg->SetGpsData(&f);
  }
  Pump();
  EXPECT_EQ(dlg->TakeScripts(), QStringList{"updateMap1('10.499900', '20.000000')"});
}

TEST_F(MapDlgTest, AJumpWhileFollowingClearsTheTrackThenResetsThenDraws) {
  Feed(Fix(1.5, 2.5));
  dlg->NotifyPositionJump();
  Pump();
  EXPECT_EQ(dlg->TakeScripts(), QStringList{"clearOverlays()"});
  EXPECT_EQ(Feed(Fix(1.6, 2.6)), QStringList{"refreshMap()"});
  EXPECT_EQ(Feed(Fix(1.7, 2.7)), QStringList{"updateMap1('1.700000', '2.700000')"});
}

TEST_F(MapDlgTest, AJumpWithoutFollowingOnlyResetsOnTheNextFix) {
  dlg->OnCommand(IDC_MAP_BTN_REPOS, 0);
  ASSERT_FALSE(dlg->IsFollowing());
  Feed(Fix(1.5, 2.5));
  dlg->NotifyPositionJump();
  Pump();
  EXPECT_TRUE(dlg->TakeScripts().isEmpty());
  EXPECT_EQ(Feed(Fix(1.6, 2.6)), QStringList{"refreshMap()"});
  EXPECT_EQ(Feed(Fix(1.7, 2.7)), QStringList{"updateMap2('1.700000', '2.700000')"});
}

TEST_F(MapDlgTest, ANewClipResetsTheMapAtOnceWhenFollowingElseOnTheNextFix) {
  dlg->NotifyMovieFileChange();
  Pump();
  EXPECT_EQ(dlg->TakeScripts(), QStringList{"refreshMap()"});
  EXPECT_FALSE(dlg->IsRefreshPending());
  EXPECT_EQ(Feed(Fix(5.5, 6.5)), QStringList{"updateMap1('5.500000', '6.500000')"});

  dlg->OnCommand(IDC_MAP_BTN_REPOS, 0);
  dlg->NotifyMovieFileChange();
  Pump();
  EXPECT_TRUE(dlg->TakeScripts().isEmpty());
  EXPECT_TRUE(dlg->IsRefreshPending());
  EXPECT_EQ(Feed(Fix(5.6, 6.6)), QStringList{"refreshMap()"});
  EXPECT_EQ(Feed(Fix(5.7, 6.7)), QStringList{"updateMap2('5.700000', '6.700000')"});
}

TEST_F(MapDlgTest, OfflineFixesRunNoScript) {
  ovrano::Connectivity::SetForced(false);
  EXPECT_TRUE(Feed(Fix(1.5, 2.5, 50.0)).isEmpty());
  dlg->NotifyPositionJump();
  dlg->NotifyMovieFileChange();
  Pump();
  EXPECT_TRUE(dlg->TakeScripts().isEmpty());
}

TEST_F(MapDlgTest, CloseTellsTheMainWindowAndStopsTheTimer) {
  int closed = 0;
  QObject::connect(dlg, &CMapDlg::gpsViewClosed, [&] { ++closed; });
  dlg->show();
  dlg->EnableGpsTimer(true);
  ASSERT_TRUE(dlg->IsTimerActive(kMapConnectionTimerId));
  SendMessage(dlg, WM_COMMAND, IDC_MAP_BTN_EXIT, 0);
  Pump();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(dlg->IsTimerActive(kMapConnectionTimerId));
  EXPECT_FALSE(dlg->isVisible());
  ASSERT_EQ(owner.messages.size(), 1u);
  EXPECT_EQ(owner.messages[0].first, WM_COMMAND);
  EXPECT_EQ(owner.messages[0].second, static_cast<WPARAM>(ID_DELETE_MAP_DLG));
}

TEST_F(MapDlgTest, FullScreenButtonMaximisesAndResizesTheMapArea) {
  dlg->show();
  dlg->SetViewerPos(0, 0, dlg->width(), dlg->height());
  dlg->TakeScripts();
  dlg->OnCommand(IDC_MAP_BTN_FULL, 0);
  EXPECT_TRUE(dlg->isMaximized());
  QStringList scripts = dlg->TakeScripts();
  ASSERT_FALSE(scripts.isEmpty());
  EXPECT_EQ(scripts.last(), QString("change_screen('%1', '%2')").arg(dlg->width() - 5).arg(dlg->height() - 89));
  dlg->OnCommand(IDC_MAP_BTN_FULL, 0);
  EXPECT_FALSE(dlg->isMaximized());
  scripts = dlg->TakeScripts();
  ASSERT_FALSE(scripts.isEmpty());
  EXPECT_EQ(scripts.last(), QString("change_screen('%1', '%2')").arg(dlg->width() - 5).arg(dlg->height() - 89));
  dlg->OnCommand(IDC_MAP_BTN_MIN, 0);
  EXPECT_TRUE(dlg->isMinimized());
}

TEST_F(MapDlgTest, ScriptTextDoesNotDependOnTheDecimalSeparatorOfTheLocale) {
  // A locale with a decimal comma, made at build time (the system may have none installed).
  setenv("LOCPATH", OVRANO_MAP_TEST_LOCALES, 1);
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no decimal-comma locale could be made";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  const QStringList scripts = Feed(Fix(-33.5, 151.25, 60.0, 1));
  const QString lat = dlg->GetLatitudeText();
  std::setlocale(LC_NUMERIC, before.c_str());
  ASSERT_STREQ(probe, "1,5") << "the locale really uses a comma";
  EXPECT_EQ(scripts, QStringList{"updateMap1('-33.500000', '151.250000')"});
  EXPECT_EQ(lat, "33 30'0.00\" S");
}

}  // namespace

namespace {

TEST(MapPageAddress, SettingsTravelIntactAsQueryItems) {
  MapSettings s;
  s.tileUrl = "https://tiles.example.org/{z}/{x}/{y}.png?key=a%2Fb&style=x y#frag";
  s.tileAttribution = "Tiles & data: <Example> 100%";
  const QUrl url = MapPageUrl(s);
  EXPECT_EQ(url.scheme(), "qrc");
  EXPECT_EQ(url.path(), "/map/map.html");
  const QUrlQuery query(url);
  EXPECT_EQ(query.queryItemValue("tiles", QUrl::FullyDecoded), s.tileUrl);
  EXPECT_EQ(query.queryItemValue("attribution", QUrl::FullyDecoded), s.tileAttribution);
  EXPECT_FALSE(query.hasQueryItem("key"));

  s.googleMapsKey = "AIzaKey-123";
  const QUrlQuery google(MapPageUrl(s));
  EXPECT_EQ(google.queryItemValue("key", QUrl::FullyDecoded), "AIzaKey-123");
  EXPECT_FALSE(google.hasQueryItem("tiles")) << "with a key the page uses the Google map";
  EXPECT_EQ(MapProbeUrl(s).host(), "maps.googleapis.com");

  EXPECT_EQ(MapPageUrl(MapSettings()).toString(), "qrc:/map/map.html");
  EXPECT_EQ(MapProbeUrl(MapSettings()).host(), "tile.openstreetmap.org");
}

}  // namespace
