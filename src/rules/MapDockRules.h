// Where the main window keeps the GPS map window while it is docked: beside the window where the
// work area has room (right first, then left), otherwise inside the window at the right end of the
// video area, which then gives up a strip for it. Either way the map never covers the pictures or
// the side panel (the speed and G-force graph lives there) and stays wholly on the work area.
// Only where the strip would leave the pictures less than half of the video area (screens smaller
// than about 1300 pixels wide) does the map lie over the pictures' top right corner instead.
//
// Pure geometry: rectangles in, rectangles out, global coordinates unless named otherwise.
#pragma once

#include <QRect>
#include <QSize>

namespace mapdock {

// The default theme's map window width: the first placement of the main window leaves this much
// room beside it when the screen has it.
constexpr int kDefaultMapWidth = 480;
// Between the pictures and a map docked inside the window.
constexpr int kInsideGap = 3;

enum class Side { Right, Left, Inside, Over };

struct Dock {
  QRect map;            // the map window's rectangle (its own size, moved)
  Side side = Side::Right;
  int reserve = 0;      // pixels the video area gives up on its right (Inside only)
};

// `window`: the main window (global); `videoArea`: its video area in window coordinates, before any
// strip is given up; `map`: the map window's size; `workArea`: the work area the main window is on.
Dock DockMap(const QRect& window, const QRect& videoArea, const QSize& map, const QRect& workArea);

// The video area less `reserve` pixels on its right (never less than nothing).
QRect VideoAreaLess(const QRect& videoArea, int reserve);

}  // namespace mapdock
