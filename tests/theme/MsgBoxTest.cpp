// Message boxes (sizes from the theme, return codes), monitors, and the bundled theme's contents.
#include <QDir>
#include <QSettings>
#include <QTimer>

#include "MsgBoxDlg.h"
#include "MsgBoxDlg3.h"
#include "MultiMon/Monitors.h"
#include "ThemeTestUtil.h"
#include "platform/Profile.h"

namespace {

// Each test gets a fresh theme folder, and info.ini points the boxes at it.
class MsgBoxTest : public ThemeFolderTest {
 protected:
  void SetUp() override {
    ThemeFolderTest::SetUp();
    // The boxes read info.ini's theme path themselves.
    Write("config/Ovrano Viewer Z7/info.ini", "[Theme]\nPath=" + Theme() + "\n");
  }
  // Runs the box and presses one of its buttons once it is up.
  template <typename Box>
  int RunAndPress(Box& box, CThemeButton* Box::*button) {
    // A zero-delay single shot runs once DoModal's loop is going. Hover, press and release at 2,2
    // inside the button make a click, which ends the loop with the button's code.
    QTimer::singleShot(0, &box, [&box, button] {
      CThemeButton* b = box.*button;
      ASSERT_NE(b, nullptr);
      b->OnMouseHover();
      b->OnLButtonDown(QPoint(2, 2));
      b->OnLButtonUp(QPoint(2, 2));
    });
    return box.DoModal();
  }
};

// A box takes its size from Dlg(Pos) (right minus left): 300 x 150, and 440 - 40 by 240 - 40 gives
// 400 x 200. With no section, the template's dialog units are truncated: 244 * 3 / 2 = 366 and 134
// * 13 / 8 = 217.75, so 217.
TEST_F(MsgBoxTest, SizeFromDlgPosOrTheTemplate) {
  Ini("ConfigPos.ini", "[DlgMsgBox_DeleteFile]\nDlg(Pos)=0,0,300,150\n[DlgMsgBox_Corrupted]\nDlg(Pos)=40,40,440,240\n");
  Ini("ConfigValue.ini", "[DlgMsgBox_DeleteFile]\nDlg(Child)=1\n[DlgMsgBox_Corrupted]\nDlg(Child)=1\n");
  CMsgBoxDlg3 ask;
  ask.SetSection("DlgMsgBox_DeleteFile");
  ask.OnInitDialog();
  EXPECT_EQ(ask.size(), QSize(300, 150));
  CMsgBoxDlg ok;
  ok.SetSection("DlgMsgBox_Corrupted");
  ok.OnInitDialog();
  EXPECT_EQ(ok.size(), QSize(400, 200));
  CMsgBoxDlg plain;
  plain.SetSection("DlgMsgBox_NotThere");
  plain.OnInitDialog();
  EXPECT_EQ(plain.size(), QSize(366, 217));  // 244 x 134 dialog units
  ASSERT_NE(plain.m_pBtnOk, nullptr);        // built-in look at the template place
  EXPECT_EQ(plain.m_pBtnOk->geometry(), MsgBoxTemplate().Find(IDC_MSGBOX_OK)->PixelRect());
  EXPECT_EQ(plain.windowTitle(), QString("Ovrano Viewer Alert"));
  CMsgBoxDlg3 plain3;
  plain3.OnInitDialog();
  // 237 * 3 / 2 = 355.5 and 99 * 13 / 8 = 160.875, both truncated, giving 355 x 160.
  EXPECT_EQ(plain3.size(), QSize(355, 160));  // 237 x 99 dialog units
}

TEST_F(MsgBoxTest, HugeDlgPosIsHeldToAScreenSize) {
  Ini("ConfigPos.ini", "[DlgMsgBox_Corrupted]\nDlg(Pos)=0,0,99999999,99999999\n");
  Ini("ConfigValue.ini", "[DlgMsgBox_Corrupted]\nDlg(Child)=1\n");
  CMsgBoxDlg ok;
  ok.SetSection("DlgMsgBox_Corrupted");
  ok.OnInitDialog();
  EXPECT_LE(ok.width(), 16384);
  EXPECT_LE(ok.height(), 16384);
}

// The Yes and No buttons return 6 and 7, the Win32 IDYES and IDNO values; OK gives IDOK and Exit
// gives IDCANCEL.
TEST_F(MsgBoxTest, ReturnCodes) {
  {
    CMsgBoxDlg box;
    box.SetSection("DlgMsgBox_CheckFile");
    EXPECT_EQ(RunAndPress(box, &CMsgBoxDlg::m_pBtnOk), IDOK);
  }
  {
    CMsgBoxDlg box;
    box.SetSection("DlgMsgBox_CheckFile");
    EXPECT_EQ(RunAndPress(box, &CMsgBoxDlg::m_pBtnExit), IDCANCEL);
  }
  {
    CMsgBoxDlg3 box;
    box.SetSection("DlgMsgBox_DeleteFile");
    EXPECT_EQ(RunAndPress(box, &CMsgBoxDlg3::m_pBtnYes), 6);
  }
  {
    CMsgBoxDlg3 box;
    box.SetSection("DlgMsgBox_DeleteFile");
    EXPECT_EQ(RunAndPress(box, &CMsgBoxDlg3::m_pBtnNo), 7);
  }
}

// The screen with the larger overlap wins. 1800..2600 overlaps the first screen by 120 and the
// second by 680, so it picks 1. With no overlap the nearer screen wins: 3400 is 200 past the
// second screen's edge at 3200. An empty list gives -1.
TEST(Monitors, NearestByOverlapThenDistance) {
  const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  EXPECT_EQ(CMonitors::NearestIndex(screens, QRect(100, 100, 800, 600)), 0);
  EXPECT_EQ(CMonitors::NearestIndex(screens, QRect(1800, 100, 800, 600)), 1);  // mostly on the second
  EXPECT_EQ(CMonitors::NearestIndex(screens, QRect(3400, 200, 100, 100)), 1);  // on none: nearest
  EXPECT_EQ(CMonitors::NearestIndex(screens, QRect(-900, 200, 100, 100)), 0);
  EXPECT_EQ(CMonitors::NearestIndex({}, QRect(0, 0, 10, 10)), -1);
  QWidget w;
  w.setGeometry(10, 10, 200, 100);
  // This part uses the real screens: the nearest monitor's work area is non-empty and lies inside
  // the monitor, and NearestWorkArea returns the same rectangle.
  const CMonitor m = CMonitors::GetNearestMonitor(&w);
  ASSERT_TRUE(m.IsMonitor());
  EXPECT_FALSE(m.GetWorkAreaRect().isEmpty());
  EXPECT_TRUE(m.GetMonitorRect().contains(m.GetWorkAreaRect()));
  EXPECT_EQ(NearestWorkArea(&w), m.GetWorkAreaRect());
}

// The bundled theme: every picture its files name exists and loads; the sections the windows need
// are there.
TEST(BundledTheme, EveryNamedPictureLoads) {
  // The bundled theme folder comes from the build. Every key of every group in its ConfigImage.ini
  // must name a picture that loads, and there must be more than 60 of them.
  const QString root = QStringLiteral(OVRANO_BUNDLED_THEME_DIR);
  ASSERT_TRUE(QDir(root).exists()) << qPrintable(root);
  QSettings images(root + "ConfigImage.ini", QSettings::IniFormat);
  int count = 0;
  for (const QString& group : images.childGroups()) {
    images.beginGroup(group);
    for (const QString& key : images.childKeys()) {
      QImage img;
      const std::string path = (root + images.value(key).toString()).toStdString();
      EXPECT_TRUE(gf_LoadPictureFile(path, img)) << qPrintable(group) << " " << qPrintable(key);
      ++count;
    }
    images.endGroup();
  }
  EXPECT_GT(count, 60);
  for (const char* f : {"IDB_BTN_MOVIE_PAUSE.bmp", "IDB_BTN_VOLUME_MUTE.bmp", "IDB_BTN_RETURNSCREEN.bmp",
                        "IDB_BTN_DISPLAY_ARROW.bmp", "IDB_BTN_DISPLAY_ARROW_XP.bmp", "IDB_BG_2CH_LENGTH.bmp",
                        "IDB_BG_4CH.bmp", "IDB_BTN_2CH_LENGTH.bmp", "IDB_BTN_ON.bmp", "IDB_BTN_RESIZE1.bmp",
                        "IDB_BTN_LOWLIGHT1.bmp", "GPS_BTN_REPOS1.bmp", "GPS_BTN_RETURNSCREEN.bmp",
                        "IDB_ANI_BUSY.gif"})
    EXPECT_TRUE(QFile::exists(root + f)) << f;
}

TEST(BundledTheme, MainWindowLaysOutAndBoxesFit) {
  // Points the theme readers at the bundled folder instead of a test folder before reading its
  // sections.
  ResetThemeRootPath();
  SetThemeRootPath(OVRANO_BUNDLED_THEME_DIR);
  RECT rc;
  for (const char* s : {"DlgMsgBox_Corrupted", "DlgMsgBox_CheckFile", "DlgMsgBox_DeleteFile",
                        "DlgMsgBox_DeleteFileFinish", "DlgMsgBox_FileGone", "DlgMsgBox_NotAnswering", "DlgGps",
                        "DlgConfig"})
    EXPECT_TRUE(GetConfigPos(s, "Dlg(Pos)", rc)) << s;
  std::string gone;
  EXPECT_TRUE(GetConfigText("DlgMsgBox_FileGone", "Dlg(Caption)", gone));
  EXPECT_NE(gone.find("no longer there"), std::string::npos) << gone;
  int resize = 0;
  ASSERT_TRUE(GetConfigValue("DlgConfig", "Dlg(Resize)", resize));
  EXPECT_EQ(resize, 1);
  // Every control of the main window stays inside it, from 1170 x 800 up.
  const char* controls[] = {"BtnExit", "BtnMin", "BtnFileOpen", "BtnMoviePlay", "BtnMovieStop", "BtnMoviePrev",
                            "BtnMovieNext", "BtnOnOff", "BtnResize", "BtnLowResize", "BtnCapture", "BtnDel",
                            "BtnDelAll", "BtnFullScreen", "BtnMute", "BtnRate", "BtnSettings", "BtnExpand",
                            "BtnChLayout", "BtnCh1", "BtnCh2", "BtnCh3", "BtnCh4", "SliderSeekTime",
                            "SliderVolume", "SliderRate", "StaticNowPosition", "StaticVer", "StaticVerVal",
                            "StaticChDisplay", "StaticNotice", "PicChPos"};
  // Each main-window control's anchored rectangle is resolved at 1170 x 800 and at 1920 x 1080. At
  // both sizes it must be non-empty and lie fully inside the window.
  for (QSize size : {QSize(1170, 800), QSize(1920, 1080)}) {
    for (const char* c : controls) {
      ASSERT_TRUE(GetConfigPos("DlgConfig", std::string(c) + "(Pos)", rc)) << c;
      const QRect r = ResolveAnchoredRect(rc, size.width(), size.height());
      EXPECT_FALSE(r.isEmpty()) << c;
      EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(r)) << c << " at " << size.width();
    }
  }
}

}  // namespace
