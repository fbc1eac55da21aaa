// The monitors of the desktop: the one nearest a window, point or rectangle, the primary one and
// the virtual desktop that spans them all.
#pragma once

#include <QPoint>
#include <QRect>

#include "MultiMon/MultiMonitor.h"

class QWidget;

class CMonitors {
 public:
  static int GetCount();
  static CMonitor GetMonitor(int index);
  static CMonitor GetPrimaryMonitor();
  // The monitor the window lies on most, or the nearest one when it lies on none.
  static CMonitor GetNearestMonitor(const QWidget* window);
  static CMonitor GetNearestMonitor(const QRect& rect);
  static CMonitor GetNearestMonitor(const QPoint& point);
  static QRect GetVirtualDesktopRect();
  // Pure choice for tests: index of the rectangle among `screens` nearest to `rect` (-1 when empty).
  static int NearestIndex(const QList<QRect>& screens, const QRect& rect);
};

// Work area of the monitor nearest the window (empty without any screen).
QRect NearestWorkArea(const QWidget* window);
