#include "EventWnd.h"

#include <QPainter>

#include "ThemeClass/ProgramPictures.h"
#include "ThemeClass/ThemePaint.h"

CEventWnd::CEventWnd(QWidget* parent) : QWidget(parent) { setFixedSize(17, 20); }

void CEventWnd::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(QRect(0, 0, 17, 10), LoadProgramBitmap(170));
  p.drawImage(QRect(0, 10, 17, 10), LoadProgramBitmap(171));
  p.drawImage(QPoint(0, 0), MagentaKeyed(LoadProgramBitmap(161)));
}
