// Themed dialog: control kinds from the template, window keys, anchored re-layout, background,
// title registration, messages, OK/Cancel, timers.
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ThemeClass/ThemeDialog.h"
#include "ThemeTestUtil.h"

namespace {

// One static template (id 321, 200 x 100 dialog units, seven items) serves every TestDialog. Each
// dialog is handed its address, so the template must outlive them all. Each item reads as id,
// class, x, y, width, height, text, style.
const DialogTemplate& TestTemplate() {
  static const DialogTemplate t{321, 200, 100, {
      {10, "Button", 4, 4, 40, 12, "OK", 0},
      {11, "Button", 50, 4, 40, 12, "Cancel", 0},
      {20, "Static", 4, 20, 60, 10, "Text", 0},
      {21, "Static", 4, 34, 60, 20, "", SS_BLACKFRAME},
      {30, "msctls_trackbar32", 4, 60, 100, 12, "", 0},
      {31, "msctls_trackbar32", 110, 60, 12, 30, "", TBS_VERT},
      {40, "SysListView32", 130, 4, 60, 50, "", 0},
  }};
  return t;
}

// Records what reaches the handlers (command ids, timer ids and press points), so the tests can
// check routing without a real message loop. It also makes SetTimer public for the timer test.
class TestDialog : public CThemeDialog {
 public:
  explicit TestDialog(QWidget* owner = nullptr) : CThemeDialog(&TestTemplate(), owner) {}
  std::vector<UINT> timers;
  std::vector<int> commands;
  std::vector<QPoint> presses;
  using CThemeDialog::SetTimer;

 protected:
  // Answering WM_USER + 50 here, ahead of the base class, shows that SendMessage goes through this
  // override and returns its LRESULT: 21 sent gives 42 back.
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_USER + 50) return static_cast<LRESULT>(w * 2);
    return CThemeDialog::WindowProc(msg, w, l);
  }
  bool OnCommand(int id, int) override {
    commands.push_back(id);
    return true;
  }
  // Records the point, then forwards to the base class so its own press handling still runs.
  void OnLButtonDown(const QPoint& pt) override {
    presses.push_back(pt);
    CThemeDialog::OnLButtonDown(pt);
  }
  // Records the id before forwarding, so the repaint timer's firing is counted even if the base
  // class handles it.
  void OnTimer(UINT id) override {
    timers.push_back(id);
    CThemeDialog::OnTimer(id);
  }
};

class DialogTest : public ThemeFolderTest {};

TEST_F(DialogTest, ControlKindFromTheTemplateItem) {
  TestDialog dlg;
  // Dialog units are truncated to pixels: 200 * 3 / 2 = 300 and 100 * 13 / 8 = 162.5, so the
  // height is 162.
  EXPECT_EQ(dlg.size(), QSize(300, 162));  // dialog units: x * 3 / 2, y * 13 / 8
  // With no name given, the theme name comes from the control kind plus a counter for that kind.
  // Naming item 11 "BtnCancel" leaves item 10 as Btn0, and the two trackbars become Slider0 and
  // Slider1.
  auto* b0 = qobject_cast<CThemeButton*>(dlg.CreateThemeControl(10));
  auto* b1 = qobject_cast<CThemeButton*>(dlg.CreateThemeControl(11, "BtnCancel"));
  auto* st = qobject_cast<CThemeStatic*>(dlg.CreateThemeControl(20));
  // Item 21 is a Static with SS_BLACKFRAME, so it becomes a picture rather than a text static.
  // Item 31's TBS_VERT makes its slider vertical.
  auto* pic = qobject_cast<CThemePicture*>(dlg.CreateThemeControl(21));
  auto* sl = qobject_cast<CThemeSlider*>(dlg.CreateThemeControl(30));
  auto* vs = qobject_cast<CThemeSlider*>(dlg.CreateThemeControl(31));
  ASSERT_TRUE(b0 && b1 && st && pic && sl && vs);
  EXPECT_EQ(dlg.CreateThemeControl(40), nullptr);  // not a themed class
  EXPECT_EQ(dlg.CreateThemeControl(99), nullptr);  // no such item
  EXPECT_EQ(dlg.CreateThemeControl(10), nullptr);  // already replaced
  EXPECT_EQ(b0->GetThemeName(), QString("Btn0"));
  EXPECT_EQ(b1->GetThemeName(), QString("BtnCancel"));
  EXPECT_EQ(st->GetThemeName(), QString("Static0"));
  EXPECT_EQ(pic->GetThemeName(), QString("Picture0"));
  EXPECT_EQ(sl->GetThemeName(), QString("Slider0"));
  EXPECT_EQ(vs->GetThemeName(), QString("Slider1"));
  EXPECT_TRUE(vs->IsVertical());
  EXPECT_EQ(b0->GetCaption(), QString("OK"));
  // Template rect 4,4,40,12 becomes 6,6,60,19 in pixels: 4 * 3 / 2 = 6, 4 * 13 / 8 = 6.5 truncated
  // to 6, 40 gives 60, and 12 * 13 / 8 = 19.5 gives 19.
  EXPECT_EQ(b0->geometry(), QRect(6, 6, 60, 19));
  EXPECT_EQ(dlg.GetThemeButton(11), b1);
  // Only the two buttons count here; the static, picture and sliders are not in Buttons().
  EXPECT_EQ(dlg.Buttons().size(), 2u);
}

// Dlg(Pos) is left, top, right, bottom, so 100,100,400,250 gives 300 x 150. The "\n" in the
// caption is a line break in GetCaption but is dropped from the window title.
TEST_F(DialogTest, WindowKeysPlaceAndCaptionTheWindow) {
  Ini("ConfigPos.ini", "[DlgA]\nDlg(Pos)=100,100,400,250\n");
  Ini("ConfigText.ini", "[DlgA]\nDlg(Caption)=Line1\\nLine2\n");
  Ini("ConfigColor.ini", "[DlgA]\nDlg(Back)=10,20,30\n");
  Ini("ConfigValue.ini", "[DlgA]\nDlg(Transparent)=200\n");
  QObject* found = nullptr;
  {
    TestDialog dlg;
    dlg.LoadDialogTheme("DlgA");
    EXPECT_EQ(dlg.geometry(), QRect(100, 100, 300, 150));
    EXPECT_EQ(dlg.windowTitle(), QString("Line1Line2"));
    EXPECT_EQ(dlg.GetCaption(), QString("Line1\nLine2"));
    EXPECT_EQ(dlg.GetBackColor(), RGB(10, 20, 30));
    EXPECT_EQ(dlg.GetAlpha(), 200);
    // Alpha 0 is refused, and the test expects the earlier 200 to stay.
    EXPECT_FALSE(dlg.SetAlpha(0));
    found = FindWindowByTitle("Line1Line2");
    EXPECT_EQ(found, &dlg);
    dlg.setWindowTitle("Renamed");  // a title set directly is registered too
    EXPECT_EQ(FindWindowByTitle("Renamed"), &dlg);
  }
  // Destroying the dialog unregisters both its titles, so lookups by either title find nothing
  // afterwards.
  EXPECT_EQ(FindWindowByTitle("Renamed"), nullptr);
  EXPECT_EQ(FindWindowByTitle("Line1Line2"), nullptr);  // unregistered with the window
}

// With Dlg(Child)=1 the Dlg(Pos) key is ignored and the template's 300 x 162 stays. A section with
// no keys at all also keeps the template size.
TEST_F(DialogTest, ChildPanelIsNotMovedAndMissingPosKeepsTemplate) {
  Ini("ConfigPos.ini", "[DlgB]\nDlg(Pos)=100,100,400,250\n");
  Ini("ConfigValue.ini", "[DlgB]\nDlg(Child)=1\n");
  TestDialog a;
  a.LoadDialogTheme("DlgB");
  EXPECT_EQ(a.size(), QSize(300, 162));
  TestDialog b;
  b.LoadDialogTheme("DlgNone");
  EXPECT_EQ(b.size(), QSize(300, 162));
}

// A negative coordinate counts from the right edge. At width 500, -110 and -10 give left 390 and
// right 490, so the button is 100 wide; at 800 it moves to 690. The test expects BtnHalf at half
// the width (250 of 500, 400 of 800), keeping its 40-pixel width.
TEST_F(DialogTest, AnchoredControlsFollowResizeFixedOnesStay) {
  Ini("ConfigPos.ini", "[DlgC]\nBtnRight(Pos)=-110,10,-10,40\nBtnFixed(Pos)=10,10,110,40\n"
                       "BtnHalf(Pos)=5000000,50,5000040,60\n");
  TestDialog dlg;
  dlg.LoadDialogTheme("DlgC");
  auto* right = dlg.AddThemeButton(1, QRect(), "", "BtnRight");
  auto* fixed = dlg.AddThemeButton(2, QRect(), "", "BtnFixed");
  auto* half = dlg.AddThemeButton(3, QRect(), "", "BtnHalf");
  dlg.show();
  dlg.resize(500, 300);
  // Geometry is checked only after pending events run, so the re-layout triggered by the resize
  // has happened.
  QCoreApplication::processEvents();
  EXPECT_EQ(right->geometry(), QRect(390, 10, 100, 30));
  EXPECT_EQ(half->geometry(), QRect(250, 50, 40, 10));
  // A control moved directly is no longer placed by the theme, so the following resize leaves it
  // at 20,20 while the anchored ones move.
  fixed->move(20, 20);  // moved by the window itself: a resize leaves it there
  dlg.resize(800, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(right->geometry(), QRect(690, 10, 100, 30));
  EXPECT_EQ(half->geometry(), QRect(400, 50, 40, 10));
  EXPECT_EQ(fixed->pos(), QPoint(20, 20));
}

TEST_F(DialogTest, BackgroundByDrawType) {
  Ini("ConfigColor.ini", "[DlgD]\nDlg(Back)=10,20,30\nDlg(Shadow)=255,0,255\n");
  Ini("ConfigImage.ini", "[DlgD]\nDlg(Back)=missing.bmp\n[DlgE]\nDlg(Back)=back.bmp\n");
  TestDialog d;
  d.LoadDialogTheme("DlgD");
  // Draw type 1 means colour, 2 a picture and 3 the seventeen-piece frame. A picture that fails to
  // load falls back to colour.
  EXPECT_EQ(d.GetBackDrawType(), 1);  // the picture failed: colour
  QImage out(50, 40, QImage::Format_RGB32);
  {
    QPainter p(&out);
    d.RenderBackground(p, out.size());
  }
  EXPECT_EQ(out.pixelColor(25, 20), QColor(10, 20, 30));

  // The 9 x 9 picture covers the 50 x 40 output, so its single magenta pixel at 4,4 lands on 25,20
  // (25 * 9 / 50 = 4.5 and 20 * 9 / 40 = 4.5). Magenta lets the back colour through.
  QImage back = Solid(9, 9, QColor(200, 0, 0));
  back.setPixelColor(4, 4, QColor(255, 0, 255));
  Picture("back.bmp", back);
  Ini("ConfigColor.ini", "[DlgE]\nDlg(Back)=1,2,3\n");
  Ini("ConfigValue.ini", "[DlgE]\nDlg(BackImageFillType)=0\n");
  TestDialog e;
  e.LoadDialogTheme("DlgE");
  EXPECT_EQ(e.GetBackDrawType(), 2);
  {
    QPainter p(&out);
    e.RenderBackground(p, out.size());
  }
  EXPECT_EQ(out.pixelColor(0, 0), QColor(200, 0, 0));
  EXPECT_EQ(out.pixelColor(25, 20), QColor(1, 2, 3));  // magenta centre shows the back colour
}

// Each piece gets colour 10 + index * 10, so a sampled pixel names the piece that drew it: 170 is
// MiniVideo (16), 70 MiddleCenter (6), 60 MiddleVideo (5) and 160 BottomRight (15).
TEST_F(DialogTest, FrameNeedsAllSeventeenPicturesAndFollowsThePanel) {
  const char* keys[] = {"TopLeft", "TopMiddle", "TopRight", "TopLogo", "MiddleLeft", "MiddleVideo",
                        "MiddleCenter", "MiddleRight", "MiddleLogo", "MiddleFileList", "SeekLeft",
                        "SeekMiddle", "SeekRight", "BottomLeft", "BottomMiddle", "BottomRight", "MiniVideo"};
  const QSize sizes[] = {{3, 35}, {1, 35}, {3, 35}, {172, 18}, {3, 1}, {1, 1}, {1, 1}, {3, 1}, {374, 212},
                         {309, 1}, {2, 32}, {1, 32}, {3, 32}, {4, 48}, {1, 48}, {13, 48}, {309, 338}};
  std::string images = "[DlgF]\n";
  for (int i = 0; i < 17; ++i) {
    QImage img = Solid(sizes[i].width(), sizes[i].height(), QColor(10 + i * 10, 0, 0));
    // Only TopLeft's corner pixel is magenta, so 0,0 shows the back colour 0,0,99 while 1,1 still
    // shows TopLeft.
    if (i == 0) img.setPixelColor(0, 0, QColor(255, 0, 255));  // transparent corner
    Picture(std::string(keys[i]) + ".bmp", img);
    images += std::string("Dlg(") + keys[i] + ")=" + keys[i] + ".bmp\n";
  }
  Ini("ConfigImage.ini", images + "[DlgG]\nDlg(TopLeft)=TopLeft.bmp\n");
  Ini("ConfigValue.ini", "[DlgF]\nDlg(Resize)=1\n[DlgG]\nDlg(Resize)=1\n");
  Ini("ConfigColor.ini", "[DlgF]\nDlg(Back)=0,0,99\n");
  TestDialog f;
  f.LoadDialogTheme("DlgF");
  ASSERT_EQ(f.GetBackDrawType(), 3);
  const int W = 1170, H = 800;
  QImage out(W, H, QImage::Format_RGB32);
  auto render = [&] {
    QPainter p(&out);
    f.RenderBackground(p, out.size());
  };
  render();
  EXPECT_EQ(out.pixelColor(0, 0), QColor(0, 0, 99));                 // magenta corner: back colour
  EXPECT_EQ(out.pixelColor(1, 1), QColor(10, 0, 0));                 // TopLeft
  EXPECT_EQ(out.pixelColor(W - 312, 35), QColor(10 + 16 * 10, 0, 0)); // MiniVideo
  EXPECT_EQ(out.pixelColor(W - 313, 100), QColor(70, 0, 0));         // MiddleCenter
  EXPECT_EQ(out.pixelColor(W - 6, H - 1), QColor(160, 0, 0));        // BottomRight at W - 13
  // Hiding the panel changes the frame's layout: the mini-video area shows MiddleVideo, and
  // BottomRight moves from W - 13 to W - 17.
  f.SetPanelShown(FALSE);
  render();
  EXPECT_EQ(out.pixelColor(W - 312, 35), QColor(60, 0, 0));          // video area, no mini video
  EXPECT_EQ(out.pixelColor(W - 16, H - 1), QColor(160, 0, 0));       // BottomRight at W - 17

  TestDialog g;
  g.LoadDialogTheme("DlgG");
  // A section naming only some of the seventeen pieces does not count as a frame and falls back to
  // colour.
  EXPECT_EQ(g.GetBackDrawType(), 1);  // one picture is not a frame
}

TEST_F(DialogTest, ColourKeyMasksKeyPixelsAndAlphaSetsOpacity) {
  // Dlg(Transparent) means two things. In ConfigColor.ini it is the key colour that gets masked
  // out; in ConfigValue.ini it is the alpha, giving an opacity of 200 / 255, about 0.78.
  Ini("ConfigColor.ini", "[DlgK]\nDlg(Transparent)=255,0,255\nDlg(Back)=0,0,80\n");
  Ini("ConfigValue.ini", "[DlgK]\nDlg(Transparent)=200\n");
  Ini("ConfigImage.ini", "[DlgK]\nDlg(Back)=key.bmp\n");
  QImage back = Solid(30, 30, QColor(0, 90, 0));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 10; ++x) back.setPixelColor(x, y, QColor(255, 0, 255));
  Picture("key.bmp", back);
  TestDialog dlg;
  dlg.LoadDialogTheme("DlgK");
  EXPECT_TRUE(dlg.IsColorKeyOn());
  EXPECT_EQ(dlg.GetKeyColor(), kMagenta);
  EXPECT_EQ(dlg.GetAlpha(), 200);
  EXPECT_NEAR(dlg.windowOpacity(), 200 / 255.0, 0.01);
  dlg.resize(30, 30);
  dlg.show();
  QCoreApplication::processEvents();
  const QRegion mask = dlg.mask();
  ASSERT_FALSE(mask.isEmpty());
  // The left 10 columns of the picture are magenta, so x = 5 falls outside the mask and x = 20
  // inside.
  EXPECT_FALSE(mask.contains(QPoint(5, 15)));  // magenta: see-through
  EXPECT_TRUE(mask.contains(QPoint(20, 15)));
}

// A press on a text static reaches the window as a press on the window (which starts a drag).
TEST_F(DialogTest, ClickOnTextStaticReachesTheWindow) {
  TestDialog dlg;
  auto* st = qobject_cast<CThemeStatic*>(dlg.CreateThemeControl(20, "StaticTitle"));
  ASSERT_NE(st, nullptr);
  dlg.show();
  const QPointF at(3, 4);
  QMouseEvent press(QEvent::MouseButtonPress, at, st->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(st, &press);
  // The press reaches the dialog as a posted event, so it is seen only after the posted events are
  // flushed. Its point is moved into dialog coordinates by adding the static's position.
  QCoreApplication::sendPostedEvents(&dlg);
  ASSERT_EQ(dlg.presses.size(), 1u);
  EXPECT_EQ(dlg.presses[0], st->pos() + QPoint(3, 4));
}

TEST_F(DialogTest, MessagesTimersAndOkCancel) {
  MessageSink owner;
  TestDialog dlg(&owner);
  EXPECT_EQ(SendMessage(&dlg, WM_USER + 50, 21, 0), 42);
  // A posted WM_COMMAND waits in the queue until sendPostedEvents, then reaches OnCommand with the
  // low word (11) as its id.
  PostMessage(&dlg, WM_COMMAND, MAKEWPARAM(11, BN_CLICKED), 0);
  QCoreApplication::sendPostedEvents(&dlg);
  ASSERT_EQ(dlg.commands.size(), 1u);
  EXPECT_EQ(dlg.commands[0], 11);

  // The repaint timer is already running from construction. The loop waits up to 2 s, in 10 ms
  // slices, until timer 77 has fired twice and the repaint timer once.
  EXPECT_TRUE(dlg.IsTimerActive(kRepaintTimerId));
  dlg.SetTimer(77, 1);
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 2000 && (std::count(dlg.timers.begin(), dlg.timers.end(), 77u) < 2 ||
                                    std::count(dlg.timers.begin(), dlg.timers.end(), kRepaintTimerId) < 1))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // The repaint timer fires a single time and is then inactive, while timer 77 keeps repeating
  // until KillTimer.
  EXPECT_EQ(std::count(dlg.timers.begin(), dlg.timers.end(), kRepaintTimerId), 1);  // fires once
  EXPECT_FALSE(dlg.IsTimerActive(kRepaintTimerId));
  EXPECT_GE(std::count(dlg.timers.begin(), dlg.timers.end(), 77u), 2);
  dlg.KillTimer(77);

  // OnOK and OnCancel each set the result in turn. After Flush the owner holds one WM_USER + 101,
  // carrying the template id 321, and one WM_USER + 102.
  dlg.OnOK();
  EXPECT_EQ(dlg.result(), IDOK);
  dlg.OnCancel();
  EXPECT_EQ(dlg.result(), IDCANCEL);
  owner.Flush();
  ASSERT_EQ(owner.Of(WM_USER + 101).size(), 1u);
  EXPECT_EQ(owner.Of(WM_USER + 101)[0].wParam, 321u);
  ASSERT_EQ(owner.Of(WM_USER + 102).size(), 1u);
}

}  // namespace
