// Clip names that are not UTF-8 (Shift-JIS and Latin-1 bytes, as cameras and copies from old
// systems write them) on the real window: listed visibly, played with their rear channel and GPS,
// captured, backed up and deleted under their own bytes. Every check on a name reads the file
// system, never a QString.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTest>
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
  BoxAnswerer boxes(true);  // any box that should not come up fails the test rather than waits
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
  EXPECT_TRUE(WaitFor([&] { return dlg.m_GpsData->GetFrameCount() > 0; }));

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
  EXPECT_EQ(boxes.sections, std::vector<std::string>{});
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
  KeepVideosInTheTestFolder();
  CVelaPlayerDlg2& dlg = Open();
  BoxAnswerer boxes(true);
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
  ASSERT_TRUE(WaitFor([&] { return !dlg.Sections().Saving() && !Names(dir_ / "Videos").empty(); }));
  const std::vector<std::string> sections = Names(dir_ / "Videos");
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].substr(0, 35), "NOML0003_20240501_101700_f\x91\x4f_0m00s-");
  EXPECT_EQ(fs::path(sections[0]).extension(), ".mov");

  dlg.OnListDblClk(RowOf(dlg, kGps));
  ASSERT_EQ(dlg.PlayState(), 0);
  ASSERT_TRUE(WaitFor([&] { return dlg.m_GpsData->GetFrameCount() > 0; }));
  WithFileDialog([&] { QTest::keyClick(&dlg, Qt::Key_E, Qt::ControlModifier); },
                 [&](QFileDialog* d) { acceptAsShown(d, &shown); });
  EXPECT_EQ(shown, (dir_ / "Pictures" / "PCSW").string() + "/NOML0001_20240501_101500_f_\\xE4\\xF6.gpx");
  EXPECT_EQ(Names(dir_ / "Pictures" / "PCSW"), std::vector<std::string>{"NOML0001_20240501_101500_f_\xe4\xf6.gpx"});
  EXPECT_EQ(boxes.sections, std::vector<std::string>{});
}

}  // namespace

// --- the real program, given such a name on its command line ------------------------------------

namespace {

// The viewer started with arguments as bytes (QProcess would pass them through text and lose them).
class RawViewer {
 public:
  RawViewer(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv{OVRANO_VIEWER_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> a, e;
    for (std::string& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    std::vector<std::string> envs = env;
    for (char** p = environ; *p; ++p) envs.emplace_back(*p);  // the first of a name wins
    for (std::string& s : envs) e.push_back(s.data());
    e.push_back(nullptr);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    if (posix_spawn(&pid_, a[0], &fa, nullptr, a.data(), e.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
    ::fcntl(err_, F_SETFL, O_NONBLOCK);
  }
  ~RawViewer() {
    if (pid_ > 0 && !Finished(0)) {
      ::kill(pid_, SIGKILL);
      Finished(5000);
    }
    ::close(out_);
    ::close(err_);
  }
  bool Started() const { return pid_ > 0; }
  // Reads both pipes until `text` shows in the standard error (or the process ends, or `ms` pass).
  bool WaitForError(const std::string& text, int ms = 30000) {
    for (int waited = 0; err.find(text) == std::string::npos; waited += 50) {
      Drain();
      if (err.find(text) != std::string::npos) break;
      if (waited > ms || Finished(0)) return (Drain(), err.find(text) != std::string::npos);
      QTest::qWait(50);
    }
    return true;
  }
  // True once the process has ended (its status in `status`).
  bool Finished(int ms) {
    for (int waited = 0;; waited += 50) {
      Drain();
      if (done_) return true;
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        done_ = true;
        status = st;
        Drain();
        return true;
      }
      if (waited >= ms) return false;
      QTest::qWait(50);
    }
  }
  void Terminate() { ::kill(pid_, SIGTERM); }

  std::string out, err;
  int status = -1;

 private:
  void Drain() {
    char buf[4096];
    for (ssize_t n; (n = ::read(out_, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    for (ssize_t n; (n = ::read(err_, buf, sizeof buf)) > 0;) err.append(buf, static_cast<size_t>(n));
  }
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool done_ = false;
};

TEST_F(ByteNamesWindowTest, PlayModeAndASecondStartTakeTheNameAsBytes) {
  const std::string clip = (dir_ / "drop" / kFahrt).string();
  fs::create_directories(dir_ / "run");
  ::chmod((dir_ / "run").c_str(), 0700);
  const std::vector<std::string> env{"XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                                     "XDG_RUNTIME_DIR=" + (dir_ / "run").string(), "OVRANO_TRACE=1",
                                     "SDL_AUDIODRIVER=dummy"};
  // --play: the plain player window plays it to the end.
  {
    RawViewer play({"--play", clip, "--autoexit", "--stats"}, env);
    ASSERT_TRUE(play.Started());
    ASSERT_TRUE(play.Finished(60000));
    EXPECT_TRUE(WIFEXITED(play.status) && WEXITSTATUS(play.status) == 0) << play.status << play.err;
    EXPECT_NE(play.out.find("{\"file\": \"Fahrt_\\\\xE4\\\\xF6.mp4\""), std::string::npos) << play.out;
    EXPECT_EQ(play.out.find("\"presented\": 0,"), std::string::npos) << play.out;
  }
  // A second start hands the name to the running window, which lists that very file.
  RawViewer first({card_.string()}, env);
  ASSERT_TRUE(first.WaitForError("GetWindowRect")) << first.err;
  {
    RawViewer second({clip}, env);
    ASSERT_TRUE(second.Finished(30000));
    EXPECT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.err;
  }
  EXPECT_TRUE(first.WaitForError("file named: " + clip + "\n")) << first.err;
  first.Terminate();
  EXPECT_TRUE(first.Finished(15000));
}

}  // namespace
