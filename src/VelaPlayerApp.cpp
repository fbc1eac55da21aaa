// The application object: one instance per user, the main window run until it ends, and the
// hand-over of a second start's arguments to the running window.
#include "VelaPlayerApp.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MsgBoxDlg.h"
#include "UserMessages.h"
#include "VelaPlayerDlg2.h"
#include "ViewerModes.h"
#include "platform/CardGuard.h"
#include "platform/Trace.h"

namespace {

// A second start sends its paths; more than this is not a command line.
constexpr qint64 kMaxHandOverBytes = 1 << 20;
constexpr int kMaxHandOverPaths = 4096;

// The single-instance name: the product's, inside a folder only this user can enter, so that
// another user can neither receive the paths a start hands over nor keep the viewer from starting.
// That is the runtime folder when there is one of ours, else a folder of our own in the temporary
// folder, made with mode 0700 and checked before use. Empty when neither can be had: this start then
// runs on its own.
QString InstanceServerName() {
  const std::string runtime = qgetenv("XDG_RUNTIME_DIR").toStdString();
  if (!runtime.empty() && runtime.front() == '/' && cardguard::IsOwnPrivateFolder(runtime))
    return QFile::decodeName(QByteArray::fromStdString(runtime)) + QLatin1Char('/') + QString::fromLatin1(kProductName);
  const std::string tmp = qgetenv("TMPDIR").toStdString();
  const std::string folder = (!tmp.empty() && tmp.front() == '/' ? tmp : std::string("/tmp")) + "/ovrano-viewer-" +
                             std::to_string(::geteuid());
  int err = 0;
  if (!cardguard::EnsurePrivateFolder(folder, &err)) {
    TRACE_ERR("Single-instance folder %s refused (%s): running on our own\n", folder.c_str(),
              err == EPERM ? "not ours alone" : std::strerror(err));
    return {};
  }
  return QFile::decodeName(QByteArray::fromStdString(folder)) + QLatin1Char('/') + QString::fromLatin1(kProductName);
}

// Absolute, as bytes: the running window's working folder is not ours, and names need not be UTF-8.
std::string AbsolutePath(const std::string& p) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(p, ec);
  return ec ? p : absolute.lexically_normal().string();
}

QByteArray EncodeHandOver(const std::vector<std::string>& paths) {
  QByteArray data;
  QDataStream out(&data, QIODevice::WriteOnly);
  out << static_cast<quint32>(paths.size());
  for (const std::string& p : paths) out << QByteArray::fromStdString(AbsolutePath(p));
  return data;
}

bool DecodeHandOver(const QByteArray& data, std::vector<std::string>* paths) {
  QDataStream in(data);
  quint32 count = 0;
  in >> count;
  if (in.status() != QDataStream::Ok || count > static_cast<quint32>(kMaxHandOverPaths)) return false;
  for (quint32 i = 0; i < count; ++i) {
    QByteArray p;
    in >> p;
    if (in.status() != QDataStream::Ok) return false;
    paths->push_back(p.toStdString());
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

// The start at the other end closed the connection: it gave up waiting for this window's answer.
bool PeerHasGone(QLocalSocket* s) {
  pollfd p{static_cast<int>(s->socketDescriptor()), POLLRDHUP, 0};
  return p.fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// Only a refused connect (a name left by a viewer that is gone) or no name at all says that nobody
// listens; a viewer that is there but busy may take its time to accept.
bool NobodyListens(QLocalSocket::LocalSocketError error) {
  return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError;
}

}  // namespace

CVelaPlayerApp::HandOver CVelaPlayerApp::HandOverToRunningInstance(const std::vector<std::string>& paths) {
  const QString name = InstanceServerName();
  if (name.isEmpty()) return HandOver::kNoInstance;
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(1000)) {
    if (NobodyListens(socket.error())) return HandOver::kNoInstance;
    TRACE_ERR("The running instance did not accept the connection: %s\n", qPrintable(socket.errorString()));
    return HandOver::kNoAnswer;
  }
  const QByteArray data = EncodeHandOver(paths);
  if (paths.size() > static_cast<size_t>(kMaxHandOverPaths) || data.size() > kMaxHandOverBytes) {
    socket.disconnectFromServer();
    return HandOver::kTooLarge;
  }
  QDataStream out(&socket);
  out << static_cast<quint32>(data.size());
  socket.write(data);
  socket.flush();
  // The first instance answers once it has taken the paths. Without that answer it is there but
  // busy (or stopped): its name stays its own, and this start says so and ends.
  QByteArray answer;
  QElapsedTimer waited;
  waited.start();
  while (answer.size() < 2 && waited.elapsed() < 5000 && socket.state() == QLocalSocket::ConnectedState) {
    if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(static_cast<int>(5000 - waited.elapsed())))
      answer += socket.read(2 - answer.size());
  }
  socket.disconnectFromServer();
  if (answer != "ok") {
    TRACE_ERR("The running instance did not take the paths\n");
    return HandOver::kNoAnswer;
  }
  return HandOver::kAccepted;
}

bool CVelaPlayerApp::ListenAsFirstInstance() {
  const QString name = InstanceServerName();
  if (name.isEmpty()) return false;
  m_server = new QLocalServer(qApp);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(name)) {
    // A name left by a process that ended without cleaning up is taken over, but only when a
    // connect to it is refused: a viewer that listens there, however busy, keeps it.
    QLocalSocket probe;
    probe.connectToServer(name);
    const bool connected = probe.waitForConnected(1000);
    if (connected || !NobodyListens(probe.error())) {
      probe.abort();
      TRACE_ERR("Single-instance name '%s' is in use: running on our own\n", qPrintable(name));
      return false;
    }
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
  if (size == 0) {
    // A start always sends a path count, so an empty message is a liveness check (tools/soak): the
    // answer comes from this thread, and the window is left where it is.
    s->setProperty("done", true);
    s->write("ok");
    s->flush();
    return;
  }
  std::vector<std::string> paths;
  const bool ok = DecodeHandOver(s->read(size), &paths);
  s->setProperty("done", true);
  // It told its user that this window did not answer: its paths are not opened behind their back.
  if (PeerHasGone(s)) {
    TRACE("A second start that gave up waiting: its %d path(s) dropped\n", static_cast<int>(paths.size()));
    return;
  }
  s->write("ok");
  s->flush();
  if (!m_pDlg) return;
  TRACE("Second start: %d path(s)\n", static_cast<int>(paths.size()));
  m_pDlg->RestoreAndRaise();
  if (ok && !paths.empty()) m_pDlg->OpenPaths(paths);
}

void CVelaPlayerApp::ShowNotAnsweringBox() {
  CMsgBoxDlg box;
  box.SetSection(QStringLiteral("DlgMsgBox_NotAnswering"));
  box.DoModal();
}

int CVelaPlayerApp::Run(const std::vector<std::string>& paths) {
  // The user's locale for the C library (number formats in traces follow it; the map page does not).
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");

  switch (HandOverToRunningInstance(paths)) {
    case HandOver::kAccepted:
      return 0;
    case HandOver::kTooLarge:
      std::fprintf(stderr, "ovrano-viewer: too many paths to hand to the running window (at most %d, %lld bytes)\n",
                   kMaxHandOverPaths, static_cast<long long>(kMaxHandOverBytes));
      return 2;
    case HandOver::kNoAnswer:
      std::fprintf(stderr, "ovrano-viewer: the running viewer does not answer; try again once it does\n");
      ShowNotAnsweringBox();
      return 3;
    case HandOver::kNoInstance:
      break;
  }
  ListenAsFirstInstance();

  CVelaPlayerDlg2 dlg;
  m_pDlg = &dlg;
  CloseOnTerminationSignals(&dlg);
  // The last folder named opens at start-up (one load, one sort); files join it afterwards.
  std::vector<std::string> files;
  for (const std::string& p : paths) {
    std::error_code ec;
    if (std::filesystem::is_directory(p, ec))
      dlg.SetStartupFolder(AbsolutePath(p));
    else
      files.push_back(p);
  }
  dlg.OnInitDialog();
  if (!files.empty()) dlg.OpenPaths(files);
  QObject::connect(&dlg, &QDialog::finished, qApp, &QCoreApplication::quit);
  dlg.show();
  const int rc = QApplication::exec();
  m_pDlg = nullptr;
  if (m_server) m_server->close();
  return rc;
}

int RunMainWindow(const std::vector<std::string>& paths) {
  CVelaPlayerApp app;
  return app.Run(paths);
}
