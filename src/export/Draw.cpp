/*
 * Draws read-outs into a YUV picture with a built-in dot font; the chroma planes are half the
 * luma's width and height. Every drawing call clips to the picture first, so boxes partly or
 * wholly off it are cut or skipped. DrawText stamps each set dot as a scale×scale square after an
 * outline pass in the edge colour, and TextWidth and TextHeight give the room it takes. DrawLabel
 * shades a band with ShadeBox and draws text inside it. FillBox and DrawLine write luma and chroma
 * together, while DrawText changes chroma only for coloured ink.
 */
#include "export/Draw.h"

#include <algorithm>
#include <cstdlib>

namespace clipexport {

namespace {

struct Glyph {
  unsigned char c;
  // One byte per row. Bit kGlyphWidth−1−col is column col, so the highest used bit is the leftmost
  // dot.
  uint8_t rows[kGlyphHeight];
};

// Our own 5 x 7 dots: digits, capitals and the punctuation the read-outs use.
constexpr Glyph kGlyphs[] = {
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'.', {0, 0, 0, 0, 0, 0x0C, 0x0C}},
    {',', {0, 0, 0, 0, 0x0C, 0x04, 0x08}},
    {':', {0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0}},
    {'-', {0, 0, 0, 0x1F, 0, 0, 0}},
    {'+', {0, 0x04, 0x04, 0x1F, 0x04, 0x04, 0}},
    {'/', {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0}},
    {'_', {0, 0, 0, 0, 0, 0, 0x1F}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0, 0x04}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0, 0x04}},
    {0xB0, {0x0C, 0x12, 0x12, 0x0C, 0, 0, 0}},  // degree sign (UTF-8 C2 B0)
};

// Index by byte: built once, so a character's dots are one look-up.
struct GlyphIndex {
  // One entry for each possible byte, pointing at a glyph's rows.
  const uint8_t* rows[256];
  GlyphIndex() {
    const uint8_t* unknown = nullptr;
    for (const Glyph& g : kGlyphs)
      if (g.c == '?') unknown = g.rows;
    // Every byte starts as '?', so bytes without a glyph draw a question mark.
    for (auto& r : rows) r = unknown;
    for (const Glyph& g : kGlyphs) rows[g.c] = g.rows;
    // Done after the table, so lower case always shares the capitals' dots.
    for (int c = 'a'; c <= 'z'; ++c) rows[c] = rows[c - 'a' + 'A'];
  }
};

const GlyphIndex& Index() {
  // Built on first use; a function-local static is initialised only once, even across threads.
  static const GlyphIndex index;
  return index;
}

// The lead byte of the degree sign takes no room.
bool Skipped(unsigned char c) { return c == 0xC2; }

// Outline thickness is half the scale, at least 1: scale 1 or 3 gives 1, and scale 4 gives 2.
int EdgeOf(int scale) { return std::max(1, scale / 2); }

// The box clipped to the picture, with even edges so the chroma covers it exactly.
bool Clip(const Picture& p, Box* b) {
  // A box at x −4, 10 wide, on a 100-wide picture becomes x 0, 6 wide.
  int x0 = std::max(0, b->x), y0 = std::max(0, b->y);
  int x1 = std::min(p.width, b->x + b->w), y1 = std::min(p.height, b->y + b->h);
  // False when nothing of the box lies on the picture, and callers then draw nothing.
  if (x1 <= x0 || y1 <= y0) return false;
  *b = {x0, y0, x1 - x0, y1 - y0};
  return true;
}

// Chroma samples cx0..cx1-1 of row r of plane 1 or 2.
void FillChroma(const Picture& p, int plane, int r, int cx0, int cx1, uint8_t value) {
  uint8_t* row = p.plane[plane] + r * p.stride[plane];
  // cx0 and cx1 are sample indices. With step 1 the samples are adjacent; otherwise they lie
  // chromaStep bytes apart.
  if (p.chromaStep == 1) {
    std::fill(row + cx0, row + cx1, value);
    return;
  }
  for (int x = cx0; x < cx1; ++x) row[x * p.chromaStep] = value;
}

void FillLuma(const Picture& p, int x, int y, int w, int h, uint8_t value) {
  Box b{x, y, w, h};
  if (!Clip(p, &b)) return;
  for (int r = b.y; r < b.y + b.h; ++r) std::fill_n(p.plane[0] + r * p.stride[0] + b.x, b.w, value);
}

}  // namespace

// The rows for byte c: a lower-case letter gets its capital, and a byte without a glyph gets '?'.
const uint8_t* GlyphRows(unsigned char c) { return Index().rows[c]; }

int TextWidth(std::string_view text, int scale) {
  int n = 0;
  // Only the degree sign's lead byte takes no place. Any other byte, even inside a UTF-8 sequence,
  // counts as one character.
  for (unsigned char c : text) n += !Skipped(c);
  if (n == 0) return 0;
  // Each character takes kGlyphAdvance dot columns, less one trailing column after the last, plus
  // the outline on both sides. "12" at scale 2 is (2·kGlyphAdvance − 1)·2 + 2.
  return (n * kGlyphAdvance - 1) * scale + 2 * EdgeOf(scale);
}

// The outline adds one edge above and one below: scale 2 gives kGlyphHeight·2 + 2.
int TextHeight(int scale) { return kGlyphHeight * scale + 2 * EdgeOf(scale); }

void FillBox(const Picture& p, Box b, Yuv c) {
  if (!Clip(p, &b)) return;
  for (int r = b.y; r < b.y + b.h; ++r) std::fill_n(p.plane[0] + r * p.stride[0] + b.x, b.w, c.y);
  // The chroma range covers every luma column and row of the box. x 3, 4 wide, covers luma 3..6
  // and chroma 1..3, which also reaches luma 2 and 7.
  const int cx0 = b.x / 2, cx1 = (b.x + b.w + 1) / 2, cy0 = b.y / 2, cy1 = (b.y + b.h + 1) / 2;
  for (int r = cy0; r < cy1; ++r) {
    FillChroma(p, 1, r, cx0, cx1, c.u);
    FillChroma(p, 2, r, cx0, cx1, c.v);
  }
}

void ShadeBox(const Picture& p, Box b) {
  if (!Clip(p, &b)) return;
  // Half the light and a quarter of the colour: white text on it reads over snow and sky.
  for (int r = b.y; r < b.y + b.h; ++r) {
    uint8_t* row = p.plane[0] + r * p.stride[0];
    // Luma 235 becomes 125, and 16 stays 16.
    for (int x = b.x; x < b.x + b.w; ++x) row[x] = static_cast<uint8_t>(8 + row[x] / 2);
  }
  const int cx0 = b.x / 2, cx1 = (b.x + b.w + 1) / 2, cy0 = b.y / 2, cy1 = (b.y + b.h + 1) / 2;
  for (int plane = 1; plane <= 2; ++plane)
    for (int r = cy0; r < cy1; ++r) {
      uint8_t* row = p.plane[plane] + r * p.stride[plane];
      // Here x is a byte offset that steps by chromaStep.
      for (int x = cx0 * p.chromaStep; x < cx1 * p.chromaStep; x += p.chromaStep)
        row[x] = static_cast<uint8_t>(128 + (row[x] - 128) / 4);
    }
}

void DrawText(const Picture& p, int x, int y, std::string_view text, int scale, Yuv ink, Yuv edge) {
  if (scale < 1) scale = 1;
  const int e = EdgeOf(scale);
  const GlyphIndex& index = Index();
  // Two passes: every outline first, so a neighbour's outline never covers a dot.
  for (int pass = 0; pass < 2; ++pass) {
    // Text starts one outline width in, so the outline's left edge lands at x.
    int cx = x + e;
    for (unsigned char c : text) {
      if (Skipped(c)) continue;
      const uint8_t* rows = index.rows[c];
      for (int r = 0; r < kGlyphHeight; ++r)
        for (int col = 0; col < kGlyphWidth; ++col) {
          if (!(rows[r] >> (kGlyphWidth - 1 - col) & 1)) continue;
          const int px = cx + col * scale, py = y + e + r * scale;
          // The outline square grows the dot by e on each side. Only luma is written, so the
          // outline keeps the picture's colour.
          if (pass == 0) FillLuma(p, px - e, py - e, scale + 2 * e, scale + 2 * e, edge.y);
          else FillLuma(p, px, py, scale, scale, ink.y);
        }
      cx += kGlyphAdvance * scale;
    }
  }
  // Coloured ink tints its own cells' chroma; white and black leave the band's.
  if (ink.u != 128 || ink.v != 128) {
    int cx = x + e;
    for (unsigned char c : text) {
      if (Skipped(c)) continue;
      const uint8_t* rows = index.rows[c];
      for (int r = 0; r < kGlyphHeight; ++r)
        for (int col = 0; col < kGlyphWidth; ++col) {
          if (!(rows[r] >> (kGlyphWidth - 1 - col) & 1)) continue;
          Box b{cx + col * scale, y + e + r * scale, scale, scale};
          if (!Clip(p, &b)) continue;
          // Covers the chroma rows and samples under the dot, rounded outward as in FillBox.
          for (int cy = b.y / 2; cy < (b.y + b.h + 1) / 2; ++cy) {
            FillChroma(p, 1, cy, b.x / 2, (b.x + b.w + 1) / 2, ink.u);
            FillChroma(p, 2, cy, b.x / 2, (b.x + b.w + 1) / 2, ink.v);
          }
        }
      cx += kGlyphAdvance * scale;
    }
  }
}

void DrawLine(const Picture& p, int x0, int y0, int x1, int y1, int thick, Yuv c) {
  if (thick < 1) thick = 1;
  // Integer line stepping, with dy kept negative and err holding the error of both axes together.
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  // Each point stamps a thick × thick square, centred for odd widths: thick 3 covers x−1..x+1.
  const int half = thick / 2;
  // Bounded by the longer side: a broken projection cannot make it run long.
  for (int steps = 0; steps <= std::max(dx, -dy); ++steps) {
    FillBox(p, {x0 - half, y0 - half, thick, thick}, c);
    if (x0 == x1 && y0 == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

Box LabelBox(int x, int y, std::string_view text, int scale) {
  // A margin of one scale on every side of the text's own box.
  return {x, y, TextWidth(text, scale) + 2 * scale, TextHeight(scale) + 2 * scale};
}

Box DrawLabel(const Picture& p, int x, int y, std::string_view text, int scale, Yuv ink) {
  const Box band = LabelBox(x, y, text, scale);
  // Shaded first, so the text's dots sit on the darkened band.
  ShadeBox(p, band);
  // Inset by the margin LabelBox adds, so the text is centred in the band.
  DrawText(p, x + scale, y + scale, text, scale, ink);
  return band;
}

}  // namespace clipexport
