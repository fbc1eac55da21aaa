#include "rules/LayoutRules.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace layout {
namespace {

using i64 = std::int64_t;

// Window and screen figures come from the system and the theme; work in 64 bits and saturate, so
// a nonsense size gives a nonsense rectangle rather than a wrapped one.
int Sat(i64 v) {
  return static_cast<int>(std::clamp<i64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
int NonNeg(i64 v) { return Sat(std::max<i64>(v, 0)); }

QRect Rect(i64 x, i64 y, i64 w, i64 h) { return QRect(Sat(x), Sat(y), NonNeg(w), NonNeg(h)); }

i64 Right(const QRect& r) { return i64{r.x()} + r.width(); }
i64 Bottom(const QRect& r) { return i64{r.y()} + r.height(); }

i64 Down16(i64 v) { return v & ~i64{15}; }

struct PictureSize {
  i64 w, h;
};
// A picture size the facade does not know yet (0, or garbage) is arranged as 1280 x 720.
PictureSize KnownSize(int w, int h) {
  if (w <= 0 || h <= 0) return {kDefaultPictureWidth, kDefaultPictureHeight};
  return {w, h};
}

}  // namespace

ControlPositions LayoutPositions(int W, int H, bool folded, int expandHeight) {
  const i64 w = W, h = H, f = folded ? 1 : 0;
  ControlPositions p;
  p.showRate = folded ? W >= 732 : W >= 1040;
  p.btnResize = QPoint(Sat(w - 107), 38);
  p.btnLowResize = QPoint(Sat(w - 207), 38);
  p.btnOnOff = QPoint(Sat(w - 307), 38);
  p.btnExpand = QPoint(Sat(w + 306 * f - 312), Sat((h - expandHeight - 115) / 2));
  p.fileList = Rect(w - 306, 375, 305, h - 423);
  p.seekSlider = QPoint(150, Sat(h - 68));
  p.seekSliderWidth = NonNeg(folded ? w - 317 : w - 617);
  const i64 right = w + 308 * f;  // the bottom-right controls follow the panel's edge
  p.btnMute = QPoint(Sat(right - 455), Sat(h - 74));
  p.sliderVolume = QPoint(Sat(right - 416), Sat(h - 70));
  p.btnRate = QPoint(Sat(right - 579), Sat(h - 46));
  p.sliderRate = QPoint(Sat(right - 534), Sat(h - 36));
  p.btnDel = QPoint(Sat(w - 283), Sat(h - 40));
  p.btnDelAll = QPoint(Sat(w - 156), Sat(h - 40));
  p.lowLightPicture = QPoint(Sat(w - 306), 72);
  return p;
}

FullPositions BottomPositionsFull(int W, int H, bool expanded, int expandHeight) {
  // Maximised mode has its own offsets from the right edge (a few pixels off the normal ones).
  struct Offsets {
    int expand, mute, volume, rate, sliderRate, seekWidth;
  };
  static constexpr Offsets kExpanded{314, 455, 412, 575, 530, 617};
  static constexpr Offsets kFolded{6, 143, 104, 267, 222, 305};
  const Offsets& o = expanded ? kExpanded : kFolded;
  const i64 w = W, h = H;
  FullPositions p;
  p.btnExpand = QPoint(Sat(w - o.expand), Sat((h - expandHeight - 115) / 2));
  p.btnMute = QPoint(Sat(w - o.mute), Sat(h - 74));
  p.sliderVolume = QPoint(Sat(w - o.volume), Sat(h - 70));
  p.btnRate = QPoint(Sat(w - o.rate), Sat(h - 46));
  p.sliderRate = QPoint(Sat(w - o.sliderRate), Sat(h - 36));
  p.seekSlider = QPoint(150, Sat(h - 68));
  p.seekSliderWidth = NonNeg(w - o.seekWidth);
  return p;
}

QRect VideoArea(const QSize& client, bool folded) {
  const i64 rightInset = folded ? 7 : 315;
  return Rect(3, 60, i64{client.width()} - 3 - rightInset, i64{client.height()} - 60 - 143);
}

QRect FitOne(const QRect& area, int w, int h) {
  const PictureSize s = KnownSize(w, h);
  const i64 aw = std::max(area.width(), 0), ah = std::max(area.height(), 0);
  i64 pw, ph;
  if (aw * s.h / s.w > ah) {
    ph = Down16(ah);
    pw = ph * s.w / s.h;
  } else {
    pw = aw;
    ph = Down16(aw) * s.h / s.w;
  }
  return Rect(area.x() + ((aw - pw) >> 1), area.y() + ((ah - ph) >> 1), pw, ph);
}

ChannelRects ArrangeChannels(int channels, const QRect& area, int w0, int h0, const bool missing[4]) {
  ChannelRects out;
  const auto shownUnlessMissing = [missing](int ch) { return !(missing && missing[ch]); };
  const PictureSize s = KnownSize(w0, h0);
  const i64 L = area.x(), T = area.y();
  const i64 aw = std::max(area.width(), 0), ah = std::max(area.height(), 0);

  switch (channels) {
    case 1:
      out.rect[0] = FitOne(area, w0, h0);
      out.shown[0] = true;
      break;
    case 2: {
      // One above the other.
      i64 pw = aw, ph = aw * s.h / s.w;
      i64 x = L, y = T;
      if (2 * ph > ah) {
        ph = ah / 2;
        pw = ph * s.w / s.h;
        x = L + ((aw - pw) >> 1);
      } else {
        y = T + ((ah - 2 * ph) >> 1);
      }
      out.rect[0] = Rect(x, y, pw, ph);
      out.rect[1] = Rect(x, y + ph, pw, ph);
      out.shown[0] = true;
      out.shown[1] = shownUnlessMissing(1);
      break;
    }
    case 4: {
      // Channel 0 alone in the middle of the top row; below it, left to right, channels 2, 1, 3.
      i64 pw = aw / 3, ph = pw * s.h / s.w;
      i64 x = L, y = T;
      if (2 * ph < ah) {
        y = T + ((ah - 2 * ph) >> 1);
      } else {
        ph = ah / 2;
        pw = ph * s.w / s.h;
        x = L + ((aw - 3 * pw) >> 1);
      }
      out.rect[0] = Rect(x + pw, y, pw, ph);
      out.rect[2] = Rect(x, y + ph, pw, ph);
      out.rect[1] = Rect(x + pw, y + ph, pw, ph);
      out.rect[3] = Rect(x + 2 * pw, y + ph, pw, ph);
      out.shown[0] = true;
      for (int ch = 1; ch < 4; ++ch) out.shown[ch] = shownUnlessMissing(ch);
      break;
    }
    default:
      out.rect[0] = Rect(L, T, aw, ah);
      out.shown[0] = true;
      break;
  }
  return out;
}

QPoint PicChPosPoint(int channel, int clientBottom) {
  static constexpr int kX[4] = {124, 170, 216, 262};
  const int x = channel >= 0 && channel < 4 ? kX[channel] : 74;  // anything else marks "all channels"
  return QPoint(x, Sat(i64{clientBottom} - 135));
}

ChannelBackground ChannelCountBackground(int channels) {
  ChannelBackground bg;
  switch (channels) {
    case 1:
      // One channel has nothing to choose between: no marker, no channel buttons.
      bg.background = "IDB_BG_1CH.bmp";
      break;
    case 2:
      bg.background = "IDB_BG_2CH_LENGTH.bmp";
      bg.layoutButton = "IDB_BTN_2CH_LENGTH.bmp";
      bg.showMarker = bg.showLayoutButton = true;
      bg.showChannelButton[0] = bg.showChannelButton[1] = true;
      break;
    case 4:
      // The marker shows here as with two channels: it marks which of the four buttons is chosen.
      bg.background = "IDB_BG_4CH.bmp";
      bg.layoutButton = "IDB_BTN_4CH.bmp";
      bg.showMarker = bg.showLayoutButton = true;
      for (bool& b : bg.showChannelButton) b = true;
      break;
    default:  // no clip: no background and no channel controls
      break;
  }
  return bg;
}

// The primary screen spans x 0..cx, a monitor to its right cx..vx. R is the exclusive right edge.
QRect FoldWindowRect(const QRect& window, int cx, int vx) {
  const i64 L = window.x(), T = window.y(), W = window.width(), R = Right(window);
  const i64 newW = std::max<i64>(W - kPanelWidth, 0);
  i64 x = L, w = newW;
  if (R <= vx && L <= cx && R >= i64{cx} + kPanelWidth) {
    // It reaches at least a panel's width onto the right monitor. d is how far the folded window
    // would still reach past the primary's edge; the side with the larger part wins.
    const i64 d = R - cx - kPanelWidth;
    if (d < W / 2 - kPanelWidth / 2) {
      // x = L - d puts the folded right edge exactly on cx, so the window ends on the primary.
      if (newW > cx) {
        x = 0;
        w = cx;
      } else {
        x = L - d;
      }
    } else {
      x = cx;
      if (newW > i64{vx} - cx) w = i64{vx} - cx - 1;
    }
  } else if (R < cx && L < 0) {
    x = 0;
  }
  return Rect(x, T, w, window.height());
}

QRect SpreadWindowRect(const QRect& window, int cx, int vx) {
  const i64 L = window.x(), T = window.y(), W = window.width(), R = Right(window);
  const i64 newW = W + kPanelWidth;
  i64 x = L, w = newW;
  // Mostly on the primary screen: end at its right edge, or take its width when too wide for it.
  const auto ontoPrimary = [&] {
    if (newW > cx) {
      x = 0;
      w = i64{cx} - 1;
    } else {
      x = cx - newW;
    }
  };
  if (R + kPanelWidth < cx) {
    // room to grow in place
  } else if (R < cx) {
    ontoPrimary();
  } else if (W < 2 * (i64{cx} - L)) {
    ontoPrimary();
  } else {
    const i64 e = i64{vx} - cx;  // the right monitor's width
    if (e < newW) {
      x = cx;
      w = e - 1;
    } else if (vx < R + kPanelWidth) {
      x = vx - newW;
    } else {
      x = std::max<i64>(cx, L);
    }
  }
  return Rect(x, T, w, window.height());
}

QSize MinTrackSize(const QSize& base, bool folded) {
  if (!folded) return base;
  return QSize(NonNeg(i64{base.width()} - kPanelWidth), base.height());
}

QRect SnapMovingRect(const QRect& proposed, const QPoint& cursor, const QPoint& grab, const QRect& workArea) {
  const auto far = [](i64 a, i64 b) { return a - b > kSnapDistance || b - a > kSnapDistance; };
  const auto near = [](i64 a, i64 b) { return a - b < kSnapDistance && b - a < kSnapDistance; };
  i64 x = proposed.x(), y = proposed.y();
  const i64 w = proposed.width(), h = proposed.height();
  // Keep the window where it was grabbed: the system's proposal can lag or run ahead of the cursor.
  if (far(i64{cursor.x()} - x, grab.x())) x = i64{cursor.x()} - grab.x();
  if (far(i64{cursor.y()} - y, grab.y())) y = i64{cursor.y()} - grab.y();
  if (!workArea.isEmpty()) {
    const i64 waRight = Right(workArea), waBottom = Bottom(workArea);
    if (near(x, workArea.x())) x = workArea.x();
    if (near(y, workArea.y())) y = workArea.y();
    if (near(x + w, waRight)) x = waRight - w;
    if (near(y + h, waBottom)) y = waBottom - h;
  }
  return Rect(x, y, w, h);
}

DefaultPlacement DefaultWindowPos(const QSize& size, const QRect& workArea, const QSize& minTrack, int roomBeside) {
  DefaultPlacement out;
  const i64 w = std::max(size.width(), 0), h = std::max(size.height(), 0);
  const i64 waW = std::max(workArea.width(), 0), waH = std::max(workArea.height(), 0);
  if (waW < w || waH < h) {
    const QSize taken(NonNeg(std::max<i64>(waW, 800)), NonNeg(std::max<i64>(waH, 600)));
    out.window = QRect(workArea.topLeft(), taken);
    out.tookWorkArea = true;
    out.minTrack = taken;
  } else {
    const i64 room = roomBeside > 0 && waW >= w + roomBeside ? roomBeside : 0;
    out.window = Rect(workArea.x() + (waW - w - room) / 2, workArea.y() + (waH - h) / 3, w, h);
    out.minTrack = minTrack;
  }
  return out;
}

}  // namespace layout
