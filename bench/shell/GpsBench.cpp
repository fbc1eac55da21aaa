// GPS routing figures of the main window, on the real window under the current X display, with the
// map window open on a local tile server (the internet forced reachable):
//   tick   GUI-thread time of one position update with track following and the map hand-over,
//          the map's page update included (thread CPU time and wall time per tick)
//   --cpu  plays CLIP to its end with the map open and prints one JSON line: CPU seconds of this
//          process and of its browser processes, the clip's length, resident memory with the map open
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/gps_bench [--ticks 2000] [CLIP]
//   bench/shell/gps_cpu.py drives --cpu against ffplay.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../../tests/map/TileServer.h"
#include "Google_map.h"
#include "ListCtrlOp.h"
#include "MapDlg.h"
#include "ThemeClass/ThemeConfig.h"
#include "VelaPlayerDlg2.h"
#include "platform/Connectivity.h"
#include "platform/Profile.h"

namespace fs = std::filesystem;

namespace {

double ThreadCpuUs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Sleeps in the event loop between looks: a spinning wait would be counted as the window's CPU.
bool WaitFor(const std::function<bool()>& cond, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(50);
  }
  return true;
}

void Report(const char* what, std::vector<double> v, const char* unit) {
  std::sort(v.begin(), v.end());
  std::printf("%-58s median %.1f %s  (min %.1f, p25 %.1f, p75 %.1f, p99 %.1f, max %.1f, n=%zu)\n", what, v[v.size() / 2],
              unit, v.front(), v[v.size() / 4], v[v.size() * 3 / 4], v[v.size() * 99 / 100], v.back(), v.size());
}

// /proc/<pid>/stat fields: ppid (4), utime (14), stime (15) in clock ticks; rss from status.
struct Proc {
  int pid, ppid;
  double cpu;
  long rssKb;
};
std::vector<Proc> Processes() {
  std::vector<Proc> out;
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(e.path() / "stat");
    std::string line;
    if (!std::getline(f, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    long ppid = 0, skip = 0;
    unsigned long ut = 0, st = 0;
    rest >> state >> ppid;
    for (int i = 0; i < 9; ++i) rest >> skip;
    rest >> ut >> st;
    long rss = 0;
    std::ifstream s(e.path() / "status");
    while (std::getline(s, line))
      if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
    out.push_back({std::stoi(name), static_cast<int>(ppid), (ut + st) / hz, rss});
  }
  return out;
}

// CPU seconds and RSS of this process and, separately, of every live descendant.
void SelfAndDescendants(double* selfCpu, long* selfRss, double* kidsCpu, long* kidsRss) {
  const std::vector<Proc> all = Processes();
  std::vector<int> tree{static_cast<int>(::getpid())};
  *kidsCpu = 0;
  *kidsRss = 0;
  for (size_t i = 0; i < tree.size(); ++i)
    for (const Proc& p : all)
      if (p.ppid == tree[i]) {
        tree.push_back(p.pid);
        *kidsCpu += p.cpu;
        *kidsRss += p.rssKb;
      }
  for (const Proc& p : all)
    if (p.pid == ::getpid()) {
      *selfCpu = p.cpu;
      *selfRss = p.rssKb;
    }
}

}  // namespace

int main(int argc, char** argv) {
  int ticks = 2000;
  bool cpuRun = false;
  std::string clip = OVRANO_SAMPLE_CARD_DIR "/NOML/NOML0001_20240501_101500_f.mp4";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--ticks" && i + 1 < argc)
      ticks = std::atoi(argv[++i]);
    else if (a == "--cpu")
      cpuRun = true;
    else
      clip = a;
  }
  if (!fs::exists(clip)) {
    std::fprintf(stderr, "no clip %s (scripts/run makes the sample card)\n", clip.c_str());
    return 1;
  }
  // A folder with only this clip, so that its end stops playback.
  const fs::path home = fs::temp_directory_path() / ("ovrano-gps-bench-" + std::to_string(::getpid()));
  fs::create_directories(home / "config" / "Ovrano Viewer Z7");
  fs::create_directories(home / "card" / "NOML");
  fs::create_symlink(fs::absolute(clip), home / "card" / "NOML" / fs::path(clip).filename());
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  if (!std::getenv("SDL_AUDIODRIVER")) ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (!std::getenv("QTWEBENGINE_DISABLE_SANDBOX") && ::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QFont::insertSubstitutions("MS Gothic", {"IPAGothic", "DejaVu Sans"});
  maptest::TileServer tiles;
  const std::string ini = (home / "config" / "Ovrano Viewer Z7" / "info.ini").string();
  WriteIniString(ini, "Theme", "Path", OVRANO_BUNDLED_THEME_DIR);
  WriteIniString(ini, "Map", "TileUrl", tiles.Template().toStdString());
  ResetThemeRootPath();
  ovrano::Connectivity::SetForced(true);

  int rc = 0;
  {
    CVelaPlayerDlg2 dlg;
    dlg.OnInitDialog();
    dlg.show();
    if (!QTest::qWaitForWindowExposed(&dlg)) std::fprintf(stderr, "the window was not shown\n");
    dlg.OpenPaths({(home / "card").string()});
    WaitFor([&] { return dlg.FileList()->GetItemCount() == 1; });
    double cpu0 = 0, kids0 = 0;
    long rss0 = 0, kidsRss0 = 0;
    SelfAndDescendants(&cpu0, &rss0, &kids0, &kidsRss0);
    QElapsedTimer wall;
    wall.start();
    if (!dlg.MoviePlay(0) || !WaitFor([&] { return dlg.MapDlg() != nullptr; }, 5000)) {
      std::fprintf(stderr, "the clip did not open the map window\n");
      rc = 1;
    } else if (cpuRun) {
      // To the end: the list has nothing after it, so playback stops.
      long rssMap = 0, kidsRssMap = 0;
      double c = 0, k = 0;
      WaitFor([&] {
        if (rssMap == 0 && wall.elapsed() > dlg.m_fPlayTime * 500) SelfAndDescendants(&c, &rssMap, &k, &kidsRssMap);
        return dlg.PlayState() == 2;
      }, static_cast<int>(dlg.m_fPlayTime * 1000) + 20000);
      double cpu1 = 0, kids1 = 0;
      long rss1 = 0, kidsRss1 = 0;
      SelfAndDescendants(&cpu1, &rss1, &kids1, &kidsRss1);
      std::printf("{\"duration\": %.3f, \"wall\": %.3f, \"cpu_self\": %.3f, \"cpu_browser\": %.3f, "
                  "\"rss_kb_map_open\": %ld, \"rss_kb_browser\": %ld, \"map_open\": %s}\n",
                  dlg.m_fPlayTime, wall.elapsed() / 1000.0, cpu1 - cpu0, kids1 - kids0, rssMap, kidsRssMap,
                  dlg.MapDlg() ? "true" : "false");
    } else {
      CMapDlg* map = dlg.MapDlg();
      WaitFor([&] { return map->GetBrowser() && map->GetBrowser()->GetReadyState() == 4; }, 15000);
      dlg.m_nRatePos = 30;
      std::vector<double> cpu, wallUs, cpuUpdate;
      for (int i = 0; i < ticks && dlg.PlayState() == 0; ++i) {
        dlg.m_fLastPosition = -1.0;  // a new position every time: the whole update runs
        QElapsedTimer t;
        const double c0 = ThreadCpuUs();
        t.start();
        dlg.UpdatePosition();
        const double c1 = ThreadCpuUs();
        // The map's page update for this fix (its posted window message only, not its paints).
        QCoreApplication::sendPostedEvents(map, WindowMessage::EventType());
        cpu.push_back(ThreadCpuUs() - c0);
        wallUs.push_back(t.nsecsElapsed() / 1e3);
        cpuUpdate.push_back(c1 - c0);
        QTest::qWait(5);  // playback, the page
        if (i % 200 == 199 && dlg.m_fPlayTime - dlg.Player().GetPosition(0) < 3) {
          dlg.MoviePlay(0);
          WaitFor([&] { return !dlg.RecordsPending(); }, 5000);  // the track is read beside playback
        }
      }
      std::printf("clip %s, %d-record track, map page %s\n", fs::path(clip).filename().c_str(),
                  dlg.m_GpsData->GetFrameCount(), map->IsOnline() ? "online" : "offline");
      Report("position update (track following, hand-over), thread CPU", cpuUpdate, "us");
      Report("... plus the map's page update (script call), thread CPU", cpu, "us");
      Report("... plus the map's page update (script call), wall", wallUs, "us");
    }
    dlg.MovieStop(false);
  }
  fs::remove_all(home);
  return rc;
}
