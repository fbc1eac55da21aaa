// Our own small drawing on a YUV 4:2:0 picture: filled and shaded boxes, lines, and text in a 5 x 7
// bitmap font of our own, scaled by whole pixels and outlined so it reads on bright and dark video.
// The export's read-outs and the playing picture's read-outs both draw with it. Qt-free.
#pragma once

#include <cstdint>
#include <string_view>

namespace clipexport {

// A colour as limited-range BT.601 luma and chroma.
struct Yuv {
  uint8_t y, u, v;
};
inline constexpr Yuv kWhite{235, 128, 128};
inline constexpr Yuv kBlack{16, 128, 128};
inline constexpr Yuv kDarkGrey{40, 128, 128};
inline constexpr Yuv kYellow{210, 16, 146};
inline constexpr Yuv kRed{81, 90, 240};
inline constexpr Yuv kCyan{170, 166, 16};

// Three planes, chroma at half width and height. Nothing is drawn outside width x height.
// Interleaved chroma (NV12) is two planes one byte apart with a chroma step of 2.
struct Picture {
  uint8_t* plane[3] = {};
  int stride[3] = {};
  int width = 0;
  int height = 0;
  int chromaStep = 1;
};

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

// Glyph cell: 5 x 7 dots, one dot of space after each character.
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = 6;

// The 7 rows of a character's dots (bit 4 is the left column). Letters are drawn as capitals; a
// character the font lacks is drawn as '?'. The UTF-8 degree sign is one character.
const uint8_t* GlyphRows(unsigned char c);

// Width and height of a text at `scale` pixels a dot, the outline included.
int TextWidth(std::string_view text, int scale);
int TextHeight(int scale);

void FillBox(const Picture& p, Box b, Yuv c);
// Darkens and desaturates under a read-out (a backing band).
void ShadeBox(const Picture& p, Box b);
// Text whose top left (of the outline) is at x, y: `ink` dots with an `edge` ring one dot/2 wide.
void DrawText(const Picture& p, int x, int y, std::string_view text, int scale, Yuv ink, Yuv edge = kBlack);
// A line `thick` pixels wide.
void DrawLine(const Picture& p, int x0, int y0, int x1, int y1, int thick, Yuv c);

// A text on its backing band (padding of one dot); returns the band.
Box DrawLabel(const Picture& p, int x, int y, std::string_view text, int scale, Yuv ink = kWhite);
// The size of DrawLabel's band for a text.
Box LabelBox(int x, int y, std::string_view text, int scale);

}  // namespace clipexport
