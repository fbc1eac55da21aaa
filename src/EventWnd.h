// A marker on the seek bar (event time or impact): 17 x 20 pixels, an upper and a lower colour part
// under an overlay whose magenta pixels let the parts show through.
#pragma once

#include <QImage>
#include <QWidget>

class CEventWnd : public QWidget {
  Q_OBJECT
 public:
  explicit CEventWnd(QWidget* parent);

  // The marker as drawn (pictures 170, 171 and 161), made once per process.
  static const QImage& Picture();

 protected:
  void paintEvent(QPaintEvent*) override;
};
