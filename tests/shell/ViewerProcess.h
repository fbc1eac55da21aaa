// The real viewer program as a child process, for end-to-end tests under real X events: its trace
// (standard error with OVRANO_TRACE set) and the commands that drive it.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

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

  QProcess proc_;
  QString err_;
};
