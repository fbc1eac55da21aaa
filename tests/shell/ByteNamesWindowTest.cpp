// Clip names that are not UTF-8 (Shift-JIS and Latin-1 bytes, as cameras and copies from old
// systems write them) on the real window: listed visibly, played with their rear channel and GPS,
// captured, backed up and deleted under their own bytes. Every check on a name reads the file
// system, never a QString.
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <fstream>

#include "PlayingWindowFixture.h"
// After the fixture: it brings the test framework.
#include "ListCtrlOp.h"
#include "PlaybackTestUtil.h"
#include "UserMessages.h"

namespace {

// Shift-JIS: the card's folder "カード" holding a front/rear pair, and a clip marked "前" (front)
// after the camera's own pattern (a camera code the pairing does not know: it plays alone).
const std::string kCardName = "\x83\x4a\x81\x5b\x83\x68";
const std::string kFront = "NOML0005_20240501_101830_f.mp4";
const std::string kRear = "NOML0005_20240501_101830_r.mp4";
const std::string kSjis = "NOML0003_20240501_101700_f\x91\x4f.mp4";
// Latin-1: the GPS clip under the camera's own pattern, and a clip under a name of the user's.
const std::string kGps = "NOML0001_20240501_101500_f_\xe4\xf6.mp4";
const std::string kFahrt = "Fahrt_\xe4\xf6.mp4";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  if (fs::is_directory(folder))
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ByteNamesWindowTest : public PlayingWindowTest {
 protected:
  void SetUp() override {
    PlayingWindowTest::SetUp();
    card_ = dir_ / kCardName;
    CopyClip("NOML/NOML0005_20240501_101830_f.mp4", kCardName + "/NOML/" + kFront);
    CopyClip("NOML/NOML0005_20240501_101830_r.mp4", kCardName + "/NOML/" + kRear);
    CopyClip("NOML/NOML0007_20240501_101930_f.mp4", kCardName + "/NOML/" + kSjis);
    CopyClip("NOML/NOML0001_20240501_101500_f.mp4", kCardName + "/NOML/" + kGps);
    CopyClip("NOML/NOML0007_20240501_101930_f.mp4", "drop/" + kFahrt);
    // A removable card with a camera folder at its root, mounted at a folder that is not UTF-8.
    drives::SetMountTableForTests("/dev/sdz1 " + card_.string() + " vfat rw 0 0\n",
                                  [](const drives::MountEntry& e) { return e.device == "/dev/sdz1"; });
  }
  int RowOf(CVelaPlayerDlg2& dlg, const std::string& name) const {
    return dlg.FileList()->FindRowByPath((card_ / "NOML" / name).string());
  }
  fs::path card_;
};

TEST_F(ByteNamesWindowTest, ListedPlayedCapturedBackedUpAndDeletedUnderTheirOwnBytes) {
  CVelaPlayerDlg2& dlg = Open();
  dlg.m_nRatePos = 0;  // 0.1x: the clips' two seconds outlast each step
  dlg.OpenPaths({card_.string()});
  CListCtrlOp* list = dlg.FileList();
  ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == 4; })) << list->GetItemCount();

  // A clip dropped from a file manager: the drop names it percent-encoded, byte for byte.
  QMimeData mime;
  mime.setData(QStringLiteral("text/uri-list"), QByteArray::fromStdString("file://" + dir_.string() + "/drop/Fahrt_%E4%F6.mp4\r\n"));
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  struct DropAccess : CVelaPlayerDlg2 {
    using CVelaPlayerDlg2::dropEvent;
  };
  (dlg.*(&DropAccess::dropEvent))(&drop);
  ASSERT_EQ(list->GetItemCount(), 5);

  // Listed: the bytes that are not UTF-8 show as \xHH, the rest as it is.
  const int fahrt = list->FindRowByPath((dir_ / "drop" / kFahrt).string());
  ASSERT_GE(fahrt, 0);
  EXPECT_TRUE(list->GetItemText(fahrt, 4).endsWith(QStringLiteral("/drop/Fahrt_\\xE4\\xF6.mp4")))
      << list->GetItemText(fahrt, 4).toStdString();

  // A clip of the user's naming plays.
  dlg.OnListDblClk(fahrt);
  ASSERT_EQ(dlg.PlayState(), 0);
  EXPECT_EQ(dlg.Player().m_strFile[0], (dir_ / "drop" / kFahrt).string());

  // The Shift-JIS clip plays, and its backup copy takes its bytes.
  const int sjis = RowOf(dlg, kSjis);
  ASSERT_GE(sjis, 0);
  EXPECT_TRUE(list->GetItemText(sjis, 4).endsWith(QStringLiteral("/NOML/NOML0003_20240501_101700_f\\x91O.mp4")))
      << list->GetItemText(sjis, 4).toStdString();
  dlg.OnListDblClk(sjis);
  ASSERT_EQ(dlg.PlayState(), 0);
  EXPECT_EQ(dlg.Player().m_strFile[0], (card_ / "NOML" / kSjis).string());
  dlg.OnBackup();
  EXPECT_EQ(Names(card_ / "Backup"), std::vector<std::string>{kSjis});
  EXPECT_EQ(ReadAll(card_ / "Backup" / kSjis), ReadAll(card_ / "NOML" / kSjis));

  // The GPS clip plays and its track is read.
  const int gps = RowOf(dlg, kGps);
  ASSERT_GE(gps, 0);
  dlg.OnListDblClk(gps);
  ASSERT_EQ(dlg.PlayState(), 0);
  EXPECT_GT(dlg.m_GpsData.GetFrameCount(), 0);

  // The front/rear pair plays on two channels, each from its own file.
  const int front = RowOf(dlg, kFront);
  ASSERT_GE(front, 0);
  dlg.OnListDblClk(front);
  ASSERT_EQ(dlg.PlayState(), 0);
  ASSERT_EQ(dlg.VideoChannels(), 2);
  EXPECT_EQ(dlg.Player().m_strFile[0], (card_ / "NOML" / kFront).string());
  EXPECT_EQ(dlg.Player().m_strFile[1], (card_ / "NOML" / kRear).string());
  ASSERT_TRUE(WaitFor([&] { return dlg.Player().GetShownTime(0) >= 0 && dlg.Player().GetShownTime(1) >= 0; }));

  // Capture: the save dialog cannot show a folder that is not UTF-8, so the card's PCSW folder
  // gives way to the Pictures one; the JPEG lands there, whole.
  std::string proposed;
  WithFileDialog([&] { dlg.OnBnClickedBtnCapture(); },
                 [&](QFileDialog* d) {
                   proposed = d->selectedFiles().value(0).toStdString();
                   static_cast<QDialog*>(d)->accept();
                 });
  EXPECT_EQ(proposed, (dir_ / "Pictures" / "PCSW" / "Capture.jpg").string());
  EXPECT_EQ(Names(dir_ / "Pictures" / "PCSW"), std::vector<std::string>{"Capture.jpg"});
  EXPECT_EQ(ReadAll(dir_ / "Pictures" / "PCSW" / "Capture.jpg").substr(0, 3), "\xff\xd8\xff");  // a JPEG
  EXPECT_FALSE(fs::exists(card_ / "PCSW"));

  // Backup: both channels' files, byte for byte under their own names.
  dlg.OnBackup();
  EXPECT_EQ(Names(card_ / "Backup"), (std::vector<std::string>{kSjis, kFront, kRear}));
  EXPECT_EQ(ReadAll(card_ / "Backup" / kFront), ReadAll(card_ / "NOML" / kFront));
  EXPECT_EQ(ReadAll(card_ / "Backup" / kRear), ReadAll(card_ / "NOML" / kRear));

  // Delete: that file goes and nothing else.
  Press(dlg.GetThemeButton(IDC_BTN_MOVIESTOP));
  ASSERT_EQ(dlg.PlayState(), 2);
  BoxAnswerer boxes(true);
  list->SelectOnly(RowOf(dlg, kSjis));
  Press(dlg.GetThemeButton(IDC_BTN_DELALL));
  EXPECT_EQ(boxes.sections, (std::vector<std::string>{"DlgMsgBox_DeleteFile", "DlgMsgBox_DeleteFileFinish"}));
  EXPECT_EQ(Names(card_ / "NOML"), (std::vector<std::string>{kGps, kFront, kRear}));
  EXPECT_EQ(list->GetItemCount(), 4);
  EXPECT_LT(RowOf(dlg, kSjis), 0);
  EXPECT_TRUE(fs::exists(card_ / "Backup" / kSjis));
  EXPECT_TRUE(fs::exists(dir_ / "drop" / kFahrt));
}

// The files named after a clip (a section, a GPS track) take the clip's bytes when the proposal
// is accepted as the dialog shows it.
TEST_F(ByteNamesWindowTest, SectionsAndTracksTakeTheClipsBytes) {
  std::ofstream(dir_ / "config" / "user-dirs.dirs", std::ios::app) << "XDG_VIDEOS_DIR=\"" << (dir_ / "Videos").string() << "\"\n";
  CVelaPlayerDlg2& dlg = Open();
  dlg.m_nRatePos = 0;
  dlg.OpenPaths({card_.string()});
  CListCtrlOp* list = dlg.FileList();
  ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == 4; })) << list->GetItemCount();
  const auto acceptAsShown = [&](QFileDialog* d, std::string* shown) {
    *shown = d->selectedFiles().value(0).toStdString();
    static_cast<QDialog*>(d)->accept();
  };

  dlg.OnListDblClk(RowOf(dlg, kSjis));
  ASSERT_EQ(dlg.PlayState(), 0);
  std::string shown;
  WithFileDialog([&] { QTest::keyClick(&dlg, Qt::Key_S, Qt::ControlModifier); },
                 [&](QFileDialog* d) { acceptAsShown(d, &shown); });
  EXPECT_NE(shown.find("/NOML0003_20240501_101700_f\\x91O_0m00s-"), std::string::npos) << shown;
  ASSERT_TRUE(WaitFor([&] { return !dlg.m_bSectionSaving.load() && !Names(dir_ / "Videos").empty(); }));
  const std::vector<std::string> sections = Names(dir_ / "Videos");
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].substr(0, 35), "NOML0003_20240501_101700_f\x91\x4f_0m00s-");
  EXPECT_EQ(fs::path(sections[0]).extension(), ".mov");

  dlg.OnListDblClk(RowOf(dlg, kGps));
  ASSERT_EQ(dlg.PlayState(), 0);
  ASSERT_TRUE(WaitFor([&] { return dlg.m_GpsData.GetFrameCount() > 0; }));
  WithFileDialog([&] { QTest::keyClick(&dlg, Qt::Key_E, Qt::ControlModifier); },
                 [&](QFileDialog* d) { acceptAsShown(d, &shown); });
  EXPECT_EQ(shown, (dir_ / "Pictures" / "PCSW").string() + "/NOML0001_20240501_101500_f_\\xE4\\xF6.gpx");
  EXPECT_EQ(Names(dir_ / "Pictures" / "PCSW"), std::vector<std::string>{"NOML0001_20240501_101500_f_\xe4\xf6.gpx"});
}

}  // namespace
