// Theme files: value parsers, anchored coordinates, caption areas, paths, INI look-ups, picture loading.
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>

#include "ThemeTestUtil.h"
#include "platform/Profile.h"
#include "platform/WindowTimer.h"

namespace {

struct RectCase {
  const char* text;
  RECT want;
};
// Fields are read like atol: leading spaces are skipped, parsing stops at the first non-digit,
// fields that are missing or not numeric give 0, and extra fields are ignored. The 20-digit field
// is expected to come out as 1000000000000 instead of overflowing.
TEST(ThemeValues, RectParsesFourFieldsLikeAtol) {
  const RectCase cases[] = {
      {"10,20,30,40", {10, 20, 30, 40}},
      {"-1,-1,-1,-1", {-1, -1, -1, -1}},
      {"5,6", {5, 6, 0, 0}},                  // missing fields read as 0
      {"1,2,3,4,5,6", {1, 2, 3, 4}},          // extra fields ignored
      {" 7abc,x,-5000020, 12 ", {7, 0, -5000020, 12}},
      {"", {0, 0, 0, 0}},
      {"99999999999999999999,1,2,3", {1000000000000L, 1, 2, 3}},  // held, not undefined
  };
  for (const RectCase& c : cases) EXPECT_EQ(ParseConfigRect(c.text), c.want) << c.text;
}

// Each field keeps only its low 8 bits (300 gives 44, 256 gives 0), and the first field goes in
// the low byte. A lone field fills red only. ParseConfigValue reads like atoi, so "-7px" gives -7
// and "abc" gives 0.
TEST(ThemeValues, ColorPacksLowBytesAndValueIsAtoi) {
  EXPECT_EQ(ParseConfigColor("255,0,255"), 0xFF00FFu);
  EXPECT_EQ(ParseConfigColor("1,2,3"), 1u + 256u * 2u + 65536u * 3u);
  EXPECT_EQ(ParseConfigColor("300,256,0"), RGB(44, 0, 0));  // low 8 bits of each field
  EXPECT_EQ(ParseConfigColor("10"), RGB(10, 0, 0));
  EXPECT_EQ(ParseConfigColor("1,2,3,4"), RGB(1, 2, 3));
  EXPECT_EQ(ParseConfigValue("42"), 42);
  EXPECT_EQ(ParseConfigValue("-7px"), -7);
  EXPECT_EQ(ParseConfigValue("abc"), 0);
}

// Cases against a width of 800: 5000000 is the centre (400) and 5000020 / -5000020 are 20 either
// side of it, 10000000 is the full 800, and small negatives count from the far edge (-30 gives
// 770). Values 0 to 9999 stay as they are, 10000 gives 0 and 10005 gives 5.
TEST(AnchoredCoordinates, ExamplesAgainst800) {
  const struct {
    long v;
    long want;
  } cases[] = {{5000000, 400}, {5000020, 420}, {-5000020, 380}, {10000000, 800}, {-30, 770},
               {-1, 799},      {0, 0},         {9999, 9999},    {-9999, 800 - 9999}, {10000, 0}, {10005, 5}};
  for (const auto& c : cases) EXPECT_EQ(ResolveAnchored(c.v, 800), c.want) << c.v;
}

// Extreme inputs must give bounded results: a single coordinate at most 2^24, and a rectangle
// spanning both extremes a width from 0 to 2^25.
TEST(AnchoredCoordinates, HugeNumbersStayBounded) {
  const long r = ResolveAnchored(2000000000L, 800);
  EXPECT_LE(r, 1 << 24);
  const QRect rc = ResolveAnchoredRect(RECT{-2000000000L, 0, 2000000000L, 10}, 800, 600);
  EXPECT_LE(rc.width(), 1 << 25);
  EXPECT_GE(rc.width(), 0);
}

// Negative right and bottom count from the far edge: {10,10,-10,-10} on 200 x 100 ends at 190 and
// 90, giving 180 x 80. IsFixedRect accepts plain values up to 9999 and the all -1 rectangle, but
// rejects any anchored value, 10000, or a mix of -1 and other values.
TEST(AnchoredCoordinates, RectanglesAndFixedness) {
  EXPECT_EQ(ResolveAnchoredRect(RECT{10, 10, -10, -10}, 200, 100), QRect(10, 10, 180, 80));
  EXPECT_EQ(ResolveAnchoredRect(RECT{-110, 10, -10, 40}, 500, 300), QRect(390, 10, 100, 30));
  EXPECT_EQ(ResolveAnchoredRect(RECT{0, 0, -1, -1}, 200, 100), QRect(0, 0, 199, 99));
  EXPECT_TRUE(IsFixedRect(RECT{10, 10, 110, 40}));
  EXPECT_TRUE(IsFixedRect(RECT{-1, -1, -1, -1}));
  EXPECT_TRUE(IsFixedRect(RECT{0, 0, 9999, 9999}));
  EXPECT_FALSE(IsFixedRect(RECT{-110, 10, -10, 40}));
  EXPECT_FALSE(IsFixedRect(RECT{0, 0, 10000, 20}));
  EXPECT_FALSE(IsFixedRect(RECT{-1, -1, -1, 0}));
}

// All zeros mean the whole client. Negative right and bottom shrink from the edges: 200 - 5 - 5 =
// 190 wide and 100 - 3 - 2 = 95 high. A negative left or a top below -1 falls back to the client,
// while a top of -1 is kept and gives a height of 101.
TEST(CaptionArea, ResolvesAgainstClient) {
  const QRect client(0, 0, 200, 100);
  EXPECT_EQ(ResolveCaptionArea(RECT{0, 0, 0, 0}, client), client);
  EXPECT_EQ(ResolveCaptionArea(RECT{5, 3, -5, -2}, client), QRect(5, 3, 190, 95));
  EXPECT_EQ(ResolveCaptionArea(RECT{27, 8, 170, 24}, client), QRect(27, 8, 143, 16));  // positive: unchanged
  EXPECT_EQ(ResolveCaptionArea(RECT{-1, 0, 0, 0}, client), client);                   // negative left
  EXPECT_EQ(ResolveCaptionArea(RECT{0, -2, 0, 0}, client), client);                   // top below -1
  EXPECT_EQ(ResolveCaptionArea(RECT{0, -1, 0, 0}, client), QRect(0, -1, 200, 101));
}

// The input holds a literal backslash followed by n, not a newline character.
TEST(CaptionText, BackslashNBreaksLinesAndTitleDropsThem) {
  EXPECT_EQ(CaptionWithLineBreaks("Line1\\nLine2"), QString("Line1\nLine2"));
  EXPECT_EQ(CaptionWithoutLineBreaks("Line1\\nLine2"), QString("Line1Line2"));
}

class ThemePathTest : public ThemeFolderTest {};

// Relative roots, with or without "./" or ".\", are placed under the program folder, backslashes
// become slashes and exactly one trailing slash is added. Absolute roots are kept, and "../" is
// not collapsed.
TEST_F(ThemePathTest, RootPathForms) {
  const std::string program = GetProgramFolder();
  SetThemeRootPath("./Skin");
  EXPECT_EQ(GetThemeRootPath(), program + "Skin/");
  SetThemeRootPath(".\\Skin");
  EXPECT_EQ(GetThemeRootPath(), program + "Skin/");
  SetThemeRootPath("Skin\\Blue");
  EXPECT_EQ(GetThemeRootPath(), program + "Skin/Blue/");
  SetThemeRootPath("/opt/Themes/Blue");
  EXPECT_EQ(GetThemeRootPath(), "/opt/Themes/Blue/");
  SetThemeRootPath("/opt/Themes/Blue/");
  EXPECT_EQ(GetThemeRootPath(), "/opt/Themes/Blue/");
  SetThemeRootPath("../shared/theme");
  EXPECT_EQ(GetThemeRootPath(), program + "../shared/theme/");
}

// Relative picture names join the root with backslashes converted to slashes, while absolute names
// pass through unchanged.
TEST_F(ThemePathTest, ImagePathsAndIniPaths) {
  SetThemeRootPath("/opt/Themes/Blue");
  EXPECT_EQ(ResolveImagePath("BTN.bmp"), "/opt/Themes/Blue/BTN.bmp");
  EXPECT_EQ(ResolveImagePath("sub\\BTN.bmp"), "/opt/Themes/Blue/sub/BTN.bmp");
  EXPECT_EQ(ResolveImagePath("/elsewhere/x.bmp"), "/elsewhere/x.bmp");
  EXPECT_EQ(ThemeIniPath("ConfigPos.ini"), "/opt/Themes/Blue/ConfigPos.ini");
  // No theme root: INI files from the profile folder, pictures from the program folder.
  ResetThemeRootPath();
  EXPECT_EQ(ThemeIniPath("ConfigPos.ini"), GetIniFolder() + "ConfigPos.ini");
  EXPECT_EQ(ResolveImagePath("BTN.bmp"), GetProgramFolder() + "BTN.bmp");
}

// An info.ini with no [Theme] Path leaves the root empty; once the key is present, the root
// becomes that folder.
TEST_F(ThemePathTest, LoadThemePathFromInfoIni) {
  ResetThemeRootPath();
  Write("config/Ovrano Viewer Z7/info.ini", "[Environment]\nX=1\n");
  LoadThemePath();
  EXPECT_EQ(GetThemeRootPath(), "");  // no [Theme] Path: stays empty
  Write("config/Ovrano Viewer Z7/info.ini", "[Theme]\nPath=" + Theme() + "\n");
  LoadThemePath();
  EXPECT_EQ(GetThemeRootPath(), Theme());
}

// When the theme folder does not exist, every look-up returns false and leaves the caller's
// rectangle, colour and value as they were.
TEST_F(ThemePathTest, NonexistentThemeFolderGivesDefaults) {
  SetThemeRootPath("/nonexistent/theme/folder");
  RECT rc{1, 2, 3, 4};
  COLORREF c = 7;
  int v = 9;
  std::string s = "keep";
  EXPECT_FALSE(GetConfigPos("DlgConfig", "Dlg(Pos)", rc));
  EXPECT_FALSE(GetConfigColor("DlgConfig", "Dlg(Back)", c));
  EXPECT_FALSE(GetConfigValue("DlgConfig", "Dlg(Resize)", v));
  EXPECT_FALSE(GetConfigText("DlgConfig", "Dlg(Caption)", s));
  EXPECT_EQ(rc, (RECT{1, 2, 3, 4}));
  EXPECT_EQ(c, 7u);
  EXPECT_EQ(v, 9);
}

// Each getter reads only its own INI file, so "BtnA(Back)" is a colour in one file and a picture
// name in another. Broken lines do not disturb look-ups, a non-numeric value still succeeds as 0,
// and an unknown section fails.
TEST_F(ThemePathTest, SameKeyMeansWhatItsFileSays) {
  Ini("ConfigColor.ini", "[DlgX]\nBtnA(Back)=10,20,30\n");
  Ini("ConfigImage.ini", "[DlgX]\nBtnA(Back)=a.bmp\n");
  Ini("ConfigPos.ini", "[DlgX]\nSlider(Pos)=1,2,3,4\nbroken line without equals\n=novalue\n");
  Ini("ConfigValue.ini", "[DlgX]\nSlider(Pos)=55\nNotANumber=abc\n");
  COLORREF c = 0;
  std::string name;
  RECT rc;
  int v = -1;
  EXPECT_TRUE(GetConfigColor("DlgX", "BtnA(Back)", c));
  EXPECT_EQ(c, RGB(10, 20, 30));
  EXPECT_TRUE(GetConfigImage("DlgX", "BtnA(Back)", name));
  EXPECT_EQ(name, "a.bmp");
  EXPECT_TRUE(GetConfigPos("DlgX", "Slider(Pos)", rc));
  EXPECT_EQ(rc, (RECT{1, 2, 3, 4}));
  EXPECT_TRUE(GetConfigValue("DlgX", "Slider(Pos)", v));
  EXPECT_EQ(v, 55);
  EXPECT_TRUE(GetConfigValue("DlgX", "NotANumber", v));
  EXPECT_EQ(v, 0);
  EXPECT_FALSE(GetConfigValue("DlgOther", "Slider(Pos)", v));
}

// Missing, non-picture, empty, oversized and truncated files must all be refused; a valid PNG then
// loads with its size and colour intact.
TEST_F(ThemePathTest, PictureLoadingRefusesBadFiles) {
  QImage img;
  EXPECT_FALSE(gf_LoadPictureFile(Theme() + "missing.bmp", img));
  EXPECT_FALSE(gf_LoadPictureFile(Write("theme/text.bmp", "this is not a picture at all"), img));
  EXPECT_FALSE(gf_LoadPictureFile(Write("theme/empty.bmp", ""), img));
  // A BMP header that claims 100000 x 100000 pixels.
  std::string bmp = "BM";
  bmp += std::string(12, '\0');
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bmp += char((v >> (8 * i)) & 0xFF);
  };
  le32(40);
  le32(100000);
  le32(100000);
  bmp += std::string("\x01\x00\x18\x00", 4);
  bmp += std::string(24, '\0');
  EXPECT_FALSE(gf_LoadPictureFile(Write("theme/huge.bmp", bmp), img));
  // A truncated PNG.
  const std::string good = Picture("good.png", Solid(40, 30, Qt::red));
  QFile f(QString::fromStdString(good));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // Only the first third of the valid PNG's bytes is written, so decoding must fail partway
  // through.
  EXPECT_FALSE(gf_LoadPictureFile(Write("theme/cut.png", bytes.left(bytes.size() / 3).toStdString()), img));
  ASSERT_TRUE(gf_LoadPictureFile(good, img));
  EXPECT_EQ(img.size(), QSize(40, 30));
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::red));
}

// Qt timer events are routed through WindowTimers::Dispatch, which returns the id; timer 7 kills
// itself on its first firing, which makes it one-shot.
class Ticker : public QObject {
 public:
  WindowTimers timers{this};
  std::vector<UINT> fired;

 protected:
  void timerEvent(QTimerEvent* e) override {
    UINT id = 0;
    if (timers.Dispatch(e, id)) {
      fired.push_back(id);
      if (id == 7) timers.KillTimer(7);
    }
  }
};

// SetTimer returns the requested ids. Events are pumped until there are three firings or 3 seconds
// have passed, so timer 7 fires once, 1127 repeats, and only 1127 is still live to be killed at
// the end.
TEST(WindowTimersTest, IdsComeBackAndKillStops) {
  Ticker t;
  EXPECT_EQ(t.timers.SetTimer(7, 1), 7u);
  EXPECT_EQ(t.timers.SetTimer(1127, 1), 1127u);
  EXPECT_TRUE(t.timers.IsActive(7));
  QElapsedTimer clock;
  clock.start();
  while ((t.fired.size() < 3) && clock.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_GE(t.fired.size(), 3u);
  EXPECT_EQ(std::count(t.fired.begin(), t.fired.end(), 7u), 1);  // one-shot by its own handler
  EXPECT_GE(std::count(t.fired.begin(), t.fired.end(), 1127u), 2);
  EXPECT_FALSE(t.timers.IsActive(7));
  EXPECT_FALSE(t.timers.KillTimer(7));
  EXPECT_TRUE(t.timers.KillTimer(1127));
}

}  // namespace
