// ovrano-icon-render SVG OUTDIR SIZE...: draws the program icon at each size into
// OUTDIR/<size>x<size>/apps/<name>.png, the layout of an icon theme's folders.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  // Needs the SVG, the output folder and at least one size. Usage and size errors exit with 2, and
  // read or write errors exit with 1.
  if (argc < 4) {
    std::fprintf(stderr, "usage: ovrano-icon-render SVG OUTDIR SIZE...\n");
    return 2;
  }
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "ovrano-icon-render: cannot read %s\n", argv[1]);
    return 1;
  }
  // completeBaseName keeps everything before the last dot, so "app.icon.svg" gives "app.icon".
  const QString name = QFileInfo(QString::fromLocal8Bit(argv[1])).completeBaseName();
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    // end must stop at the terminator, so "64px" is refused, as are sizes outside 8..1024. Sizes
    // rendered before a bad one stay written.
    if (!end || *end || size < 8 || size > 1024) {
      std::fprintf(stderr, "ovrano-icon-render: bad size '%s'\n", argv[i]);
      return 2;
    }
    QImage img(static_cast<int>(size), static_cast<int>(size), QImage::Format_ARGB32_Premultiplied);
    // A fresh QImage's memory is uninitialised, so it is cleared to transparent before drawing.
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      // render with no target rectangle scales the SVG to fill the whole image.
      svg.render(&p);
    }
    // The second arg fills both %2 places: "out" and 48 give "out/48x48/apps".
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    if (!QDir().mkpath(dir) || !img.save(dir + "/" + name + ".png", "PNG")) {
      std::fprintf(stderr, "ovrano-icon-render: cannot write into %s\n", qPrintable(dir));
      return 1;
    }
  }
  return 0;
}
