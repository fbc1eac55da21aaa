// Two real viewer processes: the second start hands its folder to the first and ends; a name left
// by a killed instance is taken over; a name whose viewer does not answer is left to it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Profile.h"

namespace fs = std::filesystem;

namespace {

class ViewerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ovrano-instance-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "config" / "Ovrano Viewer Z7");
    fs::create_directories(dir_ / "run");
    ::chmod((dir_ / "run").c_str(), 0700);
    WriteIniString((dir_ / "config" / "Ovrano Viewer Z7" / "info.ini").string(), "Theme", "Path", OVRANO_BUNDLED_THEME_DIR);
    fs::create_directories(dir_ / "card" / "NOML");
    std::ofstream(dir_ / "card" / "NOML" / "NOML0001_20240501_083000_f.mp4").flush();
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "config").string()));
    env_.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir_ / "run").string()));
    env_.insert("OVRANO_TRACE", "1");
    env_.insert("SDL_AUDIODRIVER", "dummy");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Start(QProcess& p, const QStringList& args) {
    p.setProcessEnvironment(env_);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(OVRANO_VIEWER_EXE), args);
    ASSERT_TRUE(p.waitForStarted(10000));
  }
  // Reads the process's standard error until `text` appears (or `ms` pass).
  static bool WaitForTrace(QProcess& p, QByteArray& seen, const char* text, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!seen.contains(text)) {
      if (t.elapsed() > ms || p.state() == QProcess::NotRunning) return seen.contains(text);
      p.waitForReadyRead(100);
      seen += p.readAllStandardError();
    }
    return true;
  }
  static void Stop(QProcess& p) {
    p.terminate();
    if (!p.waitForFinished(15000)) {
      p.kill();
      p.waitForFinished(5000);
    }
  }

  // The box a start shows when the running viewer does not answer: waits for it and answers it
  // with Enter, as a user would. False when no such box came up.
  static bool AnswerNotAnsweringBox(QProcess& p, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && p.state() != QProcess::NotRunning) {
      QProcess search;
      search.start("xdotool", {"search", "--onlyvisible", "--pid", QString::number(p.processId()), "--name",
                               "^Ovrano Viewer Alert$"});
      search.waitForFinished(10000);
      const QString id = QString::fromLocal8Bit(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
      if (!id.isEmpty()) {
        QTest::qWait(200);  // mapped and drawn
        QProcess::execute("xdotool", {"key", "--window", id, "Return"});
        return true;
      }
      QTest::qWait(100);
    }
    return false;
  }
  static bool HaveXdotool() { return QProcess::execute("sh", {"-c", "command -v xdotool >/dev/null"}) == 0; }
  std::string SocketPath() const { return (dir_ / "run" / "Ovrano Viewer Z7").string(); }
  bool SocketThere() const {
    struct stat st {};
    return ::lstat(SocketPath().c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  }

  fs::path dir_;
  QProcessEnvironment env_;
};

TEST_F(ViewerProcessTest, SecondStartHandsItsFolderToTheFirstAndEnds) {
  QProcess first;
  QByteArray firstErr;
  Start(first, {});
  ASSERT_TRUE(WaitForTrace(first, firstErr, "GetWindowRect")) << firstErr.constData();

  QProcess second;
  const QString card = QString::fromStdString((dir_ / "card").string());
  Start(second, {card});
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  // The second start built no window of its own.
  EXPECT_FALSE(second.readAllStandardError().contains("GetWindowRect"));

  ASSERT_TRUE(WaitForTrace(first, firstErr, "Second start: 1 path(s)")) << firstErr.constData();
  ASSERT_TRUE(WaitForTrace(first, firstErr, "files added from")) << firstErr.constData();
  std::string last;
  ReadIniString((dir_ / "config" / "Ovrano Viewer Z7" / "info.ini").string(), "Theme", "LastPlayFolder", last);
  EXPECT_EQ(last, (dir_ / "card").string() + "/");

  Stop(first);
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(ViewerProcessTest, FolderOnTheCommandLineOpensNewestFirst) {
  std::ofstream(dir_ / "card" / "NOML" / "NOML0002_20240501_084000_f.mp4").flush();
  WriteIniString((dir_ / "config" / "Ovrano Viewer Z7" / "info.ini").string(), "Theme", "LastPlayFolder", "/nowhere/");
  QProcess p;
  QByteArray err;
  Start(p, {QString::fromStdString((dir_ / "card").string())});
  ASSERT_TRUE(WaitForTrace(p, err, "First paint with 2 rows")) << err.constData();
  EXPECT_EQ(err.count("SORT_BY_DATE"), 1) << err.constData();
  EXPECT_TRUE(err.contains("Set current row=0 '" + QByteArray::fromStdString((dir_ / "card").string()) +
                           "/NOML/NOML0002_20240501_084000_f.mp4'"))
      << err.constData();
  std::string last;
  ReadIniString((dir_ / "config" / "Ovrano Viewer Z7" / "info.ini").string(), "Theme", "LastPlayFolder", last);
  EXPECT_EQ(last, (dir_ / "card").string() + "/");
  Stop(p);
  EXPECT_EQ(p.exitCode(), 0);
}

TEST_F(ViewerProcessTest, NameLeftByAKilledInstanceIsTakenOver) {
  QProcess crashed;
  QByteArray err;
  Start(crashed, {});
  ASSERT_TRUE(WaitForTrace(crashed, err, "GetWindowRect")) << err.constData();
  crashed.kill();  // leaves its name behind
  crashed.waitForFinished(5000);

  QProcess next;
  QByteArray nextErr;
  Start(next, {});
  ASSERT_TRUE(WaitForTrace(next, nextErr, "GetWindowRect")) << nextErr.constData();
  EXPECT_EQ(next.state(), QProcess::Running);
  Stop(next);
  EXPECT_EQ(next.exitCode(), 0);
}

TEST_F(ViewerProcessTest, CommandLineMistakesEndWithStatusTwoAndOneLine) {
  for (const QStringList& args : {QStringList{"--bogus"}, QStringList{"/no/such/folder"}}) {
    QProcess p;
    Start(p, args);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(err.count('\n'), 1) << err.constData();
  }
  QProcess noDisplay;
  QProcessEnvironment env = env_;
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  noDisplay.setProcessEnvironment(env);
  noDisplay.start(QStringLiteral(OVRANO_VIEWER_EXE), {});
  ASSERT_TRUE(noDisplay.waitForFinished(10000));
  EXPECT_EQ(noDisplay.exitCode(), 2);
  EXPECT_EQ(noDisplay.readAllStandardError().count('\n'), 1);
  QProcess version;
  version.setProcessEnvironment(env);
  version.start(QStringLiteral(OVRANO_VIEWER_EXE), {"--version"});
  ASSERT_TRUE(version.waitForFinished(10000));
  EXPECT_EQ(version.exitCode(), 0);
  EXPECT_EQ(version.readAllStandardOutput(), QByteArray("ovrano-viewer 1.0.0.12\n"));
}

// Without XDG_RUNTIME_DIR the name lives in a folder of the user's own under TMPDIR. Another user
// who made that folder first (here: a link to a folder with a listening socket, or a folder open to
// everyone) neither receives the paths nor keeps the viewer from opening its window.
TEST_F(ViewerProcessTest, ASquattedInstanceFolderIsRefused) {
  const fs::path tmp = dir_ / "tmp", squat = dir_ / "squat";
  fs::create_directories(tmp);
  fs::create_directories(squat);
  ::chmod(squat.c_str(), 0700);
  const fs::path folder = tmp / ("ovrano-viewer-" + std::to_string(::geteuid()));
  env_.remove("XDG_RUNTIME_DIR");
  env_.insert("TMPDIR", QString::fromStdString(tmp.string()));
  for (const bool asLink : {true, false}) {
    fs::remove_all(folder);
    if (asLink) {
      fs::create_symlink(squat, folder);
    } else {
      fs::create_directories(folder);
      ::chmod(folder.c_str(), 0777);
    }
    QLocalServer squatter;
    squatter.setSocketOptions(QLocalServer::WorldAccessOption);
    const fs::path at = (asLink ? squat : folder) / "Ovrano Viewer Z7";
    fs::remove(at);
    ASSERT_TRUE(squatter.listen(QString::fromStdString(at.string()))) << squatter.errorString().toStdString();
    QProcess p;
    QByteArray err;
    Start(p, {QString::fromStdString((dir_ / "card").string())});
    ASSERT_TRUE(WaitForTrace(p, err, "GetWindowRect")) << err.constData();
    EXPECT_TRUE(err.contains("Single-instance folder")) << err.constData();
    EXPECT_FALSE(squatter.waitForNewConnection(200)) << "the paths went to the squatter";
    Stop(p);
    EXPECT_EQ(p.exitCode(), 0);
  }
  // With the folder gone, the viewer makes its own, private one.
  fs::remove_all(folder);
  QProcess p;
  QByteArray err;
  Start(p, {});
  ASSERT_TRUE(WaitForTrace(p, err, "GetWindowRect")) << err.constData();
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  Stop(p);
}

// A name that a listener holds but answers nothing on (a hung instance): the second start says that
// the running viewer does not answer, in a box and on standard error, and ends with status 3; the
// name stays the listener's.
TEST_F(ViewerProcessTest, AHandOverNobodyTakesSaysSoAndLeavesTheName) {
  if (!HaveXdotool()) GTEST_SKIP() << "needs xdotool";
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(QString::fromStdString(SocketPath())));
  QProcess p;
  Start(p, {QString::fromStdString((dir_ / "card").string())});
  EXPECT_TRUE(AnswerNotAnsweringBox(p));
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 3);
  const QByteArray err = p.readAllStandardError();
  EXPECT_TRUE(err.contains("ovrano-viewer: the running viewer does not answer")) << err.constData();
  EXPECT_FALSE(err.contains("GetWindowRect")) << "no window of its own";
  EXPECT_TRUE(SocketThere());
  EXPECT_TRUE(silent.isListening());
  // The listener still gets the next start's connection.
  QLocalSocket probe;
  probe.connectToServer(QString::fromStdString(SocketPath()));
  EXPECT_TRUE(probe.waitForConnected(2000));
}

// A first viewer that is stopped (SIGSTOP) keeps its name: the second start gives up, leaves the
// socket in place and ends non-zero; once the first runs again it takes the next start's paths, and
// the paths of the start that gave up are not opened behind its back.
TEST_F(ViewerProcessTest, AStoppedFirstViewerKeepsItsNameAndTakesTheNextStart) {
  if (!HaveXdotool()) GTEST_SKIP() << "needs xdotool";
  QProcess first;
  QByteArray firstErr;
  Start(first, {});
  ASSERT_TRUE(WaitForTrace(first, firstErr, "GetWindowRect")) << firstErr.constData();
  ASSERT_TRUE(SocketThere());
  const pid_t pid = static_cast<pid_t>(first.processId());
  ASSERT_EQ(::kill(pid, SIGSTOP), 0);

  QProcess second;
  const QString file = QString::fromStdString((dir_ / "card" / "NOML" / "NOML0001_20240501_083000_f.mp4").string());
  Start(second, {file});
  const bool boxed = AnswerNotAnsweringBox(second);
  const bool ended = second.waitForFinished(30000);
  if (!ended) second.kill();
  ::kill(pid, SIGCONT);
  EXPECT_TRUE(boxed);
  ASSERT_TRUE(ended);
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(second.exitCode(), 0);
  const QByteArray secondErr = second.readAllStandardError();
  EXPECT_TRUE(secondErr.contains("does not answer")) << secondErr.constData();
  EXPECT_FALSE(secondErr.contains("GetWindowRect")) << "the second start made no window";
  EXPECT_TRUE(SocketThere()) << "the first viewer's socket was removed";

  // Running again, the first takes the third start's folder.
  QProcess third;
  const QString card = QString::fromStdString((dir_ / "card").string());
  Start(third, {card});
  ASSERT_TRUE(third.waitForFinished(20000));
  EXPECT_EQ(third.exitCode(), 0);
  EXPECT_FALSE(third.readAllStandardError().contains("GetWindowRect"));
  ASSERT_TRUE(WaitForTrace(first, firstErr, "files added from")) << firstErr.constData();
  EXPECT_TRUE(firstErr.contains("gave up waiting: its 1 path(s) dropped")) << firstErr.constData();
  EXPECT_EQ(firstErr.count("Second start: 1 path(s)"), 1) << firstErr.constData();
  Stop(first);
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
  EXPECT_FALSE(SocketThere()) << "the first viewer takes its name away when it ends";
}

// More paths than a hand-over carries: said on standard error, status 2, no window.
TEST_F(ViewerProcessTest, ATooLargeHandOverSaysSoAndFails) {
  QProcess first;
  QByteArray firstErr;
  Start(first, {});
  ASSERT_TRUE(WaitForTrace(first, firstErr, "GetWindowRect")) << firstErr.constData();
  QStringList many;
  const QString file = QString::fromStdString((dir_ / "card" / "NOML" / "NOML0001_20240501_083000_f.mp4").string());
  for (int i = 0; i < 5000; ++i) many << file;
  QProcess second;
  Start(second, many);
  ASSERT_TRUE(second.waitForFinished(20000));
  EXPECT_EQ(second.exitCode(), 2);
  const QByteArray err = second.readAllStandardError();
  EXPECT_TRUE(err.contains("too many paths")) << err.constData();
  EXPECT_FALSE(err.contains("GetWindowRect"));
  Stop(first);
}

}  // namespace
