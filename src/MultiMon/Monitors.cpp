/*
 * Wraps the desktop's screens as monitor objects and picks a screen for a window, point or
 * rectangle. The pick is the screen sharing the largest area with the rectangle or, when none
 * overlaps, the one nearest its centre. NearestIndex holds that rule over plain rectangles; the
 * wrappers map its index back to a screen and fall back to the primary one.
 */
#include "MultiMon/Monitors.h"

#include <QGuiApplication>
#include <QWidget>
#include <climits>

bool CMonitor::IsPrimary() const { return m_screen && m_screen == QGuiApplication::primaryScreen(); }
QRect CMonitor::GetMonitorRect() const { return m_screen ? m_screen->geometry() : QRect(); }
QRect CMonitor::GetWorkAreaRect() const { return m_screen ? m_screen->availableGeometry() : QRect(); }
QString CMonitor::GetName() const { return m_screen ? m_screen->name() : QString(); }

int CMonitors::GetCount() { return static_cast<int>(QGuiApplication::screens().size()); }

CMonitor CMonitors::GetMonitor(int index) {
  const auto screens = QGuiApplication::screens();
  // An out-of-range index gives an empty monitor, whose rectangles are empty.
  if (index < 0 || index >= screens.size()) return CMonitor();
  return CMonitor(screens[index]);
}

CMonitor CMonitors::GetPrimaryMonitor() { return CMonitor(QGuiApplication::primaryScreen()); }

int CMonitors::NearestIndex(const QList<QRect>& screens, const QRect& rect) {
  int best = -1;
  long long bestArea = 0;
  for (int i = 0; i < screens.size(); ++i) {
    const QRect in = screens[i].intersected(rect);
    // The area is taken in 64 bits, so two large sides cannot overflow int.
    const long long area = in.isEmpty() ? 0 : static_cast<long long>(in.width()) * in.height();
    // A strict comparison: on a tie the earlier screen wins, and best stays -1 when nothing
    // overlaps.
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  if (best >= 0) return best;
  // On no screen: the one whose edge is closest to the rectangle's centre.
  const QPoint c = rect.center();
  long long bestDist = LLONG_MAX;
  for (int i = 0; i < screens.size(); ++i) {
    const QRect& s = screens[i];
    // Distance per axis to the screen's nearest edge, 0 inside its span; a centre x of 2000
    // against a screen spanning 0..1919 gives dx 81.
    const long long dx = c.x() < s.left() ? s.left() - c.x() : (c.x() > s.right() ? c.x() - s.right() : 0);
    const long long dy = c.y() < s.top() ? s.top() - c.y() : (c.y() > s.bottom() ? c.y() - s.bottom() : 0);
    // Squared distance orders the screens the same way as the true distance.
    const long long d = dx * dx + dy * dy;
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  // -1 only when the list is empty.
  return best;
}

CMonitor CMonitors::GetNearestMonitor(const QRect& rect) {
  const auto screens = QGuiApplication::screens();
  QList<QRect> rects;
  for (QScreen* s : screens) rects.push_back(s->geometry());
  const int i = NearestIndex(rects, rect);
  // With no screens this falls back to the primary screen, which may itself be null.
  return i >= 0 ? CMonitor(screens[i]) : GetPrimaryMonitor();
}

// A point becomes a 1x1 rectangle, so it overlaps exactly the screen that contains it.
CMonitor CMonitors::GetNearestMonitor(const QPoint& point) { return GetNearestMonitor(QRect(point, QSize(1, 1))); }

CMonitor CMonitors::GetNearestMonitor(const QWidget* window) {
  if (!window) return GetPrimaryMonitor();
  const QWidget* top = window->window();
  // The top-level window's frame geometry, so its title bar counts toward the overlap.
  return GetNearestMonitor(top->frameGeometry());
}

QRect CMonitors::GetVirtualDesktopRect() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->virtualGeometry() : QRect();
}

QRect NearestWorkArea(const QWidget* window) { return CMonitors::GetNearestMonitor(window).GetWorkAreaRect(); }
