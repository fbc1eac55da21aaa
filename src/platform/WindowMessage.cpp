/*
 * Carries numbered window messages as one registered Qt event type and keeps a process-wide
 * registry of windows by title. PostMessage queues a heap event for Qt to deliver later, while
 * SendMessage delivers a stack event at once and returns the result the handler stored in it. The
 * registry is a mutex-guarded vector that is searched newest first.
 */
#include "platform/WindowMessage.h"

#include <QCoreApplication>
#include <QPointer>
#include <mutex>
#include <vector>

namespace {

struct Entry {
  QObject* window;
  QString title;
};

std::mutex g_titlesMutex;
// A function-local static is built on first use, so it does not depend on the order in which
// globals are initialized.
std::vector<Entry>& Titles() {
  static std::vector<Entry> titles;
  return titles;
}

}  // namespace

QEvent::Type WindowMessage::EventType() {
  // Initializing a local static is thread-safe, so registerEventType runs once and every
  // WindowMessage shares that type.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool PostMessage(QObject* receiver, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!receiver) return false;
  // postEvent takes ownership of the event, and Qt deletes it after delivery.
  QCoreApplication::postEvent(receiver, new WindowMessage(msg, wParam, lParam));
  return true;
}

LRESULT SendMessage(QObject* receiver, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!receiver) return 0;
  WindowMessage message(msg, wParam, lParam);
  QCoreApplication::sendEvent(receiver, &message);
  return message.result;
}

void RegisterWindowTitle(QObject* window, const QString& title) {
  std::lock_guard<std::mutex> lock(g_titlesMutex);
  for (Entry& e : Titles())
    if (e.window == window) {
      e.title = title;
      return;
    }
  Titles().push_back({window, title});
}

void UnregisterWindow(QObject* window) {
  std::lock_guard<std::mutex> lock(g_titlesMutex);
  auto& titles = Titles();
  for (auto it = titles.begin(); it != titles.end();)
    it = it->window == window ? titles.erase(it) : it + 1;
}

QObject* FindWindowByTitle(const QString& title) {
  std::lock_guard<std::mutex> lock(g_titlesMutex);
  // The newest registration wins, as the most recently shown window would.
  for (auto it = Titles().rbegin(); it != Titles().rend(); ++it)
    if (it->title == title) return it->window;
  return nullptr;
}
