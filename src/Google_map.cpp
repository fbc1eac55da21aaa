/*
 * Hosts the map page in a browser engine that is loaded from a separate module, and builds the
 * page and probe URLs from the [Map] keys of info.ini. The engine entry point is resolved once per
 * process and cached, even when it is null. CGoogle_map builds its engine with options and event
 * callbacks, then places the engine's view in a margin-free layout. The callbacks set the ready
 * state to 1 while loading, then 4 or 0, and emit readyStateChanged each time. Every call that
 * uses the engine checks it first, so a window without an engine still works but stays empty.
 */
#include "Google_map.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "MapBrowserEngine.h"

#include "platform/Profile.h"
#include "platform/Trace.h"

#ifndef OVRANO_BIN_TO_PLUGINS
#define OVRANO_BIN_TO_PLUGINS "../lib/ovrano-viewer"
#endif
#ifndef OVRANO_VERSION
#define OVRANO_VERSION "0"
#endif

// The map page lives in a static library; its resources must be registered by name.
static void InitMapResourcesOnce() { Q_INIT_RESOURCE(map); }
// The function-local static runs InitMapResourcesOnce on the first call only, so later calls,
// including the one in every CGoogle_map constructor, do nothing.
void InitMapResources() {
  static const bool done = (InitMapResourcesOnce(), true);
  (void)done;
}

namespace {

// The trimmed text of one key in the [Map] section, so stray spaces around a value are ignored.
QString ReadMapKey(const std::string& ini, const char* key) {
  std::string value;
  ReadIniString(ini, "Map", key, value);
  return QString::fromStdString(value).trimmed();
}

// The engine module, loaded once; null (and one error line) when it cannot be loaded.
CreateMapBrowserEngineFn EngineEntry() {
  // The lambda runs once, on the first call. Its result is kept, so a failed load is not tried
  // again and logs its error line only once.
  static CreateMapBrowserEngineFn entry = [] () -> CreateMapBrowserEngineFn {
    QString errors;
    for (const QString& dir : CGoogle_map::EngineSearchPaths()) {
      const QString path = dir + QStringLiteral("/libovrano_mapbrowser.so");
      // Folders without the module are skipped silently; only a file that exists but cannot be
      // resolved adds to the error text.
      if (!QFileInfo::exists(path)) continue;
      QLibrary lib(path);
      if (auto fn = reinterpret_cast<CreateMapBrowserEngineFn>(lib.resolve("ovrano_create_map_browser"))) {
        TRACE("Map browser engine from %s\n", qPrintable(path));
        return fn;  // the module stays loaded for the life of the process
      }
      // Each failure adds " <path>: <reason>;", so the final line lists every module file tried.
      errors += QStringLiteral(" %1: %2;").arg(path, lib.errorString());
    }
    TRACE_ERR("The map browser engine could not be loaded:%s\n", errors.isEmpty() ? " no module found" : qPrintable(errors));
    return nullptr;
  }();
  return entry;
}

}  // namespace

MapSettings MapSettings::FromProfile() {
  const std::string ini = GetIniFolder() + "info.ini";
  MapSettings s;
  s.tileUrl = ReadMapKey(ini, "TileUrl");
  s.tileAttribution = ReadMapKey(ini, "TileAttribution");
  s.googleMapsKey = ReadMapKey(ini, "GoogleMapsKey");
  s.referer = ReadMapKey(ini, "TileReferer");
  return s;
}

QUrl MapPageUrl(const MapSettings& settings) {
  QUrl url("qrc:/map/map.html");
  QUrlQuery query;
  if (!settings.googleMapsKey.isEmpty()) {
    query.addQueryItem("key", QString::fromLatin1(QUrl::toPercentEncoding(settings.googleMapsKey)));
  } else {
    if (!settings.tileUrl.isEmpty())
      query.addQueryItem("tiles", QString::fromLatin1(QUrl::toPercentEncoding(settings.tileUrl)));
    if (!settings.tileAttribution.isEmpty())
      query.addQueryItem("attribution", QString::fromLatin1(QUrl::toPercentEncoding(settings.tileAttribution)));
  }
  // With nothing configured, the URL stays plain qrc:/map/map.html and the page falls back to its
  // own default.
  if (!query.isEmpty()) url.setQuery(query);
  return url;
}

QUrl MapProbeUrl(const MapSettings& settings) {
  if (!settings.googleMapsKey.isEmpty()) return QUrl(QString("https://") + kGoogleMapsHost + "/");
  // Only the {s} subdomain placeholder is filled in. {z}, {x} and {y} stay as they are, so the
  // default OpenStreetMap template is probed unchanged.
  QString tiles = settings.tileUrl.isEmpty() ? QString(kDefaultTileUrl) : settings.tileUrl;
  tiles.replace("{s}", "a");
  return QUrl(tiles);
}

QString MapUserAgent() { return QStringLiteral("OvranoViewerZ7/" OVRANO_VERSION); }

// The environment folder, when set, comes first, then the installed plugin folder, then the build
// tree's lib folder. EngineEntry takes the first folder where the module resolves.
QStringList CGoogle_map::EngineSearchPaths() {
  QStringList dirs;
  const QString env = qEnvironmentVariable("OVRANO_PLUGIN_DIR");
  if (!env.isEmpty()) dirs << env;
  const QString exe = QCoreApplication::applicationDirPath();
  // The program's private library folder when installed, else the build tree's lib/.
  dirs << exe + QStringLiteral("/" OVRANO_BIN_TO_PLUGINS) << exe + QStringLiteral("/../lib");
  return dirs;
}

CGoogle_map::CGoogle_map(QWidget* parent, int id) : QWidget(parent), m_id(id) {
  InitMapResources();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  CreateMapBrowserEngineFn create = EngineEntry();
  // Without the module the widget keeps its empty layout and m_engine stays null, so IsAvailable
  // reports false.
  if (!create) return;
  MapBrowserOptions options;
  options.userAgent = MapUserAgent();
  // Without a cache folder of the user's the map keeps nothing on disk (a shared temporary folder
  // would let others read or plant what the page stores).
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (!cache.isEmpty()) options.cacheDir = cache + QStringLiteral("/ovrano-viewer/map");
  options.referer = MapSettings::FromProfile().referer;
  MapBrowserEvents events;
  events.loadStarted = [this] {
    m_readyState = 1;
    emit readyStateChanged(m_readyState);
  };
  events.loadFinished = [this](bool ok) {
    m_readyState = ok ? 4 : 0;
    emit readyStateChanged(m_readyState);
  };
  events.renderProcessEnded = [this](bool crashed, int code) { emit renderProcessTerminated(crashed, code); };
  m_engine.reset(create(this, &options, &events));
  if (!m_engine) return;
  QWidget* view = m_engine->View();
  // The view is reparented to this widget so that it is laid out and destroyed with the map
  // window.
  view->setParent(this);
  layout->addWidget(view);
}

CGoogle_map::~CGoogle_map() = default;

QWidget* CGoogle_map::GetView() const { return m_engine ? m_engine->View() : nullptr; }

void CGoogle_map::Navigate(const QUrl& url) {
  // The URL is stored even without an engine, so GetUrl still reports it. The ready state drops to
  // 1 here without a signal; the engine's loadStarted callback emits one.
  m_url = url;
  if (!m_engine) return;
  m_readyState = 1;
  m_engine->Navigate(url);
}

bool CGoogle_map::RunScript(const QString& script) { return m_engine && m_engine->RunScript(script); }

QImage CGoogle_map::RenderImage(int width, int height) {
  // Both sides must lie in 1..16384; any other size gives a null image.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return QImage();
  QImage picture = m_engine ? m_engine->Grab().convertToFormat(QImage::Format_ARGB32) : QImage();
  // With no engine, or a null grab, the result is a plain white ARGB32 picture of the requested
  // size.
  if (picture.isNull()) {
    picture = QImage(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    return picture;
  }
  // The grab is stretched to exactly width x height, ignoring its aspect ratio, and converted back
  // to ARGB32.
  return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32);
}
