// The map window's browser host: shows the map page or the offline page in the browser engine,
// which lives in a module loaded with the first map window (MapBrowserEngine.h).
//
// All map browsers share one web profile: it identifies the program in its HTTP user agent, sends a
// Referer with every tile request, and keeps its HTTP cache in the user's cache folder so tiles
// are fetched once and reused, as tile servers ask of their clients.
#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>

class IMapBrowserEngine;

// [Map] keys of info.ini.
struct MapSettings {
  QString tileUrl;          // TileUrl: tile URL template ({z}, {x}, {y}, optional {s}); empty = OpenStreetMap
  QString tileAttribution;  // TileAttribution: attribution text for another tile server
  QString googleMapsKey;    // GoogleMapsKey: a key switches the page to the Google Maps JavaScript API
  QString referer;          // TileReferer: Referer sent with tile requests; empty = the program's own

  static MapSettings FromProfile();  // read from the profile's info.ini
};

constexpr const char* kDefaultTileUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
constexpr const char* kGoogleMapsHost = "maps.googleapis.com";

// The URL of the map page for these settings (values travel as query items, read as text by the page).
QUrl MapPageUrl(const MapSettings& settings);
// The host the connection test should probe for these settings.
QUrl MapProbeUrl(const MapSettings& settings);
// Registers the map page's resources (qrc:/map/...); CGoogle_map does it itself.
void InitMapResources();
// "OvranoViewerZ7/<version>": product and version, the user agent of every map request.
QString MapUserAgent();

class CGoogle_map : public QWidget {
  Q_OBJECT
 public:
  explicit CGoogle_map(QWidget* parent, int id = 1010);
  ~CGoogle_map() override;

  // Opens a page; the ready state drops until it has loaded.
  void Navigate(const QUrl& url);
  void Navigate(const QString& url) { Navigate(QUrl(url)); }

  // 4 once the last navigation finished loading successfully (the WebBrowser control's
  // "complete"), 1 while loading, 0 before any navigation or after a failed load.
  int GetReadyState() const { return m_readyState; }
  QUrl GetUrl() const { return m_url; }
  int GetDlgCtrlID() const { return m_id; }

  // Runs a script in the page's own context; false when there is no page.
  bool RunScript(const QString& script);

  // The browser's current picture, scaled smoothly to width x height (32-bit ARGB). Null when
  // the size is not positive.
  QImage RenderImage(int width, int height);

  // The engine's view widget (a QWebEngineView); null when the engine could not be loaded.
  QWidget* GetView() const;
  // False when the browser engine's module could not be loaded: the map stays empty.
  bool IsAvailable() const { return m_engine != nullptr; }

  // Where the module is looked for, in order (the folder named by OVRANO_PLUGIN_DIR first).
  static QStringList EngineSearchPaths();

 signals:
  void readyStateChanged(int state);
  // The page's renderer process crashed or was killed (a normal end is not reported).
  void renderProcessTerminated(bool crashed, int exitCode);

 private:
  int m_id;
  int m_readyState = 0;
  QUrl m_url;
  std::unique_ptr<IMapBrowserEngine> m_engine;
};
