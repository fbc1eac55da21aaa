/*
 * Draws the file list's column header off-screen, then copies it onto the header's viewport in one
 * step. CSkinHeaderCtrl collects each section's position, width, caption and whether it shows
 * first on screen. PaintSkinHeader draws a stretched band, edge pictures and elided captions from
 * that list. CMyMemDC supplies the buffer, and its destructor does the copy. QHeaderView's
 * per-section painting is emptied, so only this path draws.
 */
#include "ThemeClass/SkinHeaderCtrl.h"

#include <QPaintEvent>

#include "ThemeClass/ProgramPictures.h"
#include "ThemeClass/ThemePaint.h"

// The buffer is at least 1 x 1, so an empty rect still gives a valid image. The painter is shifted
// by the rect's top-left so callers draw in target coordinates.
CMyMemDC::CMyMemDC(QPaintDevice* target, const QRect& rect)
    : m_target(target), m_rect(rect), m_buffer(rect.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32) {
  m_buffer.fill(Qt::black);
  m_painter.begin(&m_buffer);
  m_painter.translate(-rect.topLeft());
}

CMyMemDC::~CMyMemDC() {
  // The buffer's painter must end before the image is drawn onto the target; the copy happens
  // here, so the object has to be destroyed inside the paint event.
  m_painter.end();
  if (!m_target) return;
  QPainter out(m_target);
  out.drawImage(m_rect.topLeft(), m_buffer);
}

void PaintSkinHeader(QPainter& p, const QRect& client, const std::vector<SkinHeaderColumn>& columns,
                     COLORREF textColor) {
  // Loaded once on the first paint and kept for the rest of the program's life.
  static const QImage band = LoadProgramBitmap(139);
  static const QImage leftEdge = LoadProgramBitmap(142);
  static const QImage rightEdge = LoadProgramBitmap(138);
  const int H = kSkinHeaderHeight;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.fillRect(client, QColor(76, 85, 118));
  const QRect bandCol(0, 0, 1, H);
  p.drawImage(QRect(2, 0, client.width(), H), band, bandCol);
  QFont font = ThemeFont(12, true);
  for (const SkinHeaderColumn& c : columns) {
    const int left = c.left, right = c.left + c.width;
    if (c.firstInDisplayOrder)
      p.drawImage(QPoint(left, 0), leftEdge);
    else
      p.drawImage(QRect(left + 1, 0, 1, H), band, bandCol);
    // A column of width 100 at left 0 gets a 96-pixel middle starting at x 2 and its right edge
    // picture at x 98; widths of 4 or less get edge pictures only.
    if (c.width - 4 > 0) p.drawImage(QRect(left + 2, 0, c.width - 4, H), band, bandCol);
    p.drawImage(QPoint(right - 2, 0), rightEdge);
    const QRect textRect = QRect(left, 0, c.width, H).adjusted(2, 2, -2, -2);
    if (textRect.width() <= 0 || c.text.isEmpty()) continue;
    p.setFont(font);
    p.setPen(ToQColor(textColor));
    const QString text = p.fontMetrics().elidedText(c.text.left(255), Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text);
  }
  p.restore();
}

CSkinHeaderCtrl::CSkinHeaderCtrl(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent) {
  setFixedHeight(kSkinHeaderHeight);
  setHighlightSections(false);
}

QSize CSkinHeaderCtrl::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  s.setHeight(kSkinHeaderHeight);
  return s;
}

std::vector<SkinHeaderColumn> CSkinHeaderCtrl::Columns() const {
  std::vector<SkinHeaderColumn> cols;
  if (!model()) return cols;
  const int n = count();
  int firstLogical = -1;
  for (int v = 0; v < n; ++v) {
    const int logical = logicalIndex(v);
    if (logical >= 0) {
      firstLogical = logical;
      break;
    }
  }
  for (int i = 0; i < n; ++i) {
    SkinHeaderColumn c;
    c.left = sectionViewportPosition(i);
    c.width = isSectionHidden(i) ? 0 : sectionSize(i);
    c.text = model()->headerData(i, orientation(), Qt::DisplayRole).toString();
    // Compares with the logical index shown at the first visual position, so a column dragged to
    // the front gets the left edge picture.
    c.firstInDisplayOrder = i == firstLogical;
    cols.push_back(c);
  }
  return cols;
}

void CSkinHeaderCtrl::paintEvent(QPaintEvent*) {
  CMyMemDC dc(viewport(), viewport()->rect());
  PaintSkinHeader(dc.Painter(), viewport()->rect(), Columns(), m_clrText);
}
