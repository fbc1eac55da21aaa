// Fill types, magenta transparency and state blocks, rendered into images and checked at pixels.
#include <QPainter>

#include "ThemeClass/ThemeButton.h"
#include "ThemeClass/ThemePaint.h"
#include "ThemeTestUtil.h"

namespace {

// Every canvas starts in this colour, so any pixel a fill leaves untouched reads back as kGround.
const QColor kGround(0, 128, 0);

QImage Canvas(int w, int h) { return Solid(w, h, kGround); }

// 9 x 9 picture whose 3 x 3 cells have distinct colours; cell (c, r) = colour c * 40 + r * 10.
QImage Cells() {
  // The colour depends only on the pixel's cell. For example, pixel (4, 7) lies in cell (1, 2) and
  // gets QColor(100, 180, 200).
  QImage img(9, 9, QImage::Format_RGB32);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) img.setPixelColor(x, y, QColor(20 + (x / 3) * 80, 20 + (y / 3) * 80, 200));
  return img;
}
// Computes the same colour Cells gives its (c, r) cell, so checks can name cells instead of raw
// values.
QColor Cell(int c, int r) { return QColor(20 + c * 80, 20 + r * 80, 200); }

// A 30 x 21 target keeps the 3-pixel corners. The middle 24 columns (3..26) and 15 rows (3..17)
// stretch the single middle cell of the source. So (26, 17) is the last centre pixel, and (27, 18)
// is the first pixel of the bottom-right corner.
TEST(FillTypes, NineSliceKeepsCornersAndStretchesTheRest) {
  QImage out = Canvas(30, 21);
  QPainter p(&out);
  const QImage src = Cells();
  // Flags 0 and a final false mean no alignment and no magenta keying, as the next test contrasts.
  DrawPictureFill(p, src, src.rect(), out.rect(), kFillNineSlice, 0, false);
  p.end();
  EXPECT_EQ(out.pixelColor(0, 0), Cell(0, 0));
  EXPECT_EQ(out.pixelColor(2, 2), Cell(0, 0));    // corners keep 3 x 3
  EXPECT_EQ(out.pixelColor(3, 2), Cell(1, 0));    // top edge stretches across
  EXPECT_EQ(out.pixelColor(26, 0), Cell(1, 0));
  EXPECT_EQ(out.pixelColor(27, 0), Cell(2, 0));   // top-right corner
  EXPECT_EQ(out.pixelColor(0, 10), Cell(0, 1));   // left edge stretches down
  EXPECT_EQ(out.pixelColor(15, 10), Cell(1, 1));  // centre both ways
  EXPECT_EQ(out.pixelColor(29, 20), Cell(2, 2));
  EXPECT_EQ(out.pixelColor(27, 18), Cell(2, 2));
  EXPECT_EQ(out.pixelColor(26, 17), Cell(1, 1));
}

// The source's middle cell is magenta, so after nine-slicing it covers the stretched centre while
// the red border stays around it.
TEST(FillTypes, MagentaLeavesTheBackgroundWhereTheFillSaysSo) {
  QImage src = Solid(9, 9, QColor(200, 50, 50));
  for (int y = 3; y < 6; ++y)
    for (int x = 3; x < 6; ++x) src.setPixelColor(x, y, QColor(255, 0, 255));
  QImage keyed = Canvas(30, 30);
  QPainter p(&keyed);
  DrawPictureFill(p, src, src.rect(), keyed.rect(), kFillNineSlice, 0, true);
  p.end();
  // With keying on, the magenta centre lets the green ground show through.
  EXPECT_EQ(keyed.pixelColor(15, 15), kGround);
  EXPECT_EQ(keyed.pixelColor(1, 1), QColor(200, 50, 50));
  QImage plain = Canvas(30, 30);
  QPainter q(&plain);
  DrawPictureFill(q, src, src.rect(), plain.rect(), kFillNineSlice, 0, false);
  q.end();
  EXPECT_EQ(plain.pixelColor(15, 15), QColor(255, 0, 255));
}

TEST(FillTypes, StretchTileAndAligned) {
  QImage two(2, 1, QImage::Format_RGB32);
  two.setPixelColor(0, 0, Qt::red);
  two.setPixelColor(1, 0, Qt::blue);
  // Stretching 2 x 1 to 10 x 4 makes each source pixel 5 columns wide: columns 0..4 are red and
  // 5..9 are blue, on every row.
  QImage st = Canvas(10, 4);
  {
    // The painter lives in its own block so it is destroyed, which ends painting, before any pixel
    // is read.
    QPainter p(&st);
    DrawPictureFill(p, two, two.rect(), st.rect(), kFillStretch, 0, false);
  }
  EXPECT_EQ(st.pixelColor(4, 3), QColor(Qt::red));
  EXPECT_EQ(st.pixelColor(5, 0), QColor(Qt::blue));

  const QImage src = Cells();
  QImage tile = Canvas(20, 20);
  {
    QPainter p(&tile);
    // A 14 x 14 target at (2, 2) ends at 15, so copies start at 2 and 11. The second copy is cut
    // after 5 pixels, and (15, 15) lies 4 pixels into it, in cell (1, 1).
    DrawPictureFill(p, src, src.rect(), QRect(2, 2, 14, 14), kFillTile, 0, false);
  }
  EXPECT_EQ(tile.pixelColor(2, 2), Cell(0, 0));
  EXPECT_EQ(tile.pixelColor(11, 11), Cell(0, 0));   // second copy starts at 2 + 9
  EXPECT_EQ(tile.pixelColor(15, 15), Cell(1, 1));   // clipped copy
  EXPECT_EQ(tile.pixelColor(16, 16), kGround);      // nothing past the target
  EXPECT_EQ(tile.pixelColor(1, 1), kGround);

  const struct {
    int flags;
    QPoint topLeft;
  } aligned[] = {{0, {0, 0}}, {5, {5, 5}}, {2 | 8, {11, 11}}, {1, {5, 0}}, {4 | 2, {11, 5}}};
  for (const auto& a : aligned) {
    QImage out = Canvas(20, 20);
    {
      QPainter p(&out);
      DrawPictureFill(p, src, src.rect(), out.rect(), kFillAligned, a.flags, false);
    }
    EXPECT_EQ(out.pixelColor(a.topLeft), Cell(0, 0)) << a.flags;
    EXPECT_EQ(out.pixelColor(a.topLeft + QPoint(8, 8)), Cell(2, 2)) << a.flags;
    // Picks a pixel just left of the copy, or just right of it when the copy starts at x 0.
    const QPoint outside = a.topLeft.x() > 0 ? a.topLeft - QPoint(1, 0) : a.topLeft + QPoint(9, 0);
    EXPECT_EQ(out.pixelColor(outside), kGround) << a.flags;  // one copy only
  }
}

TEST(StateBlocks, BlockByCountTable) {
  // Rows are indexed by block count, and row 0 is unused. One block shows block 0 in every state,
  // two blocks give block 1 only in state 2, and three or four blocks map each state to its own
  // block.
  const int want[5][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 2}, {0, 1, 2}};
  for (int count = 1; count <= 4; ++count)
    for (int state = 0; state < 3; ++state) EXPECT_EQ(BlockForState(count, state), want[count][state]);
  QImage strip(90, 20, QImage::Format_RGB32);
  EXPECT_EQ(PictureBlockRect(strip, 3, 1), QRect(30, 0, 30, 20));
  // 90 / 4 truncates to 22, so block 3 starts at 66 and the last two columns are never shown.
  EXPECT_EQ(PictureBlockRect(strip, 4, 3), QRect(66, 0, 22, 20));
}

// A button with a 90 x 20 picture in three blocks shows 0..29, 30..59, 60..89 by state.
TEST(StateBlocks, ButtonShowsTheStatesBlock) {
  QImage strip(90, 20, QImage::Format_RGB32);
  QPainter sp(&strip);
  sp.fillRect(0, 0, 30, 20, QColor(10, 10, 10));
  sp.fillRect(30, 0, 30, 20, QColor(100, 100, 100));
  sp.fillRect(60, 0, 30, 20, QColor(200, 200, 200));
  sp.end();
  MessageSink parent;
  CThemeButton b(&parent, 5);
  b.resize(30, 20);
  b.SetBackImage(strip);
  b.SetBackImageBlockCount(3);
  b.SetBackImageFillType(kFillStretch);
  // Renders from scratch on each call, so every check sees the button's current state.
  auto centre = [&] {
    QImage out = Canvas(30, 20);
    QPainter p(&out);
    b.Render(p, out.rect());
    return out.pixelColor(15, 10);
  };
  EXPECT_EQ(centre(), QColor(10, 10, 10));
  // A move followed by a hover puts the button into its second state, which selects the middle
  // block.
  b.OnMouseMove(QPoint(3, 3), false);
  b.OnMouseHover();
  EXPECT_EQ(centre(), QColor(100, 100, 100));
  b.OnLButtonDown(QPoint(3, 3));
  EXPECT_EQ(centre(), QColor(200, 200, 200));
  b.SetBackImageBlockCount(5);  // ignored
  EXPECT_EQ(b.GetBlockCount(), 3);
}

TEST(ColourDrawing, ButtonWithoutPictureShowsWhatIsUnder) {
  MessageSink parent;
  CThemeButton b(&parent, 5);
  b.resize(20, 20);
  // A failed load leaves draw type 0, and the button then paints nothing over the canvas.
  EXPECT_FALSE(b.SetBackImage(std::string("/nonexistent/picture.bmp")));
  EXPECT_EQ(b.GetBackDrawType(), 0);
  QImage out = Canvas(20, 20);
  QPainter p(&out);
  b.Render(p, out.rect());
  p.end();
  EXPECT_EQ(out.pixelColor(1, 1), kGround);
  EXPECT_EQ(out.pixelColor(18, 18), kGround);
}

TEST(ColourDrawing, OutlineSwapsWhenPressed) {
  MessageSink parent;
  CThemeButton b(&parent, 5);
  b.resize(20, 20);
  b.SetBackColors(RGB(0, 0, 200));
  // The first outline colour shows on the left edge and the second on the right, each 2 pixels
  // thick around the blue face.
  b.SetOutlineColors(RGB(255, 255, 255), RGB(0, 0, 0));
  b.SetOutlineThick(2);
  auto px = [&](QPoint at) {
    QImage out = Canvas(20, 20);
    QPainter p(&out);
    b.Render(p, out.rect());
    return out.pixelColor(at);
  };
  EXPECT_EQ(px({0, 10}), QColor(255, 255, 255));
  EXPECT_EQ(px({19, 10}), QColor(0, 0, 0));
  EXPECT_EQ(px({10, 10}), QColor(0, 0, 200));
  // Hovering before the press matches the order of the state test, so the press counts as pressed.
  b.OnMouseHover();
  b.OnLButtonDown({5, 5});
  EXPECT_EQ(px({0, 10}), QColor(0, 0, 0));
  EXPECT_EQ(px({19, 10}), QColor(255, 255, 255));
}

TEST(CaptionLines, SplitAtNewlinesAndEscapesUpToFifty) {
  // The string holds a literal backslash-n and a real newline, and each splits, giving 3 lines.
  EXPECT_EQ(SplitCaptionLines("a\\nb\nc").size(), 3);
  QString many;
  // 80 escaped breaks would give more than 80 lines, but the result stops at 50.
  for (int i = 0; i < 80; ++i) many += "x\\n";
  EXPECT_EQ(SplitCaptionLines(many).size(), 50);
}

}  // namespace
