// Small test pictures and an independent YUV to RGB reference for the renderer tests.
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// A planar 4:2:0 picture with FFmpeg's plane order (Y, U, V) and packed line sizes.
struct Yuv420 {
  int w = 0, h = 0;
  std::vector<uint8_t> y, u, v;
  int linesizes[3] = {0, 0, 0};

  Yuv420(int width, int height) : w(width), h(height), y(width * height), u((width / 2) * (height / 2)),
                                  v((width / 2) * (height / 2)) {
    linesizes[0] = width;
    linesizes[1] = linesizes[2] = width / 2;
  }
  void Fill(int x0, int x1, uint8_t Y, uint8_t U, uint8_t V) {
    for (int r = 0; r < h; ++r)
      for (int x = x0; x < x1; ++x) y[r * w + x] = Y;
    for (int r = 0; r < h / 2; ++r)
      for (int x = x0 / 2; x < x1 / 2; ++x) {
        u[r * (w / 2) + x] = U;
        v[r * (w / 2) + x] = V;
      }
  }
};

// Four bars, left to right: red, green, blue, white (BT.601 limited-range codes).
inline Yuv420 ColourBars(int w, int h) {
  Yuv420 p(w, h);
  const int q = w / 4;
  p.Fill(0, q, 81, 90, 240);
  p.Fill(q, 2 * q, 145, 54, 34);
  p.Fill(2 * q, 3 * q, 41, 240, 110);
  p.Fill(3 * q, w, 235, 128, 128);
  return p;
}
inline const QColor kBars[4] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 255)};

// Grey picture whose every pixel differs from its neighbours, chroma neutral.
inline Yuv420 GreyPattern(int w, int h) {
  Yuv420 p(w, h);
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) p.y[r * w + x] = static_cast<uint8_t>(16 + (x * 7 + r * 13) % 220);
  std::fill(p.u.begin(), p.u.end(), 128);
  std::fill(p.v.begin(), p.v.end(), 128);
  return p;
}
inline uint8_t GreyLevel(uint8_t Y) {
  const double v = std::round((Y - 16) * 255.0 / 219.0);
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

inline int ColourDistance(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}
