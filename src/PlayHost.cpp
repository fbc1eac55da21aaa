// ovrano-viewer --play FILE [--autoexit] [--stats] [--screenshot PNG --at SECONDS] [--size WxH]
//
// A plain host window for the engine: the clip on channel 0 and, when it has a second video
// stream, that stream on channel 1 below it. Space play/pause, F or . step, comma one picture
// back, Left/Right seek 5 s, Up/Down seek 30 s, 1..7 speeds 0.1..3.0, M mute. --stats prints the
// channels' counters and the process CPU time at exit as one JSON line.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MovieWndDlg.h"
#include "UserMessages.h"
#include "ViewerModes.h"
#include "ffplay/KFFMpegPlayer.h"
#include "rules/PathText.h"
#include "rules/PlaybackRules.h"

namespace {

// Indexed by key: 1 gives 0.1, 4 gives normal speed 1.0, 7 gives 3.0.
constexpr double kSpeeds[7] = {0.1, 0.2, 0.5, 1.0, 1.5, 2.0, 3.0};

// Two channels one above the other inside `area`, each of the picture's aspect ratio.
void ArrangeTwo(const QRect& area, int w0, int h0, QRect* top, QRect* bottom) {
  // With no known picture size the layout assumes 1280x720.
  if (w0 <= 0 || h0 <= 0) w0 = 1280, h0 = 720;
  // First try full width: each channel's height follows the aspect ratio, computed in 64 bits so
  // width times height cannot overflow.
  int w = area.width(), h = static_cast<int>(static_cast<int64_t>(area.width()) * h0 / w0);
  int x = area.left(), y = area.top();
  // When two such pictures overflow the height, each gets half the height, its width follows and
  // the pair is centred horizontally; a 1920x1080 area with 1280x720 gives h 540, w 960, x 480.
  if (2 * h > area.height()) {
    h = area.height() / 2;
    w = static_cast<int>(static_cast<int64_t>(h) * w0 / h0);
    x = area.left() + ((area.width() - w) >> 1);
  } else {
    // Otherwise the pair fills the width and is centred vertically; 960x1080 with 1280x720 gives
    // two 960x540 channels at y 0 and 540.
    y = area.top() + ((area.height() - 2 * h) >> 1);
  }
  *top = QRect(x, y, w, h);
  *bottom = QRect(x, y + h, w, h);
}

// User plus system CPU time of the whole process, in seconds.
double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// Inside a JSON string: quotes, backslashes and control characters escaped.
std::string JsonText(const std::string& s) {
  std::string out;
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// Runs one clip on one or two channels inside this widget; the engine's notifications reach it as
// WindowMessage events handled in event().
class PlayHost : public QWidget {
 public:
  PlayHost(const std::string& file, bool autoExit) : m_file(file), m_autoExit(autoExit) {
    setWindowTitle(QStringLiteral("%1 - %2").arg(
        kProductName, QString::fromStdString(pathtext::Display(pathtext::FileNameOf(file)))));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setStyleSheet("background: #202020;");
    setFocusPolicy(Qt::StrongFocus);
    m_player.Create(this);
    // The engine's notifications are routed here until the destructor clears the receiver.
    set_notification_receiver(this);
    connect(&m_tick, &QTimer::timeout, this, [this] { Tick(); });
    // Four times a second: copy the counters, refresh the title and check the auto-exit deadline.
    m_tick.start(250);
  }
  ~PlayHost() override {
    // The receiver is cleared before the channels close, so the closing engine has no host left to
    // notify.
    set_notification_receiver(nullptr);
    m_player.CloseAll();
  }

  bool Start() {
    // Counting streams first rejects a file with no video before the player is started.
    const int streams = m_player.CountVideoStreams(m_file);
    if (streams < 1) {
      std::fprintf(stderr, "ovrano-viewer: %s has no video stream\n", m_file.c_str());
      return false;
    }
    // Any earlier channels are closed before Init, so Start begins from a closed player.
    m_player.CloseAll();
    if (!m_player.Init()) {
      std::fprintf(stderr, "ovrano-viewer: the player system did not start\n");
      return false;
    }
    // The name's own bytes: it need not be UTF-8.
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(m_file, ec).lexically_normal();
    // The player takes one folder and a file per channel; channel 1 gets the same file only when
    // it has a second video stream, an empty name otherwise.
    m_player.m_strFolder = absolute.parent_path().string();
    m_player.m_strFile[0] = absolute.string();
    m_player.m_strFile[1] = streams > 1 ? absolute.string() : std::string();
    m_channels = streams > 1 ? 2 : 1;
    if (!m_player.Open(screen_width, screen_height)) {
      std::fprintf(stderr, "ovrano-viewer: %s cannot be played\n", m_file.c_str());
      return false;
    }
    const double duration = m_player.GetDuration(0);
    // Durations below zero or beyond 100 hours (360000 s) are refused.
    if (duration < 0 || duration > 360000) {
      std::fprintf(stderr, "ovrano-viewer: %s has an unusable duration\n", m_file.c_str());
      return false;
    }
    m_duration = duration;
    m_player.SetChannelOffset(0);
    for (int ch = 0; ch < 4; ++ch) m_player.Play(ch);
    // CPU and wall clocks start after opening, so the stats cover playback rather than start-up.
    m_cpuAtStart = CpuSeconds();
    m_clock.start();
    // Placed once now; resizeEvent places the channels again on every later resize.
    Arrange();
    return true;
  }

  // Prints what the benchmark reads: CPU per clip second and the channels' counters.
  void PrintStats() const {
    // Wall time is 0 when Start never started the clock.
    const double wall = m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0.0;
    std::printf("{\"file\": \"%s\", \"duration\": %.1f, \"wall\": %.3f, \"cpu\": %.3f, \"channels\": [",
                JsonText(pathtext::Display(pathtext::FileNameOf(m_file))).c_str(), m_duration, wall,
                CpuSeconds() - m_cpuAtStart);
    for (int ch = 0; ch < m_channels; ++ch) {
      // Counters come from the last copy Tick or Finish made, not from the players directly.
      const PlayerCounters c = m_last[ch];
      // const_cast because the method is const; the paint count is 0 when the channel has no
      // window.
      const MovieWndDlg* wnd = const_cast<KFFMpegPlayer&>(m_player).GetMovieWnd(ch);
      std::printf("%s{\"presented\": %d, \"late_drops\": %d, \"startup_drops\": %d, \"early_drops\": %d, \"paints\": %d}",
                  ch ? ", " : "", c.presented, c.late_drops, c.startup_drops, c.early_drops, wnd ? wnd->PaintCount() : 0);
    }
    std::printf("]}\n");
    std::fflush(stdout);
  }

  void ScheduleScreenshot(const QString& path, double at) {
    // The delay is the --at time in milliseconds, counted from this call, which follows Start.
    QTimer::singleShot(static_cast<int>(at * 1000), this, [this, path] {
      // The channel pictures live in native child windows: read what the X server shows.
      QScreen* s = screen();
      // The window is grabbed as the screen shows it; ok is false without a screen or when saving
      // fails.
      const bool ok = s && s->grabWindow(winId()).save(path);
      std::fprintf(stderr, "ovrano-viewer: screenshot %s %s\n", qPrintable(path), ok ? "saved" : "FAILED");
    });
  }

 protected:
  bool event(QEvent* e) override {
    // Only WindowMessage events are handled here; every other event goes to the base class.
    if (e->type() != WindowMessage::EventType()) return QWidget::event(e);
    const auto* m = static_cast<WindowMessage*>(e);
    switch (m->msg) {
      case WM_USER_RESET_RENDERER: m_player.ResetRenderers(); break;
      case WM_USER_PLAY_NEXT:
        // A play-next notice ends the run only once channel 0 reports its end.
        if (m_player.IsEnded(0)) Finish();
        break;
      case WM_USER_FILE_CLOSE:
        std::fprintf(stderr, "ovrano-viewer: the clip's codec is not supported\n");
        Finish();
        break;
      default: break;
    }
    // Every WindowMessage counts as handled, known or not.
    return true;
  }

  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    Arrange();
  }

  void keyPressEvent(QKeyEvent* e) override {
    const int key = e->key();
    if (key == Qt::Key_Space) {
      VideoState* p = m_player.GetPlayer(0);
      const bool paused = p && player_is_paused(p);
      // Channel 0's pause state decides for all channels: all resume if it is paused, otherwise
      // all pause, keeping them in step.
      for (int ch = 0; ch < m_channels; ++ch) paused ? m_player.Play(ch) : m_player.Pause(ch);
    } else if (key == Qt::Key_F || key == Qt::Key_Period) {
      for (int ch = 0; ch < m_channels; ++ch) m_player.Step(ch);
    } else if (key == Qt::Key_Comma) {
      for (int ch = 0; ch < m_channels; ++ch) m_player.Pause(ch);
      // One picture back: all channels pause, then seek exactly to a target derived from channel
      // 0's shown time and picture duration.
      const double target = playback::StepBackTarget(m_player.GetShownTime(0), m_player.GetPictureDuration(0));
      // A negative target leaves every channel where it is.
      if (target >= 0)
        for (int ch = 0; ch < m_channels; ++ch) m_player.SeekExact(ch, target);
    } else if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) {
      const double d = key == Qt::Key_Left ? -5 : key == Qt::Key_Right ? 5 : key == Qt::Key_Up ? 30 : -30;
      // The target comes from channel 0's position and is floored at 0: Down at 10 s seeks to 0,
      // not -20.
      const double target = std::max(0.0, m_player.GetPosition(0) + d);
      for (int ch = 0; ch < m_channels; ++ch) m_player.Seek(ch, target);
    } else if (key >= Qt::Key_1 && key <= Qt::Key_7) {
      // Key_1..Key_7 are consecutive codes, so the key minus Key_1 indexes kSpeeds.
      for (int ch = 0; ch < m_channels; ++ch) m_player.SetSpeed(ch, kSpeeds[key - Qt::Key_1]);
    } else if (key == Qt::Key_M) {
      m_muted = !m_muted;
      // Unmuting always restores volume 125.
      m_player.SetVolume(m_muted ? 0 : 125);
    } else if (key == Qt::Key_Escape || key == Qt::Key_Q) {
      close();
    } else {
      QWidget::keyPressEvent(e);
    }
  }

 private:
  void Arrange() {
    int w0 = 0, h0 = 0;
    // Channel 0's picture size shapes both channels.
    m_player.GetVideoSize(0, &w0, &h0);
    const QRect area = rect();
    if (m_channels == 2) {
      QRect a, b;
      ArrangeTwo(area, w0, h0, &a, &b);
      m_player.SetWindowPlacement(0, a.x(), a.y(), a.width(), a.height());
      m_player.SetWindowPlacement(1, b.x(), b.y(), b.width(), b.height());
    } else {
      // A single channel fills the whole client area, whatever its aspect.
      m_player.SetWindowPlacement(0, area.x(), area.y(), area.width(), area.height());
    }
  }

  void Tick() {
    for (int ch = 0; ch < m_channels; ++ch)
      if (VideoState* p = m_player.GetPlayer(ch)) m_last[ch] = player_counters(p);
    // The title shows the position with one decimal and the duration whole, once Start has run.
    if (m_duration > 0 && m_clock.isValid())
      setWindowTitle(QStringLiteral("%1 - %2  %3 / %4 s").arg(kProductName, QString::fromStdString(pathtext::Display(pathtext::FileNameOf(m_file))))
                         .arg(m_player.GetPosition(0), 0, 'f', 1).arg(m_duration, 0, 'f', 0));
    // A clip that never reports its end still stops the automatic run.
    if (m_autoExit && m_clock.isValid() && m_clock.elapsed() > (m_duration + 30) * 1000) Finish();
  }

  // Reached on clip end or an unsupported codec: takes a last copy of the counters, and quits the
  // loop only with --autoexit; otherwise the window stays open.
  void Finish() {
    for (int ch = 0; ch < m_channels; ++ch)
      if (VideoState* p = m_player.GetPlayer(ch)) m_last[ch] = player_counters(p);
    if (m_autoExit) QApplication::exit(0);
  }

  KFFMpegPlayer m_player;
  std::string m_file;  // bytes
  bool m_autoExit = false;
  bool m_muted = false;
  int m_channels = 1;
  double m_duration = 0;
  double m_cpuAtStart = 0;
  QElapsedTimer m_clock;
  QTimer m_tick;
  // One slot per channel; m_channels is only ever 1 or 2.
  PlayerCounters m_last[2];
};

}  // namespace

// Parses the arguments, opens the host and runs the event loop; returns 2 without a file, 1 when
// Start fails, otherwise the loop's exit code.
int RunPlayHost(const std::vector<std::string>& rawArgs) {
  // The file name stays bytes; the options are plain text.
  QStringList args;
  // Options are compared as text, while the same index i later takes the file name from the raw
  // bytes.
  for (const std::string& a : rawArgs) args << QString::fromStdString(a);
  std::string file;
  QString screenshot;
  double at = 3.0;
  bool autoExit = false, stats = false;
  QSize size(960, 1080);
  // An option that needs a value is ignored when it comes last, and only the first argument not
  // starting with "--" becomes the file.
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "--autoexit") autoExit = true;
    else if (a == "--stats") stats = true;
    else if (a == "--screenshot" && i + 1 < args.size()) screenshot = args[++i];
    else if (a == "--at" && i + 1 < args.size()) at = args[++i].toDouble();
    else if (a == "--size" && i + 1 < args.size()) {
      // Kept only as two positive integers, as in 1280x720; anything else keeps 960x1080.
      const QStringList wh = args[++i].split('x');
      if (wh.size() == 2 && wh[0].toInt() > 0 && wh[1].toInt() > 0) size = QSize(wh[0].toInt(), wh[1].toInt());
    } else if (file.empty() && !a.startsWith("--")) file = rawArgs[static_cast<size_t>(i)];
  }
  if (file.empty()) {
    std::fprintf(stderr, "usage: ovrano-viewer --play FILE [--autoexit] [--stats] [--screenshot PNG --at S] [--size WxH]\n");
    return 2;
  }
  // The size is set before Start, so its first Arrange places the channels in the real client
  // area.
  auto* host = new PlayHost(file, autoExit);
  host->resize(size);
  host->show();
  // On failure the host is deleted and no event loop runs.
  if (!host->Start()) {
    delete host;
    return 1;
  }
  if (!screenshot.isEmpty()) host->ScheduleScreenshot(screenshot, at);
  // Stats print from aboutToQuit, while the host and its last counters still exist.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, host, [host, stats] {
    if (stats) host->PrintStats();
  });
  const int rc = QApplication::exec();
  // Deleting the host clears the notification receiver and closes every channel.
  delete host;
  return rc;
}
