// Themed list box (rows, hover/pressed/selected pictures, release-point selection, notifications)
// and the skinned list header.
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QTreeView>

#include "ThemeClass/ProgramPictures.h"
#include "ThemeClass/SkinHeaderCtrl.h"
#include "ThemeClass/ThemeListBox.h"
#include "ThemeTestUtil.h"

namespace {

const QColor kBack(50, 50, 50);
// The item strip is 316 wide: four 79-pixel blocks, one per row state. The tests show hover
// drawing block 1, a press block 2 and the selection block 3.
const QColor kBlock[4] = {QColor(10, 0, 0), QColor(0, 100, 0), QColor(0, 0, 150), QColor(200, 200, 0)};

// The filter list: 81 x 115, rows of 23, four items; pictures with distinct colours per block.
class ListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_.resize(300, 300);
    // Id 104 is what comes back in the low word of every WM_COMMAND the list sends to owner_.
    list_.Create(0, QRect(0, 0, 81, 115), &owner_, 104);
    list_.SetBackBitmap(Solid(81, 208, kBack));
    QImage items(316, 22, QImage::Format_RGB32);
    QPainter p(&items);
    for (int i = 0; i < 4; ++i) p.fillRect(i * 79, 0, 79, 22, kBlock[i]);
    p.end();
    list_.SetItemBitmap(items);
    list_.SetTextMargin(5);
    list_.SetItemHeight(23);
    list_.SetVScroll(FALSE);
    for (const char* s : {"All", "Normal", "Event", "Manual"}) list_.AddString(s);
  }
  // The list paints into a black 81 x 115 image. Any pixel left black was never drawn by the list.
  QImage Paint() {
    QImage out(81, 115, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    list_.Render(p, out.rect());
    return out;
  }
  // Block colour at the left edge of row k (inside the block, clear of the text).
  QColor RowBlock(const QImage& img, int k) { return img.pixelColor(2, k * 23 + 2); }

  // Collects the WM_COMMAND notifications the list sends to its parent.
  MessageSink owner_;
  CThemeListBox list_;
};

// A hover at y = 30 is row 1 (30 / 23). It shows block 1, and the selected row 2 shows block 3.
// The other rows, and the area past the fourth item, show only the background.
TEST_F(ListBoxTest, RowsHoverPressedSelected) {
  list_.SetCurSel(2);
  list_.OnMouseMove(QPoint(30, 30));  // row 1
  QImage img = Paint();
  EXPECT_EQ(RowBlock(img, 0), kBack);
  EXPECT_EQ(RowBlock(img, 1), kBlock[1]);
  EXPECT_EQ(RowBlock(img, 2), kBlock[3]);
  EXPECT_EQ(RowBlock(img, 3), kBack);
  EXPECT_EQ(img.pixelColor(40, 4 * 23 + 10), kBack);  // the fifth row shows only the background
  EXPECT_EQ(img.pixelColor(0, 23 + 5), kBack);        // blocks start at x = 1
  // A press on the hovered row draws block 2 instead of block 1.
  list_.OnLButtonDown(QPoint(30, 30));
  img = Paint();
  EXPECT_EQ(RowBlock(img, 1), kBlock[2]);
  list_.SetCurSel(-1);
  list_.ClearHover();
  img = Paint();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(RowBlock(img, k), kBack) << k;
}

// The row comes from the release point, not the press. A press at y = 5 (row 0) released at y = 50
// (row 2) selects row 2 and sends a single LBN_SELCHANGE, with the list's own address as lParam.
TEST_F(ListBoxTest, SelectionFromTheReleasePointAndNotifications) {
  list_.OnLButtonDown(QPoint(10, 5));  // row 0
  list_.OnLButtonUp(QPoint(10, 50));   // row 2
  EXPECT_EQ(list_.GetCurSel(), 2);
  EXPECT_FALSE(list_.IsPressed());
  auto cmds = owner_.Of(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(LOWORD(cmds[0].wParam), 104);
  EXPECT_EQ(HIWORD(cmds[0].wParam), LBN_SELCHANGE);
  EXPECT_EQ(cmds[0].lParam, reinterpret_cast<LPARAM>(&list_));

  // y = 30 is row 1, so it notifies LBN_DBLCLK. y = 100 is row 4, past the four items, so it sends
  // nothing and the count stays 2.
  list_.OnLButtonDblClk(QPoint(10, 30));  // an item row
  list_.OnLButtonDblClk(QPoint(10, 100)); // past the last item: nothing
  cmds = owner_.Of(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(HIWORD(cmds[1].wParam), LBN_DBLCLK);
  EXPECT_EQ(list_.GetText(2), QString("Event"));
  // An index past the items gives an empty string.
  EXPECT_EQ(list_.GetText(9), QString());
}

// A release outside the list is not taken. The list stays pressed, row 2 (y = 50) still shows
// block 2, and no selection is made.
TEST_F(ListBoxTest, ReleaseOutsideLeavesPressedAndNoCapture) {
  owner_.show();
  list_.show();
  list_.OnMouseMove(QPoint(30, 50));
  list_.OnLButtonDown(QPoint(30, 50));
  // The release arrives outside the list: it is not taken.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(200, 200), list_.mapToGlobal(QPointF(200, 200)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&list_, &release);
  EXPECT_TRUE(list_.IsPressed());
  EXPECT_EQ(RowBlock(Paint(), 2), kBlock[2]);
  EXPECT_TRUE(owner_.Of(WM_COMMAND).size() <= 1u);  // at most the focus notice
  EXPECT_EQ(list_.GetCurSel(), -1);
}

// Two notches down leave the inner selection at 1, and three notches up stop at 0 rather than
// going lower. The current selection stays -1 throughout.
TEST_F(ListBoxTest, WheelMovesTheInnerSelectionOnly) {
  list_.OnMouseWheel(-120);
  list_.OnMouseWheel(-120);
  EXPECT_EQ(list_.GetInnerSel(), 1);
  list_.OnMouseWheel(120);
  list_.OnMouseWheel(120);
  list_.OnMouseWheel(120);
  EXPECT_EQ(list_.GetInnerSel(), 0);
  EXPECT_EQ(list_.GetCurSel(), -1);
}

TEST(ListBoxOwner, NoNotificationAfterTheOwnerIsGone) {
  auto* owner = new MessageSink;
  CThemeListBox list;
  list.m_bPopup = 1;
  list.Create(0, QRect(0, 0, 81, 94), owner, 500);
  list.SetNotifyWindow(owner);
  // Detaching from the owner keeps deleting the owner from also deleting the list, as a Qt parent
  // deletes its children.
  list.setParent(nullptr);
  delete owner;
  // A release at 5,5 still selects row 0 even though the window to notify is gone.
  list.OnLButtonUp(QPoint(5, 5));  // must not reach a dead window
  EXPECT_EQ(list.GetCurSel(), 0);
}

TEST(ProgramPictures, ListPicturesAsDescribed) {
  // The program's list pictures have the same sizes the fixture uses: an 81 x 208 background and a
  // 316 x 22 strip of four blocks.
  const QImage back = LoadProgramBitmap(165);
  EXPECT_EQ(back.size(), QSize(81, 208));
  EXPECT_EQ(back.pixelColor(0, 0), QColor(56, 56, 56));
  EXPECT_EQ(back.pixelColor(40, 100), QColor(39, 39, 40));
  const QImage items = LoadProgramBitmap(168);
  EXPECT_EQ(items.size(), QSize(316, 22));
  EXPECT_EQ(items.pixelColor(79 + 40, 10), QColor(25, 25, 26));
  EXPECT_EQ(items.pixelColor(158 + 1, 1), QColor(80, 201, 0));
  EXPECT_EQ(items.pixelColor(158 + 40, 10), QColor(25, 25, 26));
  for (int id : {138, 139, 142}) EXPECT_EQ(LoadProgramBitmap(id).size(), QSize(2, 26)) << id;
  for (int id : {161, 170, 171, 172, 205, 125}) EXPECT_FALSE(LoadProgramBitmap(id).isNull()) << id;
  EXPECT_EQ(LoadProgramBitmap(161).size(), QSize(17, 20));
  // An id with no picture gives a null image.
  EXPECT_TRUE(LoadProgramBitmap(4242).isNull());
}

TEST(SkinHeader, PaintsTheThreePicturesAtTheColumns) {
  const QImage band = LoadProgramBitmap(139), left = LoadProgramBitmap(142), right = LoadProgramBitmap(138);
  QImage out(400, 26, QImage::Format_RGB32);
  out.fill(Qt::black);
  QPainter p(&out);
  // Column three starts at 100 and is 180 wide, so its right edge piece is drawn at 280 - 2 = 278.
  // Only the first column in display order gets the left piece at x 0 and 1.
  std::vector<SkinHeaderColumn> cols = {{0, 100, "No", true}, {100, 0, "Hidden", false}, {100, 180, "File", false}};
  PaintSkinHeader(p, QRect(0, 0, 400, 26), cols);
  p.end();
  EXPECT_EQ(out.pixelColor(0, 13), left.pixelColor(0, 13));     // first column's left edge
  EXPECT_EQ(out.pixelColor(1, 13), left.pixelColor(1, 13));
  EXPECT_EQ(out.pixelColor(98, 13), right.pixelColor(0, 13));   // right edge at right - 2
  EXPECT_EQ(out.pixelColor(50, 24), band.pixelColor(0, 24));    // band below the text
  EXPECT_EQ(out.pixelColor(350, 1), band.pixelColor(0, 1));     // band past the last column
  // The zero-width column still draws its edge piece at its place (right - 2 = 98).
  EXPECT_EQ(out.pixelColor(278, 13), right.pixelColor(0, 13));
  EXPECT_EQ(out.pixelColor(101, 13), band.pixelColor(0, 13));   // later columns: band at left + 1
  QImage bare(10, 26, QImage::Format_RGB32);
  QPainter q(&bare);
  // With no columns, only the fill and the band are drawn: the fill at x = 1 and the band from x =
  // 2.
  PaintSkinHeader(q, QRect(0, 0, 10, 26), {});
  q.end();
  EXPECT_EQ(bare.pixelColor(1, 13), QColor(76, 85, 118));  // the fill shows left of the band
  EXPECT_EQ(bare.pixelColor(2, 13), band.pixelColor(0, 13));
}

// A 40-point font and a long label do not change the header's height; both the real height and the
// size hint are kSkinHeaderHeight.
TEST(SkinHeader, AlwaysTwentySixHigh) {
  QTreeView view;
  QStandardItemModel model(3, 3);
  model.setHorizontalHeaderLabels({"No", "A very long file name header text that does not fit", "Kind"});
  auto* header = new CSkinHeaderCtrl(Qt::Horizontal, &view);
  view.setHeader(header);
  view.setModel(&model);
  header->setFont(QFont("MS Gothic", 40));
  view.resize(300, 200);
  view.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(header->height(), kSkinHeaderHeight);
  EXPECT_EQ(header->sizeHint().height(), kSkinHeaderHeight);
  const auto cols = header->Columns();
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_TRUE(cols[0].firstInDisplayOrder);
  EXPECT_FALSE(cols[1].firstInDisplayOrder);
  // Columns are listed in order, each starting where the previous one ends.
  EXPECT_EQ(cols[1].left, cols[0].left + cols[0].width);
}

}  // namespace
