// Capture and backup on the real window: the save dialog's proposal with and without a card, the
// saved JPEG of a two-channel clip with the map open, failures that leave nothing half written, and
// backups of a front/rear pair.
#include <sys/resource.h>

#include <QFileDialog>
#include <QImageReader>
#include <csignal>
#include <fstream>

#include "MapDlg.h"
#include "PlayingWindowFixture.h"
#include "ThemeClass/ThemeButton.h"

namespace {

const char* kTwoStreams = "NOML/NOML0001_20240501_101500_f.mp4";
const char* kFront = "NOML/NOML0005_20240501_101830_f.mp4";
const char* kRear = "NOML/NOML0005_20240501_101830_r.mp4";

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

// The write limit of this process, as a full disk would have it, for the life of the object.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
  }
  rlimit old{};
  void (*handler)(int) = nullptr;
};

class CaptureWindowTest : public PlayingWindowTest {
 protected:
  // Presses BtnCapture; the save dialog that opens gets `fn` (which accepts or rejects it).
  void Capture(CVelaPlayerDlg2& dlg, const std::function<void(QFileDialog*)>& fn) {
    WithFileDialog([&] { dlg.OnBnClickedBtnCapture(); }, fn);
  }
  static void SaveAs(QFileDialog* d, const std::string& path) {
    d->selectFile(QString::fromStdString(path));
    static_cast<QDialog*>(d)->accept();  // the Save button
  }
  // A camera card mounted at `volume`, as the mount table and the kernel's removable flag say.
  static void MountCard(const fs::path& volume) {
    drives::SetMountTableForTests("/dev/sdz1 " + volume.string() + " vfat rw 0 0\n",
                                  [](const drives::MountEntry& e) { return e.device == "/dev/sdz1"; });
  }
};

TEST_F(CaptureWindowTest, CaptureWhileStoppedDoesNothing) {
  CVelaPlayerDlg2& dlg = Open();
  bool dialog = false;
  OnNextModal([&](QWidget* w) {
    dialog = true;
    static_cast<QDialog*>(w)->reject();
  });
  dlg.OnBnClickedBtnCapture();
  QTest::qWait(300);
  EXPECT_FALSE(dialog);
  EXPECT_EQ(Names(dir_ / "Pictures" / "PCSW"), std::vector<std::string>{});
  QApplication::processEvents();
}

TEST_F(CaptureWindowTest, ProposesTheCardsPcswFolderElseThePicturesOne) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string clip = CopyClip(kTwoStreams, "card/NOML/NOML0001_20240501_101500_f.mp4");
  ASSERT_TRUE(Play(dlg, clip, clip));
  const auto proposal = [](QFileDialog* d) { return d->selectedFiles().value(0).toStdString(); };
  std::string proposed;
  // No card: "PCSW" in the Pictures folder, made for the occasion.
  Capture(dlg, [&](QFileDialog* d) {
    proposed = proposal(d);
    EXPECT_EQ(d->windowTitle(), "Save JPEG File");
    EXPECT_EQ(d->nameFilters(), (QStringList{"JPG files (*.jpg)", "All Files (*.*)"}));
    EXPECT_EQ(d->defaultSuffix(), "jpg");
    d->reject();
  });
  // "Capture" is proposed; the dialog adds the default suffix.
  EXPECT_EQ(proposed, (dir_ / "Pictures" / "PCSW" / "Capture.jpg").string());
  EXPECT_TRUE(fs::is_directory(dir_ / "Pictures" / "PCSW"));
  // The card holding the clip is removable with a camera folder at its root.
  MountCard(dir_ / "card");
  Capture(dlg, [&](QFileDialog* d) {
    proposed = proposal(d);
    d->reject();
  });
  EXPECT_EQ(proposed, (dir_ / "card" / "PCSW" / "Capture.jpg").string());
  EXPECT_FALSE(fs::exists(dir_ / "card" / "PCSW"));  // cancelled: the card is as it was
  EXPECT_EQ(dlg.PlayState(), 1);  // paused before, paused after
  // Saved: the folder is made and keeps the picture.
  Capture(dlg, [&](QFileDialog* d) { SaveAs(d, (dir_ / "card" / "PCSW" / "Capture.jpg").string()); });
  EXPECT_EQ(Names(dir_ / "card" / "PCSW"), std::vector<std::string>{"Capture.jpg"});
}

// A card whose PCSW is a link to a folder of the user's: not proposed, nothing written through it.
TEST_F(CaptureWindowTest, ALinkedPcswFolderIsNotUsed) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string clip = CopyClip(kTwoStreams, "card/NOML/NOML0001_20240501_101500_f.mp4");
  ASSERT_TRUE(Play(dlg, clip, clip));
  fs::create_directories(dir_ / "elsewhere");
  fs::create_symlink(dir_ / "elsewhere", dir_ / "card" / "PCSW");
  MountCard(dir_ / "card");
  std::string proposed;
  const std::string lines = Traced([&] {
    Capture(dlg, [&](QFileDialog* d) {
      proposed = d->selectedFiles().value(0).toStdString();
      d->reject();
    });
  });
  EXPECT_EQ(proposed, (dir_ / "Pictures" / "PCSW" / "Capture.jpg").string());
  EXPECT_NE(lines.find("not a real folder"), std::string::npos) << lines;
  // Typed in by hand all the same: refused.
  Capture(dlg, [&](QFileDialog* d) { SaveAs(d, (dir_ / "card" / "PCSW" / "x.jpg").string()); });
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(CaptureWindowTest, TwoChannelsWithTheMapSaveOnePictureOfThreeParts) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string clip = CopyClip(kTwoStreams, "card/NOML/NOML0001_20240501_101500_f.mp4");
  ASSERT_TRUE(Play(dlg, clip, clip));
  auto* map = new CMapDlg(&dlg);
  map->Create();
  map->SetViewerPos(0, 0, map->width(), map->height());
  map->show();
  dlg.m_pMapDlg = map;
  ASSERT_NE(map->GetBrowser(), nullptr);
  QTest::qWait(500);

  const fs::path out = dir_ / "out" / "two channels.jpg";
  fs::create_directories(out.parent_path());
  bool mapHiddenDuringDialog = false;
  Capture(dlg, [&](QFileDialog* d) {
    mapHiddenDuringDialog = !map->isVisible();
    SaveAs(d, out.string());
  });
  EXPECT_TRUE(mapHiddenDuringDialog);
  EXPECT_TRUE(map->isVisible());
  ASSERT_TRUE(fs::exists(out));
  QImageReader reader(QString::fromStdString(out.string()));
  EXPECT_EQ(reader.format(), "jpeg");
  const QImage img = reader.read();
  int w = 0, h = 0;
  dlg.Player().GetVideoSize(0, &w, &h);  // channel 0 is the wider one
  ASSERT_EQ(img.size(), QSize(w, 3 * h));
  // Channel 1 (the rear camera, half the size) sits centred in its place below channel 0, black
  // around it; the map below both is not black.
  EXPECT_LT(qGray(img.pixel(2, h + 2)), 24);
  EXPECT_LT(qGray(img.pixel(w - 3, 2 * h - 3)), 24);
  long mapSum = 0;
  for (int y = 2 * h + 4; y < 3 * h - 4; y += 4)
    for (int x = 4; x < w - 4; x += 4) mapSum += qGray(img.pixel(x, y));
  EXPECT_GT(mapSum, 0);
  EXPECT_EQ(Names(out.parent_path()), std::vector<std::string>{"two channels.jpg"});
  dlg.m_pMapDlg = nullptr;
  delete map;
}

TEST_F(CaptureWindowTest, AFullDiskLeavesNoPartialJpegAndKeepsAnOlderFile) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string clip = CopyClip(kTwoStreams, "card/NOML/NOML0001_20240501_101500_f.mp4");
  ASSERT_TRUE(Play(dlg, clip, clip));
  const fs::path out = dir_ / "out" / "cap.jpg";
  fs::create_directories(out.parent_path());
  std::ofstream(out) << "an older picture";
  {
    FileSizeLimit limit(300);  // less than the JPEG headers alone
    Capture(dlg, [&](QFileDialog* d) {
      d->setOption(QFileDialog::DontConfirmOverwrite);  // as if the user said yes to replacing it
      SaveAs(d, out.string());
    });
  }
  EXPECT_EQ(ReadAll(out), "an older picture");
  EXPECT_EQ(Names(out.parent_path()), std::vector<std::string>{"cap.jpg"});
}

TEST_F(CaptureWindowTest, BackupCopiesTheFrontRearPairAndASecondOneOverwrites) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string front = CopyClip(kFront, "card/NOML 2/NOML0005_20240501_101830_f.mp4");
  const std::string rear = CopyClip(kRear, "card/NOML 2/NOML0005_20240501_101830_r.mp4");
  MountCard(dir_ / "card");
  ASSERT_TRUE(Play(dlg, front, rear));
  const fs::path backup = dir_ / "card" / "Backup";
  dlg.OnBackup();
  EXPECT_EQ(Names(backup), (std::vector<std::string>{fs::path(front).filename(), fs::path(rear).filename()}));
  EXPECT_EQ(ReadAll(backup / fs::path(front).filename()), ReadAll(front));
  EXPECT_EQ(ReadAll(backup / fs::path(rear).filename()), ReadAll(rear));
  EXPECT_EQ(dlg.PlayState(), 1);  // as it was

  std::ofstream(backup / fs::path(rear).filename()) << "stale";
  dlg.OnBackup();
  EXPECT_EQ(ReadAll(backup / fs::path(rear).filename()), ReadAll(rear));
  EXPECT_EQ(Names(backup).size(), 2u);
}

TEST_F(CaptureWindowTest, AFailingBackupKeepsTheOlderCopyAndStops) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string front = CopyClip(kFront, "card/NOML/NOML0005_20240501_101830_f.mp4");
  const std::string rear = CopyClip(kRear, "card/NOML/NOML0005_20240501_101830_r.mp4");
  MountCard(dir_ / "card");
  ASSERT_TRUE(Play(dlg, front, rear));
  const fs::path backup = dir_ / "card" / "Backup";
  fs::create_directories(backup);
  std::ofstream(backup / fs::path(front).filename()) << "good older copy";
  std::string lines;
  {
    FileSizeLimit limit(4096);  // the clip is larger: the copy fails half way
    lines = Traced([&] { dlg.OnBackup(); });
  }
  EXPECT_EQ(ReadAll(backup / fs::path(front).filename()), "good older copy");
  EXPECT_EQ(Names(backup), std::vector<std::string>{fs::path(front).filename()});
  EXPECT_EQ(dlg.PlayState(), 2);
  EXPECT_NE(lines.find("*ERR*"), std::string::npos) << lines;
}

TEST_F(CaptureWindowTest, ABackupFolderThatCannotBeMadeStopsAndLosesNothing) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string front = CopyClip(kFront, "card/NOML/NOML0005_20240501_101830_f.mp4");
  const std::string rear = CopyClip(kRear, "card/NOML/NOML0005_20240501_101830_r.mp4");
  const std::string frontBytes = ReadAll(front);
  MountCard(dir_ / "card");
  std::ofstream(dir_ / "card" / "Backup") << "a file where the folder would go";
  ASSERT_TRUE(Play(dlg, front, rear));
  const std::string lines = Traced([&] { dlg.OnBackup(); });
  EXPECT_EQ(dlg.PlayState(), 2);
  EXPECT_NE(lines.find("*ERR* Backup folder " + (dir_ / "card" / "Backup").string()), std::string::npos) << lines;
  EXPECT_EQ(ReadAll(dir_ / "card" / "Backup"), "a file where the folder would go");
  EXPECT_EQ(ReadAll(front), frontBytes);
  EXPECT_TRUE(fs::exists(rear));
}

// A Backup folder that is a link to a folder of the user's: refused, nothing written there, and
// a front/rear pair whose rear is a link off the card copies only the front.
TEST_F(CaptureWindowTest, BackupStaysOnAHostileCard) {
  CVelaPlayerDlg2& dlg = Open();
  const std::string front = CopyClip(kFront, "card/NOML/NOML0005_20240501_101830_f.mp4");
  const std::string realRear = CopyClip(kRear, "home/rear.mp4");
  const std::string rear = (dir_ / "card/NOML/NOML0005_20240501_101830_r.mp4").string();
  fs::create_symlink(realRear, rear);
  MountCard(dir_ / "card");
  ASSERT_TRUE(Play(dlg, front, realRear));
  dlg.Player().m_strFile[1] = rear;  // the name the card gave the rear file
  fs::create_directories(dir_ / "home" / "out");
  fs::create_symlink(dir_ / "home" / "out", dir_ / "card" / "Backup");
  std::string lines = Traced([&] { dlg.OnBackup(); });
  EXPECT_NE(lines.find("not a real folder"), std::string::npos) << lines;
  EXPECT_TRUE(fs::is_empty(dir_ / "home" / "out"));
  EXPECT_EQ(dlg.PlayState(), 2);

  fs::remove(dir_ / "card" / "Backup");
  ASSERT_TRUE(Play(dlg, front, realRear));
  dlg.Player().m_strFile[1] = rear;
  lines = Traced([&] { dlg.OnBackup(); });
  EXPECT_EQ(Names(dir_ / "card" / "Backup"), std::vector<std::string>{fs::path(front).filename()});
  EXPECT_NE(lines.find("not copied"), std::string::npos) << lines;
}

}  // namespace
