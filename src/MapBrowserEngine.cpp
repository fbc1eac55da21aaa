// The map browser on Qt WebEngine: one shared profile with the program's user agent, a disk HTTP
// cache and the tile Referer; links open in the user's own browser.
#include "MapBrowserEngine.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "platform/Trace.h"

namespace {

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

// Every map browser shares one profile; it lives as long as the application.
QWebEngineProfile* MapProfile(const MapBrowserOptions& o) {
  static QWebEngineProfile* profile = nullptr;
  if (profile) return profile;
  if (o.cacheDir.isEmpty()) {
    // No cache folder of the user's: a profile that keeps everything in memory.
    profile = new QWebEngineProfile(QCoreApplication::instance());
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  } else {
    // A named profile keeps its data on disk: the HTTP cache goes to the user's cache folder.
    profile = new QWebEngineProfile(QStringLiteral("map"), QCoreApplication::instance());
    QDir().mkpath(o.cacheDir);
    profile->setCachePath(o.cacheDir + "/http");
    profile->setPersistentStoragePath(o.cacheDir + "/storage");
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setHttpCacheMaximumSize(200 * 1024 * 1024);
  }
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile->setHttpUserAgent(o.userAgent);
  profile->setUrlRequestInterceptor(new TileRequestInterceptor(o.referer.toUtf8(), profile));
  return profile;
}

class WebEngineMapBrowser : public IMapBrowserEngine {
 public:
  WebEngineMapBrowser(QWidget* parent, const MapBrowserOptions& o, MapBrowserEvents events) : m_events(std::move(events)) {
    m_view = new QWebEngineView(parent);
    auto* page = new MapPage(MapProfile(o), m_view);
    m_view->setPage(page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    QObject::connect(m_view, &QWebEngineView::loadStarted, m_view, [this] {
      if (m_events.loadStarted) m_events.loadStarted();
    });
    QObject::connect(m_view, &QWebEngineView::loadFinished, m_view, [this](bool ok) {
      if (m_events.loadFinished) m_events.loadFinished(ok);
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated, m_view,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                       if (status == QWebEnginePage::NormalTerminationStatus) return;
                       if (m_events.renderProcessEnded)
                         m_events.renderProcessEnded(status != QWebEnginePage::AbnormalTerminationStatus, code);
                     });
  }
  // The view goes first, so that none of its signals reaches a destroyed browser.
  ~WebEngineMapBrowser() override { delete m_view.data(); }

  QWidget* View() override { return m_view; }
  void Navigate(const QUrl& url) override { m_view->setUrl(url); }
  bool RunScript(const QString& script) override {
    if (!m_view->page()) return false;
    m_view->page()->runJavaScript(script);
    return true;
  }
  QImage Grab() override { return m_view->grab().toImage(); }

 private:
  QPointer<QWebEngineView> m_view;
  MapBrowserEvents m_events;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) IMapBrowserEngine* ovrano_create_map_browser(
    QWidget* parent, const MapBrowserOptions* options, const MapBrowserEvents* events) {
  if (!parent || !options || !events) return nullptr;
  return new WebEngineMapBrowser(parent, *options, *events);
}
