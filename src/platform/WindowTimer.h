// Window timers by id: SetTimer / KillTimer / OnTimer(id) on top of QBasicTimer.
//
// A window keeps one WindowTimers and forwards its timerEvent to Dispatch, which turns the Qt timer
// back into the id the window chose. Setting an id that already runs restarts it with the new period.
#pragma once

#include <QBasicTimer>
#include <QObject>
#include <QTimerEvent>
#include <map>
#include <memory>

#include "platform/WinTypes.h"

class WindowTimers {
 public:
  explicit WindowTimers(QObject* owner) : m_owner(owner) {}
  WindowTimers(const WindowTimers&) = delete;
  WindowTimers& operator=(const WindowTimers&) = delete;

  // Starts (or restarts) timer id with the period in milliseconds; returns the id, 0 on failure.
  UINT SetTimer(UINT id, UINT elapseMs);
  // Stops timer id; false when it was not running.
  bool KillTimer(UINT id);
  void KillAll();
  bool IsActive(UINT id) const;
  // True (and id set) when the event belongs to one of our timers.
  bool Dispatch(const QTimerEvent* event, UINT& id) const;

 private:
  QObject* m_owner;
  std::map<UINT, std::unique_ptr<QBasicTimer>> m_timers;
};
