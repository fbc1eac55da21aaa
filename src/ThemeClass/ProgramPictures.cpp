/*
 * Paints the program's built-in bitmaps in code. LoadProgramBitmap maps a numeric id to one of the
 * generators below and returns a null image for any other id. ProgramIcon gathers the app icon at
 * five sizes. Each generator is deterministic and built from flat fills, per-pixel gradients or
 * QPainter shapes.
 */
#include "ThemeClass/ProgramPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Linear interpolation per channel with rounding; for example, t=0.5 between 0 and 255 gives 128.
QColor Mix(const QColor& a, const QColor& b, double t) {
  return QColor(int(a.red() + (b.red() - a.red()) * t + 0.5), int(a.green() + (b.green() - a.green()) * t + 0.5),
                int(a.blue() + (b.blue() - a.blue()) * t + 0.5));
}

// A vertical gradient in one pixel column between dark end pixels.
void GradientColumn(QImage& img, int x, QColor top, QColor bottom, QColor ends) {
  const int h = img.height();
  img.setPixelColor(x, 0, ends);
  img.setPixelColor(x, h - 1, ends);
  // The interior rows span t from 0 to 1, and max(1, ...) avoids dividing by zero on short images.
  // With h=26 the divisor is 23, so row 24 gets exactly the bottom colour.
  for (int y = 1; y < h - 1; ++y) img.setPixelColor(x, y, Mix(top, bottom, double(y - 1) / std::max(1, h - 3)));
}

// A picture filled top to bottom with a gradient.
QImage VerticalGradient(int w, int h, QColor top, QColor bottom) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(img.rect(), g);
  return img;
}

QImage HeaderBand() {  // 139
  QImage img(2, 26, QImage::Format_RGB32);
  // Both columns are identical: a dark top pixel, a light line, a 23-row gradient from t 0 to 1,
  // and a dark bottom pixel.
  for (int x = 0; x < 2; ++x) {
    img.setPixelColor(x, 0, QColor(28, 28, 29));
    img.setPixelColor(x, 1, QColor(117, 117, 118));
    for (int y = 2; y < 25; ++y) img.setPixelColor(x, y, Mix(QColor(73, 73, 74), QColor(38, 38, 39), (y - 2) / 22.0));
    img.setPixelColor(x, 25, QColor(21, 21, 21));
  }
  return img;
}

QImage HeaderLeftEdge() {  // 142
  QImage img(2, 26, QImage::Format_RGB32);
  // Column 0 is a solid dark edge, and column 1 holds the gradient.
  for (int y = 0; y < 26; ++y) img.setPixelColor(0, y, QColor(23, 23, 24));
  GradientColumn(img, 1, QColor(113, 113, 114), QColor(47, 47, 48), QColor(23, 23, 24));
  return img;
}

QImage HeaderRightEdge() {  // 138
  QImage img(2, 26, QImage::Format_RGB32);
  GradientColumn(img, 0, QColor(110, 110, 111), QColor(43, 43, 44), QColor(23, 23, 24));
  for (int y = 0; y < 26; ++y) img.setPixelColor(1, y, QColor(23, 23, 24));
  return img;
}

QImage ListBackground() {  // 165
  QImage img(81, 208, QImage::Format_RGB32);
  img.fill(QColor(56, 56, 56));
  QPainter p(&img);
  // Leaves a one-pixel lighter border around the darker interior.
  p.fillRect(1, 1, 79, 206, QColor(39, 39, 40));
  return img;
}

QImage ListItems() {  // 168
  // Four 79-pixel cells side by side (4 x 79 = 316); only the third gets the green outline.
  QImage img(316, 22, QImage::Format_RGB32);
  QPainter p(&img);
  p.fillRect(0, 0, 79, 22, QColor(39, 39, 40));
  p.fillRect(79, 0, 79, 22, QColor(25, 25, 26));
  p.fillRect(158, 0, 79, 22, QColor(25, 25, 26));
  p.setPen(QColor(80, 201, 0));
  // A 1-pixel pen draws out to x+w and y+h, so this outline spans x 159 to 235 and y 1 to 20,
  // inside the third cell.
  p.drawRect(158 + 1, 1, 79 - 3, 22 - 3);
  p.fillRect(237, 0, 79, 22, QColor(39, 39, 40));
  return img;
}

QImage MarkerTop() {  // 170: upper part of an event marker
  return VerticalGradient(17, 10, QColor(255, 150, 40), QColor(240, 100, 10));
}

QImage MarkerBottom() {  // 171: lower part
  return VerticalGradient(17, 10, QColor(220, 80, 0), QColor(150, 40, 0));
}

QImage MarkerOverlay() {  // 161: outline and glyph, magenta where the parts show through
  QImage img(17, 20, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 255));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QColor(30, 30, 32));
  // The 1-pixel pen reaches x+16 and y+19, so the outline lands on the last column and row of the
  // 17x20 image.
  p.drawRect(0, 0, 16, 19);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255));
  p.drawRect(7, 4, 3, 7);   // exclamation mark
  p.drawRect(7, 13, 3, 3);
  return img;
}

QImage CurrentRow() {  // 172: background of the file list's current row
  QImage img = VerticalGradient(640, 22, QColor(34, 58, 44), QColor(22, 40, 30));
  QPainter p(&img);
  p.fillRect(0, 0, 3, 22, QColor(80, 201, 0));
  p.fillRect(0, 21, 640, 1, QColor(60, 120, 40));
  return img;
}

QImage FileListBackground() {  // 205
  QImage img = VerticalGradient(309, 720, QColor(30, 31, 34), QColor(20, 21, 23));
  QPainter p(&img);
  p.setPen(QColor(36, 37, 40));
  for (int y = 22; y < 720; y += 22) p.drawLine(0, y, 309, y);
  return img;
}

QImage AppIcon(int size) {  // 125
  // ARGB with a transparent fill, so the area outside the rounded square stays see-through.
  QImage img(size, size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  QLinearGradient g(0, 0, 0, s);
  g.setColorAt(0, QColor(60, 66, 80));
  g.setColorAt(1, QColor(22, 24, 30));
  p.setBrush(g);
  // The pen widths, radii and positions all scale with size, so every icon size draws the same
  // shape.
  p.setPen(QPen(QColor(80, 201, 0), s / 16));
  p.drawRoundedRect(QRectF(s * 0.06, s * 0.06, s * 0.88, s * 0.88), s * 0.18, s * 0.18);
  // A lens with a play triangle.
  p.setPen(QPen(QColor(200, 205, 215), s / 20));
  p.setBrush(QColor(14, 16, 20));
  p.drawEllipse(QPointF(s / 2, s / 2), s * 0.28, s * 0.28);
  QPainterPath tri;
  tri.moveTo(s * 0.43, s * 0.36);
  tri.lineTo(s * 0.64, s * 0.5);
  tri.lineTo(s * 0.43, s * 0.64);
  tri.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 120, 0));
  p.drawPath(tri);
  return img;
}

}  // namespace

QImage LoadProgramBitmap(int id) {
  switch (id) {
    case 138: return HeaderRightEdge();
    case 139: return HeaderBand();
    case 142: return HeaderLeftEdge();
    case 161: return MarkerOverlay();
    case 165: return ListBackground();
    case 168: return ListItems();
    case 170: return MarkerTop();
    case 171: return MarkerBottom();
    case 172: return CurrentRow();
    case 205: return FileListBackground();
    // This id yields the icon at 32 pixels.
    case 125: return AppIcon(32);
    default: return QImage();
  }
}

QIcon ProgramIcon() {
  QIcon icon;
  // Five pixmaps let QIcon pick the closest size for each place it is shown.
  for (int s : {16, 32, 48, 64, 128}) icon.addPixmap(QPixmap::fromImage(AppIcon(s)));
  return icon;
}
