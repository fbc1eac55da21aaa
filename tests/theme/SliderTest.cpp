// Slider: value <-> position mapping, page steps, thumb drag, notifications, thumb size.
#include <QPainter>

#include "ThemeClass/ThemeSlider.h"
#include "ThemeTestUtil.h"

namespace {

class SliderTest : public ThemeFolderTest {
 protected:
  // 200 x 30 slider, 0..100, with a 20-pixel thumb from a 4-block 80 x 20 picture on a track picture
  // (draw type 2 keeps the picture's thumb size through resizes).
  void Make() {
    parent_.resize(400, 100);
    parent_.show();
    slider_ = new CThemeSlider(&parent_, 1006);
    slider_->show();
    slider_->SetBackImage(Picture("track.bmp", Solid(50, 30, Qt::gray)));
    slider_->SetBarImage(Picture("thumb.bmp", Solid(80, 20, Qt::white)));
    slider_->setGeometry(0, 0, 200, 30);
    ASSERT_EQ(slider_->GetThumbSize(), QSize(20, 20));
    ASSERT_EQ(slider_->GetBackDrawType(), 2);
  }
  MessageSink parent_;
  CThemeSlider* slider_ = nullptr;
};

TEST_F(SliderTest, PointToValueTable) {
  Make();
  const struct {
    int x, value;
  } cases[] = {{10, 0}, {100, 50}, {110, 55}, {195, 100}, {0, 0}, {500, 100}, {-40, 0}};
  for (const auto& c : cases) EXPECT_EQ(slider_->ValueFromPoint(c.x), c.value) << c.x;
}

TEST_F(SliderTest, ValueToPositionAndThumbPlace) {
  Make();
  slider_->SetPos(50);
  EXPECT_EQ(slider_->PositionFromValue(50), 100);
  EXPECT_EQ(slider_->GetThumb()->x(), 90);
  EXPECT_EQ(slider_->GetThumb()->y(), 5);  // centred in 30
  EXPECT_EQ(slider_->PositionFromValue(0), 10);
  EXPECT_EQ(slider_->PositionFromValue(100), 190);
  slider_->SetPos(150);  // stored as given; out of range puts the centre at 0
  EXPECT_EQ(slider_->GetPos(), 150);
  EXPECT_EQ(slider_->PositionFromValue(150), 0);
  EXPECT_EQ(slider_->GetThumb()->x(), -10);
}

TEST_F(SliderTest, EmptyRangeGivesZero) {
  Make();
  slider_->SetRange(40, 40);
  for (int x : {0, 50, 199}) EXPECT_EQ(slider_->ValueFromPoint(x), 0);
  EXPECT_EQ(slider_->PositionFromValue(40), 0);
}

TEST_F(SliderTest, PageStepsTowardThePointer) {
  Make();
  slider_->SetPageUnit(10);
  slider_->SetPos(50);
  slider_->OnLButtonDown(QPoint(180, 15));
  EXPECT_EQ(slider_->GetPos(), 60);
  slider_->SetPos(50);
  slider_->OnLButtonDown(QPoint(20, 15));
  EXPECT_EQ(slider_->GetPos(), 40);
  slider_->SetPos(95);
  slider_->OnLButtonDown(QPoint(199, 15));
  EXPECT_EQ(slider_->GetPos(), 100);
  slider_->SetPos(3);
  slider_->OnLButtonDown(QPoint(0, 15));
  EXPECT_EQ(slider_->GetPos(), 0);
}

TEST_F(SliderTest, ClickWithoutPageUnitJumpsAndNotifies) {
  Make();
  slider_->SetPos(10);  // no notification for SetPos
  slider_->OnLButtonDown(QPoint(110, 15));
  EXPECT_EQ(slider_->GetPos(), 55);
  EXPECT_EQ(slider_->GetThumb()->x(), 100);
  slider_->OnLButtonUp(QPoint(110, 15));
  const auto notes = parent_.Of(WM_NOTIFY);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].wParam, 1006u);
  EXPECT_EQ(notes[0].code, NM_CUSTOMDRAW);
  EXPECT_EQ(notes[0].value, 55);
  EXPECT_EQ(notes[0].value2, 55);
  EXPECT_EQ(notes[1].code, NM_RELEASEDCAPTURE);
  EXPECT_EQ(notes[1].value, 55);
}

TEST_F(SliderTest, ThumbDragFollowsThePointer) {
  Make();
  CThemeButton* thumb = slider_->GetThumb();
  ASSERT_EQ(thumb->GetDlgCtrlID(), kSliderThumbId);
  slider_->SetPos(0);  // thumb at 0..20
  // The thumb reports in its own coordinates; the slider adds the thumb's place.
  thumb->OnMouseHover();
  thumb->OnLButtonDown(QPoint(10, 10));
  thumb->OnMouseMove(QPoint(100, 10), true);  // slider x = 0 + 100
  QCoreApplication::sendPostedEvents(slider_);
  EXPECT_TRUE(slider_->IsDragging());
  EXPECT_EQ(slider_->GetPos(), 50);
  EXPECT_EQ(thumb->x(), 90);
  thumb->OnLButtonUp(QPoint(10, 10));  // thumb now at 90: slider x = 100
  QCoreApplication::sendPostedEvents(slider_);
  EXPECT_FALSE(slider_->IsDragging());
  const auto notes = parent_.Of(WM_NOTIFY);
  ASSERT_GE(notes.size(), 3u);
  EXPECT_EQ(notes.back().code, NM_RELEASEDCAPTURE);
  EXPECT_EQ(notes.back().value, 50);
  for (size_t i = 0; i + 1 < notes.size(); ++i) EXPECT_EQ(notes[i].code, NM_CUSTOMDRAW);
}

TEST_F(SliderTest, AutoToolTipShowsTheValueAtThePointer) {
  Make();
  slider_->SetAutoToolTip(true);
  slider_->OnMouseMove(QPoint(100, 5));
  EXPECT_EQ(slider_->GetToolTipText(), QString("50"));
}

TEST_F(SliderTest, ProgressTrackGetsThirteenByHeightThumb) {
  parent_.resize(400, 100);
  parent_.show();
  CThemeSlider s(&parent_, 1020);
  s.show();
  s.SetBackImage(Picture("t.bmp", Solid(50, 16, Qt::gray)));
  s.SetBackProgImage(Picture("p.bmp", Solid(50, 16, Qt::red)));
  EXPECT_EQ(s.GetBackDrawType(), 3);
  s.setGeometry(0, 0, 150, 24);
  EXPECT_EQ(s.GetThumbSize(), QSize(13, 24));
  // The progress picture covers the track up to one pixel right of the thumb's left edge.
  s.SetPos(50);
  QImage out = Solid(150, 24, Qt::black);
  QPainter p(&out);
  s.Render(p, out.rect());
  p.end();
  const int thumbLeft = s.GetThumb()->x();
  EXPECT_EQ(out.pixelColor(thumbLeft, 12), QColor(Qt::red));
  EXPECT_EQ(out.pixelColor(thumbLeft + 1, 12), QColor(Qt::gray));
  // A progress picture that fails to load falls back to colour drawing.
  EXPECT_FALSE(s.SetBackProgImage(Theme() + "missing.bmp"));
  EXPECT_EQ(s.GetBackDrawType(), 1);
}

TEST_F(SliderTest, VerticalUsesHeights) {
  parent_.resize(100, 400);
  parent_.show();
  CThemeSlider s(&parent_, 7, true);
  s.show();
  s.setGeometry(0, 0, 20, 214);  // thumb 20 x 14 after the resize
  EXPECT_EQ(s.GetThumbSize(), QSize(20, 14));
  EXPECT_EQ(s.ValueFromPoint(7), 0);
  EXPECT_EQ(s.ValueFromPoint(107), 50);
  s.SetPos(100);
  EXPECT_EQ(s.GetThumb()->y(), 200);
}

}  // namespace
