// The real viewer program as a child process, for end-to-end tests under real X events: its trace
// (standard error with OVRANO_TRACE set) and the commands that drive it.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

class ViewerProcess {
 protected:
  ~ViewerProcess() { StopViewer(); }
  void StopViewer() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.terminate();
    if (!proc_.waitForFinished(15000)) proc_.kill();
    proc_.waitForFinished(5000);
  }
  static QString Command(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(20000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
  }
  // Waits until the program's trace holds `text` (searched from `from`); returns its offset or -1.
  qsizetype WaitTrace(const QString& text, qsizetype from = 0, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    for (;;) {
      err_ += QString::fromLocal8Bit(proc_.readAllStandardError());
      const qsizetype at = err_.indexOf(text, from);
      if (at >= 0 || proc_.state() == QProcess::NotRunning || t.elapsed() > ms) return at;
      QTest::qWait(20);
    }
  }

  // Starts the viewer (with its trace on, silent sound, the profile under `home`) on `folder`, waits for
  // its first paint and first row, and finds its window, which must come up `size` large.
  void Launch(const std::filesystem::path& home, const std::string& folder, const QSize& size) {
    namespace fs = std::filesystem;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("OVRANO_TRACE", "1");
    env.insert("SDL_AUDIODRIVER", "dummy");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    // A single-instance name of its own: another viewer running for this user must not take our start.
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((home / "run").string()));
    proc_.setProcessEnvironment(env);
    proc_.start(OVRANO_VIEWER_EXE, {QString::fromStdString(folder)});
    ASSERT_GE(WaitTrace("First paint with"), 0) << err_.toStdString();
    ASSERT_GE(WaitTrace("Set current row=0"), 0);
    wid_ = Command("xdotool", {"search", "--onlyvisible", "--pid", QString::number(proc_.processId()), "--name", "^Ovrano Viewer Z7$"})
               .split('\n', Qt::SkipEmptyParts)
               .value(0);
    ASSERT_FALSE(wid_.isEmpty());
    QElapsedTimer t;
    t.start();
    static const QRegularExpression re(QStringLiteral("X=(\\d+)\\nY=(\\d+)\\nWIDTH=(\\d+)\\nHEIGHT=(\\d+)"));
    while (win_.size() != size && t.elapsed() < 10000) {
      const auto m = re.match(Command("xdotool", {"getwindowgeometry", "--shell", wid_}));
      if (m.hasMatch())
        win_ = QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
      else
        QTest::qWait(50);
    }
    ASSERT_EQ(win_.size(), size) << "viewer " << win_.width() << "x" << win_.height();
  }

  QProcess proc_;
  QString err_;
  QString wid_;  // the viewer's window, once launched
  QRect win_;    // and where it is on the screen
};
