// The window's words in the user's language: the list header and the boxes in Japanese and in
// English by the locale the program starts in, a theme's own words over the program's, and the
// hint under the logo by what the list holds.
#include <QImage>
#include <QLocale>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "ListCtrlOp.h"
#include "MainWindowFixture.h"
#include "MsgBoxDlg.h"
#include "PlaybackTestUtil.h"
#include "ThemeClass/ProgramTexts.h"
#include "ThemeClass/ThemeButton.h"
#include "ViewerProcess.h"

namespace {

class LanguageWindowTest : public MainWindowTest, protected ViewerProcess {
 protected:
  void TearDown() override {
    StopViewer();
    InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates));  // the other tests read English
    MainWindowTest::TearDown();
  }
  // The caption of a message box of the theme's section, as the box shows it.
  static QString BoxCaption(const char* section) {
    CMsgBoxDlg box;
    box.SetSection(QString::fromLatin1(section));
    box.OnInitDialog();
    return box.GetCaption();
  }
};

// The real program, started with LANG as a desktop session sets it (no other locale variable).
TEST_F(LanguageWindowTest, TheListHeaderFollowsLangWhenTheProgramStarts) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  const QSize size = Open().geometry().size();
  dlg_.reset();
  struct Case {
    const char* lang;
    const char* header;
  };
  const Case cases[] = {
      {"ja_JP.UTF-8", "List header: ALL / 日付 / ファイル名"},
      {"en_US.UTF-8", "List header: Kind / Date / File name"},
      {"C", "List header: Kind / Date / File name"},
  };
  const QByteArray saved[] = {qgetenv("LANG"), qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANGUAGE")};
  for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) qunsetenv(v);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    qputenv("LANG", c.lang);
    err_.clear();
    Launch(dir_, TestCard(), size);
    if (HasFatalFailure()) break;
    const qsizetype at = WaitTrace(QStringLiteral("List header: "));
    ASSERT_GE(at, 0);
    EXPECT_EQ(err_.mid(at, err_.indexOf('\n', at) - at).toStdString(), c.header);
    StopViewer();
  }
  const char* names[] = {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"};
  for (int i = 0; i < 4; ++i)
    if (saved[i].isNull()) qunsetenv(names[i]); else qputenv(names[i], saved[i]);
}

// In Japanese the program's own words are Japanese; a theme that gives its own words keeps them.
TEST_F(LanguageWindowTest, ProgramWordsAreTranslatedAndAThemesOwnWordsWin) {
  ASSERT_EQ(InstallTranslations(QLocale(QLocale::Japanese, QLocale::Japan)).left(2), "ja");
  {
    CVelaPlayerDlg2& dlg = Open();
    EXPECT_EQ(dlg.FileList()->HeaderText(0), "ALL");  // every kind listed: the filter's own name
    EXPECT_EQ(dlg.FileList()->HeaderText(1), "日付");
    EXPECT_EQ(dlg.FileList()->HeaderText(2), "ファイル名");
    EXPECT_EQ(dlg.GetThemeButton(IDC_BTN_FILEOPEN)->GetToolTipText(), "フォルダーを開く");
    EXPECT_EQ(dlg.IdleText(), "録画のフォルダーを開いてください");
    EXPECT_EQ(BoxCaption("DlgMsgBox_Corrupted"), "この録画は再生できません。\nファイルが壊れているか、動画ではありません。");
    dlg_.reset();
  }
  // A theme of its own: the bundled pictures, and a box text and a tooltip in its own words.
  const fs::path theme = dir_ / "theme";
  fs::copy(OVRANO_BUNDLED_THEME_DIR, theme, fs::copy_options::recursive);
  std::ofstream(theme / "ConfigText.ini", std::ios::trunc)
      << "[DlgMsgBox_Corrupted]\nDlg(Caption)=Broken clip\n\n[DlgConfig]\nBtnFileOpen(ToolTip)=Card...\n";
  ResetThemeRootPath();
  SetProfile("Theme", "Path", theme.string() + "/");
  CVelaPlayerDlg2& dlg = Open();
  EXPECT_EQ(BoxCaption("DlgMsgBox_Corrupted"), "Broken clip");
  EXPECT_EQ(dlg.GetThemeButton(IDC_BTN_FILEOPEN)->GetToolTipText(), "Card...");
  EXPECT_EQ(BoxCaption("DlgMsgBox_CheckFile"), "録画を開けませんでした。\nカードが読み取れるか確認してください。");
  // Back in English, the same window's words are English again once made anew.
  dlg_.reset();
  EXPECT_EQ(InstallTranslations(QLocale(QLocale::English, QLocale::UnitedStates)), "");
  EXPECT_EQ(Open().FileList()->HeaderText(1), "Date");
  EXPECT_EQ(BoxCaption("DlgMsgBox_CheckFile"), "The recording could not be opened.\nCheck that the card is readable.");
}

// The hint under the logo: open a folder while the list is empty, double-click a clip once it holds
// some, nothing while a clip plays; what is drawn there changes with it.
TEST_F(LanguageWindowTest, TheIdleHintSaysWhatToDoNext) {
  CVelaPlayerDlg2& dlg = Open();
  const QRect hint = dlg.IdleTextRect();
  const auto drawn = [&] {
    QApplication::processEvents();
    return dlg.grab(hint).toImage();
  };
  EXPECT_EQ(dlg.IdleText(), "Open a folder of recordings to begin");
  const QImage empty = drawn();
  // Some of the hint's pixels are lighter than the video area's background.
  int lit = 0;
  for (int y = 0; y < empty.height(); ++y)
    for (int x = 0; x < empty.width(); ++x) lit += qGray(empty.pixel(x, y)) > 60;
  EXPECT_GT(lit, 20);

  dlg.OpenPaths({TestCard()});
  ASSERT_TRUE(WaitFor([&] { return dlg.FileList()->GetItemCount() > 0; }));
  EXPECT_EQ(dlg.IdleText(), "Double-click a recording in the list to play it");
  EXPECT_NE(drawn(), empty);

  dlg.OnListDblClk(0);
  ASSERT_TRUE(WaitFor([&] { return dlg.PlayState() == 0; }));
  EXPECT_EQ(dlg.IdleText(), "");
  dlg.MovieStop(false);
  EXPECT_EQ(dlg.IdleText(), "Double-click a recording in the list to play it");
}

}  // namespace
