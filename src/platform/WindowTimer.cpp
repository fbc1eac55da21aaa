/*
 * Maps ids chosen by the caller to QBasicTimers started on the owner object. The owner's
 * timerEvent goes through Dispatch, which finds the id again by Qt timer id.
 */
#include "platform/WindowTimer.h"

UINT WindowTimers::SetTimer(UINT id, UINT elapseMs) {
  if (!m_owner) return 0;
  auto& slot = m_timers[id];
  // Setting an existing id reuses its QBasicTimer, and start on a running QBasicTimer restarts it
  // with the new period.
  if (!slot) slot = std::make_unique<QBasicTimer>();
  slot->start(static_cast<int>(elapseMs), Qt::PreciseTimer, m_owner);
  return id;
}

bool WindowTimers::KillTimer(UINT id) {
  auto it = m_timers.find(id);
  if (it == m_timers.end()) return false;
  // The entry is removed either way, and the result tells whether the timer was running
  // beforehand.
  const bool was = it->second->isActive();
  it->second->stop();
  m_timers.erase(it);
  return was;
}

void WindowTimers::KillAll() {
  for (auto& [id, timer] : m_timers) timer->stop();
  m_timers.clear();
}

bool WindowTimers::IsActive(UINT id) const {
  auto it = m_timers.find(id);
  return it != m_timers.end() && it->second->isActive();
}

bool WindowTimers::Dispatch(const QTimerEvent* event, UINT& id) const {
  if (!event) return false;
  for (const auto& [key, timer] : m_timers) {
    if (timer->timerId() == event->timerId()) {
      id = key;
      return true;
    }
  }
  return false;
}
