// Draws the bundled theme's pictures (a dark look for a video player) into a theme folder.
//   ovrano-theme-painter OUTPUT_FOLDER
// Every picture is drawn here with QPainter from vector shapes; nothing is copied from elsewhere.
// Where a picture must blend with what lies under it, its background is the colour of the bar it
// sits on (known from the theme's positions), so edges stay smooth without magenta fringes.
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>

#include "ThemeClass/GifWriter.h"

namespace {

// Output folder, set once in main before any Make function runs; Save and MakeBusyGif build every
// path from it.
QString g_out;
// Counts pictures that could not be written; drawing goes on past a failure, and main turns any
// nonzero count into exit status 1.
int g_failures = 0;

// Writes one picture into the output folder. Names ending in .bmp are converted to 24-bit RGB
// first so the bitmap carries no alpha channel; any other name lets QImage pick the format from
// the extension.
void Save(const QImage& img, const QString& name) {
  const QString path = g_out + "/" + name;
  const bool ok = name.endsWith(".bmp") ? img.convertToFormat(QImage::Format_RGB888).save(path, "BMP")
                                        : img.save(path);
  if (!ok) {
    std::fprintf(stderr, "theme-painter: cannot write %s\n", qPrintable(path));
    ++g_failures;
  }
}

// Per-channel linear blend with t clamped to [0,1] and rounded to nearest. The result is always
// opaque. For example, Mix((50,54,62), (30,32,38), 0.5) gives (40,43,50).
QColor Mix(const QColor& a, const QColor& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return QColor(int(a.red() + (b.red() - a.red()) * t + 0.5), int(a.green() + (b.green() - a.green()) * t + 0.5),
                int(a.blue() + (b.blue() - a.blue()) * t + 0.5));
}

// --- palette -------------------------------------------------------------------------------------
const QColor kVideo(12, 13, 16);
const QColor kPanel(26, 28, 33);
const QColor kList(22, 23, 27);
const QColor kDivider(44, 47, 54);
const QColor kAccent(255, 128, 16);
const QColor kGreen(80, 201, 0);
const QColor kIcon(196, 200, 210);
const QColor kIconHover(255, 255, 255);
const QColor kIconPressed(255, 150, 50);
// Used only for the outermost corner pixel of the two top frame corners.
const QColor kMagenta(255, 0, 255);

using BgFn = std::function<QColor(int)>;

// Colour of row y of the 35-row title bar: a light highlight at row 0, a dark edge at row 34, and
// a gradient between them. Row 1 is t = 0 (50,54,62) and row 33 is t = 1 (30,32,38). Rows outside
// 0..34 take the nearer edge colour.
QColor TopBar(int y) {  // 35 rows
  if (y <= 0) return QColor(78, 83, 94);
  if (y >= 34) return QColor(10, 11, 13);
  return Mix(QColor(50, 54, 62), QColor(30, 32, 38), (y - 1) / 32.0);
}
// Row 0 is a dark line and row 1 a highlight; rows 2..31 run a gradient that reaches t = 1 at row
// 31. There is no lower-edge case, because Mix clamps t for rows past 31.
QColor SeekRow(int y) {  // 32 rows
  if (y <= 0) return QColor(16, 17, 20);
  if (y == 1) return QColor(52, 56, 64);
  return Mix(QColor(38, 41, 47), QColor(31, 33, 38), (y - 2) / 29.0);
}
// Rows 1..46 run the gradient (row 46 is t = 1), between a top line at row 0 and a dark bottom
// edge at row 47.
QColor BottomBar(int y) {  // 48 rows
  if (y <= 0) return QColor(24, 26, 30);
  if (y >= 47) return QColor(10, 11, 13);
  return Mix(QColor(34, 37, 43), QColor(21, 23, 27), (y - 1) / 45.0);
}
// Same colours as TopBar but one row taller, so the divisor is 33 and row 34 reaches t = 1.
QColor GpsTitle(int y) {  // 36 rows
  if (y <= 0) return QColor(78, 83, 94);
  if (y >= 35) return QColor(10, 11, 13);
  return Mix(QColor(50, 54, 62), QColor(30, 32, 38), (y - 1) / 33.0);
}
// Background for a picture placed at row y0 of a bar: picture row y takes bar row y0 + y, so its
// edges match the bar pixels around it. For example, Slice(TopBar, 5) under a 26-row button covers
// bar rows 5..30.
BgFn Slice(QColor (*fn)(int), int y0) {
  return [fn, y0](int y) { return fn(y0 + y); };
}
BgFn Flat(QColor c) {
  return [c](int) { return c; };
}

// Paints r one pixel row at a time. bg receives the row index counted from r's top, not the
// absolute y.
void FillRows(QPainter& p, const QRect& r, const BgFn& bg) {
  for (int y = 0; y < r.height(); ++y) p.fillRect(QRect(r.left(), r.top() + y, r.width(), 1), bg(y));
}

// State 0 is normal and 1 is hover; any other value gets the pressed colour.
QColor StateColor(int s) { return s == 0 ? kIcon : (s == 1 ? kIconHover : kIconPressed); }

// A strip of three state blocks (normal, hover, pressed) on the bar's background.
using IconFn = std::function<void(QPainter&, const QRectF&, int state, QColor color)>;
// Lays out `blocks` cells of w x h side by side, with cell s at x = s * w; Strip(30, 26, ...)
// gives a 90 x 26 image. Each cell gets the bar background, then a rounded plate for hover and
// pressed when plate is true, then the icon in the state's colour. The image is opaque RGB32, so
// translucent plates blend only with the background painted beneath them.
QImage Strip(int w, int h, const BgFn& bg, const IconFn& icon, bool plate = true, int blocks = 3) {
  QImage img(w * blocks, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  for (int s = 0; s < blocks; ++s) {
    const QRect cell(s * w, 0, w, h);
    FillRows(p, cell, bg);
    // The normal state never gets a plate. Hover gets a faint white one; pressed gets a darkened
    // one with an orange edge.
    if (plate && s > 0) {
      // The 1.5-pixel inset centres the 1-pixel pen on a pixel column, giving a crisp outline one
      // pixel inside the cell edge.
      const QRectF r = QRectF(cell).adjusted(1.5, 1.5, -1.5, -1.5);
      p.setPen(QPen(s == 1 ? QColor(255, 255, 255, 46) : QColor(255, 128, 16, 150), 1));
      p.setBrush(s == 1 ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 70));
      p.drawRoundedRect(r, 5, 5);
    }
    // save/restore keeps the pressed shift and any pen, brush or font the icon sets from leaking
    // into the next cell.
    p.save();
    // The pressed state moves the icon half a pixel down.
    if (s == 2) p.translate(0, 0.5);
    icon(p, QRectF(cell), s, StateColor(s));
    p.restore();
  }
  return img;
}

// A pixel size, not a point size, so the glyph height does not depend on the screen's DPI.
QFont UiFont(int px, bool bold) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(px);
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

// --- icons ---------------------------------------------------------------------------------------
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c, QColor col) {
  // Fills the triangle without an outline and leaves the painter with NoPen and brush col;
  // SkipIcon relies on that pen for its bar.
  QPainterPath path;
  path.moveTo(a);
  path.lineTo(b);
  path.lineTo(c);
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(col);
  p.drawPath(path);
}

// The ring is orange in the normal state and takes the state colour otherwise. Sizes scale with
// cell height: for a 40-pixel cell the ring radius is 16 and k is 6.8.
IconFn PlayIcon() {
  return [](QPainter& p, const QRectF& r, int s, QColor c) {
    const QPointF m = r.center();
    // A ring around the main button.
    p.setPen(QPen(s == 0 ? QColor(255, 128, 16, 200) : c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m, r.height() * 0.40, r.height() * 0.40);
    const double k = r.height() * 0.17;
    // The base at -0.7k and the tip at +1.1k put the triangle's centroid at -0.1k, close to the
    // centre.
    Triangle(p, m + QPointF(-k * 0.7, -k), m + QPointF(k * 1.1, 0), m + QPointF(-k * 0.7, k), c);
  };
}
IconFn PauseIcon() {
  return [](QPainter& p, const QRectF& r, int s, QColor c) {
    const QPointF m = r.center();
    p.setPen(QPen(s == 0 ? QColor(255, 128, 16, 200) : c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m, r.height() * 0.40, r.height() * 0.40);
    const double k = r.height() * 0.16;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The bars are 0.65k wide, from -0.95k to -0.30k and from +0.30k to +0.95k, symmetric about
    // the centre.
    p.drawRoundedRect(QRectF(m.x() - k * 0.95, m.y() - k, k * 0.65, 2 * k), 1, 1);
    p.drawRoundedRect(QRectF(m.x() + k * 0.30, m.y() - k, k * 0.65, 2 * k), 1, 1);
  };
}
IconFn StopIcon() {
  return [](QPainter& p, const QRectF& r, int, QColor c) {
    const QPointF m = r.center();
    const double k = r.height() * 0.17;
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(m.x() - k, m.y() - k, 2 * k, 2 * k), 2, 2);
  };
}
// dir mirrors the picture: the triangle points toward dir, and the 2.5-pixel bar stands just
// beyond the tip on that side. For prev, the bar spans tip - 2.5 to the tip; for next, it spans
// the tip to tip + 2.5.
IconFn SkipIcon(bool next) {
  return [next](QPainter& p, const QRectF& r, int, QColor c) {
    const QPointF m = r.center();
    const double k = r.height() * 0.16;
    const double dir = next ? 1 : -1;
    Triangle(p, m + QPointF(-dir * k * 1.1, -k), m + QPointF(dir * k * 0.6, 0), m + QPointF(-dir * k * 1.1, k), c);
    p.setBrush(c);
    // Drawn without an outline, because Triangle left the pen at NoPen.
    p.drawRect(QRectF(m.x() + dir * k * 0.6 - (next ? 0 : 2.5), m.y() - k, 2.5, 2 * k));
  };
}
// Outline of a folder with a tab on the upper left, plus a line across it for the front flap.
IconFn FolderIcon() {
  return [](QPainter& p, const QRectF& r, int, QColor c) {
    const QPointF m = r.center();
    const double k = r.height() * 0.2;
    QPainterPath path;
    path.moveTo(m + QPointF(-1.3 * k, -0.9 * k));
    path.lineTo(m + QPointF(-0.4 * k, -0.9 * k));
    path.lineTo(m + QPointF(-0.1 * k, -0.6 * k));
    path.lineTo(m + QPointF(1.3 * k, -0.6 * k));
    path.lineTo(m + QPointF(1.3 * k, 1.0 * k));
    path.lineTo(m + QPointF(-1.3 * k, 1.0 * k));
    path.closeSubpath();
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.drawLine(m + QPointF(-1.3 * k, -0.2 * k), m + QPointF(1.3 * k, -0.2 * k));
  };
}
// A rounded body, a viewfinder bump above it, and a lens circle set slightly below the centre.
IconFn CameraIcon() {
  return [](QPainter& p, const QRectF& r, int, QColor c) {
    const QPointF m = r.center();
    const double k = r.height() * 0.2;
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(m.x() - 1.3 * k, m.y() - 0.75 * k, 2.6 * k, 1.8 * k), 2.5, 2.5);
    p.drawRect(QRectF(m.x() - 0.45 * k, m.y() - 1.1 * k, 0.9 * k, 0.35 * k));
    p.drawEllipse(m + QPointF(0, 0.15 * k), 0.5 * k, 0.5 * k);
  };
}
// A teardrop outline with its point at +1.4k. Its top is an arc of radius k centred at -0.35k; it
// starts at 180 degrees and sweeps -180, i.e. clockwise over the top. A filled dot sits at the
// arc's centre, and withRing adds a flat ellipse around the point as a base.
IconFn PinIcon(bool withRing) {
  return [withRing](QPainter& p, const QRectF& r, int, QColor c) {
    // Raised by 4% of the height to leave room for the ring below the point.
    const QPointF m = r.center() + QPointF(0, -r.height() * 0.04);
    const double k = r.height() * 0.18;
    QPainterPath path;
    path.moveTo(m + QPointF(0, 1.4 * k));
    path.cubicTo(m + QPointF(-0.6 * k, 0.6 * k), m + QPointF(-1.0 * k, 0.1 * k), m + QPointF(-1.0 * k, -0.35 * k));
    path.arcTo(QRectF(m.x() - k, m.y() - 1.35 * k, 2 * k, 2 * k), 180, -180);
    path.cubicTo(m + QPointF(1.0 * k, 0.1 * k), m + QPointF(0.6 * k, 0.6 * k), m + QPointF(0, 1.4 * k));
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawEllipse(m + QPointF(0, -0.35 * k), 0.35 * k, 0.35 * k);
    if (withRing) {
      p.setPen(QPen(c, 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(m + QPointF(0, 1.45 * k), 1.1 * k, 0.3 * k);
    }
  };
}
// Filled speaker: a box on the left and a cone whose front edge is at +0.1k.
void Speaker(QPainter& p, QPointF m, double k, QColor c) {
  QPainterPath path;
  path.moveTo(m + QPointF(-1.2 * k, -0.4 * k));
  path.lineTo(m + QPointF(-0.6 * k, -0.4 * k));
  path.lineTo(m + QPointF(0.1 * k, -1.0 * k));
  path.lineTo(m + QPointF(0.1 * k, 1.0 * k));
  path.lineTo(m + QPointF(-0.6 * k, 0.4 * k));
  path.lineTo(m + QPointF(-1.2 * k, 0.4 * k));
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(path);
}
IconFn VolumeIcon(bool mute) {
  return [mute](QPainter& p, const QRectF& r, int, QColor c) {
    // Shifted 2 pixels left so the waves or the X on the right fit the cell. The mute X is a fixed
    // red in every state.
    const QPointF m = r.center() + QPointF(-2, 0);
    const double k = r.height() * 0.28;
    Speaker(p, m, k, c);
    p.setBrush(Qt::NoBrush);
    if (mute) {
      p.setPen(QPen(QColor(230, 70, 50), 1.8, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(m + QPointF(0.5 * k, -0.5 * k), m + QPointF(1.4 * k, 0.5 * k));
      p.drawLine(m + QPointF(0.5 * k, 0.5 * k), m + QPointF(1.4 * k, -0.5 * k));
    } else {
      p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap));
      // Arcs run from -50 to +50 degrees (Qt counts in sixteenths), opening to the right. The
      // first is centred at x +0.1k with radius 0.7k, the second at x +0.3k with radius 1.2k.
      p.drawArc(QRectF(m.x() - 0.6 * k, m.y() - 0.7 * k, 1.4 * k, 1.4 * k), -50 * 16, 100 * 16);
      p.drawArc(QRectF(m.x() - 0.9 * k, m.y() - 1.2 * k, 2.4 * k, 2.4 * k), -50 * 16, 100 * 16);
    }
  };
}
// Four corner marks with arms of length b = 0.45k. enlarge puts an L at each outer corner with its
// arms running back toward the centre. Otherwise the L sits at the inner point (a - b) with its
// arms reaching out toward the corner.
IconFn ScreenIcon(bool enlarge) {
  return [enlarge](QPainter& p, const QRectF& r, int, QColor c) {
    const QPointF m = r.center();
    const double k = r.height() * 0.26;
    p.setPen(QPen(c, 1.7, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    const double a = k, b = k * 0.45;
    for (int sx : {-1, 1})
      for (int sy : {-1, 1}) {
        QPointF corner = m + QPointF(sx * a, sy * a);
        QPointF inner = m + QPointF(sx * (a - b), sy * (a - b));
        if (enlarge) {
          p.drawLine(corner, corner - QPointF(sx * b, 0));
          p.drawLine(corner, corner - QPointF(0, sy * b));
        } else {
          p.drawLine(inner, inner + QPointF(sx * b, 0));
          p.drawLine(inner, inner + QPointF(0, sy * b));
        }
      }
  };
}
IconFn MinIcon() {
  return [](QPainter& p, const QRectF& r, int, QColor c) {
    const QPointF m = r.center();
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
    // Fixed pixel sizes: a 12-pixel bar 5 pixels below the centre.
    p.drawLine(m + QPointF(-6, 5), m + QPointF(6, 5));
  };
}
IconFn CloseIcon() {
  return [](QPainter& p, const QRectF& r, int s, QColor c) {
    const QPointF m = r.center();
    // Hover turns the X a light red. k is 20% of the smaller side, so 5.2 for a 30 x 26 cell.
    p.setPen(QPen(s == 1 ? QColor(255, 110, 90) : c, 2, Qt::SolidLine, Qt::RoundCap));
    const double k = std::min(r.width(), r.height()) * 0.2;
    p.drawLine(m + QPointF(-k, -k), m + QPointF(k, k));
    p.drawLine(m + QPointF(-k, k), m + QPointF(k, -k));
  };
}
IconFn TextIcon(QString text, int px, bool bold = true) {
  return [text, px, bold](QPainter& p, const QRectF& r, int, QColor c) {
    p.setFont(UiFont(px, bold));
    p.setPen(c);
    // The text is centred in the whole cell in the state colour.
    p.drawText(r, Qt::AlignCenter, text);
  };
}
// 2 draws two stacked rectangles; any other value draws one small rectangle above three. Fixed
// pixel sizes: the three-cell row is 29 pixels wide and both pictures 18 tall, which fits the 44 x
// 32 cells used below.
IconFn LayoutIcon(int channels) {
  return [channels](QPainter& p, const QRectF& r, int, QColor c) {
    const QPointF m = r.center();
    p.setPen(QPen(c, 1.3));
    p.setBrush(Qt::NoBrush);
    if (channels == 2) {
      p.drawRect(QRectF(m.x() - 8, m.y() - 9, 16, 8));
      p.drawRect(QRectF(m.x() - 8, m.y() + 1, 16, 8));
    } else {
      p.drawRect(QRectF(m.x() - 5, m.y() - 9, 10, 8));
      for (int i = -1; i <= 1; ++i) p.drawRect(QRectF(m.x() + i * 10 - 4.5, m.y() + 1, 9, 8));
    }
  };
}
// A toggle-like converter button: glyph on the left, word on the right, lit when active.
IconFn ConverterIcon(const QString& word, bool active, std::function<void(QPainter&, QPointF, double, QColor)> glyph) {
  // The frame and fill depend on active, not on state; only an active button's fill brightens on
  // hover (alpha 70 instead of 45). Inactive buttons draw in the state colour. The glyph sits 14
  // pixels into the box at size 7, and the word is centred in the area past 24 pixels.
  return [word, active, glyph](QPainter& p, const QRectF& r, int s, QColor c) {
    const QRectF box = r.adjusted(3, 3, -3, -3);
    p.setPen(QPen(active ? QColor(255, 128, 16) : QColor(70, 75, 86), 1));
    p.setBrush(active ? QColor(255, 128, 16, s == 1 ? 70 : 45) : QColor(0, 0, 0, 40));
    p.drawRoundedRect(box, 4, 4);
    const QColor col = active ? (s == 0 ? QColor(255, 170, 90) : QColor(255, 200, 140)) : c;
    glyph(p, QPointF(box.left() + 14, box.center().y()), 7, col);
    p.setFont(UiFont(11, true));
    p.setPen(col);
    p.drawText(box.adjusted(24, 0, -4, 0), Qt::AlignCenter, word);
  };
}
void PowerGlyph(QPainter& p, QPointF m, double k, QColor c) {
  p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // The arc starts at 120 degrees and sweeps 300, leaving a 60-degree gap centred on the top,
  // where the stem is drawn.
  p.drawArc(QRectF(m.x() - k, m.y() - k, 2 * k, 2 * k), 120 * 16, 300 * 16);
  p.drawLine(m + QPointF(0, -k * 1.1), m + QPointF(0, -k * 0.1));
}
void ZoomGlyph(QPainter& p, QPointF m, double k, QColor c) {
  p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  // A lens moved 1 pixel up and left, with a handle toward the lower right and a plus inside.
  p.drawEllipse(m + QPointF(-1, -1), k * 0.75, k * 0.75);
  p.drawLine(m + QPointF(k * 0.45, k * 0.45), m + QPointF(k * 1.05, k * 1.05));
  p.drawLine(m + QPointF(-k * 0.4 - 1, -1), m + QPointF(k * 0.4 - 1, -1));
  p.drawLine(m + QPointF(-1, -k * 0.4 - 1), m + QPointF(-1, k * 0.4 - 1));
}
void SunGlyph(QPainter& p, QPointF m, double k, QColor c) {
  p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(m, k * 0.45, k * 0.45);
  // Eight rays 45 degrees apart, each from 0.7k to 1.05k out.
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4;
    p.drawLine(m + QPointF(std::cos(a) * k * 0.7, std::sin(a) * k * 0.7),
               m + QPointF(std::cos(a) * k * 1.05, std::sin(a) * k * 1.05));
  }
}

// --- frame ---------------------------------------------------------------------------------------
QImage Column(int w, int h, const BgFn& bg) {
  // An opaque background-only picture; frame pieces start from it and then have single pixels
  // overwritten.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  FillRows(p, img.rect(), bg);
  return img;
}

void PaintLogoMark(QPainter& p, QPointF c, double r) {
  // The gradient's centre is moved up and left by 0.3r, so the disc is lit from the upper left; a
  // white play triangle goes on top.
  QRadialGradient g(c + QPointF(-r * 0.3, -r * 0.3), r * 1.4);
  g.setColorAt(0, QColor(255, 170, 70));
  g.setColorAt(1, QColor(230, 90, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(c, r, r);
  Triangle(p, c + QPointF(-r * 0.32, -r * 0.45), c + QPointF(r * 0.5, 0), c + QPointF(-r * 0.32, r * 0.45),
           QColor(255, 255, 255));
}

void MakeFrame() {
  // Corners: the outermost corner pixel is magenta so the window looks rounded.
  QImage tl = Column(3, 35, TopBar);
  // Column 0 is the outer edge: magenta only at the very corner, and a light line below it.
  tl.setPixelColor(0, 0, kMagenta);
  for (int y = 1; y < 35; ++y) tl.setPixelColor(0, y, QColor(70, 74, 84));
  Save(tl, "FRAME_TOP_LEFT.bmp");
  Save(Column(1, 35, TopBar), "FRAME_TOP_MIDDLE.bmp");
  QImage tr = Column(3, 35, TopBar);
  tr.setPixelColor(2, 0, kMagenta);
  // The right corner's outer column is dark instead, below its magenta pixel.
  for (int y = 1; y < 35; ++y) tr.setPixelColor(2, y, QColor(8, 9, 11));
  Save(tr, "FRAME_TOP_RIGHT.bmp");

  QImage logo(172, 18, QImage::Format_RGB32);
  {
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The 18-row logo sits at title-bar rows 9..26, so its background starts at row 9.
    FillRows(p, logo.rect(), Slice(TopBar, 9));
    PaintLogoMark(p, QPointF(9, 9), 8);
    p.setFont(UiFont(12, true));
    p.setPen(QColor(236, 238, 242));
    p.drawText(QRectF(23, 0, 120, 18), Qt::AlignVCenter | Qt::AlignLeft, "OVRANO VIEWER");
    p.setPen(kAccent);
    p.drawText(QRectF(140, 0, 32, 18), Qt::AlignVCenter | Qt::AlignLeft, "Z7");
  }
  Save(logo, "FRAME_TOP_LOGO.bmp");

  // Each side piece is a single row of three pixels: outermost first for the left side and last
  // for the right.
  QImage ml(3, 1, QImage::Format_RGB32);
  ml.setPixelColor(0, 0, QColor(58, 62, 70));
  ml.setPixelColor(1, 0, QColor(24, 26, 30));
  ml.setPixelColor(2, 0, QColor(16, 17, 20));
  Save(ml, "FRAME_MIDDLE_LEFT.bmp");
  QImage mr(3, 1, QImage::Format_RGB32);
  mr.setPixelColor(0, 0, QColor(16, 17, 20));
  mr.setPixelColor(1, 0, QColor(24, 26, 30));
  mr.setPixelColor(2, 0, QColor(8, 9, 11));
  Save(mr, "FRAME_MIDDLE_RIGHT.bmp");
  Save(Column(1, 1, Flat(kVideo)), "FRAME_MIDDLE_VIDEO.bmp");
  Save(Column(1, 1, Flat(kDivider)), "FRAME_MIDDLE_CENTER.bmp");

  QImage big(374, 212, QImage::Format_RGB32);
  {
    QPainter p(&big);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Centre of the big placeholder: a disc of radius 52 with a ring of 38 inside it, a dim play
    // triangle, and the name at rows 142..171.
    big.fill(kVideo);
    const QPointF c(187, 78);
    p.setPen(QPen(QColor(40, 43, 50), 3));
    p.setBrush(QColor(18, 19, 23));
    p.drawEllipse(c, 52, 52);
    p.setPen(QPen(QColor(34, 36, 42), 2));
    p.drawEllipse(c, 38, 38);
    Triangle(p, c + QPointF(-14, -20), c + QPointF(24, 0), c + QPointF(-14, 20), QColor(62, 50, 40));
    p.setFont(UiFont(22, true));
    p.setPen(QColor(52, 55, 63));
    p.drawText(QRectF(0, 142, 374, 30), Qt::AlignCenter, "OVRANO VIEWER Z7");
    // The line below stays free: the viewer writes its hint there in the user's language.
  }
  Save(big, "FRAME_MIDDLE_LOGO.bmp");

  QImage mini(309, 338, QImage::Format_RGB32);
  {
    QPainter p(&mini);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    mini.fill(kPanel);
    // A dark 1-pixel line on top, then a 302 x 302 box at (5,36) with a 1-pixel divider-coloured
    // border and a near-black inside.
    p.fillRect(QRect(0, 0, 309, 1), QColor(16, 17, 20));
    const QRect box(5, 36, 302, 302);
    p.fillRect(box, QColor(44, 47, 54));
    p.fillRect(box.adjusted(1, 1, -1, -1), QColor(9, 10, 12));
  }
  Save(mini, "FRAME_MINI_VIDEO.bmp");

  QImage fl(309, 1, QImage::Format_RGB32);
  fl.fill(kList);
  // The file list's single row starts with two edge pixels; the rest is the list colour.
  fl.setPixelColor(0, 0, QColor(16, 17, 20));
  fl.setPixelColor(1, 0, QColor(34, 36, 42));
  Save(fl, "FRAME_MIDDLE_FILELIST.bmp");

  QImage sl = Column(2, 32, SeekRow);
  // The left seek piece overwrites its outer column 0 and the right piece its column 2, like the
  // other side pieces.
  for (int y = 0; y < 32; ++y) sl.setPixelColor(0, y, QColor(24, 26, 30));
  Save(sl, "FRAME_SEEK_LEFT.bmp");
  Save(Column(1, 32, SeekRow), "FRAME_SEEK_MIDDLE.bmp");
  QImage sr = Column(3, 32, SeekRow);
  for (int y = 0; y < 32; ++y) sr.setPixelColor(2, y, QColor(16, 17, 20));
  Save(sr, "FRAME_SEEK_RIGHT.bmp");

  QImage bl = Column(4, 48, BottomBar);
  for (int y = 0; y < 48; ++y) bl.setPixelColor(0, y, QColor(58, 62, 70));
  Save(bl, "FRAME_BOTTOM_LEFT.bmp");
  Save(Column(1, 48, BottomBar), "FRAME_BOTTOM_MIDDLE.bmp");
  QImage br = Column(13, 48, BottomBar);
  {
    QPainter p(&br);
    // Grip dots, each 2 x 2: row i sits at y = 42 - (2 - i) * 3 and has i + 1 dots stepping left
    // by 3. That gives one dot at y 36, two at y 39 and three at y 42 (x 9, 6, 3), a triangle in
    // the lower right.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j <= i; ++j) {
        p.fillRect(QRect(9 - j * 3, 42 - (2 - i) * 3, 2, 2), QColor(80, 84, 94));
      }
    // The last column is the window's dark right edge.
    p.fillRect(QRect(12, 0, 1, 48), QColor(8, 9, 11));
  }
  Save(br, "FRAME_BOTTOM_RIGHT.bmp");
}

// --- the main window's controls ------------------------------------------------------------------
void MakeMainButtons() {
  // The Slice offset is where each button sits in its bar: title buttons start at row 5, so 26
  // rows cover rows 5..30 of 35.
  const BgFn top = Slice(TopBar, 5);
  Save(Strip(30, 26, top, MinIcon()), "IDB_BTN_MIN.bmp");
  Save(Strip(30, 26, top, CloseIcon()), "IDB_BTN_EXIT.bmp");
  Save(Strip(30, 26, top, ScreenIcon(true)), "IDB_BTN_FULLSCREEN.bmp");
  Save(Strip(30, 26, top, ScreenIcon(false)), "IDB_BTN_RETURNSCREEN.bmp");

  // The 40-row transport buttons cover bottom-bar rows 4..43 of 48.
  const BgFn bottom = Slice(BottomBar, 4);
  Save(Strip(40, 40, bottom, PlayIcon()), "IDB_BTN_MOVIE_PLAY.bmp");
  Save(Strip(40, 40, bottom, PauseIcon()), "IDB_BTN_MOVIE_PAUSE.bmp");
  Save(Strip(40, 40, bottom, StopIcon()), "IDB_BTN_MOVIE_STOP.bmp");
  Save(Strip(40, 40, bottom, SkipIcon(false)), "IDB_BTN_MOVIE_PREV.bmp");
  Save(Strip(40, 40, bottom, SkipIcon(true)), "IDB_BTN_MOVIE_NEXT.bmp");
  Save(Strip(40, 40, bottom, FolderIcon()), "IDB_BTN_FILEOPEN.bmp");
  Save(Strip(40, 40, bottom, CameraIcon()), "IDB_BTN_CAPTURE.bmp");
  Save(Strip(40, 40, bottom, PinIcon(true)), "IDB_BTN_SETTING.bmp");

  // The 24-row volume buttons cover seek rows 6..29.
  const BgFn seek = Slice(SeekRow, 6);
  Save(Strip(32, 24, seek, VolumeIcon(false)), "IDB_BTN_VOLUME.bmp");
  Save(Strip(32, 24, seek, VolumeIcon(true)), "IDB_BTN_VOLUME_MUTE.bmp");

  // Text buttons: the caption comes from the theme; the picture is the plate.
  auto plate = [](QPainter& p, const QRectF& r, int s, QColor) {
    // These plates draw all three states themselves, so the Strip calls below turn Strip's own
    // plate off.
    p.setPen(QPen(s == 2 ? QColor(255, 128, 16, 170) : QColor(70, 75, 86), 1));
    p.setBrush(s == 0 ? QColor(255, 255, 255, 10) : (s == 1 ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 70)));
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
  };
  // Each plate takes its background from the bottom-bar row its button is placed at: row 8 for the
  // 120 x 30 button and row 2 for the 44 x 24 one.
  Save(Strip(120, 30, Slice(BottomBar, 8), plate, false), "IDB_BTN_DEL.bmp");
  Save(Strip(44, 24, Slice(BottomBar, 2), plate, false), "IDB_BTN_RATE.bmp");

  const BgFn panel = Flat(kPanel);
  // Each name pair is the two looks of one button: ON is drawn lit and OFF unlit; the plain name
  // is unlit and the "1" name lit for ZOOM and LIGHT.
  Save(Strip(96, 30, panel, ConverterIcon("ON", true, PowerGlyph), false), "IDB_BTN_ON.bmp");
  Save(Strip(96, 30, panel, ConverterIcon("OFF", false, PowerGlyph), false), "IDB_BTN_OFF.bmp");
  Save(Strip(96, 30, panel, ConverterIcon("ZOOM", false, ZoomGlyph), false), "IDB_BTN_RESIZE.bmp");
  Save(Strip(96, 30, panel, ConverterIcon("ZOOM", true, ZoomGlyph), false), "IDB_BTN_RESIZE1.bmp");
  Save(Strip(96, 30, panel, ConverterIcon("LIGHT", false, SunGlyph), false), "IDB_BTN_LOWLIGHT.bmp");
  Save(Strip(96, 30, panel, ConverterIcon("LIGHT", true, SunGlyph), false), "IDB_BTN_LOWLIGHT1.bmp");

  // Expander tab on the panel's edge: an arrow toward where the panel goes.
  auto arrowTab = [](bool pointRight) {
    return [pointRight](QPainter& p, const QRectF& r, int, QColor c) {
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(46, 49, 57));
      // A rounded dark tab filling the 10 x 64 cell, with a fixed 5-pixel arrow.
      p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
      const QPointF m = r.center();
      if (pointRight)
        Triangle(p, m + QPointF(-2, -5), m + QPointF(3, 0), m + QPointF(-2, 5), c);
      else
        Triangle(p, m + QPointF(2, -5), m + QPointF(-3, 0), m + QPointF(2, 5), c);
    };
  };
  // The right-pointing arrow is HIDE; both DISPLAY files get the same left-pointing picture.
  Save(Strip(10, 64, Flat(kVideo), arrowTab(true), false), "IDB_BTN_HIDE_ARROW.bmp");
  Save(Strip(10, 64, Flat(kVideo), arrowTab(false), false), "IDB_BTN_DISPLAY_ARROW.bmp");
  Save(Strip(10, 64, Flat(kVideo), arrowTab(false), false), "IDB_BTN_DISPLAY_ARROW_XP.bmp");

  // Channel strip under the video.
  const BgFn video = Flat(kVideo);
  Save(Strip(44, 32, video, LayoutIcon(4)), "IDB_BTN_4CH.bmp");
  Save(Strip(44, 32, video, LayoutIcon(2)), "IDB_BTN_2CH_LENGTH.bmp");
  for (int i = 1; i <= 4; ++i)
    Save(Strip(44, 32, video, TextIcon(QString("CH%1").arg(i), 11)), QString("IDB_BTN_CH%1.bmp").arg(i));
  // An orange marker bar, the same 44-pixel width as the channel buttons.
  QImage pos(44, 3, QImage::Format_RGB32);
  pos.fill(kAccent);
  Save(pos, "IDB_CH_POS.bmp");
  // Single-state badges rather than strips: "1 CH" is grey and the others orange.
  for (int n : {1, 2, 4}) {
    QImage img(60, 32, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    img.fill(kVideo);
    p.setPen(QPen(QColor(60, 64, 74), 1));
    p.setBrush(QColor(20, 22, 26));
    p.drawRoundedRect(QRectF(0.5, 2.5, 59, 27), 4, 4);
    p.setFont(UiFont(11, true));
    p.setPen(n == 1 ? QColor(150, 155, 165) : kAccent);
    p.drawText(QRectF(0, 2, 60, 28), Qt::AlignCenter, QString("%1 CH").arg(n));
    // Ends the painter before Save reads the image.
    p.end();
    Save(img, n == 1 ? "IDB_BG_1CH.bmp" : (n == 2 ? "IDB_BG_2CH_LENGTH.bmp" : "IDB_BG_4CH.bmp"));
  }
}

// Slider tracks: a groove across the row; thumbs are round knobs on the row's background.
QImage Groove(int w, int h, QColor fill, QColor edge, const BgFn& bg) {
  // A 5-row groove near the middle: an edge line, three fill rows and a half-blended line. For h =
  // 16, top is 6, so the groove covers rows 6 to 10.
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  FillRows(p, img.rect(), bg);
  const int top = h / 2 - 2;
  p.fillRect(QRect(0, top, w, 1), edge);
  p.fillRect(QRect(0, top + 1, w, 3), fill);
  p.fillRect(QRect(0, top + 4, w, 1), Mix(edge, fill, 0.5));
  return img;
}
QImage Knob(int w, int h, const BgFn& bg) {
  return Strip(w, h, bg,
               [](QPainter& p, const QRectF& r, int s, QColor) {
                 const QPointF m = r.center();
                 // Radius is half the smaller side minus one: 5.5 for 13 x 16. The highlight comes
                 // from the upper left. The normal state fades to grey, hover and pressed fade to
                 // orange, and pressed also tints the centre.
                 const double rad = std::min(r.width(), r.height()) / 2 - 1;
                 QRadialGradient g(m + QPointF(-1.5, -1.5), rad * 1.6);
                 g.setColorAt(0, s == 2 ? QColor(255, 190, 120) : QColor(255, 255, 255));
                 g.setColorAt(1, s == 0 ? QColor(190, 194, 204) : QColor(255, 150, 60));
                 p.setPen(QPen(QColor(10, 11, 13, 160), 1));
                 p.setBrush(g);
                 p.drawEllipse(m, rad, rad);
               },
               false);
}

void MakeSliders() {
  // The seek track starts at seek row 12 (16 rows cover 12..27) and the volume track at row 10
  // (rows 10..25). The groove pieces are 4 pixels wide.
  const BgFn seek12 = Slice(SeekRow, 12);
  Save(Groove(4, 16, QColor(58, 62, 72), QColor(14, 15, 18), seek12), "IDB_SEEK_BACK.bmp");
  Save(Groove(4, 16, kAccent, QColor(150, 70, 0), seek12), "IDB_SEEK_PROG.bmp");
  Save(Knob(13, 16, seek12), "IDB_SEEK_THUMB.bmp");
  const BgFn seek10 = Slice(SeekRow, 10);
  Save(Groove(4, 16, QColor(58, 62, 72), QColor(14, 15, 18), seek10), "IDB_VOLUME_BACK.bmp");
  Save(Groove(4, 16, QColor(210, 214, 222), QColor(90, 94, 104), seek10), "IDB_VOLUME_PROG.bmp");
  Save(Knob(13, 16, seek10), "IDB_VOLUME_THUMB.bmp");

  // Speed: a track with the seven stops, thumb 11 x 16 (its own size: draw type 2).
  const BgFn bottom12 = Slice(BottomBar, 12);
  const int W = 150, T = 11;
  QImage rate = Groove(W, 16, QColor(50, 54, 63), QColor(14, 15, 18), bottom12);
  {
    QPainter p(&rate);
    for (int i = 0; i <= 6; ++i) {
      // T / 2 + i * (W - T) / 6 uses integer division. Stop 0 is at x 5, stop 3 at 5 + 417 / 6 =
      // 74, and stop 6 at 5 + 139 = 144.
      const int x = T / 2 + i * (W - T) / 6;
      // The middle stop is longer (rows 1..14) and orange; the other stops span rows 3..12.
      p.fillRect(QRect(x, i == 3 ? 1 : 3, 1, i == 3 ? 14 : 10), i == 3 ? kAccent : QColor(110, 115, 126));
    }
  }
  Save(rate, "IDB_RATE_BACK.bmp");
  Save(Knob(11, 16, bottom12), "IDB_RATE_THUMB.bmp");
}

// --- map window ----------------------------------------------------------------------------------
void MakeGps() {
  QImage bg(150, 150, QImage::Format_RGB32);
  {
    QPainter p(&bg);
    // Title at rows 0..35, dark map area at rows 36..99, and panel at rows 100..149 with a divider
    // line at 100. A light left edge and dark right and bottom edges frame it.
    FillRows(p, QRect(0, 0, 150, 36), GpsTitle);
    p.fillRect(QRect(0, 36, 150, 64), QColor(16, 17, 20));
    p.fillRect(QRect(0, 100, 150, 50), kPanel);
    p.fillRect(QRect(0, 100, 150, 1), QColor(44, 47, 54));
    p.fillRect(QRect(0, 0, 1, 150), QColor(70, 74, 84));
    p.fillRect(QRect(149, 0, 1, 150), QColor(8, 9, 11));
    p.fillRect(QRect(0, 149, 150, 1), QColor(8, 9, 11));
  }
  Save(bg, "GPS_BG.bmp");
  // Title buttons start at row 5 of the 36-row GPS title.
  const BgFn title = Slice(GpsTitle, 5);
  Save(Strip(30, 26, title, MinIcon()), "GPS_BTN_MIN.bmp");
  Save(Strip(30, 26, title, CloseIcon()), "GPS_BTN_EXIT.bmp");
  Save(Strip(30, 26, title, ScreenIcon(true)), "GPS_BTN_FULLSCREEN.bmp");
  Save(Strip(30, 26, title, ScreenIcon(false)), "GPS_BTN_RETURNSCREEN.bmp");
  auto crosshair = [](bool following) {
    return [following](QPainter& p, const QRectF& r, int s, QColor c) {
      const QPointF m = r.center();
      // The following version is orange only in its normal state and gets a filled centre dot.
      const QColor col = following && s == 0 ? kAccent : c;
      p.setPen(QPen(col, 1.8, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(m, 8, 8);
      p.drawLine(m + QPointF(0, -12), m + QPointF(0, -5));
      p.drawLine(m + QPointF(0, 12), m + QPointF(0, 5));
      p.drawLine(m + QPointF(-12, 0), m + QPointF(-5, 0));
      p.drawLine(m + QPointF(12, 0), m + QPointF(5, 0));
      if (following) {
        p.setBrush(col);
        p.drawEllipse(m, 2.5, 2.5);
      }
    };
  };
  Save(Strip(40, 36, Flat(kPanel), crosshair(true)), "GPS_BTN_REPOS.bmp");
  Save(Strip(40, 36, Flat(kPanel), crosshair(false)), "GPS_BTN_REPOS1.bmp");
  // A wide speed button with its own plate: an upper half-dial drawn in the state colour and an
  // orange needle pointing up and right from the dial's centre.
  Save(Strip(150, 36, Flat(kPanel),
             [](QPainter& p, const QRectF& r, int, QColor c) {
               p.setPen(QPen(QColor(60, 64, 74), 1));
               p.setBrush(QColor(0, 0, 0, 50));
               p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
               const QPointF m(r.left() + 20, r.center().y() + 3);
               p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
               p.setBrush(Qt::NoBrush);
               p.drawArc(QRectF(m.x() - 10, m.y() - 10, 20, 20), 0, 180 * 16);
               p.setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::RoundCap));
               p.drawLine(m, m + QPointF(6, -6));
             },
             false),
       "GPS_BTN_SPEED.bmp");
}

// --- message boxes -------------------------------------------------------------------------------
QImage MsgBoxBack(int w, int h, bool question) {
  QImage img(w, h, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Squeezes GpsTitle's 36 rows into 32: y * 35 / 31 maps row 0 to 0 and row 31 to 35, so both
  // edge rows appear.
  FillRows(p, QRect(0, 0, w, 32), [](int y) { return GpsTitle(y * 35 / 31); });
  p.fillRect(QRect(0, 32, w, h - 32), QColor(30, 32, 38));
  // The 58-row footer gets a divider line on top; a 1-pixel frame then goes around the whole box.
  p.fillRect(QRect(0, h - 58, w, 58), QColor(24, 26, 31));
  p.fillRect(QRect(0, h - 58, w, 1), QColor(44, 47, 54));
  p.setPen(QColor(70, 74, 84));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
  PaintLogoMark(p, QPointF(18, 16), 7);
  p.setFont(UiFont(12, true));
  p.setPen(QColor(230, 232, 236));
  p.drawText(QRectF(32, 0, w - 80, 32), Qt::AlignVCenter | Qt::AlignLeft, "Ovrano Viewer");
  // The box's sign: an exclamation triangle or a question disc.
  const QPointF c(38, 32 + (h - 58 - 32) / 2.0);
  if (question) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 140, 230));
    p.drawEllipse(c, 17, 17);
    p.setFont(UiFont(22, true));
    p.setPen(Qt::white);
    p.drawText(QRectF(c.x() - 17, c.y() - 17, 34, 34), Qt::AlignCenter, "?");
  } else {
    QPainterPath tri;
    tri.moveTo(c + QPointF(0, -17));
    tri.lineTo(c + QPointF(18, 15));
    tri.lineTo(c + QPointF(-18, 15));
    tri.closeSubpath();
    p.setPen(QPen(QColor(255, 150, 40), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 128, 16));
    p.drawPath(tri);
    p.setFont(UiFont(20, true));
    p.setPen(QColor(30, 20, 10));
    p.drawText(QRectF(c.x() - 17, c.y() - 12, 34, 30), Qt::AlignCenter, "!");
  }
  return img;
}

void MakeMessageBoxes() {
  // The 366 x 200 box carries the warning triangle, the 355 x 160 one the question disc.
  Save(MsgBoxBack(366, 200, false), "MSGBOX_BG.bmp");
  Save(MsgBoxBack(355, 160, true), "MSGBOX3_BG.bmp");
  auto plate = [](QPainter& p, const QRectF& r, int s, QColor) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, s == 2 ? QColor(200, 90, 0) : (s == 1 ? QColor(255, 150, 50) : QColor(250, 130, 20)));
    g.setColorAt(1, s == 2 ? QColor(170, 70, 0) : (s == 1 ? QColor(240, 110, 10) : QColor(220, 100, 0)));
    p.setPen(QPen(QColor(120, 50, 0), 1));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
  };
  // The buttons' background is the footer colour from MsgBoxBack, so their corners blend into it.
  Save(Strip(90, 28, Flat(QColor(24, 26, 31)), plate, false), "MSGBOX_BTN.bmp");
  auto grey = [](QPainter& p, const QRectF& r, int s, QColor) {
    p.setPen(QPen(QColor(80, 85, 96), 1));
    p.setBrush(s == 0 ? QColor(50, 54, 62) : (s == 1 ? QColor(66, 70, 80) : QColor(36, 38, 44)));
    p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), 5, 5);
  };
  Save(Strip(90, 28, Flat(QColor(24, 26, 31)), grey, false), "MSGBOX_BTN_GREY.bmp");
  // The close button's plate; its "X" is the button's caption.
  Save(Strip(22, 20, [](int y) { return GpsTitle((6 + y) * 35 / 31); }, [](QPainter&, const QRectF&, int, QColor) {}),
       "MSGBOX_BTN_X.bmp");
}

// A small busy animation for pictures that show work in progress (8 frames).
void MakeBusyGif() {
  std::vector<QRgb> pal;
  // A 16-entry ramp from near-black, with the last entry replaced by the accent orange.
  for (int i = 0; i < 16; ++i) pal.push_back(qRgb(9 + i * 15, 10 + i * 8, 12 + i * 2));
  pal[15] = qRgb(255, 128, 16);
  std::vector<GifWriterFrame> frames;
  for (int f = 0; f < 8; ++f) {
    QImage img(48, 48, QImage::Format_ARGB32);
    img.fill(QColor(9, 10, 12));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 8; ++i) {
      const double a = (i - f) * M_PI / 4;
      const int age = (i - f + 8) % 8;
      // Age 0 is the accent orange; older dots mix toward the background, e.g. age 4 gives t =
      // 0.5.
      QColor c = age == 0 ? QColor(255, 128, 16) : Mix(QColor(9, 10, 12), QColor(140, 90, 40), 1.0 - age / 8.0);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      // Eight dots of radius 4 on a circle of radius 15 around the centre of the 48 x 48 frame.
      p.drawEllipse(QPointF(24 + std::cos(a) * 15, 24 + std::sin(a) * 15), 4, 4);
    }
    p.end();
    GifWriterFrame fr;
    fr.image = img;
    fr.delay = 8;
    fr.disposal = 1;
    frames.push_back(fr);
  }
  const QByteArray gif = WriteGif(48, 48, pal, frames);
  QFile file(g_out + "/IDB_ANI_BUSY.gif");
  // A failed open or a short write counts as one failure.
  if (!file.open(QIODevice::WriteOnly) || file.write(gif) != gif.size()) ++g_failures;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QGuiApplication is created so the tool runs without a display; the
  // application object is needed for QPainter's text and fonts.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: ovrano-theme-painter OUTPUT_FOLDER\n");
    return 2;
  }
  g_out = QString::fromLocal8Bit(argv[1]);
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(g_out)) {
    std::fprintf(stderr, "theme-painter: cannot create %s\n", argv[1]);
    return 1;
  }
  // Each step writes its own files; a failed write does not stop the later steps, and the exit
  // status is 1 if any write failed.
  MakeFrame();
  MakeMainButtons();
  MakeSliders();
  MakeGps();
  MakeMessageBoxes();
  MakeBusyGif();
  return g_failures == 0 ? 0 : 1;
}
