// Keys act once: a key the main window takes never also reaches a control, and no skinned control
// takes the keyboard focus from Tab, in the main window, the map window and the boxes.
#include <QAbstractItemView>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <set>

#include "ListCtrlOp.h"
#include "MainWindowFixture.h"
#include "MapDlg.h"
#include "MsgBoxDlg.h"
#include "MsgBoxDlg3.h"
#include "PlaybackTestUtil.h"
#include "ThemeClass/ThemeButton.h"
#include "ThemeClass/ThemeListBox.h"
#include "ThemeClass/ThemeSlider.h"
#include "ViewerProcess.h"
#include "platform/Connectivity.h"

namespace {

// Widgets of `top` that Tab can move the focus onto, by class name.
std::set<std::string> TabStops(QWidget* top) {
  std::set<std::string> out;
  for (QWidget* w : top->findChildren<QWidget*>())
    if ((w->focusPolicy() & Qt::TabFocus) && w->window() == top) out.insert(w->metaObject()->className());
  return out;
}

class KeysWindowTest : public MainWindowTest {};

// The only tab stops are the lists (and the map's page): a button or slider holding the focus
// would take a key a second time.
TEST_F(KeysWindowTest, OnlyListsAndTheMapPageTakeTheFocusFromTab) {
  ovrano::Connectivity::SetForced(false);
  CVelaPlayerDlg2& dlg = Open();
  ASSERT_FALSE(dlg.findChildren<CThemeButton*>().isEmpty());
  for (const std::string& c : TabStops(&dlg)) {
    const QMetaObject* mo = nullptr;
    for (QWidget* w : dlg.findChildren<QWidget*>())
      if (w->metaObject()->className() == c) mo = w->metaObject();
    ASSERT_NE(mo, nullptr);
    EXPECT_TRUE(mo->inherits(&QAbstractItemView::staticMetaObject) || mo->inherits(&CThemeListBox::staticMetaObject))
        << c << " takes the focus from Tab in the main window";
  }
  GpsFixMessage fix;
  fix.hasFix = 1;
  fix.latitude = 37.5;
  fix.longitude = 127.0;
  dlg.ProcessGPSData(fix);
  ASSERT_NE(dlg.MapDlg(), nullptr);
  ASSERT_FALSE(dlg.MapDlg()->findChildren<CThemeButton*>().isEmpty());
  for (const std::string& c : TabStops(dlg.MapDlg()))
    EXPECT_EQ(c.find("Theme"), std::string::npos) << c << " takes the focus from Tab in the map window";
  CMsgBoxDlg box(&dlg);
  box.SetSection("DlgMsgBox_CheckFile");
  box.OnInitDialog();
  CMsgBoxDlg3 ask(&dlg);
  ask.SetSection("DlgMsgBox_DeleteFile");
  ask.OnInitDialog();
  EXPECT_TRUE(TabStops(&box).empty());
  EXPECT_TRUE(TabStops(&ask).empty());
  ovrano::Connectivity::SetForced(std::nullopt);
}

// The boxes answer the keyboard without a focused button: Enter is OK in a box with one answer,
// Esc cancels; a question is never answered Yes by a key.
TEST_F(KeysWindowTest, BoxesAnswerEnterAndEscNeverYes) {
  CVelaPlayerDlg2& dlg = Open();
  struct Case {
    bool question;
    std::vector<Qt::Key> keys;
    int expected;
  } cases[] = {
      {false, {Qt::Key_Escape}, IDCANCEL},
      {false, {Qt::Key_Return}, IDOK},
      {false, {Qt::Key_Tab, Qt::Key_Space, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Escape}, IDCANCEL},
      {true, {Qt::Key_Escape}, IDCANCEL},
      {true, {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Tab, Qt::Key_Space, Qt::Key_Escape}, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.question ? "question" : "box") << " " << c.keys.size() << " keys");
    std::unique_ptr<CThemeDialog> box;
    if (c.question) {
      auto* b = new CMsgBoxDlg3(&dlg);
      b->SetSection("DlgMsgBox_DeleteFile");
      box.reset(b);
    } else {
      auto* b = new CMsgBoxDlg(&dlg);
      b->SetSection("DlgMsgBox_CheckFile");
      box.reset(b);
    }
    QTimer::singleShot(50, box.get(), [&] {
      for (Qt::Key k : c.keys) {
        // To whatever in the box holds the focus, as the keyboard would.
        QWidget* target = box->focusWidget() ? box->focusWidget() : box.get();
        QTest::keyClick(target, k);
      }
    });
    const int result = c.question ? static_cast<CMsgBoxDlg3*>(box.get())->DoModal()
                                  : static_cast<CMsgBoxDlg*>(box.get())->DoModal();
    EXPECT_EQ(result, c.expected);
  }
}

// --- the real program under real X events --------------------------------------------------------

class KeysEndToEndTest : public MainWindowTest, protected ViewerProcess {
 protected:
  void TearDown() override {
    StopViewer();
    MainWindowTest::TearDown();
  }
  void Click(const QPoint& p) {
    Command("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
  }
  void Key(const char* key) {
    Command("xdotool", {"key", "--delay", "80", key});
    QTest::qWait(60);
  }
  // Titles of the program's other visible windows (its video surfaces, the map, a box, a file dialog).
  QStringList OtherWindows() {
    QStringList out;
    for (const QString& id : Command("xdotool", {"search", "--onlyvisible", "--pid", QString::number(proc_.processId())})
                                 .split('\n', Qt::SkipEmptyParts))
      if (id != wid_) out << Command("xdotool", {"getwindowname", id}).trimmed();
    out.sort();
    return out;
  }
  static size_t Files(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) n += e.is_regular_file();
    return n;
  }
  static bool HaveTools() { return Command("sh", {"-c", "command -v xdotool"}).count('\n') >= 1; }
};

// A click in the video, then Tab with Space, Enter and Esc between: Space only plays and pauses,
// the program stays, nothing is deleted and no other window opens.
TEST_F(KeysEndToEndTest, TabThenSpaceEnterEscOnlyPlayAndPause) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  if (!HaveTools()) GTEST_SKIP() << "needs xdotool";
  const fs::path card = dir_ / "card";
  fs::copy(TestCard(), card, fs::copy_options::recursive);
  const size_t files = Files(card);
  CVelaPlayerDlg2& ref = Open();
  const QRect refGeom = ref.geometry();
  Launch(dir_, card.string(), refGeom.size());
  if (HasFatalFailure()) return;
  CThemeSlider* rate = ref.GetThemeSlider(IDC_SLIDER_RATE);
  ASSERT_NE(rate, nullptr);
  const QPoint rateSlow = win_.topLeft() + rate->mapTo(&ref, QPoint(rate->PositionFromValue(0), rate->height() / 2));
  // The middle of the video area: left of the list, between the title bar and the seek bar.
  const QRect listRect(ref.FileList()->mapTo(&ref, QPoint(0, 0)), ref.FileList()->size());
  const QPoint video = win_.topLeft() + QPoint(listRect.left() / 2, refGeom.height() / 2);
  dlg_.reset();

  Click(rateSlow);  // the slowest speed, so that a clip outlasts the keys
  Click(video);
  const qsizetype from = err_.size();
  const char* keys[] = {"Tab", "space", "Tab", "space", "Tab", "Return", "Tab", "space", "Tab", "Escape",
                        "Tab", "space", "Tab", "KP_Enter", "Tab", "space", "Tab", "space", "Tab", "space"};
  int spaces = 0;
  for (const char* k : keys) {
    Key(k);
    spaces += std::string(k) == "space";
    ASSERT_EQ(proc_.state(), QProcess::Running) << "after " << k << "\n" << err_.mid(from).toStdString();
  }
  // The first Space starts the selected clip; each one after it pauses or resumes: 3 pauses, 3 resumes.
  ASSERT_EQ(spaces, 7);
  ASSERT_GE(WaitTrace("MoviePlay(", from), 0) << err_.mid(from).toStdString();
  const qsizetype played = err_.indexOf("MoviePlay(", from);
  auto count = [&](const char* line) {
    WaitTrace("\n", err_.size(), 200);
    return err_.mid(played).count(QString("> %1\n").arg(line));
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return count("Pause") == 3; }, 5000)) << err_.mid(from).toStdString();
  EXPECT_EQ(count("Resume"), 3) << err_.mid(from).toStdString();
  EXPECT_EQ(err_.mid(from).count("MoviePlay("), 1) << err_.mid(from).toStdString();
  EXPECT_EQ(proc_.state(), QProcess::Running);
  EXPECT_EQ(Files(card), files);
  // The map may have opened for the clip's GPS; no box and no file dialog came up.
  for (const QString& w : OtherWindows())
    EXPECT_TRUE(w == "Ovrano Viewer GPS" || w == "Ovrano Viewer Z7") << w.toStdString();
}

}  // namespace
