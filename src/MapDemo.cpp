// ovrano-viewer --map-demo FILE [--screenshot PNG] [--after SECONDS] [--loop]
//
// Opens the map window alone and feeds it the clip's usable GPS track as fixes, one every 100 ms,
// the way the main window does while the clip plays. With --screenshot the window's picture is
// saved once the track has been played (or after SECONDS) and the program ends.
#include <QApplication>
#include <QEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Google_map.h"
#include "MapDlg.h"
#include "ViewerModes.h"
#include "ffplay/GpsFixMessage.h"
#include "ffplay/KGPSData.h"
#include "platform/Connectivity.h"

namespace {

constexpr int kFixIntervalMs = 100;

void Usage() {
  std::fprintf(stderr,
               "usage: ovrano-viewer --map-demo FILE [--screenshot PNG] [--after SECONDS] [--loop]\n"
               "  Plays the clip's GPS track on the map window, one fix every %d ms.\n"
               "  OVRANO_ONLINE=1|0 forces the connection test; info.ini [Map] TileUrl names the tile server.\n",
               kFixIntervalMs);
}

// The main window's part: owns the map window, receives its close request.
class DemoOwner : public QWidget {
 public:
  bool event(QEvent* e) override {
    if (e->type() == WindowMessage::EventType()) {
      auto* m = static_cast<WindowMessage*>(e);
      if (m->msg == WM_COMMAND && m->wParam == ID_DELETE_MAP_DLG) QApplication::quit();
      return true;
    }
    return QWidget::event(e);
  }
};

// The window with the web content included: the screen's copy when there is one, else a grab.
QImage WindowPicture(CMapDlg* dlg) {
  QImage picture;
  if (QScreen* screen = dlg->screen()) picture = screen->grabWindow(dlg->winId()).toImage();
  if (picture.isNull() || picture.size() != dlg->size() * dlg->devicePixelRatio()) {
    picture = dlg->grab().toImage();
    // Paint the browser's own picture over its place, in case the grab left it blank.
    if (CGoogle_map* browser = dlg->GetBrowser()) {
      QImage map = dlg->GetMapImage(browser->width(), browser->height());
      if (!map.isNull()) {
        QPainter p(&picture);
        p.drawImage(browser->geometry().topLeft(), map);
      }
    }
  }
  return picture;
}

}  // namespace

int RunMapDemo(const std::vector<std::string>& rawArgs) {
  // The file name stays bytes; the options are plain text.
  QStringList args;
  for (const std::string& a : rawArgs) args << QString::fromStdString(a);
  std::string file;
  QString screenshot;
  double after = -1;
  bool loop = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "--screenshot" && i + 1 < args.size()) {
      screenshot = args[++i];
    } else if (a == "--after" && i + 1 < args.size()) {
      bool ok = false;
      after = args[++i].toDouble(&ok);
      if (!ok || after < 0 || after > 86400) {
        Usage();
        return 2;
      }
    } else if (a == "--loop") {
      loop = true;
    } else if (a == "--help" || a == "-h") {
      Usage();
      return 0;
    } else if (file.empty() && !a.startsWith("--")) {
      file = rawArgs[static_cast<size_t>(i)];
    } else {
      Usage();
      return 2;
    }
  }
  if (file.empty()) {
    Usage();
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    std::fprintf(stderr, "ovrano-viewer: cannot open '%s'\n", file.c_str());
    return 1;
  }

  // The clip's usable fixes, in track order.
  std::vector<GpsFixMessage> fixes;
  {
    KGPSData2 gps;
    gps.Load(std::filesystem::absolute(file, ec).lexically_normal().string());
    int count = 0;
    if (gps.GetGpsArray(&count)) {
      for (int i = 0; i < count; ++i) {
        GpsRecord record;
        if (gps.GetGps(i, &record)) fixes.push_back(GpsFixMessage::FromRecord(record));
      }
    }
  }
  if (fixes.empty()) {
    std::fprintf(stderr, "ovrano-viewer: '%s' has no usable GPS track\n", file.c_str());
    return 1;
  }
  std::fprintf(stderr, "map demo: %zu fixes from '%s'\n", fixes.size(), file.c_str());
  ovrano::Connectivity::Prime();

  DemoOwner owner;
  std::unique_ptr<CMapDlg> dlg;
  bool closedByUser = false;
  auto openWindow = [&] {
    dlg = std::make_unique<CMapDlg>(&owner);
    dlg->Create();
    dlg->SetViewerPos(0, 0, dlg->width(), dlg->height());
    // Top right of the screen's work area, where the main window would put it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect work = screen->availableGeometry();
      dlg->move(work.right() + 1 - dlg->width() - 20, work.top() + 20);
    }
    dlg->show();
    if (ovrano::Connectivity::IsOnline()) dlg->ExecuteJScript("initialize()");
    if (dlg->IsOnline()) dlg->EnableGpsTimer(true);
    QObject::connect(dlg.get(), &CMapDlg::gpsViewClosed, [&] { closedByUser = true; });
    dlg->NotifyMovieFileChange();
  };
  openWindow();

  size_t next = 0;
  bool finished = false;
  QTimer feed;
  QObject::connect(&feed, &QTimer::timeout, [&] {
    // The window hides itself when the connection returns; the main window would open a new one.
    if (!dlg->isVisible() && !closedByUser && !dlg->isMinimized()) openWindow();
    if (next >= fixes.size()) {
      if (!loop) {
        finished = true;
        return;
      }
      next = 0;
      dlg->NotifyMovieFileChange();
    }
    dlg->SetGpsData(&fixes[next++]);
  });
  feed.start(kFixIntervalMs);

  if (!screenshot.isEmpty()) {
    QTimer* shot = new QTimer(&owner);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(shot, &QTimer::timeout, [&, shot] {
      const bool due = after >= 0 ? clock.elapsed() >= after * 1000 : finished && clock.elapsed() > 1500;
      if (!due) return;
      shot->stop();
      // One more moment for the last tiles to be painted.
      QTimer::singleShot(1000, [&] {
        const QImage picture = WindowPicture(dlg.get());
        if (picture.isNull() || !picture.save(screenshot)) {
          std::fprintf(stderr, "ovrano-viewer: cannot write '%s'\n", qPrintable(screenshot));
          QApplication::exit(1);
          return;
        }
        std::fprintf(stderr, "map demo: wrote %s (%dx%d)\n", qPrintable(screenshot), picture.width(), picture.height());
        QApplication::quit();
      });
    });
    shot->start(100);
  }
  return QApplication::exec();
}
