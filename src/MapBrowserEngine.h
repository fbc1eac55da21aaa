// The browser engine behind the map window, kept in a module of its own (libovrano_mapbrowser.so)
// that is loaded on the first map window: the viewer starts without the browser engine's libraries.
#pragma once

#include <QImage>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

struct MapBrowserOptions {
  QString userAgent;  // every request of the page names the program
  QString cacheDir;   // the HTTP cache and storage of the map profile
  QString referer;    // Referer of tile requests; empty = the program's own
};

// What the engine reports back (run on the GUI thread).
struct MapBrowserEvents {
  std::function<void()> loadStarted;
  std::function<void(bool ok)> loadFinished;
  std::function<void(bool crashed, int exitCode)> renderProcessEnded;  // not for a normal end
};

class IMapBrowserEngine {
 public:
  virtual ~IMapBrowserEngine() = default;
  // The view, a child of the parent it was made with.
  virtual QWidget* View() = 0;
  virtual void Navigate(const QUrl& url) = 0;
  virtual bool RunScript(const QString& script) = 0;
  // The view's current picture (null when there is none yet).
  virtual QImage Grab() = 0;
};

// The module's one entry point.
extern "C" {
using CreateMapBrowserEngineFn = IMapBrowserEngine* (*)(QWidget* parent, const MapBrowserOptions* options,
                                                        const MapBrowserEvents* events);
IMapBrowserEngine* ovrano_create_map_browser(QWidget* parent, const MapBrowserOptions* options,
                                             const MapBrowserEvents* events);
}
