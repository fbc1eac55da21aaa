// The map window with its real browser: offline page and the return of the connection, the map
// page drawn through the window's scripts, tiles from the configured server with the program's
// user agent and Referer, the HTTP cache, bad tile servers, and the map picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QWebEngineView>

#include "Google_map.h"
#include "MapDlg.h"
#include "QtPrinters.h"
#include "TileServer.h"
#include "WebHarness.h"
#include "platform/Connectivity.h"

using namespace maptest;

namespace {

// Builds a GPS message with its fix flag set; fields not assigned here keep whatever
// GpsFixMessage's construction gives them.
GpsFixMessage Fix(double lat, double lon, double speed = 0.0) {
  GpsFixMessage m;
  m.hasFix = 1;
  m.latitude = lat;
  m.longitude = lon;
  m.speed = speed;
  return m;
}

class MapWindowWebTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite and points the XDG config and cache directories into a temporary
  // home. The program then reads the info.ini written here and starts with an empty HTTP cache.
  // The cache test relies on that cache surviving from one window to the next.
  static void SetUpTestSuite() {
    // A profile of our own: info.ini names the local tile server; a fresh HTTP cache.
    s_home = new QTemporaryDir();
    qputenv("XDG_CONFIG_HOME", (s_home->path() + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (s_home->path() + "/cache").toUtf8());
    // The server has to exist before the ini is written, because Template() puts the port it
    // listened on into the TileUrl value.
    s_server = new TileServer();
    QDir().mkpath(s_home->path() + "/config/Ovrano Viewer Z7");
    QFile ini(s_home->path() + "/config/Ovrano Viewer Z7/info.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QString("[Map]\r\nTileUrl=%1\r\n").arg(s_server->Template()).toUtf8());
  }
  static void TearDownTestSuite() {
    delete s_server;
    delete s_home;
  }
  // Tests that delete the window themselves set dlg to nullptr, so this delete then does nothing.
  // Clearing the forced state stops one test's connectivity from carrying into the next.
  void TearDown() override {
    delete dlg;
    dlg = nullptr;
    ovrano::Connectivity::SetForced(std::nullopt);
  }

  // Connectivity is forced before Create, and the offline test expects the offline page to be
  // loaded when it is false. SetViewerPos gets the window's own size, and the browser's geometry
  // follows from it.
  void Open(bool online) {
    ovrano::Connectivity::SetForced(online);
    dlg = new CMapDlg(&owner);
    dlg->Create();
    dlg->show();
    dlg->SetViewerPos(0, 0, dlg->width(), dlg->height());
  }
  // The window's browser view is taken to be a QWebEngineView; the scripts run on its page.
  QWebEnginePage* Page() { return qobject_cast<QWebEngineView*>(dlg->GetBrowser()->GetView())->page(); }
  QVariant Js(const QString& s) { return RunJs(Page(), s); }
  // Waits in two stages: first the browser's ready state must reach 4, then the page's script must
  // report g_isMapLoaded. The typeof guard keeps the script from failing before the variable
  // exists, and String() makes the result comparable with "true". Each stage has WaitFor's
  // 10-second limit.
  bool WaitForMap() {
    return WaitFor([&] { return dlg->GetBrowser()->GetReadyState() == 4; }) &&
           WaitFor([&] { return Js("String(typeof g_isMapLoaded !== 'undefined' && g_isMapLoaded)") == "true"; });
  }
  // After handing over the fix, pending events are delivered, so whatever the window posts in
  // response is under way before the caller starts waiting on the page.
  void Feed(const GpsFixMessage& f) {
    dlg->SetGpsData(&f);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  // The server is shared by the suite and its list is never cleared, so the count grows across
  // tests. Callers compare it with a value taken earlier, not with zero.
  int TileRequests() {
    int n = 0;
    for (const auto& r : s_server->Requests())
      if (r.path.endsWith(".png")) ++n;
    return n;
  }

  static QTemporaryDir* s_home;
  static TileServer* s_server;
  QWidget owner;
  CMapDlg* dlg = nullptr;
};

QTemporaryDir* MapWindowWebTest::s_home = nullptr;
TileServer* MapWindowWebTest::s_server = nullptr;

TEST_F(MapWindowWebTest, OfflineStartShowsTheOfflinePageAndTheConnectionsReturnHidesTheWindow) {
  Open(false);
  EXPECT_FALSE(dlg->IsOnline());
  ASSERT_TRUE(WaitFor([&] { return dlg->GetBrowser()->GetReadyState() == 4; }));
  EXPECT_TRUE(dlg->GetBrowser()->GetUrl().toLocalFile().endsWith("/GuiConfig/notconnect.htm"));
  EXPECT_EQ(Js("document.title").toString(), "No network connection");
  EXPECT_EQ(dlg->GetLatitudeText(), "");
  EXPECT_EQ(dlg->GetSpeedText(), "");
  // For a 400x300 window this expects the browser at (2,36) with size 394x214.
  EXPECT_EQ(dlg->GetBrowser()->geometry(), QRect(2, 36, dlg->width() - 6, dlg->height() - 86));

  dlg->EnableGpsTimer(true);
  ovrano::Connectivity::SetForced(true);
  EXPECT_TRUE(WaitFor([&] { return !dlg->isVisible(); }, 3000)) << "the next tick hides the offline window";
}

TEST_F(MapWindowWebTest, FixesAreDrawnOnTheMapPageWithTilesFromTheConfiguredServer) {
  // Taken before the window opens, because earlier tests have already added requests to the shared
  // server.
  const int before = TileRequests();
  Open(true);
  EXPECT_FALSE(dlg->ExecuteJScript("1")) << "no script before the page has loaded";
  ASSERT_TRUE(WaitForMap());
  EXPECT_EQ(dlg->GetBrowser()->GetUrl().scheme(), "qrc");
  // The map area follows the browser's size.
  ASSERT_TRUE(WaitFor([&] {
    return Js("document.getElementById('g_map_canvas').offsetWidth").toInt() == dlg->GetBrowser()->width();
  }));

  // Two fixes make one track line in the overlay pane and one marker. The text shows the latest
  // fix: 37.413 gives 0.413*60 = 24.78', and 0.78*60 = 46.80".
  Feed(Fix(37.412153, 127.124060, 50.0));
  Feed(Fix(37.413000, 127.125000, 50.0));
  EXPECT_TRUE(WaitFor([&] { return Js("document.querySelectorAll('.leaflet-overlay-pane path').length") == 1; }));
  EXPECT_EQ(Js("document.querySelectorAll('.leaflet-marker-icon').length").toInt(), 1);
  EXPECT_EQ(dlg->GetLatitudeText(), "37 24'46.80\" N");

  ASSERT_TRUE(WaitFor([&] { return TileRequests() > before; }));
  const TileServer::Request& r = s_server->Requests().back();
  // With the {z}/{x}/{y}.png template, the first path component is the zoom, here 15.
  EXPECT_TRUE(r.path.startsWith("/15/")) << r.path.toStdString();
  EXPECT_EQ(r.headers.value("user-agent"), MapUserAgent().toUtf8());
  EXPECT_TRUE(MapUserAgent().startsWith("OvranoViewerZ7/"));
  EXPECT_EQ(r.headers.value("referer"), "http://ovrano-viewer-z7.invalid/") << "the program, as an origin of the tile's scheme";
}

TEST_F(MapWindowWebTest, TilesAreTakenFromTheCacheTheSecondTime) {
  Open(true);
  ASSERT_TRUE(WaitForMap());
  ASSERT_TRUE(WaitFor([&] { return TileRequests() > 0; }));
  // Let the first load settle, then open the same view again.
  WaitFor([] { return false; }, 1500);
  QSet<QByteArray> seen;
  for (const auto& r : s_server->Requests()) seen.insert(r.path);
  // Marks where the second window's requests begin in the shared list.
  const size_t count = s_server->Requests().size();
  delete dlg;
  dlg = nullptr;
  Open(true);
  ASSERT_TRUE(WaitForMap());
  WaitFor([] { return false; }, 1500);
  int again = 0;
  for (size_t i = count; i < s_server->Requests().size(); ++i)
    if (seen.contains(s_server->Requests()[i].path)) ++again;
  EXPECT_EQ(again, 0) << "tiles already fetched come from the HTTP cache";
}

TEST_F(MapWindowWebTest, AForbiddingOrSilentTileServerLeavesThePageResponsive) {
  // Each mode shifts the latitude by its enum value: Forbidden gives -34.5/-34.6 and Silent gives
  // -35.5/-35.6. Each pass then views tiles that were never fetched. The 6*7 script shows the page
  // still answers scripts.
  for (TileServer::Mode mode : {TileServer::Mode::Forbidden, TileServer::Mode::Silent}) {
    s_server->SetMode(mode);
    Open(true);
    ASSERT_TRUE(WaitForMap());
    // A view no tile was fetched for yet.
    Feed(Fix(-33.5 - static_cast<int>(mode), 151.25));
    Feed(Fix(-33.6 - static_cast<int>(mode), 151.35));
    EXPECT_TRUE(WaitFor([&] { return Js("document.querySelectorAll('.leaflet-overlay-pane path').length") == 1; }));
    EXPECT_EQ(Js("6 * 7").toInt(), 42);
    delete dlg;
    dlg = nullptr;
  }
  // The shared server goes back to serving tiles so the tests that follow get images.
  s_server->SetMode(TileServer::Mode::Tiles);
}

TEST_F(MapWindowWebTest, MapImageHasTheRequestedSize) {
  Open(true);
  ASSERT_TRUE(WaitForMap());
  Feed(Fix(37.412153, 127.124060));
  WaitFor([] { return false; }, 800);  // tiles and marker on screen

  const QImage image = dlg->GetMapImage(200, 100);
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(200, 100));
  EXPECT_EQ(image.depth(), 32);
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
  // Sampling every fourth pixel of a 200x100 image gives 50*25 = 1250 samples.
  EXPECT_GT(colours.size(), 8) << "the picture shows the map, not a blank area";

  const QSize browser = dlg->GetBrowser()->size();
  // A height of 0 follows the browser's aspect with integer division: a 660x400 browser gives
  // 330x200.
  EXPECT_EQ(dlg->GetMapImage(330, 0).size(), QSize(330, browser.height() * 330 / browser.width()));
  EXPECT_TRUE(dlg->GetMapImage(0, 100).isNull());
}

}  // namespace
