// An event marker on the seek bar: 17 x 20 pixels, two colour parts under a magenta-keyed overlay.
#pragma once

#include <QWidget>

class CEventWnd : public QWidget {
  Q_OBJECT
 public:
  explicit CEventWnd(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent*) override;
};
