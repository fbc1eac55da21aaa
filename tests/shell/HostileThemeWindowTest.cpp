// The real program on a hostile theme (every rectangle huge, every font huge, a picture whose header
// claims 9000 x 9000): the main window, its first message box and the theme gallery come up no
// larger than the screens, and the process stays small.
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "MainWindowFixture.h"
#include "ViewerProcess.h"

namespace {

// Resident memory of a process, in MB; -1 when it cannot be read.
long ResidentMb(qint64 pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return -1;
}

// Far above the normal figure (about 150 MB on the sample card), far below one huge window.
constexpr long kMaxResidentMb = 320;

class HostileThemeTest : public MainWindowTest, protected ViewerProcess {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    MakeHostileTheme(dir_ / "hostile");
    SetProfile("Theme", "Path", (dir_ / "hostile").string() + "/");
  }
  void TearDown() override {
    StopViewer();
    MainWindowTest::TearDown();
  }
  // The bundled theme with every rectangle 0,0,99999999,99999999 and every font 99999999 high, and
  // the boxes' background a header that claims 9000 x 9000.
  static void MakeHostileTheme(const fs::path& to) {
    fs::copy(OVRANO_BUNDLED_THEME_DIR, to, fs::copy_options::recursive);
    auto rewrite = [&](const char* file, const std::regex& key, const std::string& value) {
      std::ifstream in(to / file);
      std::stringstream out;
      std::string line;
      while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && std::regex_search(line.substr(0, eq), key)) line = line.substr(0, eq + 1) + value;
        out << line << "\n";
      }
      in.close();
      std::ofstream(to / file, std::ios::trunc) << out.str();
    };
    rewrite("ConfigPos.ini", std::regex("."), "0,0,99999999,99999999");
    rewrite("ConfigValue.ini", std::regex("FontSize|ItemHeight"), "99999999");
    std::string bmp(54, '\0');
    auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; ++i) bmp[at + i] = char((v >> (8 * i)) & 0xff);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54 + 64);
    put32(10, 54);
    put32(14, 40);
    put32(18, 9000);
    put32(22, 9000);
    bmp[26] = 1;
    bmp[28] = 24;
    std::ofstream(to / "MSGBOX_BG.bmp", std::ios::binary | std::ios::trunc) << bmp << std::string(64, '\x7f');
  }
  // The windows of `pid` named `name` (a pattern), with their sizes.
  static std::vector<QSize> WindowSizes(qint64 pid, const QString& name) {
    std::vector<QSize> out;
    const QStringList ids = Command("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", name})
                                .split('\n', Qt::SkipEmptyParts);
    static const QRegularExpression re(QStringLiteral("WIDTH=(\\d+)\\nHEIGHT=(\\d+)"));
    for (const QString& id : ids) {
      const auto m = re.match(Command("xdotool", {"getwindowgeometry", "--shell", id}));
      if (m.hasMatch()) out.emplace_back(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return out;
  }
  static bool HaveTools() { return Command("sh", {"-c", "command -v xdotool"}).count('\n') >= 1; }
};

TEST_F(HostileThemeTest, WindowBoxAndGalleryComeUpInsideTheScreens) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  if (!HaveTools()) GTEST_SKIP() << "needs xdotool";
  const QSize screen = QGuiApplication::primaryScreen()->virtualSize();
  // The window in this process first: its size is the one the program must show.
  CVelaPlayerDlg2& ref = Open();
  const QSize size = ref.geometry().size();
  EXPECT_LE(size.width(), screen.width());
  EXPECT_LE(size.height(), screen.height());
  dlg_.reset();

  // A card whose only clip is damaged: Space opens it and its box comes up.
  Touch("card/NOML/NOML0001_20240501_120000_f.mp4");
  std::ofstream(dir_ / "card" / "NOML" / "NOML0001_20240501_120000_f.mp4") << "not a video\n";
  Launch(dir_, (dir_ / "card").string(), size);
  if (HasFatalFailure()) return;
  const long windowMb = ResidentMb(proc_.processId());
  EXPECT_GT(windowMb, 0);
  EXPECT_LT(windowMb, kMaxResidentMb);
  Command("xdotool", {"key", "--window", wid_, "space"});
  std::vector<QSize> boxes;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !(boxes = WindowSizes(proc_.processId(), "^Ovrano Viewer Alert$")).empty(); }, 20000))
      << err_.toStdString();
  for (const QSize& b : boxes) {
    EXPECT_LE(b.width(), screen.width());
    EXPECT_LE(b.height(), screen.height());
  }
  QTest::qWait(500);
  const long boxMb = ResidentMb(proc_.processId());
  EXPECT_LT(boxMb, kMaxResidentMb) << "with the box up (" << windowMb << " MB before)";
  WaitTrace("picture too large", 0, 2000);
  EXPECT_GE(err_.indexOf("picture too large"), 0) << err_.toStdString();
  StopViewer();

  // The theme gallery on the same theme: every window inside the screens.
  QProcess gallery;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "config").string()));
  env.insert("SDL_AUDIODRIVER", "dummy");
  gallery.setProcessEnvironment(env);
  gallery.start(OVRANO_VIEWER_EXE, {"--theme-gallery", QString::fromStdString((dir_ / "hostile").string()), "--quit-after", "20000"});
  ASSERT_TRUE(gallery.waitForStarted());
  std::vector<QSize> shown;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = WindowSizes(gallery.processId(), ".")).size() >= 4; }, 15000))
      << shown.size() << " windows";
  QTest::qWait(500);
  const long galleryMb = ResidentMb(gallery.processId());
  for (const QSize& s : WindowSizes(gallery.processId(), ".")) {
    EXPECT_LE(s.width(), screen.width());
    EXPECT_LE(s.height(), screen.height());
  }
  EXPECT_GT(galleryMb, 0);
  EXPECT_LT(galleryMb, kMaxResidentMb);
  std::fprintf(stderr, "resident: window %ld MB, with its box %ld MB, gallery %ld MB\n", windowMb, boxMb, galleryMb);
  gallery.terminate();
  if (!gallery.waitForFinished(10000)) gallery.kill();
}

}  // namespace
