#include "rules/MapDockRules.h"

#include <algorithm>
#include <cstdint>

namespace mapdock {

namespace {

using i64 = std::int64_t;

int Clamp(i64 v, i64 lo, i64 hi) {
  // A map taller or wider than the work area keeps its top-left corner on it.
  if (hi < lo) hi = lo;
  return static_cast<int>(std::clamp(v, lo, hi));
}

}  // namespace

Dock DockMap(const QRect& window, const QRect& videoArea, const QSize& map, const QRect& workArea) {
  Dock d;
  const i64 mw = std::max(map.width(), 0), mh = std::max(map.height(), 0);
  const i64 wl = window.x(), wr = i64{window.x()} + window.width();
  const i64 al = workArea.x(), ar = i64{workArea.x()} + workArea.width();
  const i64 at = workArea.y(), ab = i64{workArea.y()} + workArea.height();
  // Beside the window the map lines up with its top, moved down or up only to stay on the work area.
  const int besideY = Clamp(window.y(), at, ab - mh);
  if (wr + mw <= ar) {
    d.side = Side::Right;
    d.map = QRect(static_cast<int>(wr), besideY, static_cast<int>(mw), static_cast<int>(mh));
    return d;
  }
  if (wl - mw >= al) {
    d.side = Side::Left;
    d.map = QRect(static_cast<int>(wl - mw), besideY, static_cast<int>(mw), static_cast<int>(mh));
    return d;
  }
  // No room beside (maximised, or a screen too narrow): the top right of the video area.
  d.side = Side::Inside;
  const i64 areaW = std::max(videoArea.width(), 0);
  const i64 areaRight = i64{window.x()} + videoArea.x() + areaW;
  const int x = Clamp(areaRight - mw, al, ar - mw);
  d.map = QRect(x, Clamp(i64{window.y()} + videoArea.y(), at, ab - mh), static_cast<int>(mw), static_cast<int>(mh));
  // A window hanging off the work area pushes the map further in: the strip grows with it.
  const i64 reserve = std::clamp(areaRight - x + kInsideGap, i64{0}, areaW);
  // Pictures squeezed into less than half the area help nobody: the map lies over them then.
  if (2 * reserve > areaW) {
    d.side = Side::Over;
    return d;
  }
  d.reserve = static_cast<int>(reserve);
  return d;
}

QRect VideoAreaLess(const QRect& videoArea, int reserve) {
  const int w = std::max(videoArea.width() - std::max(reserve, 0), 0);
  return QRect(videoArea.x(), videoArea.y(), w, std::max(videoArea.height(), 0));
}

}  // namespace mapdock
