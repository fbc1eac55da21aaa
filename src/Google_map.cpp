#include "Google_map.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPainter>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>

#include "platform/Profile.h"
#include "platform/Trace.h"

#ifndef OVRANO_VERSION
#define OVRANO_VERSION "0"
#endif

// The map page lives in a static library; its resources must be registered by name.
static void InitMapResourcesOnce() { Q_INIT_RESOURCE(map); }
void InitMapResources() {
  static const bool done = (InitMapResourcesOnce(), true);
  (void)done;
}

namespace {

QString ReadMapKey(const std::string& ini, const char* key) {
  std::string value;
  ReadIniString(ini, "Map", key, value);
  return QString::fromStdString(value).trimmed();
}

// Sends the Referer that tile servers ask for with every image request of the map page (the page
// itself comes from the program's resources, which browsers never name as a referrer). The
// default names the program as an origin of the request's own scheme: the engine cancels requests
// whose Referer breaks its referrer policy (a secure referrer to a plain-HTTP server, or more than
// the origin across origins).
class TileRequestInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  TileRequestInterceptor(QByteArray referer, QObject* parent)
      : QWebEngineUrlRequestInterceptor(parent), m_referer(std::move(referer)) {}

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    if (scheme != "http" && scheme != "https") return;
    if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeImage) return;
    info.setHttpHeader("Referer", m_referer.isEmpty() ? scheme.toLatin1() + "://" + kRefererHost + "/" : m_referer);
  }

 private:
  static constexpr const char* kRefererHost = "ovrano-viewer-z7.invalid";
  QByteArray m_referer;
};

// Keeps the map page in place: links (the attribution) open in the user's browser.
class MapPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    if (type == NavigationTypeLinkClicked) {
      if (url.scheme() == "http" || url.scheme() == "https") QDesktopServices::openUrl(url);
      return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
  }

  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override {
    if (level == ErrorMessageLevel)
      TRACE_ERR("page %s:%d: %s\n", qPrintable(source), line, qPrintable(message));
    else
      TRACE("page %s:%d: %s\n", qPrintable(source), line, qPrintable(message));
  }
};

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
  if (!query.isEmpty()) url.setQuery(query);
  return url;
}

QUrl MapProbeUrl(const MapSettings& settings) {
  if (!settings.googleMapsKey.isEmpty()) return QUrl(QString("https://") + kGoogleMapsHost + "/");
  QString tiles = settings.tileUrl.isEmpty() ? QString(kDefaultTileUrl) : settings.tileUrl;
  tiles.replace("{s}", "a");
  return QUrl(tiles);
}

QString MapUserAgent() { return QStringLiteral("OvranoViewerZ7/" OVRANO_VERSION); }

QWebEngineProfile* CGoogle_map::MapProfile() {
  static QWebEngineProfile* profile = nullptr;
  if (profile) return profile;
  // A named profile keeps its data on disk: the HTTP cache goes to the user's cache folder.
  profile = new QWebEngineProfile(QStringLiteral("map"), QCoreApplication::instance());
  QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  if (cache.isEmpty()) cache = QDir::tempPath();
  cache += QStringLiteral("/ovrano-viewer/map");
  QDir().mkpath(cache);
  profile->setCachePath(cache + "/http");
  profile->setPersistentStoragePath(cache + "/storage");
  profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
  profile->setHttpCacheMaximumSize(200 * 1024 * 1024);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile->setHttpUserAgent(MapUserAgent());
  const QString referer = MapSettings::FromProfile().referer;
  profile->setUrlRequestInterceptor(new TileRequestInterceptor(referer.toUtf8(), profile));
  return profile;
}

CGoogle_map::CGoogle_map(QWidget* parent, int id) : QWidget(parent), m_id(id) {
  InitMapResources();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new QWebEngineView(this);
  m_view->setPage(new MapPage(MapProfile(), m_view));
  m_view->setContextMenuPolicy(Qt::NoContextMenu);
  layout->addWidget(m_view);
  connect(m_view, &QWebEngineView::loadStarted, this, [this] {
    m_readyState = 1;
    emit readyStateChanged(m_readyState);
  });
  connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
    m_readyState = ok ? 4 : 0;
    emit readyStateChanged(m_readyState);
  });
}

CGoogle_map::~CGoogle_map() = default;

void CGoogle_map::Navigate(const QUrl& url) {
  m_url = url;
  m_readyState = 1;
  m_view->setUrl(url);
}

bool CGoogle_map::RunScript(const QString& script) {
  if (!m_view || !m_view->page()) return false;
  m_view->page()->runJavaScript(script);
  return true;
}

QImage CGoogle_map::RenderImage(int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return QImage();
  QImage picture = m_view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  if (picture.isNull()) {
    picture = QImage(width, height, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    return picture;
  }
  return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32);
}
