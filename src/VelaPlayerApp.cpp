// The application object: one instance per user, the main window run until it ends, and the
// hand-over of a second start's arguments to the running window.
#include "VelaPlayerApp.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <clocale>
#include <cstdio>

#include "UserMessages.h"
#include "VelaPlayerDlg2.h"
#include "ViewerModes.h"
#include "platform/Trace.h"

namespace {

// A second start sends its paths; more than this is not a command line.
constexpr qint64 kMaxHandOverBytes = 1 << 20;
constexpr int kMaxHandOverPaths = 4096;

// The single-instance name: the product's, inside the user's private runtime folder when there is
// one, so that another user's instance is neither found nor reachable.
QString InstanceServerName() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(QFile::decodeName(runtime)).isDir())
    return QFile::decodeName(runtime) + QLatin1Char('/') + QString::fromLatin1(kProductName);
  return QString::fromLatin1(kProductName) + QStringLiteral("-%1").arg(getuid());
}

QByteArray EncodeHandOver(const QStringList& paths) {
  QByteArray data;
  QDataStream out(&data, QIODevice::WriteOnly);
  out << static_cast<quint32>(paths.size());
  for (const QString& p : paths) out << QFile::encodeName(QFileInfo(p).absoluteFilePath());
  return data;
}

bool DecodeHandOver(const QByteArray& data, QStringList* paths) {
  QDataStream in(data);
  quint32 count = 0;
  in >> count;
  if (in.status() != QDataStream::Ok || count > static_cast<quint32>(kMaxHandOverPaths)) return false;
  for (quint32 i = 0; i < count; ++i) {
    QByteArray p;
    in >> p;
    if (in.status() != QDataStream::Ok) return false;
    paths->append(QFile::decodeName(p));
  }
  return true;
}

// SIGTERM, SIGINT and SIGHUP end the window as its exit button does: a signal handler may only
// write to a pipe, which the GUI thread watches.
int g_signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

void CloseOnTerminationSignals(QWidget* window) {
  if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char buf[16];
    while (::read(g_signalPipe[0], buf, sizeof buf) > 0) {
    }
    TRACE("Termination signal: closing\n");
    window->close();
  });
  struct sigaction sa {};
  sa.sa_handler = &OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace

bool CVelaPlayerApp::HandOverToRunningInstance(const QStringList& paths) {
  QLocalSocket socket;
  socket.connectToServer(InstanceServerName());
  if (!socket.waitForConnected(1000)) return false;
  const QByteArray data = EncodeHandOver(paths);
  QDataStream out(&socket);
  out << static_cast<quint32>(data.size());
  socket.write(data);
  socket.flush();
  // The first instance answers once it has taken the paths.
  if (!socket.waitForReadyRead(5000)) {
    TRACE_ERR("The running instance did not answer\n");
  }
  socket.disconnectFromServer();
  return true;
}

bool CVelaPlayerApp::ListenAsFirstInstance() {
  const QString name = InstanceServerName();
  m_server = new QLocalServer(qApp);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(name)) {
    // A name left by a process that ended without cleaning up: nobody answered, so take it over.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
      TRACE_ERR("Single-instance name '%s' unavailable: %s\n", qPrintable(name), qPrintable(m_server->errorString()));
      return false;
    }
  }
  QObject::connect(m_server, &QLocalServer::newConnection, m_server, [this] {
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
      QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
      QObject::connect(s, &QLocalSocket::readyRead, s, [this, s] { ReadHandOver(s); });
      ReadHandOver(s);
    }
  });
  return true;
}

void CVelaPlayerApp::ReadHandOver(QLocalSocket* s) {
  if (s->property("done").toBool()) return;
  if (s->bytesAvailable() < 4) return;
  QByteArray head = s->peek(4);
  QDataStream hs(head);
  quint32 size = 0;
  hs >> size;
  if (size > kMaxHandOverBytes) {
    s->setProperty("done", true);
    s->abort();
    return;
  }
  if (s->bytesAvailable() < 4 + static_cast<qint64>(size)) return;
  s->read(4);
  QStringList paths;
  const bool ok = DecodeHandOver(s->read(size), &paths);
  s->setProperty("done", true);
  s->write("ok");
  s->flush();
  if (!m_pDlg) return;
  TRACE("Second start: %d path(s)\n", static_cast<int>(paths.size()));
  m_pDlg->RestoreAndRaise();
  if (ok && !paths.isEmpty()) m_pDlg->OpenPaths(paths);
}

int CVelaPlayerApp::Run(const QStringList& paths) {
  // The user's locale for the C library (number formats in traces follow it; the map page does not).
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");

  if (HandOverToRunningInstance(paths)) return 0;
  ListenAsFirstInstance();

  CVelaPlayerDlg2 dlg;
  m_pDlg = &dlg;
  CloseOnTerminationSignals(&dlg);
  // The last folder named opens at start-up (one load, one sort); files join it afterwards.
  QStringList files;
  for (const QString& p : paths) {
    const QFileInfo info(p);
    if (info.isDir())
      dlg.SetStartupFolder(QFile::encodeName(info.absoluteFilePath()).toStdString());
    else
      files << p;
  }
  dlg.OnInitDialog();
  if (!files.isEmpty()) dlg.OpenPaths(files);
  QObject::connect(&dlg, &QDialog::finished, qApp, &QCoreApplication::quit);
  dlg.show();
  const int rc = QApplication::exec();
  m_pDlg = nullptr;
  if (m_server) m_server->close();
  return rc;
}

int RunMainWindow(const QStringList& args) {
  CVelaPlayerApp app;
  return app.Run(args);
}
