/*
 * Shows a fixed 17 x 20 marker from one image built on first use: two program pictures fill the
 * upper ten rows and the rest, and a keyed overlay is drawn over them.
 */
#include "EventWnd.h"

#include <QPainter>

#include "ThemeClass/ProgramPictures.h"
#include "ThemeClass/ThemePaint.h"

namespace {
constexpr int kWidth = 17;
constexpr int kHeight = 20;
constexpr int kTopRows = 10;
}  // namespace

CEventWnd::CEventWnd(QWidget* parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  // The picture is filled black first and covers every pixel, so nothing behind needs painting.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

const QImage& CEventWnd::Picture() {
  static const QImage picture = [] {
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    p.drawImage(QRect(0, 0, kWidth, kTopRows), LoadProgramBitmap(170));
    p.drawImage(QRect(0, kTopRows, kWidth, kHeight - kTopRows), LoadProgramBitmap(171));
    p.drawImage(QRect(0, 0, kWidth, kHeight), MagentaKeyed(LoadProgramBitmap(161)));
    return img;
  }();
  return picture;
}

void CEventWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(QPoint(0, 0), Picture());
}
