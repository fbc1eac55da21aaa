// The saved picture: where each channel's picture and the map snapshot go for one, two or four
// open channels, and the composition itself into one 32-bit image.
//
// Pure over sizes and two callbacks (a channel's picture, the map's picture), so tests compose
// coloured blocks without a player or a browser.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

namespace capture {

// Where the parts go. A channel is captured at `captureSize[ch]` (its picture centred on black
// when that is larger than the picture) and drawn with its top-left corner at `channelAt[ch]`.
// The map is rendered at `mapSize` (height 0: the map window's own aspect ratio) at `mapAt`.
struct Layout {
  bool valid = false;  // 1, 2 or 4 channels with sizes
  QSize size;          // the whole picture
  int channels = 0;
  QSize captureSize[4];
  QPoint channelAt[4];
  bool hasMap = false;
  QSize mapSize;
  QPoint mapAt;
};

// Biggest side of a saved picture; larger compositions are refused rather than allocated.
constexpr int kMaxSide = 32767;

// `sizes[ch]` is each open channel's picture size (GetVideoSize). Any other channel count than
// 1, 2 and 4, or a channel without a size, gives an invalid layout.
Layout ComposeLayout(int channels, const QSize sizes[4], bool withMap);

// Fills `buf` (w x h pixels, 4 bytes each: blue, green, red, 255; rows of 4 x w bytes) with
// channel `ch`'s picture; false when the channel has no picture.
using ChannelGrab = std::function<bool(int ch, int w, int h, uchar* buf)>;
// The map rendered w wide and h high (h 0: its own aspect); a null image when there is none.
using MapGrab = std::function<QImage(int w, int h)>;

// The composed picture (Format_RGB32, black where no part lands); a null image when the layout is
// invalid, a channel gives no picture or the picture cannot be allocated. A missing map leaves
// its place black. Parts are clipped to the picture.
QImage Compose(const Layout& layout, const ChannelGrab& grab, const MapGrab& map);

}  // namespace capture
