// A card put in while the viewer runs: the bar offering to open it shows while a clip plays on,
// and its button opens the card.
#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>

#include "ListCtrlOp.h"
#include "PlayingWindowFixture.h"

namespace {

class NewCardWindowTest : public PlayingWindowTest {};

TEST_F(NewCardWindowTest, ACardPutInIsOfferedAndOpensOnlyWhenAsked) {
  drives::SetMountTableForTests("/dev/sda1 / ext4 rw 0 0\n");
  CVelaPlayerDlg2& dlg = Open();
  const std::string clip = CopyClip("NOML/NOML0005_20240501_101830_f.mp4", "disk/NOML/NOML0005_20240501_101830_f.mp4");
  ASSERT_TRUE(Play(dlg, clip));
  // Playing on (the test card's clips are short: slow, so it is still playing when the card comes).
  for (int ch = 0; ch < 4; ++ch) {
    dlg.Player().SetSpeed(ch, 0.25);
    dlg.Player().Play(ch);
  }
  dlg.m_nPlayState = 0;

  // The card: a folder of the test's with a camera folder, mounted from a removable device.
  const std::string card = CopyClip("NOML/NOML0003_20240501_101700_f.mp4", "sdcard/NOML/NOML0003_20240501_101700_f.mp4");
  const std::string volume = (dir_ / "sdcard").string();
  drives::SetMountTableForTests("/dev/sda1 / ext4 rw 0 0\n/dev/sdz1 " + volume + " vfat rw 0 0\n",
                                [](const drives::MountEntry& e) { return e.device == "/dev/sdz1"; });
  QFrame* bar = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    bar = dlg.findChild<QFrame*>("CardBar");
    return bar && bar->isVisible();
  }));
  EXPECT_TRUE(bar->findChild<QLabel*>("CardBarText")->text().contains(QString::fromStdString(volume)));
  // Nothing else changed: the clip plays on, the list is the one it was.
  EXPECT_EQ(dlg.PlayState(), 0);
  EXPECT_EQ(dlg.m_strCurFilePath, clip);
  EXPECT_EQ(dlg.FileList()->FindRowByPath(card), -1);

  QTest::mouseClick(bar->findChild<QAbstractButton*>("CardBarOpen"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return dlg.FileList()->FindRowByPath(card) >= 0; }));
  EXPECT_EQ(dlg.CurrentFolder(), volume + "/");
  EXPECT_FALSE(bar->isVisible());
}

}  // namespace
