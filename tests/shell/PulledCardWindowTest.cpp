// A card pulled while a clip plays: the window stops, says once that the recording is no longer
// there, drops the rows whose files are gone, does not walk on, and opens the card again once it
// is back.
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "ListCtrlOp.h"
#include "PlayingWindowFixture.h"
#include "PlaybackTestUtil.h"

namespace {

class PulledCardWindowTest : public PlayingWindowTest {
 protected:
  void TearDown() override {
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    PlayingWindowTest::TearDown();
  }
  // The card's clips under `card` (a copy of the sample card).
  void MakeCard(const fs::path& card) {
    fs::create_directories(card);
    fs::copy(TestCard(), card, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  // A tmpfs at `at` when this process may mount one; false (nothing made) otherwise.
  bool MountTmpfs(const fs::path& at) {
    fs::create_directories(at);
    if (::mount("none", at.c_str(), "tmpfs", 0, "size=64m") != 0) return false;
    mounted_ = true;
    mount_ = at.string();
    return true;
  }
  static std::string Folder(const fs::path& p) { return p.string(); }

  bool mounted_ = false;
  std::string mount_;
};

enum class Pull { kRemoveFolder, kUnmount };

// The two ways a card goes: its folder removed under the viewer, or its file system unmounted (a
// lazy unmount, as the clip's file is still open). Both give one box and an empty list; a second
// clip is not tried; the card put back opens again with Ctrl+O.
TEST_F(PulledCardWindowTest, PulledWhilePlayingGivesOneBoxEmptiesTheListAndOpensAgain) {
  for (Pull pull : {Pull::kRemoveFolder, Pull::kUnmount}) {
    SCOPED_TRACE(pull == Pull::kUnmount ? "unmount" : "remove");
    fs::path card = dir_ / "card";
    if (pull == Pull::kUnmount) {
      if (!MountTmpfs(dir_ / "mnt")) {
        std::fprintf(stderr, "tmpfs cannot be mounted here: the unmount case is skipped\n");
        continue;
      }
      card = dir_ / "mnt" / "card";
    }
    MakeCard(card);
    CVelaPlayerDlg2& dlg = Open();
    dlg.OpenPaths({QString::fromStdString(Folder(card))});
    CListCtrlOp* list = dlg.FileList();
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() > 0 && list->GetCurrentRow() == 0; }));
    const int rows = list->GetItemCount();
    BoxAnswerer boxes(false);
    TraceCapture trace;
    dlg.m_nRatePos = 0;  // 0.1x: the clip outlasts the test
    ASSERT_TRUE(dlg.MoviePlay(0));
    ASSERT_EQ(dlg.PlayState(), 0);

    if (pull == Pull::kUnmount) {
      ASSERT_EQ(::umount2(mount_.c_str(), MNT_DETACH), 0);
      mounted_ = false;
    } else {
      fs::remove_all(card);
    }
    ASSERT_TRUE(WaitFor([&] { return !boxes.sections.empty(); })) << trace.Text();
    QTest::qWait(1500);  // a second notice (the position timer, the engine's end) would come by now
    EXPECT_EQ(boxes.sections, std::vector<std::string>{"DlgMsgBox_FileGone"});
    EXPECT_EQ(dlg.PlayState(), 2);
    EXPECT_EQ(list->GetItemCount(), 0) << "of " << rows;
    EXPECT_EQ(trace.Count("MoviePlay("), 0) << trace.Text();
    // The window still answers: Space and Next with an empty list do nothing.
    QTest::keyClick(&dlg, Qt::Key_Space);
    QTest::keyClick(&dlg, Qt::Key_PageDown);
    EXPECT_EQ(dlg.PlayState(), 2);
    EXPECT_EQ(boxes.sections.size(), 1u);

    // The card back where it was: Ctrl+O opens it again.
    if (pull == Pull::kUnmount) {
      ASSERT_TRUE(MountTmpfs(dir_ / "mnt"));
    }
    MakeCard(card);
    WithFileDialog([&] { QTest::keyClick(&dlg, Qt::Key_O, Qt::ControlModifier); },
                   [&](QFileDialog* d) {
                     d->setDirectory(QString::fromStdString(card.parent_path().string()));
                     d->selectFile(QString::fromStdString(Folder(card)));
                     static_cast<QDialog*>(d)->accept();
                   });
    ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == rows; })) << list->GetItemCount();
    ASSERT_TRUE(dlg.MoviePlay(0));
    EXPECT_EQ(dlg.PlayState(), 0);
    dlg.MovieStop(true);
    dlg_.reset();
    if (mounted_) {
      ASSERT_EQ(::umount2(mount_.c_str(), MNT_DETACH), 0);
      mounted_ = false;
    }
    fs::remove_all(dir_ / "card");
  }
}

// One clip of the card deleted, the rest still there: its row goes, the others stay, and the box
// says it is gone, not damaged; a damaged clip still gets the damaged box and keeps its row.
TEST_F(PulledCardWindowTest, AGoneClipIsToldFromADamagedOne) {
  const fs::path card = dir_ / "card";
  MakeCard(card);
  const fs::path damaged = card / "NOML" / "NOML0009_20240501_235900_f.mp4";
  std::ofstream(damaged) << "not a video\n";
  CVelaPlayerDlg2& dlg = Open();
  dlg.OpenPaths({QString::fromStdString(Folder(card))});
  CListCtrlOp* list = dlg.FileList();
  ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() > 1 && list->GetCurrentRow() == 0; }));
  const int rows = list->GetItemCount();
  const int bad = list->FindRowByPath(damaged.string());
  ASSERT_GE(bad, 0);
  const int goneRow = bad == 0 ? 1 : 0;
  const std::string gone = list->GetRecord(goneRow)->path;
  // The whole moment goes (a rear file alone would leave the front to play).
  const std::string moment = fs::path(gone).filename().string().substr(0, 24);
  int removed = 0;
  for (int i = 0; i < list->GetItemCount(); ++i)
    if (fs::path(list->GetRecord(i)->path).filename().string().rfind(moment, 0) == 0)
      removed += fs::remove(list->GetRecord(i)->path);
  ASSERT_GE(removed, 1);
  BoxAnswerer boxes(false);

  dlg.OnListDblClk(list->FindRowByPath(damaged.string()));
  EXPECT_EQ(dlg.PlayState(), 2);
  EXPECT_EQ(list->GetItemCount(), rows);
  dlg.OnListDblClk(list->FindRowByPath(gone));
  EXPECT_EQ(dlg.PlayState(), 2);
  EXPECT_EQ(boxes.sections, (std::vector<std::string>{"DlgMsgBox_Corrupted", "DlgMsgBox_FileGone"}));
  EXPECT_EQ(list->GetItemCount(), rows - removed);
  EXPECT_LT(list->FindRowByPath(gone), 0);
  EXPECT_GE(list->FindRowByPath(damaged.string()), 0);
}

}  // namespace
