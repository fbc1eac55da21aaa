// The map page in the real browser engine. A recording provider stands in for the map library, so
// the page's own rules (validity, track, centring, weight) are tested without tiles; one test runs
// the page on Leaflet itself and one checks the Google loader.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "Google_map.h"
#include "QtPrinters.h"
#include "WebHarness.h"

using namespace maptest;

namespace {

class MapPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitMapResources();
    s_profile = new QWebEngineProfile(qApp);  // off the record
    s_interceptor = new OfflineInterceptor(s_profile);
    s_profile->setUrlRequestInterceptor(s_interceptor);
    s_view = new QWebEngineView();
    s_view->setPage(new QWebEnginePage(s_profile, s_view));
    s_view->resize(544, 295);
    s_view->show();
  }
  static void TearDownTestSuite() {
    delete s_view;
    s_view = nullptr;
  }

  QWebEnginePage* Page() { return s_view->page(); }
  QVariant Js(const QString& script) { return RunJs(Page(), script); }

  // The page with the recording provider installed; `initialise` also creates the map.
  void LoadWithRecorder(bool initialise = true) {
    ASSERT_TRUE(LoadPage(s_view, QUrl("qrc:/map/map.html?provider=host")));
    const QString recorder = ReadText(OVRANO_MAP_TEST_DIR "/recorder.js");
    ASSERT_FALSE(recorder.isEmpty());
    Js(recorder);
    ASSERT_EQ(Js("g_provider = g_recorder; 'ok'").toString(), "ok");
    if (initialise) {
      ASSERT_EQ(Js("initialize(); String(g_isMapLoaded)").toString(), "true");
    }
    Js("g_recorder.reset()");
  }

  QJsonObject State() { return QJsonDocument::fromJson(Js("g_recorder.state()").toString().toUtf8()).object(); }

  static QJsonArray Point(double lat, double lon) { return QJsonArray{lat, lon}; }

  static QWebEngineProfile* s_profile;
  static OfflineInterceptor* s_interceptor;
  static QWebEngineView* s_view;
};

QWebEngineProfile* MapPageTest::s_profile = nullptr;
OfflineInterceptor* MapPageTest::s_interceptor = nullptr;
QWebEngineView* MapPageTest::s_view = nullptr;

TEST_F(MapPageTest, CallsBeforeTheMapIsLoadedDoNothingAndRaiseNothing) {
  LoadWithRecorder(false);
  const QString outcome = Js(
      "(function () { try {"
      "  updateMap1('35.1', '129.0'); updateMap2('35.2', '129.1'); refreshMap(); clearOverlays();"
      "  setCenter('35.1', '129.0'); updateMap1('0.000000', '0.000000');"
      "  return 'ok'; } catch (e) { return 'threw ' + e; } })()").toString();
  EXPECT_EQ(outcome, "ok");
  const QJsonObject s = State();
  EXPECT_TRUE(s["calls"].toArray().isEmpty());
  EXPECT_EQ(Js("String(g_isMapLoaded) + ' ' + g_preLat + ' ' + g_polyline.length").toString(), "false null 0");
}

TEST_F(MapPageTest, InitializeCreatesTheMapOnceWithTheInitialView) {
  LoadWithRecorder(false);
  Js("initialize(); initialize();");
  EXPECT_EQ(Js("JSON.stringify(g_recorder.initial)").toString(), "[37.412153,127.12406,15,\"g_map_canvas\"]");
  EXPECT_EQ(Js("g_recorder.calls.filter(function (c) { return c === 'createMap'; }).length").toInt(), 1);
}

TEST_F(MapPageTest, FirstFixDrawsOnlyTheMarkerAndTheSecondTheFirstSegment) {
  LoadWithRecorder();
  Js("updateMap1('35.100000', '129.000000')");
  QJsonObject s = State();
  EXPECT_EQ(s["markers"].toArray(), QJsonArray{Point(35.1, 129.0)});
  EXPECT_TRUE(s["segments"].toArray().isEmpty());
  EXPECT_EQ(s["centres"].toArray(), QJsonArray{Point(35.1, 129.0)});

  Js("updateMap1('35.200000', '-129.100000')");
  s = State();
  EXPECT_EQ(s["markers"].toArray(), QJsonArray{Point(35.2, -129.1)}) << "the marker moves, never doubles";
  const QJsonArray segments = s["segments"].toArray();
  ASSERT_EQ(segments.size(), 1);
  const QJsonObject seg = segments[0].toObject();
  EXPECT_EQ(seg["from"].toArray(), Point(35.1, 129.0));
  EXPECT_EQ(seg["to"].toArray(), Point(35.2, -129.1));
  EXPECT_EQ(seg["color"].toString(), "#F000F0");
  EXPECT_EQ(seg["opacity"].toDouble(), 1.0);
  EXPECT_EQ(seg["weight"].toInt(), 8);

  Js("updateMap2('35.300000', '129.200000')");
  s = State();
  EXPECT_EQ(s["segments"].toArray().size(), 2);
  EXPECT_EQ(s["centres"].toArray().size(), 2) << "updateMap2 keeps the view";
}

TEST_F(MapPageTest, RefreshMapClearsTheTrackAndMakesTheNextUpdate2Centre) {
  LoadWithRecorder();
  Js("updateMap2('10.5', '20.5'); updateMap2('10.6', '20.6');");
  EXPECT_TRUE(State()["centres"].toArray().isEmpty());
  Js("refreshMap()");
  EXPECT_TRUE(State()["segments"].toArray().isEmpty());
  Js("updateMap2('10.7', '20.7')");
  QJsonObject s = State();
  EXPECT_EQ(s["centres"].toArray(), QJsonArray{Point(10.7, 20.7)});
  EXPECT_TRUE(s["segments"].toArray().isEmpty()) << "the track starts again after a refresh";
  Js("updateMap2('10.8', '20.8')");
  s = State();
  EXPECT_EQ(s["centres"].toArray().size(), 1) << "only the first update after the refresh centres";
  EXPECT_EQ(s["segments"].toArray().size(), 1);
}

TEST_F(MapPageTest, ClearOverlaysRemovesTheTrackButKeepsTheMarker) {
  LoadWithRecorder();
  Js("updateMap1('1.5', '2.5'); updateMap1('1.6', '2.6'); updateMap1('1.7', '2.7');");
  EXPECT_EQ(State()["segments"].toArray().size(), 2);
  Js("clearOverlays()");
  QJsonObject s = State();
  EXPECT_TRUE(s["segments"].toArray().isEmpty());
  EXPECT_EQ(s["markers"].toArray(), QJsonArray{Point(1.7, 2.7)});
  EXPECT_EQ(Js("String(g_preLat) + ' ' + String(polyline) + ' ' + g_polyline.length").toString(), "null null 0");
  Js("updateMap1('1.8', '2.8')");
  EXPECT_TRUE(State()["segments"].toArray().isEmpty()) << "no segment back to the point before the clear";
}

TEST_F(MapPageTest, ZeroFixDrawsNothingButStillCentresWhenAsked) {
  LoadWithRecorder();
  Js("updateMap1('48.117300', '11.516667')");
  Js("g_recorder.reset(); updateMap1('0.000000', '0.000000')");
  QJsonObject s = State();
  EXPECT_EQ(s["markers"].toArray(), QJsonArray{Point(48.1173, 11.516667)});
  EXPECT_TRUE(s["segments"].toArray().isEmpty());
  EXPECT_EQ(s["centres"].toArray(), QJsonArray{Point(0, 0)});

  Js("g_recorder.reset(); updateMap2('0.000000', '0.000000')");
  EXPECT_TRUE(State()["centres"].toArray().isEmpty());

  Js("updateMap2('48.117400', '11.516700')");
  const QJsonArray segments = State()["segments"].toArray();
  ASSERT_EQ(segments.size(), 1);
  EXPECT_EQ(segments[0].toObject()["from"].toArray(), Point(48.1173, 11.516667)) << "the zero fix is skipped";
}

TEST_F(MapPageTest, ValidCoordFollowsLooseComparisonAndRejectsNonNumbers) {
  LoadWithRecorder();
  struct Case {
    const char* value;
    bool valid;
  } cases[] = {{"'0.000000'", false}, {"'0'", false},  {"''", false},       {"null", false},
               {"'-0.000000'", false}, {"0", false},   {"'0.000001'", true}, {"'-33.500000'", true},
               {"'90.000000'", true},  {"'NaN'", false}, {"'Infinity'", false}, {"'abc'", false}};
  for (const Case& c : cases)
    EXPECT_EQ(Js(QString("validCoord(%1)").arg(c.value)).toBool(), c.valid) << c.value;
}

TEST_F(MapPageTest, HostileArgumentsDrawNothingAndRaiseNothing) {
  LoadWithRecorder();
  const QString outcome = Js(
      "(function () { try {"
      "  updateMap1('NaN', 'NaN'); updateMap1('Infinity', '-Infinity'); updateMap1('1e999', '5');"
      "  updateMap1(null, null); updateMap1(); updateMap2('<b>', '</script>'); setCenter('x', 'y');"
      "  change_screen('-5', 'abc'); change_screen('1e12', '10');"
      "  return 'ok'; } catch (e) { return 'threw ' + e; } })()").toString();
  EXPECT_EQ(outcome, "ok");
  const QJsonObject s = State();
  EXPECT_TRUE(s["markers"].toArray().isEmpty());
  EXPECT_TRUE(s["segments"].toArray().isEmpty());
  EXPECT_TRUE(s["centres"].toArray().isEmpty()) << "text that is no number never reaches the map's centring";
}

TEST_F(MapPageTest, TrackWeightIsZoomMinusSevenAndAtLeastThree) {
  LoadWithRecorder();
  const int table[][2] = {{1, 3}, {9, 3}, {10, 3}, {11, 4}, {15, 8}, {19, 12}};
  for (const auto& row : table) {
    Js(QString("g_recorder.zoom = %1").arg(row[0]));
    EXPECT_EQ(Js("getPolylineWeight()").toInt(), row[1]) << "zoom " << row[0];
  }
  Js("g_recorder.zoom = 9; updateMap1('5.5', '6.5'); updateMap1('5.6', '6.6');");
  EXPECT_EQ(State()["segments"].toArray()[0].toObject()["weight"].toInt(), 3);
}

TEST_F(MapPageTest, TheTripIsALighterWiderLineUnderTheClipsTrackAndOutlivesIt) {
  LoadWithRecorder(false);
  // Handed over before the map exists: kept, then drawn when the map is made.
  Js("setTripTrack([[35.1, 139.1], [35.2, 139.2], ['x', 1], [95, 0], [35.3, 139.3], null, [1], [-34.6, -58.4],"
     " null, [-34.7, -58.5], [-34.8, -58.6]])");
  EXPECT_TRUE(State()["trips"].toArray().isEmpty());
  Js("initialize()");
  QJsonArray trips = State()["trips"].toArray();
  ASSERT_EQ(trips.size(), 1);
  const QJsonObject trip = trips[0].toObject();
  // Two pieces: the lone position between the breaks is no line.
  EXPECT_EQ(trip["points"].toArray(),
            (QJsonArray{QJsonArray{Point(35.1, 139.1), Point(35.2, 139.2), Point(35.3, 139.3)},
                        QJsonArray{Point(-34.7, -58.5), Point(-34.8, -58.6)}}));
  EXPECT_EQ(trip["color"].toString(), "#F7A8F7");
  EXPECT_EQ(trip["weight"].toInt(), 15 - 7 + 4);  // wider than the clip's track (8 at zoom 15)
  // The clip's own track comes and goes; the trip stays.
  Js("updateMap1('35.10', '139.10'); updateMap1('35.11', '139.11'); clearOverlays(); refreshMap()");
  EXPECT_EQ(State()["trips"].toArray().size(), 1);
  // A new trip replaces the old one; an empty one (or a single point) removes it.
  Js("setTripTrack([[36, 140], [36.1, 140.1]])");
  trips = State()["trips"].toArray();
  ASSERT_EQ(trips.size(), 1);
  EXPECT_EQ(trips[0].toObject()["points"].toArray(), (QJsonArray{QJsonArray{Point(36, 140), Point(36.1, 140.1)}}));
  Js("setTripTrack([[36, 140]])");
  EXPECT_TRUE(State()["trips"].toArray().isEmpty());
  Js("setTripTrack([[36, 140], [36.1, 140.1]]); setTripTrack([])");
  EXPECT_TRUE(State()["trips"].toArray().isEmpty());
  EXPECT_EQ(Js("(function () { try { setTripTrack('rubbish'); setTripTrack(); setTripTrack({length: 5});"
               " setTripTrack([null, null]); return 'ok ' + g_tripPoints.length; } catch (e) { return 'threw ' + e; } })()")
                .toString(),
            "ok 0");
}

TEST_F(MapPageTest, TheTripsEventsAreMarksThatOutliveTheClipsTrack) {
  LoadWithRecorder(false);
  // Handed over before the map exists: kept, then drawn when the map is made; no positions left out.
  Js("setEventMarkers([[35.1, 139.1, 'Impact'], [95, 0, 'Impact'], ['x', 1, 'Impact'], [1, 2], null,"
     " [-34.6, -58.4, 'Hard braking']])");
  EXPECT_TRUE(State()["marks"].toArray().isEmpty());
  Js("initialize()");
  EXPECT_EQ(State()["marks"].toArray(), (QJsonArray{QJsonArray{35.1, 139.1, "Impact"}, QJsonArray{-34.6, -58.4, "Hard braking"}}));
  // The clip's own track comes and goes; the marks stay.
  Js("updateMap1('35.10', '139.10'); updateMap1('35.11', '139.11'); clearOverlays(); refreshMap()");
  EXPECT_EQ(State()["marks"].toArray().size(), 2);
  // A new list replaces the marks; an empty one removes them.
  Js("setEventMarkers([[36, 140, 'Sharp turn']])");
  EXPECT_EQ(State()["marks"].toArray(), (QJsonArray{QJsonArray{36, 140, "Sharp turn"}}));
  Js("setEventMarkers([])");
  EXPECT_TRUE(State()["marks"].toArray().isEmpty());
  EXPECT_EQ(Js("(function () { try { setEventMarkers('rubbish'); setEventMarkers(); setEventMarkers({length: 5});"
               " return 'ok ' + g_eventPoints.length; } catch (e) { return 'threw ' + e; } })()")
                .toString(),
            "ok 0");
}

TEST_F(MapPageTest, ChangeScreenSizesTheMapArea) {
  LoadWithRecorder();
  EXPECT_EQ(Js("document.getElementById('g_map_canvas').offsetWidth + 'x' + "
               "document.getElementById('g_map_canvas').offsetHeight").toString(), "544x295");
  Js("change_screen('400', '150')");
  EXPECT_EQ(Js("document.getElementById('g_map_canvas').offsetWidth + 'x' + "
               "document.getElementById('g_map_canvas').offsetHeight").toString(), "400x150");
  EXPECT_TRUE(State()["calls"].toArray().contains("resize"));
}

TEST_F(MapPageTest, LongSegmentsFollowTheGreatCircleTheShortWay) {
  LoadWithRecorder();
  EXPECT_EQ(Js("JSON.stringify(geodesicPath(35.1, 129.0, 35.2, 129.1))").toString(), "[[35.1,129],[35.2,129.1]]");
  const QJsonArray path =
      QJsonDocument::fromJson(Js("JSON.stringify(geodesicPath(10, 170, 10, -170))").toString().toUtf8()).array();
  ASSERT_GT(path.size(), 10);
  EXPECT_EQ(path.last().toArray(), Point(10, 190)) << "over the date line, not around the world";
  double previous = 170;
  for (const QJsonValue& p : path) {
    const double lon = p.toArray()[1].toDouble();
    EXPECT_GE(lon, previous - 1e-9);
    EXPECT_LE(lon, 190 + 1e-9);
    EXPECT_GE(p.toArray()[0].toDouble(), 10 - 1e-9) << "a great circle bends towards the pole";
    previous = lon;
  }
}

// The page on Leaflet itself: the marker picture at 24 x 24 around its centre, the magenta track,
// the attribution. Tiles are asked for from the configured template and refused by the profile.
TEST_F(MapPageTest, LeafletDrawsMarkerTrackAndAttribution) {
  MapSettings settings;
  settings.tileUrl = "http://127.0.0.1:9/tiles/{z}/{x}/{y}.png";
  ASSERT_TRUE(LoadPage(s_view, MapPageUrl(settings)));
  ASSERT_TRUE(WaitFor([&] { return Js("String(g_isMapLoaded)").toString() == "true"; }, 5000));
  Js("updateMap1('37.412153', '127.124060'); updateMap1('37.413000', '127.125000');");
  EXPECT_EQ(Js("document.querySelectorAll('.leaflet-marker-icon').length").toInt(), 1);
  EXPECT_EQ(Js("(function () { var m = document.querySelector('.leaflet-marker-icon');"
               "  return m.src.split('/').pop() + ' ' + m.style.width + ' ' + m.style.height + ' ' +"
               "  m.style.marginLeft + ' ' + m.style.marginTop; })()").toString(),
            "marker.png 24px 24px -12px -12px");
  EXPECT_EQ(Js("(function () { var p = document.querySelectorAll('.leaflet-overlay-pane path');"
               "  return p.length + ' ' + p[0].getAttribute('stroke') + ' ' + p[0].getAttribute('stroke-width') +"
               "  ' ' + p[0].getAttribute('stroke-opacity'); })()").toString(),
            "1 #F000F0 8 1");
  EXPECT_TRUE(Js("document.querySelector('.leaflet-control-attribution').innerText").toString()
                  .contains("OpenStreetMap contributors"));
  // The poles and the date line: drawn without an error, the map stays usable.
  EXPECT_EQ(Js("(function () { try { updateMap1('90.000000', '-180.000000'); updateMap1('-90.000000', '180.000000');"
               "  updateMap1('85.000000', '179.999999'); return 'ok ' + document.querySelectorAll("
               "  '.leaflet-marker-icon').length; } catch (e) { return 'threw ' + e; } })()").toString(),
            "ok 1");
  EXPECT_EQ(Js("String(isFinite(g_map.getCenter().lat) && isFinite(g_map.getZoom()))").toString(), "true");
  EXPECT_TRUE(WaitFor([&] {
    for (const QString& u : s_interceptor->Blocked())
      if (u.startsWith("http://127.0.0.1:9/tiles/15/")) return true;
    return false;
  }, 5000)) << "tiles come from the configured template";
}

TEST_F(MapPageTest, AGoogleKeyLoadsTheGoogleMapsApiWithTheLoaderQuery) {
  MapSettings settings;
  settings.googleMapsKey = "AIzaTestKey_0123456789-abcdefghijklmnop";
  ASSERT_TRUE(LoadPage(s_view, MapPageUrl(settings)));
  ASSERT_TRUE(WaitFor([&] { return Js("String(!!document.querySelector('script[src*=\"/maps/api/js\"]'))")
                                         .toString() == "true"; }, 5000));
  EXPECT_EQ(Js("document.querySelector('script[src*=\"/maps/api/js\"]').src").toString(),
            "https://maps.googleapis.com/maps/api/js?v=3.&key=AIzaTestKey_0123456789-abcdefghijklmnop"
            "&sensor=false&region=GB&language=ja&callback=initialize");
  EXPECT_EQ(Js("(function () { try { updateMap1('1.5', '2.5'); return String(g_isMapLoaded); }"
               " catch (e) { return 'threw'; } })()").toString(), "false")
      << "without the API the map stays unloaded and calls are harmless";
}

}  // namespace
