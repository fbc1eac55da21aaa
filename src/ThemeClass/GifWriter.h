// Writes small GIF files from 8-bit indexed frames (a global palette, one graphic control extension
// per frame). Used by the theme tool for the bundled animation and by tests for fixtures.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <vector>

struct GifWriterFrame {
  QImage image;  // any format; colours are mapped to the nearest palette entry
  int left = 0, top = 0;
  int delay = 10;    // hundredths of a second
  int disposal = 1;  // 0..7
  int transparentIndex = -1;
};

// `palette` has at most 256 entries. Returns the complete file.
QByteArray WriteGif(int width, int height, const std::vector<QRgb>& palette, const std::vector<GifWriterFrame>& frames,
                    bool loop = true);
