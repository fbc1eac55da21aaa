/*
 * Provides free drawing helpers for the themed windows: magenta colour keying, choosing a block in
 * a picture strip, drawing a picture region into a target by fill type, outlined rectangles, the
 * theme font, and splitting and drawing multi-line captions. Functions that change painter state
 * save it on entry and restore it before returning.
 */
#include "ThemeClass/ThemePaint.h"

#include <algorithm>

#include "ThemeClass/ThemeConfig.h"

QImage MagentaKeyed(const QImage& src) {
  QImage out = src.convertToFormat(QImage::Format_ARGB32);
  const int w = out.width();
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x)
      if ((line[x] & 0x00FFFFFFu) == 0x00FF00FFu) line[x] = 0;
  }
  return out;
}

QRect PictureBlockRect(const QImage& image, int count, int index) {
  if (count < 1) count = 1;
  // Integer division drops the remainder. Example: a 102-pixel strip of 4 blocks gives 25-pixel
  // blocks, so index 2 starts at x 50.
  const int bw = image.width() / count;
  return QRect(bw * index, 0, bw, image.height());
}

int BlockForState(int blockCount, int state) {
  // Out-of-range states fall back to normal (0).
  if (state < 0 || state > 2) state = 0;
  switch (blockCount) {
    case 1: return 0;
    // A two-block strip uses its second block only for pressed. Hover shows the normal block.
    case 2: return state == 2 ? 1 : 0;
    default: return state;  // 3 and 4: 0, 1, 2
  }
}

void DrawPictureFill(QPainter& p, const QImage& imageIn, const QRect& srcIn, const QRect& target, int fillType,
                     int align, bool magentaTransparent) {
  if (imageIn.isNull() || target.isEmpty()) return;
  // The source is clipped to the image, and nothing is drawn when no part of it lies inside.
  QRect src = srcIn.intersected(imageIn.rect());
  if (src.isEmpty()) return;
  const QImage image = magentaTransparent ? MagentaKeyed(imageIn.copy(src)) : imageIn.copy(src);
  // After copying, src refers to the whole copy, whose origin is 0,0.
  src = image.rect();
  p.save();
  // Smoothing is off, so stretched pictures scale pixel by pixel.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.setClipRect(target, Qt::IntersectClip);
  const int sw = src.width(), sh = src.height();
  switch (fillType) {
    case kFillStretch:
      p.drawImage(target, image, src);
      break;
    case kFillTile:
      // Tiles start at the target's top-left corner. The clip set above trims the partial tiles at
      // the right and bottom edges.
      for (int y = target.top(); y <= target.bottom(); y += sh)
        for (int x = target.left(); x <= target.right(); x += sw) p.drawImage(QPoint(x, y), image);
      break;
    case kFillAligned: {
      int x = target.left(), y = target.top();
      // Centre wins over right, and vertical centre wins over bottom. Example: a 40-pixel image in
      // a 100-pixel target centres at x left+30. A larger image gets a negative offset and is
      // trimmed by the clip.
      if (align & DT_CENTER)
        x = target.left() + (target.width() - sw) / 2;
      else if (align & DT_RIGHT)
        x = target.left() + target.width() - sw;
      if (align & DT_VCENTER)
        y = target.top() + (target.height() - sh) / 2;
      else if (align & DT_BOTTOM)
        y = target.top() + target.height() - sh;
      p.drawImage(QPoint(x, y), image);
      break;
    }
    // kFillNineSlice and any unknown fill type land here.
    default: {  // nine-slice: corner cells are a third of the picture each way
      // Example: a 30x30 source gives 10-pixel corners and a 10-pixel middle. In a 100x50 target
      // the middle column stretches to 80 and the middle row to 30, while the corners keep their
      // size.
      const int cw = sw / 3, ch = sh / 3;
      const int mw = sw - 2 * cw, mh = sh - 2 * ch;
      const int tl = target.left(), tt = target.top(), tw = target.width(), th = target.height();
      const int xs[3] = {tl, tl + cw, tl + tw - cw};
      const int ws[3] = {cw, std::max(0, tw - 2 * cw), cw};
      const int ys[3] = {tt, tt + ch, tt + th - ch};
      const int hs[3] = {ch, std::max(0, th - 2 * ch), ch};
      const int sxs[3] = {0, cw, cw + mw};
      const int sws[3] = {cw, mw, cw};
      const int sys[3] = {0, ch, ch + mh};
      const int shs[3] = {ch, mh, ch};
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
          // Cells of zero size are skipped. A source narrower than 3 pixels has zero-width
          // corners, so only its middle column is stretched across.
          if (ws[c] <= 0 || hs[r] <= 0 || sws[c] <= 0 || shs[r] <= 0) continue;
          p.drawImage(QRect(xs[c], ys[r], ws[c], hs[r]), image, QRect(sxs[c], sys[r], sws[c], shs[r]));
        }
      break;
    }
  }
  p.restore();
}

void DrawOutlinedRect(QPainter& p, const QRect& rc, COLORREF back, COLORREF lt, COLORREF rb, int thick,
                      int edgeRound) {
  if (rc.isEmpty()) return;
  p.save();
  // Only lt outlines the rounded form; rb is unused there.
  if (edgeRound > 0) {
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(ToQColor(lt));
    pen.setWidth(std::max(1, thick));
    p.setPen(thick > 0 ? pen : QPen(Qt::NoPen));
    p.setBrush(ToQColor(back));
    const qreal half = thick > 0 ? pen.widthF() / 2.0 : 0.0;
    // Insetting by half the pen width keeps the stroke inside rc, and edgeRound/2 is passed as the
    // corner radius.
    QRectF r = QRectF(rc).adjusted(half, half, -half, -half);
    p.drawRoundedRect(r, edgeRound / 2.0, edgeRound / 2.0);
  } else {
    p.fillRect(rc, ToQColor(back));
    if (thick > 0) {
      // The edge thickness is limited to the smaller side so the bands stay inside rc.
      const int t = std::min(thick, std::min(rc.width(), rc.height()));
      p.fillRect(QRect(rc.left(), rc.top(), rc.width(), t), ToQColor(lt));
      p.fillRect(QRect(rc.left(), rc.top(), t, rc.height()), ToQColor(lt));
      // The bottom and right edges are painted last, so rb covers the bottom-left and top-right
      // corner squares.
      p.fillRect(QRect(rc.left(), rc.bottom() - t + 1, rc.width(), t), ToQColor(rb));
      p.fillRect(QRect(rc.right() - t + 1, rc.top(), t, rc.height()), ToQColor(rb));
    }
  }
  p.restore();
}

QFont ThemeFont(int height, bool bold) {
  QFont font(QStringLiteral("MS Gothic"));
  font.setStyleStrategy(QFont::PreferAntialias);
  // The pixel size is clamped to at least 1 and at most kMaxThemeFontPixels.
  font.setPixelSize(std::clamp(height, 1, kMaxThemeFontPixels));
  font.setBold(bold);
  return font;
}

QStringList SplitCaptionLines(const QString& caption) {
  QString text = caption;
  // The two-character sequence backslash-n becomes a real newline. Carriage returns are then
  // removed, so CRLF text splits cleanly.
  text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  text.remove(QLatin1Char('\r'));
  QStringList lines = text.split(QLatin1Char('\n'));
  // An empty caption still yields one empty line, which DrawCaptionLines then skips.
  if (lines.size() > 50) lines = lines.mid(0, 50);
  return lines;
}

Qt::Alignment AlignFromFormat(int format) {
  Qt::Alignment a;
  // With no flag set, text aligns to the left and top.
  if (format & DT_CENTER)
    a |= Qt::AlignHCenter;
  else if (format & DT_RIGHT)
    a |= Qt::AlignRight;
  else
    a |= Qt::AlignLeft;
  if (format & DT_VCENTER)
    a |= Qt::AlignVCenter;
  else if (format & DT_BOTTOM)
    a |= Qt::AlignBottom;
  else
    a |= Qt::AlignTop;
  return a;
}

void DrawCaptionLines(QPainter& p, const QRect& rc, const QStringList& lines, int format, const QFont& font,
                      COLORREF color, COLORREF shadow) {
  const int n = static_cast<int>(lines.size());
  if (n == 0 || rc.isEmpty()) return;
  bool any = false;
  for (const QString& l : lines) any = any || !l.isEmpty();
  if (!any) return;
  p.save();
  p.setFont(font);
  const Qt::Alignment align = AlignFromFormat(format);
  const int h = rc.height();
  for (int i = 0; i < n; ++i) {
    // Empty lines draw nothing but keep their band, so the lines that follow stay in place.
    if (lines[i].isEmpty()) continue;
    // The product is computed in 64 bits to avoid overflow. Example: height 50 with 3 lines gives
    // bands at 0, 16 and 33, each 16 pixels high.
    const int top = rc.top() + static_cast<int>(static_cast<long long>(i) * h / n);
    const QRect band(rc.left(), top, rc.width(), h / n);
    QString text = lines[i];
    if (format & DT_END_ELLIPSIS) text = p.fontMetrics().elidedText(text, Qt::ElideRight, band.width());
    // A kMagenta shadow means no shadow. Otherwise the shadow is drawn first so the text covers
    // it.
    if (shadow != kMagenta) {
      p.setPen(ToQColor(shadow));
      p.drawText(band.translated(1, 1), int(align) | Qt::TextSingleLine, text);
    }
    p.setPen(ToQColor(color));
    p.drawText(band, int(align) | Qt::TextSingleLine, text);
  }
  p.restore();
}
