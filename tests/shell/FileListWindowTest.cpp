// The file list panel on the real window: date sorting with the playing clip kept current, the kind
// filter through the header and the filter list, removing and deleting, and dropped files.
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>

#include "ListCtrlOp.h"
#include "MainWindowFixture.h"
#include "PlaybackTestUtil.h"
#include "ThemeClass/ThemeListBox.h"
#include "platform/Profile.h"
#include "rules/FileListRules.h"

namespace {

class FileListWindowTest : public MainWindowTest {
 protected:
  CVelaPlayerDlg2& OpenFolder(const std::string& folder) {
    CVelaPlayerDlg2& dlg = Open();
    dlg.OpenPaths({folder});
    EXPECT_TRUE(WaitFor([&] { return dlg.FileList()->GetItemCount() > 0 && dlg.FileList()->GetCurrentRow() == 0; }));
    return dlg;
  }
  // A left-button click on the list header at a point of the main window's client area.
  static void ClickHeader(CVelaPlayerDlg2& dlg, const QPoint& clientPt) {
    QHeaderView* h = dlg.FileList()->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, h->viewport()->mapFrom(&dlg, clientPt));
    QApplication::processEvents();
  }
  static std::vector<std::string> Kinds(CListCtrlOp* list) {
    std::vector<std::string> k;
    for (int i = 0; i < list->GetItemCount(); ++i) k.push_back(list->GetRecord(i)->kind);
    return k;
  }
};

TEST_F(FileListWindowTest, DateHeaderTogglesOrderAndThePlayingClipStaysCurrent) {
  CVelaPlayerDlg2& dlg = OpenFolder(TestCard());
  BoxAnswerer boxes(false);
  CListCtrlOp* list = dlg.FileList();
  const int n = list->GetItemCount();
  auto key = [&](int row) { return list->GetRecord(row)->date + "_" + list->GetRecord(row)->timeLabel; };
  // Start-up: newest first.
  for (int r = 1; r < n; ++r) ASSERT_GE(key(r - 1), key(r)) << r;

  const std::string playing = TestCard() + "/NOML/NOML0009_20240501_102030_f.mp4";
  dlg.OnListDblClk(list->FindRowByPath(playing));
  dlg.MoviePause();  // keeps it from moving on while we sort
  const QRect date = filelist::HeaderHotZones(dlg.rect()).date;

  ClickHeader(dlg, date.center());
  ASSERT_TRUE(WaitFor([&] { return key(0) < key(n - 1); }));  // oldest first
  for (int r = 1; r < n; ++r) EXPECT_LE(key(r - 1), key(r)) << r;
  EXPECT_EQ(list->GetCurrentRecord()->path, playing);
  EXPECT_EQ(list->GetRecord(list->GetCurrentRow())->path, playing);
  EXPECT_EQ(list->SelectedRows(), std::vector<int>{list->GetCurrentRow()});

  ClickHeader(dlg, date.center());
  ASSERT_TRUE(WaitFor([&] { return key(0) > key(n - 1); }));  // newest first again
  EXPECT_EQ(list->GetRecord(list->GetCurrentRow())->path, playing);
  EXPECT_EQ(dlg.PlayState(), 1);

  // The name zone: the first name sort is ascending by time label.
  ClickHeader(dlg, filelist::HeaderHotZones(dlg.rect()).name.center());
  ASSERT_TRUE(WaitFor([&] { return list->GetRecord(0)->timeLabel < list->GetRecord(n - 1)->timeLabel; }));
  EXPECT_EQ(list->GetRecord(list->GetCurrentRow())->path, playing);
}

TEST_F(FileListWindowTest, FilterListShowsOneKindAndNamesItInTheHeader) {
  CVelaPlayerDlg2& dlg = OpenFolder(TestCard());
  CListCtrlOp* list = dlg.FileList();
  const int all = list->GetItemCount();
  CThemeListBox* filter = dlg.FilterList();
  ASSERT_NE(filter, nullptr);

  ClickHeader(dlg, filelist::HeaderHotZones(dlg.rect()).kind.center());
  ASSERT_TRUE(filter->isVisible());
  EXPECT_EQ(filter->GetCurSel(), 0);  // "ALL"
  // Third item: "EVGS".
  QTest::mouseClick(filter, Qt::LeftButton, Qt::NoModifier, QPoint(40, 2 * 23 + 11));
  EXPECT_FALSE(filter->isVisible());
  EXPECT_EQ(list->HeaderText(0), "EVGS");
  EXPECT_EQ(Kinds(list), (std::vector<std::string>{"EVGS", "EVGS"}));

  // A second press on the zone shows the list with the current filter chosen; "ALL" brings every row back.
  ClickHeader(dlg, filelist::HeaderHotZones(dlg.rect()).kind.center());
  ASSERT_TRUE(filter->isVisible());
  EXPECT_EQ(filter->GetCurSel(), 2);
  QTest::mouseClick(filter, Qt::LeftButton, Qt::NoModifier, QPoint(40, 11));
  EXPECT_EQ(list->HeaderText(0), "Kind");  // every kind listed
  EXPECT_EQ(list->GetItemCount(), all);
  // A release below the items (the card's four kinds and "Events") chooses nothing.
  ClickHeader(dlg, filelist::HeaderHotZones(dlg.rect()).kind.center());
  ASSERT_EQ(filter->GetCount(), 5);
  QTest::mouseClick(filter, Qt::LeftButton, Qt::NoModifier, QPoint(40, 5 * 23 + 11));
  EXPECT_EQ(list->HeaderText(0), "Kind");
  EXPECT_EQ(list->GetItemCount(), all);
}

TEST_F(FileListWindowTest, DeleteAsksAndOnlyYesRemovesOnlyTheListedPath) {
  const std::string a = Touch("card/NOML/NOML0001_20240501_083000_f.mp4");
  const std::string b = Touch("card/NOML/NOML0002_20240501_084000_f.mp4");
  const std::string c = Touch("card/NOML/NOML0003_20240501_085000_f.mp4");
  const std::string kept = Touch("card/keep/keep.dat");  // a link off the card is not even listed
  const std::string link = (dir_ / "card/NOML/NOML0004_20240501_086000_f.mp4").string();
  fs::create_symlink(kept, link);
  CVelaPlayerDlg2& dlg = OpenFolder((dir_ / "card").string());
  CListCtrlOp* list = dlg.FileList();
  ASSERT_EQ(list->GetItemCount(), 4);
  TraceCapture trace;

  // No: the row and the file stay, asked before anything changes.
  BoxAnswerer boxes(false);
  list->SelectOnly(list->FindRowByPath(a));
  Press(dlg.GetThemeButton(IDC_BTN_DELALL));
  EXPECT_EQ(boxes.sections, std::vector<std::string>{"DlgMsgBox_DeleteFile"});
  EXPECT_EQ(list->GetItemCount(), 4);
  EXPECT_EQ(dlg.Catalogue().GetCount(), 4);
  EXPECT_GE(list->FindRowByPath(a), 0);
  EXPECT_TRUE(fs::exists(a));

  // Yes: the file goes, then the confirmation.
  boxes.SetYes(true);
  list->SelectOnly(list->FindRowByPath(b));
  Press(dlg.GetThemeButton(IDC_BTN_DELALL));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_EQ(boxes.sections.back(), "DlgMsgBox_DeleteFileFinish");
  EXPECT_TRUE(trace.Contains("Success to Delete " + b));

  // A link: the link goes, never what it points at.
  list->SelectOnly(list->FindRowByPath(link));
  Press(dlg.GetThemeButton(IDC_BTN_DELALL));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(kept));

  // A file that is gone already: traced, nothing else happens, no confirmation.
  fs::remove(c);
  const size_t boxesBefore = boxes.sections.size();
  list->SelectOnly(list->FindRowByPath(c));
  Press(dlg.GetThemeButton(IDC_BTN_DELALL));
  EXPECT_TRUE(trace.Contains("Fail to Delete " + c));
  EXPECT_EQ(boxes.sections.size(), boxesBefore + 1);  // only the question
  EXPECT_EQ(list->GetItemCount(), 1);
  EXPECT_TRUE(fs::exists(a));
  list->clearSelection();

  // Nothing selected: nothing asked.
  Press(dlg.GetThemeButton(IDC_BTN_DELALL));
  EXPECT_EQ(boxes.sections.size(), boxesBefore + 1);
}

// A camera folder swapped for a link to the user's videos after the scan: "select all, delete"
// removes nothing there.
TEST_F(FileListWindowTest, DeleteNeverReachesThroughALinkedCameraFolder) {
  const std::string name = "NOML0001_20240501_083000_f.mp4";
  Touch("card/NOML/" + name);
  Touch("card/EVGS/EVGS0001_20240501_084000_f.mp4");
  const std::string videos = Touch("Videos/" + name);
  const std::string other = Touch("Videos/EVGS0001_20240501_084000_f.mp4");
  CVelaPlayerDlg2& dlg = OpenFolder((dir_ / "card").string());
  CListCtrlOp* list = dlg.FileList();
  ASSERT_EQ(list->GetItemCount(), 2);
  dlg.MovieStop(false);
  fs::remove_all(dir_ / "card/NOML");
  fs::remove_all(dir_ / "card/EVGS");
  fs::create_symlink(dir_ / "Videos", dir_ / "card/NOML");
  fs::create_symlink(dir_ / "Videos", dir_ / "card/EVGS");
  TraceCapture trace;
  BoxAnswerer boxes(true);
  list->selectAll();
  Press(dlg.GetThemeButton(IDC_BTN_DELALL));
  EXPECT_TRUE(fs::exists(videos));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(trace.Contains("outside the opened folder")) ;
  EXPECT_EQ(boxes.sections, std::vector<std::string>{"DlgMsgBox_DeleteFile"});  // nothing deleted, nothing confirmed
}

// A folder whose name holds line breaks opens like any other, and the profile keeps its sections.
TEST_F(FileListWindowTest, AFolderNameWithLineBreaksLeavesTheProfileAsItWas) {
  const std::string folder = "card\n[Map]\nGoogleMapsKey=planted\n";
  Touch(folder + "/NOML/NOML0001_20240501_083000_f.mp4");
  CVelaPlayerDlg2& dlg = OpenFolder((dir_ / folder).string());
  EXPECT_EQ(dlg.FileList()->GetItemCount(), 1);
  std::string out;
  EXPECT_EQ(ReadIniString(Ini(), "Map", "GoogleMapsKey", out), 0);
  std::ifstream in(Ini(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find("planted"), std::string::npos) << text;
  EXPECT_NE(text.find("[Theme]"), std::string::npos);
}

TEST_F(FileListWindowTest, RemovingThePlayingRowStopsAndTheRowBelowBecomesCurrent) {
  CVelaPlayerDlg2& dlg = OpenFolder(TestCard());
  BoxAnswerer boxes(false);
  CListCtrlOp* list = dlg.FileList();
  const int n = list->GetItemCount();
  const int row = list->FindRowByPath(TestCard() + "/NOML/NOML0009_20240501_102030_f.mp4");
  dlg.OnListDblClk(row);
  ASSERT_EQ(dlg.PlayState(), 0);
  const std::string below = list->GetRecord(row + 1)->path;
  list->SelectOnly(row);
  Press(dlg.GetThemeButton(IDC_BTN_DEL));
  EXPECT_EQ(dlg.PlayState(), 2);
  EXPECT_EQ(list->GetItemCount(), n - 1);
  EXPECT_EQ(list->GetCurrentRow(), row);
  EXPECT_EQ(list->GetCurrentRecord()->path, below);
  EXPECT_TRUE(boxes.sections.empty());  // rows only: no question, no file touched
  EXPECT_TRUE(fs::exists(TestCard() + "/NOML/NOML0009_20240501_102030_f.mp4"));
}

TEST_F(FileListWindowTest, DroppedClipsJoinTheListAndFoldersAreIgnored) {
  Touch("card/NOML/NOML0001_20240501_083000_f.mp4");
  Touch("card/NOML/NOML0002_20240501_084000_f.mp4");
  CVelaPlayerDlg2& dlg = OpenFolder((dir_ / "card").string());
  ASSERT_EQ(dlg.FileList()->GetItemCount(), 2);
  // Filter on EVGS first: a drop resets it.
  dlg.FileList()->m_bAllKinds = 0;
  dlg.FileList()->m_strFilter = "EVGS";

  const std::string d1 = Touch("drop/EVGS0005_20240502_090000_f.mp4");
  const std::string d2 = Touch("drop/NOML0006_20240502_091000_f.MOV");
  const std::string d3 = Touch("drop/NOML0007_20240502_092000_r.avi");
  const std::string notClip = Touch("drop/notes.txt");
  // A transport stream under any name (a sync byte every 188 bytes).
  const std::string ts = (dir_ / "drop" / "clip.TS").string();
  {
    std::string packets(188 * 3, '\0');
    for (int i = 0; i < 3; ++i) packets[188 * i] = 0x47;
    std::ofstream(ts, std::ios::binary) << packets;
  }
  fs::create_directories(dir_ / "drop" / "NOML0008_20240502_093000_f.mp4");  // a folder with a clip's name
  Touch("drop/sub/NOML0009_20240502_094000_f.mp4");                           // inside a dropped folder

  QMimeData mime;
  QList<QUrl> urls;
  for (const std::string& p : {d1, (dir_ / "drop" / "sub").string(), d2, notClip,
                               (dir_ / "drop" / "NOML0008_20240502_093000_f.mp4").string(), d3, ts})
    urls << QUrl::fromLocalFile(QString::fromStdString(p));
  mime.setUrls(urls);
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // The window's own drop handler, as the drag-and-drop machinery calls it.
  struct DropAccess : CVelaPlayerDlg2 {
    using CVelaPlayerDlg2::dropEvent;
  };
  (dlg.*(&DropAccess::dropEvent))(&drop);

  CListCtrlOp* list = dlg.FileList();
  EXPECT_EQ(list->GetItemCount(), 6);
  EXPECT_EQ(dlg.Catalogue().GetCount(), 6);
  for (const std::string& p : {d1, d2, d3, ts}) EXPECT_GE(list->FindRowByPath(p), 0) << p;
  EXPECT_EQ(list->HeaderText(0), "Kind");
  EXPECT_EQ(list->m_bAllKinds, 1);
  EXPECT_EQ(dlg.CurrentFolder(), (dir_ / "drop").string() + "/");
}

}  // namespace
