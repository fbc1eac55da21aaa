// Drawing helpers shared by the themed windows: picture fill types, magenta transparency, outlined
// rectangles, captions with shadow.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QStringList>

#include "ThemeClass/ThemeTypes.h"

// Fill types of "(BackImageFillType)".
constexpr int kFillNineSlice = 0;
constexpr int kFillStretch = 1;
constexpr int kFillTile = 2;
constexpr int kFillAligned = 3;

// The picture with every magenta pixel made fully transparent (built afresh on each call).
QImage MagentaKeyed(const QImage& src);

// Draws `srcRect` of `image` over `target` by the fill type and align flags. With `magentaTransparent`
// the magenta pixels leave the target unchanged.
void DrawPictureFill(QPainter& p, const QImage& image, const QRect& srcRect, const QRect& target, int fillType,
                     int alignFlags, bool magentaTransparent);

// Block `index` of a strip of `count` equal blocks side by side.
QRect PictureBlockRect(const QImage& image, int count, int index);
// Button state (0 normal, 1 hover, 2 pressed) -> block index for a block count (1..4).
int BlockForState(int blockCount, int state);

// A rectangle filled with `back` and outlined: left/top edges in `lt`, right/bottom in `rb`.
// With `edgeRound` > 0 a rounded rectangle outlined in `lt`.
void DrawOutlinedRect(QPainter& p, const QRect& rc, COLORREF back, COLORREF lt, COLORREF rb, int thick,
                      int edgeRound);

// The engine's font: "MS Gothic" with a cell height in pixels.
QFont ThemeFont(int height, bool bold);

// Splits a caption at newlines and at backslash-n escapes, at most 50 lines.
QStringList SplitCaptionLines(const QString& caption);
// Qt alignment for text-format flags (single line).
Qt::Alignment AlignFromFormat(int format);
// Draws the lines in equal bands of `rc`, each with the shadow first (unless magenta) one pixel
// right and down.
void DrawCaptionLines(QPainter& p, const QRect& rc, const QStringList& lines, int format, const QFont& font,
                      COLORREF color, COLORREF shadow);
