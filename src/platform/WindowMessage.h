// Private window messages between windows and threads.
//
// PostMessage queues a WindowMessage event for the receiver (thread-safe; delivered on the
// receiver's thread). SendMessage delivers it at once on the caller's thread and returns the
// result the handler stored. Windows dispatch `msg` to their handlers by value.
#pragma once

#include <QEvent>
#include <QObject>
#include <QString>

#include "platform/WinTypes.h"

constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_COMMAND = 0x0111;

class WindowMessage : public QEvent {
 public:
  WindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) : QEvent(EventType()), msg(msg), wParam(wParam), lParam(lParam) {}
  static QEvent::Type EventType();

  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;  // set by the handler of a sent message
};

// Queues the message; false when there is no receiver.
bool PostMessage(QObject* receiver, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Delivers the message now, on this thread; returns the handler's result (0 without a receiver).
LRESULT SendMessage(QObject* receiver, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

// Top-level windows by title, the stand-in for finding a window by its caption. A window
// registers itself when it takes its title and unregisters when it goes away; lookups from any
// thread are safe. A registered receiver lives until it unregisters.
void RegisterWindowTitle(QObject* window, const QString& title);
void UnregisterWindow(QObject* window);
QObject* FindWindowByTitle(const QString& title);
