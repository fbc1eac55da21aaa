// The file list's column header: always 26 pixels high, painted from three 2 x 26 pictures with
// bold "MS Gothic" captions; and the off-screen buffer it paints into.
#pragma once

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QString>
#include <vector>

#include "ThemeClass/ThemeTypes.h"

constexpr int kSkinHeaderHeight = 26;

// Off-screen buffer for a rectangle of a target: draw into it with the target's coordinates; the
// destructor copies it to the same place of the target.
class CMyMemDC {
 public:
  CMyMemDC(QPaintDevice* target, const QRect& rect);
  ~CMyMemDC();
  CMyMemDC(const CMyMemDC&) = delete;
  CMyMemDC& operator=(const CMyMemDC&) = delete;
  QPainter& Painter() { return m_painter; }
  QPainter* operator->() { return &m_painter; }

 private:
  QPaintDevice* m_target;
  QRect m_rect;
  QImage m_buffer;
  QPainter m_painter;
};

struct SkinHeaderColumn {
  int left = 0;   // in client coordinates
  int width = 0;
  QString text;
  bool firstInDisplayOrder = false;
};

// Paints the header into a painter over a client rectangle (the header's whole look).
void PaintSkinHeader(QPainter& p, const QRect& client, const std::vector<SkinHeaderColumn>& columns,
                     COLORREF textColor = RGB(255, 250, 250));

class CSkinHeaderCtrl : public QHeaderView {
  Q_OBJECT
 public:
  explicit CSkinHeaderCtrl(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  COLORREF m_clrText = RGB(255, 250, 250);
  std::vector<SkinHeaderColumn> Columns() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void paintSection(QPainter*, const QRect&, int) const override {}
};
