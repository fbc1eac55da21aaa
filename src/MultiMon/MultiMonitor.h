// One monitor: its full rectangle and its work area (the screen less panels and docks).
#pragma once

#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>

class CMonitor {
 public:
  CMonitor() = default;
  explicit CMonitor(QScreen* screen) : m_screen(screen) {}
  void Attach(QScreen* screen) { m_screen = screen; }
  QScreen* Detach() {
    QScreen* s = m_screen;
    m_screen = nullptr;
    return s;
  }
  bool IsMonitor() const { return m_screen != nullptr; }
  bool IsPrimary() const;
  QRect GetMonitorRect() const;   // empty when there is no monitor
  QRect GetWorkAreaRect() const;  // empty when there is no monitor
  QString GetName() const;
  QScreen* Handle() const { return m_screen; }
  bool operator==(const CMonitor& o) const { return m_screen == o.m_screen; }

 private:
  QPointer<QScreen> m_screen;
};
