// Hostile themes: every size and place a theme gives is held to the screens and to sane bounds
// before use, and pictures too large are refused from their header.
#include <QBuffer>
#include <QGuiApplication>
#include <QScreen>
#include <mutex>

#include "MsgBoxDlg.h"
#include "MsgBoxDlg3.h"
#include "ThemeClass/ThemeButton.h"
#include "ThemeClass/ThemeDialog.h"
#include "ThemeClass/ThemePaint.h"
#include "ThemeClass/ThemeSlider.h"
#include "ThemeClass/ThemeStatic.h"
#include "ThemeTestUtil.h"
#include "platform/Trace.h"

namespace {

constexpr int kControls = 1000;

const DialogTemplate& LimitsTemplate() {
  static const DialogTemplate t{322, 200, 100, {
      {10, "Button", 4, 4, 40, 12, "OK", 0},
      {20, "Static", 4, 20, 60, 10, "Text", 0},
      {21, "Static", 4, 34, 60, 20, "", SS_BLACKFRAME},
      {30, "msctls_trackbar32", 4, 60, 100, 12, "", 0},
  }};
  return t;
}

// Trace lines while it lives.
class Trace {
 public:
  Trace() {
    ::setenv("OVRANO_TRACE", "1", 1);
    ovrano::TraceReloadSwitch();
    Text().clear();
    ovrano::SetTraceSink([](const char* s, size_t n) {
      std::lock_guard<std::mutex> lock(M());
      Text().append(s, n);
    });
  }
  ~Trace() {
    ovrano::SetTraceSink(nullptr);
    ::unsetenv("OVRANO_TRACE");
    ovrano::TraceReloadSwitch();
  }
  static std::string& Text() {
    static std::string t;
    return t;
  }
  static std::mutex& M() {
    static std::mutex m;
    return m;
  }
};

class LimitsTest : public ThemeFolderTest {
 protected:
  void SetUp() override {
    ThemeFolderTest::SetUp();
    Write("config/Ovrano Viewer Z7/info.ini", "[Theme]\nPath=" + Theme() + "\n");
  }
  // One section for a window with its controls, every rectangle `rect`, every font `font` high.
  static std::string Section(const char* name, const std::string& rect, int controls) {
    std::string s = std::string("[") + name + "]\nDlg(Pos)=" + rect + "\nDlg(CaptionArea)=" + rect + "\n";
    for (const char* c : {"BtnOk", "BtnExit", "BtnYes", "BtnNo", "Static0", "Picture0", "Slider0"})
      s += std::string(c) + "(Pos)=" + rect + "\n" + c + "(CaptionArea)=" + rect + "\n";
    for (int i = 0; i < controls; ++i) s += "Btn" + std::to_string(i) + "(Pos)=" + rect + "\n";
    return s;
  }
  static std::string Values(const char* name, int font, int controls) {
    const std::string f = std::to_string(font);
    std::string s = std::string("[") + name + "]\nDlg(FontSize)=" + f + "\n";
    for (const char* c : {"BtnOk", "BtnExit", "BtnYes", "BtnNo", "Static0", "Picture0"}) s += std::string(c) + "(FontSize)=" + f + "\n";
    for (int i = 0; i < controls; ++i) s += "Btn" + std::to_string(i) + "(FontSize)=" + f + "\n";
    return s;
  }
  static void ExpectHeld(const QWidget& w, const char* what) {
    const QRect desk = ThemeDesktopRect();
    EXPECT_GT(w.width(), 0) << what;
    EXPECT_GT(w.height(), 0) << what;
    EXPECT_LE(w.width(), desk.width()) << what;
    EXPECT_LE(w.height(), desk.height()) << what;
  }
};

// Huge, negative, zero and far-anchored rectangles and fonts in every section: the windows come up
// inside the screens, every control no larger than them, no font over the bound; 1 000 controls of
// one window each held.
TEST_F(LimitsTest, HostileRectanglesAndFontsAreHeld) {
  struct Case {
    const char* name;
    std::string rect;
    int font;
  } cases[] = {
      {"huge", "0,0,99999999,99999999", 99999999},
      {"negative", "-99999999,-99999999,-1,-1", -99999999},
      {"zero", "0,0,0,0", 0},
      {"inverted", "500,400,10,10", 1},
      {"far anchored", "99990000,99990000,-99990000,-99990000", 2147483647},
      {"overflowing", "-9223372036854775808,0,9223372036854775807,99999999999999999999", -2147483647},
  };
  const QRect desk = ThemeDesktopRect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ini("ConfigPos.ini", Section("DlgMsgBox_CheckFile", c.rect, 0) + Section("DlgMsgBox_DeleteFile", c.rect, 0) +
                             Section("DlgLimits", c.rect, kControls));
    Ini("ConfigValue.ini", Values("DlgMsgBox_CheckFile", c.font, 0) + Values("DlgMsgBox_DeleteFile", c.font, 0) +
                               Values("DlgLimits", c.font, kControls));
    CMsgBoxDlg box;
    box.SetSection("DlgMsgBox_CheckFile");
    box.OnInitDialog();
    ExpectHeld(box, "box");
    CMsgBoxDlg3 ask;
    ask.SetSection("DlgMsgBox_DeleteFile");
    ask.OnInitDialog();
    ExpectHeld(ask, "question");
    EXPECT_TRUE(desk.contains(ask.geometry())) << ask.geometry().x() << "," << ask.geometry().y();

    CThemeDialog dlg(&LimitsTemplate());
    dlg.LoadDialogTheme("DlgLimits");
    ExpectHeld(dlg, "window");
    EXPECT_TRUE(desk.contains(dlg.geometry()));
    for (int i = 0; i < kControls; ++i) dlg.AddThemeButton(100 + i, QRect(0, 0, 20, 20), QStringLiteral("x"), QString());
    dlg.CreateThemeControl(20, "Static0");
    dlg.CreateThemeControl(30, "Slider0");
    dlg.resize(dlg.size() + QSize(1, 1));  // a re-layout against the new size
    for (const QWidget* w : dlg.findChildren<CThemeWnd*>()) {
      EXPECT_LE(w->width(), desk.width());
      EXPECT_LE(w->height(), desk.height());
      EXPECT_LE(std::abs(w->x()), desk.width());
      EXPECT_LE(std::abs(w->y()), desk.height());
    }
    int added = 0;
    for (int i = 0; i < kControls; ++i) added += dlg.GetThemeButton(100 + i) != nullptr;
    EXPECT_EQ(added, kControls);
    // The painted caption's font is held too: drawing a window stays cheap.
    QImage shot(dlg.size(), QImage::Format_RGB32);
    dlg.render(&shot);
  }
  EXPECT_LE(ThemeFont(99999999, true).pixelSize(), kMaxThemeFontPixels);
  EXPECT_GE(ThemeFont(-5, false).pixelSize(), 1);
}

// A windows bitmap header that names its size and carries no pixels.
std::string BmpHeader(int32_t w, int32_t h) {
  std::string b(54, '\0');
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 54 + 64);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  b[26] = 1;
  b[28] = 24;
  return b + std::string(64, '\x7f');
}

// Pictures larger than 8192 on a side (by their header) are refused with a trace line, before any
// pixel is decoded; one just inside the bound loads.
TEST_F(LimitsTest, PicturesLargerThanTheBoundAreRefusedFromTheHeader) {
  QByteArray png;
  {
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    Solid(8193, 1, Qt::red).save(&buf, "PNG");
  }
  struct Case {
    const char* name;
    std::string bytes;
    const char* trace;
  } cases[] = {
      {"wide.bmp", BmpHeader(100000, 1), "picture too large"},
      {"tall.bmp", BmpHeader(1, 100000), "picture too large"},
      {"square.bmp", BmpHeader(9000, 9000), "picture too large"},
      {"wide.png", png.toStdString(), "picture too large"},
      // Beyond what the decoder itself accepts from a header: no size to tell, refused all the same.
      {"vast.bmp", BmpHeader(30000, 30000), "cannot decode picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(std::string("theme/") + c.name, c.bytes);
    Trace trace;
    QImage img;
    EXPECT_FALSE(gf_LoadPictureFile(path, img));
    EXPECT_TRUE(img.isNull());
    std::lock_guard<std::mutex> lock(Trace::M());
    EXPECT_NE(Trace::Text().find(c.trace), std::string::npos) << Trace::Text();
  }
  QImage ok;
  EXPECT_TRUE(gf_LoadPictureFile(Picture("edge.bmp", Solid(8192, 2, Qt::blue)), ok));
  EXPECT_EQ(ok.size(), QSize(8192, 2));
}

}  // namespace
