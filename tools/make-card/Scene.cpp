/*
 * Renders one synthetic road frame into a planar 4:2:0 picture and burns text into it with a
 * built-in 5x7 bitmap font. RenderScene paints the sky and a scrolling skyline row by row, then
 * the road in perspective from a pinhole model, then the roadside posts from far to near. It then
 * dims everything by darkness and finally draws the top and bottom text lines. Each step writes
 * luma per pixel and chroma per 2x2 block, either through the row writer or through FillRect,
 * which clips to the picture.
 */
#include "Scene.h"

#include <algorithm>
#include <cmath>

namespace makecard {

namespace {

struct Glyph {
  char c;
  uint8_t rows[7];
};

// 5 x 7 glyphs, bit 4 is the leftmost column.
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};

// Lower-case letters fold to upper case. Characters without a glyph return null, and DrawText
// leaves an empty cell for them.
const Glyph* FindGlyph(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kFont)
    if (g.c == c) return &g;
  return nullptr;
}

struct Yuv {
  uint8_t y, u, v;
};

// Values are clamped to 0..255 and then truncated, so 255.9 gives 255 and -3 gives 0.
uint8_t Clamp8(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// The rectangle is half-open and clipped to the picture. Its chroma covers every 2x2 block it
// touches, rounding outward: x0=3, x1=6 writes chroma columns 1 and 2.
void FillRect(Picture& p, int x0, int y0, int x1, int y1, Yuv c) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, p.width);
  y1 = std::min(y1, p.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y)
    std::fill(p.y.begin() + size_t(y) * p.width + x0, p.y.begin() + size_t(y) * p.width + x1, c.y);
  int cw = p.width / 2;
  for (int y = y0 / 2; y < (y1 + 1) / 2 && y < p.height / 2; ++y)
    for (int x = x0 / 2; x < (x1 + 1) / 2 && x < cw; ++x) {
      p.u[size_t(y) * cw + x] = c.u;
      p.v[size_t(y) * cw + x] = c.v;
    }
}

}  // namespace

void RenderScene(Picture& p, const SceneState& st) {
  const int w = p.width, h = p.height;
  // horizon is a row position, focal is a focal length in pixels, and camHeight is in metres above
  // the road.
  const double horizon = 0.45 * h;
  const double focal = 0.8 * w;
  const double camHeight = 1.3;
  const double dir = st.rear ? -1.0 : 1.0;  // the rear camera sees the road run away
  const double hueShift = (st.hue % 7) * 4.0;

  // sky and skyline: one height per column, one colour per row
  std::vector<double> skyline(static_cast<size_t>(w));
  std::vector<Yuv> building(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    // Adding 10000*w keeps the fmod argument positive when the rear camera makes the offset
    // negative. bx lies in [0,1) and is split into nine building blocks.
    double bx = std::fmod(x + dir * st.travelled * 0.8 + 10000.0 * w, double(w)) / w;
    double block = std::floor(bx * 9);
    skyline[size_t(x)] = horizon - (0.06 + 0.05 * std::fabs(std::sin(block * 1.7))) * h;
    building[size_t(x)] = {Clamp8(95 + 20 * std::sin(block)), 125, uint8_t(130 + hueShift)};
  }
  const int cw = w / 2;
  // Luma is written for every row. Chroma is written only on even rows, sampled at even x, so each
  // chroma row comes from the upper of its two luma rows.
  auto putRow = [&](int y, auto&& colourAt) {
    uint8_t* row = p.y.data() + size_t(y) * w;
    for (int x = 0; x < w; ++x) row[x] = colourAt(x).y;
    if ((y & 1) == 0 && y / 2 < h / 2)
      for (int x = 0; x < cw; ++x) {
        Yuv c = colourAt(2 * x);
        p.u[size_t(y / 2) * cw + x] = c.u;
        p.v[size_t(y / 2) * cw + x] = c.v;
      }
  };
  for (int y = 0; y < h; ++y) {
    if (y < horizon) {
      double t = y / horizon;
      Yuv sky{Clamp8(150 + 60 * t), st.rear ? uint8_t(140) : uint8_t(155), uint8_t(110 - hueShift)};
      putRow(y, [&](int x) { return y > skyline[size_t(x)] ? building[size_t(x)] : sky; });
      continue;
    }
    // dz is the ground distance in metres seen on row y. The +0.5 keeps the horizon row finite.
    // For h=480 and w=640, horizon=216 and focal=512, so y=300 gives 1.3*512/84.5 ≈ 7.88 m.
    double dz = camHeight * focal / (y - horizon + 0.5);
    double world = dir * st.travelled + dz;
    // The road centre moves sideways in proportion to distance times curve, so the bend grows
    // toward the horizon. dir mirrors it for the rear view.
    double centre = w * 0.5 + 0.5 * focal * st.curve * dz * dir;
    double px = focal / dz;  // pixels per metre on this row
    // Adding 1e6 keeps fmod positive for negative world positions. Dashes run 4.5 m on and 4.5 m
    // off, and grass stripes alternate every 7 m.
    bool dash = std::fmod(world + 1e6, 9.0) < 4.5;
    bool stripe = std::fmod(world + 1e6, 14.0) < 7.0;
    Yuv road{Clamp8(70 + 8 * std::sin(world * 0.7)), 128, 128};
    Yuv grass{uint8_t(stripe ? 95 : 80), uint8_t(100 + hueShift), 110};
    Yuv line{225, 128, 128}, edge{200, 128, 128};
    double dashHalf = 0.08 * px, edgeIn = 3.45 * px, roadHalf = 3.6 * px;
    putRow(y, [&](int x) {
      double ax = std::fabs(x - centre);
      // The tests run from the outside in: grass beyond 3.6 m, an edge band from 3.45 to 3.6 m,
      // then the centre dash within 0.08 m.
      if (ax >= roadHalf) return grass;
      if (ax > edgeIn) return edge;
      if (dash && ax < dashHalf) return line;
      return road;
    });
  }

  // roadside posts every 25 m, nearer ones drawn last
  double base = dir * st.travelled;
  // first is the first multiple of 25 m at least 2 m ahead. With base=40, ceil(42/25)*25=50, so
  // the nearest post is 10 m away. Counting k down draws far posts first, so nearer ones cover
  // them.
  double first = std::ceil((base + 2.0) / 25.0) * 25.0;
  for (int k = 7; k >= 0; --k) {
    double dz = first + 25.0 * k - base;
    if (dz < 2.0) continue;
    double yg = horizon + camHeight * focal / dz;
    double centre = w * 0.5 + 0.5 * focal * st.curve * dz * dir;
    // The half-width never drops below 1 px. Each post is 3 m tall, and the second fill darkens
    // its top quarter.
    double half = std::max(1.0, 0.15 * focal / dz);
    double top = yg - 3.0 * focal / dz;
    for (double side : {-5.5, 5.5}) {
      double xc = centre + side * focal / dz;
      FillRect(p, int(xc - half), int(top), int(xc + half), int(yg), {230, 110, 170});
      FillRect(p, int(xc - half), int(top), int(xc + half), int(top + (yg - top) * 0.25), {60, 128, 128});
    }
  }

  if (st.darkness < 1.0) {
    // Luma is scaled toward 16 and chroma toward 128, with chroma faded less. At darkness 0.2,
    // luma 200 becomes 52 and the chroma factor is 0.44.
    for (auto& v : p.y) v = static_cast<uint8_t>(16 + (v - 16) * st.darkness);
    double cs = 0.3 + 0.7 * st.darkness;
    for (auto& v : p.u) v = static_cast<uint8_t>(128 + (v - 128) * cs);
    for (auto& v : p.v) v = static_cast<uint8_t>(128 + (v - 128) * cs);
  }

  // Each font pixel is one block per 160 rows, at least 1, so h=480 gives scale 3. The bottom line
  // starts 11 scales above the bottom edge, leaving room for 7 glyph rows plus the shadow offset.
  int scale = std::max(1, h / 160);
  DrawText(p, 4 * scale, 4 * scale, scale, st.topLine);
  DrawText(p, 4 * scale, h - 11 * scale, scale, st.bottomLine);
}

void DrawText(Picture& p, int x, int y, int scale, const std::string& text) {
  // The first pass draws a dark copy shifted right and down by one scale as a shadow, and the
  // second pass draws the white glyphs over it.
  for (int pass = 0; pass < 2; ++pass) {  // dark outline first, then the white letters
    int offset = pass == 0 ? scale : 0;
    Yuv c = pass == 0 ? Yuv{16, 128, 128} : Yuv{235, 128, 128};
    int cx = x;
    for (char ch : text) {
      if (const Glyph* g = FindGlyph(ch)) {
        for (int r = 0; r < 7; ++r)
          for (int col = 0; col < 5; ++col)
            if (g->rows[r] & (0x10 >> col))
              FillRect(p, cx + col * scale + offset, y + r * scale + offset, cx + (col + 1) * scale + offset,
                       y + (r + 1) * scale + offset, c);
      }
      // Every character, drawn or not, advances 6 cells: 5 glyph columns and a 1-column gap.
      cx += 6 * scale;
    }
  }
}

}  // namespace makecard
