// Button state machine and notifications; the text static's click re-posting; theme keys of both.
#include <QMouseEvent>

#include "ThemeClass/ThemeButton.h"
#include "ThemeClass/ThemeStatic.h"
#include "ThemeTestUtil.h"

namespace {

TEST(ButtonStates, MoveHoverPressReleaseLeave) {
  MessageSink parent;
  CThemeButton b(&parent, 1005);
  b.resize(40, 30);
  EXPECT_EQ(b.GetState(), CThemeButton::kNormal);

  // The false argument means no button is held during this move; the point (7, 9) is what the
  // parent later receives in the lParam of WM_USER + 108.
  b.OnMouseMove(QPoint(7, 9), false);
  b.OnMouseHover();
  EXPECT_EQ(b.GetState(), CThemeButton::kHover);
  EXPECT_TRUE(b.IsMouseOver());

  int clicks = 0;
  // The clicked signal carries the control id given to the constructor, so the lambda checks it is
  // 1005 and counts the emissions.
  QObject::connect(&b, &CThemeButton::clicked, [&](int id) {
    EXPECT_EQ(id, 1005);
    ++clicks;
  });
  // Pressing after the hover notice moves the state from kHover to kPressed.
  b.OnLButtonDown(QPoint(7, 9));
  EXPECT_EQ(b.GetState(), CThemeButton::kPressed);
  // (8, 10) lies inside the 40 x 30 button, so the release counts as a click and the state drops
  // back to kHover rather than kNormal; the same point comes back in WM_USER + 110.
  b.OnLButtonUp(QPoint(8, 10));
  EXPECT_EQ(b.GetState(), CThemeButton::kHover);
  EXPECT_EQ(clicks, 1);
  // The double click is expected to add no second WM_COMMAND; only one is found after Flush.
  b.OnLButtonDblClk(QPoint(1, 2));
  b.OnMouseLeave();
  EXPECT_EQ(b.GetState(), CThemeButton::kNormal);
  EXPECT_FALSE(b.IsMouseOver());
  EXPECT_FALSE(b.IsHeld());

  // Notifications to the parent are inspected only after Flush; for this sequence each of WM_USER
  // + 108 to 111 is expected exactly once, with the control id in wParam.
  parent.Flush();
  const auto moves = parent.Of(WM_USER + 108);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].wParam, 1005u);
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 7);
  EXPECT_EQ(GET_Y_LPARAM(moves[0].lParam), 9);
  ASSERT_EQ(parent.Of(WM_USER + 109).size(), 1u);
  const auto ups = parent.Of(WM_USER + 110);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(ups[0].lParam), 8);
  EXPECT_EQ(GET_Y_LPARAM(ups[0].lParam), 10);
  ASSERT_EQ(parent.Of(WM_USER + 111).size(), 1u);
  // Besides the signal, the click reaches the parent as WM_COMMAND with the id in the low word and
  // BN_CLICKED in the high word.
  const auto cmds = parent.Of(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(LOWORD(cmds[0].wParam), 1005);
  EXPECT_EQ(HIWORD(cmds[0].wParam), BN_CLICKED);
}

// A press before any hover notice leaves kNormal, a hover arriving while held shows kPressed, and
// leaving then releasing outside sends no WM_COMMAND.
TEST(ButtonStates, PressWithoutHoverAndHoverWhileHeld) {
  MessageSink parent;
  CThemeButton b(&parent, 3);
  b.resize(20, 20);
  b.OnLButtonDown(QPoint(1, 1));  // no hover notice yet
  EXPECT_EQ(b.GetState(), CThemeButton::kNormal);
  b.OnMouseMove(QPoint(2, 2), true);  // held while moving
  b.OnMouseHover();
  EXPECT_EQ(b.GetState(), CThemeButton::kPressed);
  b.OnMouseLeave();
  // (50, 50) is outside the 20 x 20 button, which is why no click follows.
  b.OnLButtonUp(QPoint(50, 50));  // released away from the button: no click
  EXPECT_EQ(b.GetState(), CThemeButton::kNormal);
  parent.Flush();
  EXPECT_TRUE(parent.Of(WM_COMMAND).empty());
}

// Turning the button off and on again must not reset the hover state.
TEST(ButtonStates, DisablingKeepsTheState) {
  MessageSink parent;
  CThemeButton b(&parent, 3);
  b.resize(20, 20);
  b.OnMouseHover();
  b.setEnabled(false);
  EXPECT_EQ(b.GetState(), CThemeButton::kHover);
  b.setEnabled(true);
  EXPECT_EQ(b.GetState(), CThemeButton::kHover);
}

// Real Qt mouse events go through sendEvent rather than the handlers being called directly; the
// parent is shown first, and (5, 5) lies inside the 40 x 30 geometry.
TEST(ButtonStates, RealMouseEventsDriveTheMachine) {
  MessageSink parent;
  parent.resize(100, 100);
  CThemeButton b(&parent, 9);
  b.setGeometry(10, 10, 40, 30);
  parent.show();
  const QPointF at(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, at, b.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&b, &press);
  EXPECT_EQ(b.GetState(), CThemeButton::kPressed);
  QMouseEvent release(QEvent::MouseButtonRelease, at, b.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(&b, &release);
  parent.Flush();
  ASSERT_EQ(parent.Of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(LOWORD(parent.Of(WM_COMMAND)[0].wParam), 9);
}

// kMagenta passed as a state colour stands for the normal colour, so index 1 returns RGB(1, 2, 3);
// a single back colour fills index 2 and sets draw type 1, while a magenta shadow colour is kept
// as is.
TEST(ButtonColours, MagentaStateColourMeansTheNormalOne) {
  MessageSink parent;
  CThemeButton b(&parent, 1);
  b.SetFontColors(RGB(1, 2, 3), kMagenta, RGB(9, 9, 9));
  EXPECT_EQ(b.GetFontColor(1), RGB(1, 2, 3));
  EXPECT_EQ(b.GetFontColor(2), RGB(9, 9, 9));
  b.SetBackColors(RGB(5, 5, 5));
  EXPECT_EQ(b.GetBackColor(2), RGB(5, 5, 5));
  EXPECT_EQ(b.GetBackDrawType(), 1);
  b.SetShadowColors(kMagenta);
  EXPECT_EQ(b.GetShadowColor(1), kMagenta);  // still "no shadow"
}

class ButtonThemeTest : public ThemeFolderTest {};

// Each INI file gives the same key family its own meaning. Block count 5 is rejected and 4 kept;
// the missing picture leaves draw type 0 even though a back colour is set. Pos -110,10,-10,40 in a
// 500 x 300 parent resolves to left 500 - 110 = 390 and right 500 - 10 = 490, so the width is 100.
TEST_F(ButtonThemeTest, KeysAppliedInOrderAndMissingPictureClearsBackground) {
  Ini("ConfigColor.ini", "[DlgT]\nBtnA(Font)=10,10,10\nBtnA(FontHover)=20,20,20\nBtnA(Back)=1,1,1\n");
  Ini("ConfigValue.ini", "[DlgT]\nBtnA(BackImageBlockCount)=5\nBtnA(FontSize)=17\nBtnA(Visible)=0\n");
  Ini("ConfigImage.ini", "[DlgT]\nBtnA(Back)=nothere.bmp\n");
  Ini("ConfigPos.ini", "[DlgT]\nBtnA(Pos)=-110,10,-10,40\n");
  Ini("ConfigText.ini", "[DlgT]\nBtnA(Caption)=Go\nBtnA(ToolTip)=Start it\n");
  MessageSink parent;
  parent.resize(500, 300);
  CThemeButton b(&parent, 1, "template");
  b.SetThemeName("BtnA");
  b.LoadThemeKeys("DlgT");
  EXPECT_EQ(b.GetFontColor(0), RGB(10, 10, 10));
  EXPECT_EQ(b.GetFontColor(1), RGB(20, 20, 20));
  // No pressed font colour is given, so index 2 falls back to the normal 10,10,10.
  EXPECT_EQ(b.GetFontColor(2), RGB(10, 10, 10));
  EXPECT_EQ(b.GetBlockCount(), 4);       // 5 ignored
  EXPECT_EQ(b.GetBackDrawType(), 0);     // the picture did not load
  EXPECT_EQ(b.GetCaption(), QString("Go"));
  EXPECT_EQ(b.GetToolTipText(), QString("Start it"));
  EXPECT_TRUE(b.isHidden());
  EXPECT_EQ(b.geometry(), QRect(390, 10, 100, 30));
}

// A click at (4, 6) on a static placed at (30, 20) must reach the parent as WM_LBUTTONDOWN at (34,
// 26), followed by one WM_LBUTTONUP.
TEST(StaticClicks, RepostedToTheParentInItsCoordinates) {
  MessageSink parent;
  parent.resize(200, 100);
  CThemeStatic s(&parent, 1074, "Title");
  s.setGeometry(30, 20, 100, 30);
  parent.show();
  const QPointF at(4, 6);
  QMouseEvent press(QEvent::MouseButtonPress, at, s.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&s, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, s.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(&s, &release);
  parent.Flush();
  const auto downs = parent.Of(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(downs[0].lParam), 34);
  EXPECT_EQ(GET_Y_LPARAM(downs[0].lParam), 26);
  ASSERT_EQ(parent.Of(WM_LBUTTONUP).size(), 1u);
}

}  // namespace
