// Shared pieces of the browser-engine tests: one application, helpers to load pages and to run
// scripts synchronously, and a profile that lets no request leave the machine.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <functional>
#include <mutex>

namespace maptest {

// Pumps events until pred() holds or the time is up.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

inline QVariant RunJs(QWebEnginePage* page, const QString& script, int timeoutMs = 5000) {
  QVariant result;
  bool done = false;
  page->runJavaScript(script, [&](const QVariant& v) {
    result = v;
    done = true;
  });
  WaitFor([&] { return done; }, timeoutMs);
  return result;
}

inline bool LoadPage(QWebEngineView* view, const QUrl& url, int timeoutMs = 15000) {
  bool finished = false, ok = false;
  auto c = QObject::connect(view, &QWebEngineView::loadFinished, [&](bool success) {
    finished = true;
    ok = success;
  });
  view->setUrl(url);
  WaitFor([&] { return finished; }, timeoutMs);
  QObject::disconnect(c);
  return ok;
}

inline QString ReadText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

// Blocks every request that would leave the machine and remembers what was asked for.
class OfflineInterceptor : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    if (scheme == "qrc" || scheme == "data" || scheme == "file") return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_blocked << info.requestUrl().toString();
    info.block(true);
  }
  QStringList Blocked() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocked;
  }

 private:
  std::mutex m_mutex;
  QStringList m_blocked;
};

}  // namespace maptest
