/*
 * Places one, two or four channel pictures and an optional map in one picture, then draws them
 * into a single RGB32 image. ComposeLayout only computes rectangles from the channel sizes, and
 * refuses bad counts, missing sizes and oversized results. Compose takes a valid layout, draws the
 * map first and then copies each channel's grabbed pixels row by row, clipped to the picture, so
 * channels cover the map where they overlap.
 */
#include "rules/CaptureRules.h"

#include <QPainter>
#include <cstring>
#include <vector>

#include "platform/Trace.h"

namespace capture {

namespace {

bool HasSize(const QSize& s) { return s.width() > 0 && s.height() > 0; }

}  // namespace

Layout ComposeLayout(int channels, const QSize sizes[4], bool withMap) {
  Layout l;
  // An invalid layout is the default-constructed one.
  if (channels != 1 && channels != 2 && channels != 4) return l;
  for (int ch = 0; ch < channels; ++ch)
    if (!HasSize(sizes[ch]) || sizes[ch].width() > kMaxSide || sizes[ch].height() > kMaxSide) return l;
  l.channels = channels;
  l.hasMap = withMap;
  if (channels == 1) {
    const QSize s = sizes[0];
    l.captureSize[0] = s;
    // With one channel the map sits to its right at the same size. For example, 1280x720 gives
    // 2560x720 with the map at (1280, 0).
    l.size = withMap ? QSize(2 * s.width(), s.height()) : s;
    l.mapSize = s;
    l.mapAt = QPoint(s.width(), 0);
  } else if (channels == 2) {
    // Both at the wider channel's size, one above the other, the map below them.
    const QSize s = sizes[1].width() > sizes[0].width() ? sizes[1] : sizes[0];
    l.captureSize[0] = l.captureSize[1] = s;
    l.channelAt[1] = QPoint(0, s.height());
    l.size = QSize(s.width(), (withMap ? 3 : 2) * s.height());
    l.mapSize = s;
    l.mapAt = QPoint(0, 2 * s.height());
  } else {
    // As on screen: channel 0 alone on top in the middle column, then 2, 1, 3 below.
    const int w0 = sizes[0].width(), h0 = sizes[0].height();
    const int w1 = sizes[1].width(), h1 = sizes[1].height();
    const int w2 = sizes[2].width(), h2 = sizes[2].height();
    const int w3 = sizes[3].width(), h3 = sizes[3].height();
    const int width = w1 + w2 + w3, height = h0 + h1;
    for (int ch = 0; ch < 4; ++ch) l.captureSize[ch] = sizes[ch];
    l.channelAt[0] = QPoint(w2, 0);
    l.channelAt[1] = QPoint(w2, h0);
    l.channelAt[2] = QPoint(0, height - h2);
    l.channelAt[3] = QPoint(w2 + w1, height - h3);
    l.size = QSize(width, height);
    l.mapSize = QSize(w3, 0);
    l.mapAt = QPoint(w0 + w2, 0);
  }
  // Checked again after the sums, because each side can be within kMaxSide while the whole is not.
  if (l.size.width() > kMaxSide || l.size.height() > kMaxSide) return Layout{};
  l.valid = true;
  return l;
}

QImage Compose(const Layout& layout, const ChannelGrab& grab, const MapGrab& map) {
  if (!layout.valid || !grab) return QImage();
  QImage out(layout.size, QImage::Format_RGB32);
  if (out.isNull()) {
    TRACE_ERR("no memory for a %dx%d picture\n", layout.size.width(), layout.size.height());
    return QImage();
  }
  // Black fills wherever no part lands.
  out.fill(Qt::black);
  const QRect bounds(QPoint(0, 0), layout.size);
  std::vector<uchar> buf;
  // The map first: where a map taller than its place meets a channel, the channel's picture wins.
  if (layout.hasMap && map) {
    // A map height of 0 asks for the map's own aspect ratio.
    QImage m = map(layout.mapSize.width(), layout.mapSize.height());
    if (!m.isNull()) {
      QPainter p(&out);
      p.setClipRect(bounds);
      p.drawImage(layout.mapAt, m.convertToFormat(QImage::Format_RGB32));
    }
  }
  for (int ch = 0; ch < layout.channels; ++ch) {
    const QSize s = layout.captureSize[ch];
    // One buffer is reused for every channel and zeroed each time. It is sized in size_t so that w
    // x h x 4 cannot overflow int.
    buf.assign(static_cast<size_t>(s.width()) * static_cast<size_t>(s.height()) * 4, 0);
    // A single channel without a picture fails the whole picture.
    if (!grab(ch, s.width(), s.height(), buf.data())) {
      TRACE_ERR("channel %d gave no picture\n", ch);
      return QImage();
    }
    // dx and dy skip source pixels that fall before the picture's top-left corner. Grab rows are 4
    // x w bytes in the RGB32 layout, so each row is one memcpy.
    const QRect part = QRect(layout.channelAt[ch], s).intersected(bounds);
    const int dx = part.left() - layout.channelAt[ch].x(), dy = part.top() - layout.channelAt[ch].y();
    for (int r = 0; r < part.height(); ++r) {
      const uchar* src = buf.data() + (static_cast<size_t>(dy + r) * s.width() + dx) * 4;
      uchar* dst = out.scanLine(part.top() + r) + static_cast<size_t>(part.left()) * 4;
      std::memcpy(dst, src, static_cast<size_t>(part.width()) * 4);
    }
  }
  return out;
}

}  // namespace capture
