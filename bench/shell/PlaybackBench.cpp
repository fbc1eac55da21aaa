// Main window playback and list figures, on the real window under the current X display:
//   open    double click on a two-channel row to the first picture presented in both channels
//   changes 1000 clip changes with Next: resident memory after 50 and after 1000, threads left over
//   sort    date sort and refill of a list of 10 000 clips
//   set     (--one FILE, --pair FRONT REAR, or --four F1 F2 F3 F4) the files of one moment played in the main window
//           to their end: the pictures each channel showed against the pictures its file holds, drops,
//           CPU, peak memory
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/playback_bench [--runs 21] [--changes 1000]
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/playback_bench --one FILE [--runs 3]
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/playback_bench --pair FRONT REAR [--runs 3]
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/playback_bench --four F1 F2 F3 F4 [--runs 3]
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ListCtrlOp.h"
#include "ThemeClass/ThemeConfig.h"
#include "VelaPlayerDlg2.h"
#include "ffplay/FFMpegPlayer.h"
#include "platform/Profile.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

long RssKb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

int Threads() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/task")) n += e.is_directory();
  return n;
}

bool WaitFor(const std::function<bool()>& cond, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

void Report(const char* what, std::vector<double> v, const char* unit) {
  std::sort(v.begin(), v.end());
  const double med = v[v.size() / 2];
  std::printf("%-40s median %.2f %s  (min %.2f, p25 %.2f, p75 %.2f, max %.2f, n=%zu)\n", what, med, unit, v.front(),
              v[v.size() / 4], v[v.size() * 3 / 4], v.back(), v.size());
}

// Pictures of a file's first video stream, by counting its packets.
int PicturesIn(const std::string& path) {
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return 0;
  int n = 0;
  if (avformat_find_stream_info(ic, nullptr) >= 0) {
    const int v = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* pkt = av_packet_alloc();
    while (v >= 0 && pkt && av_read_frame(ic, pkt) >= 0) {
      n += pkt->stream_index == v;
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  avformat_close_input(&ic);
  return n;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The files as a card of the program's own names (front/rear "f"/"r", four cameras "1" to "4"),
// played from a double click to the end.
int PlaySet(const fs::path& home, const std::vector<std::string>& files, int runs) {
  const fs::path card = home / "set-card";
  const int n = static_cast<int>(files.size());
  fs::create_directories(n == 1 ? card : card / "NOML");
  const char* codes[2][4] = {{"f", "r"}, {"1", "2", "3", "4"}};
  std::vector<int> pictures;
  fs::path f0;
  for (int ch = 0; ch < n; ++ch) {
    // One clip keeps its own name on a card of no camera's layout (a .ts is listed only there).
    const fs::path to = n == 1 ? card / fs::path(files[ch]).filename()
                               : card / "NOML" /
                                     ("NOML0001_20240501_100000_" + std::string(codes[n == 4][ch]) +
                                      fs::path(files[ch]).extension().string());
    fs::copy_file(files[ch], to, fs::copy_options::overwrite_existing);
    if (ch == 0) f0 = to;
    pictures.push_back(PicturesIn(files[ch]));
    std::printf("channel %d: %s (%d pictures)\n", ch, files[ch].c_str(), pictures.back());
  }
  CVelaPlayerDlg2 dlg;
  dlg.OnInitDialog();
  dlg.show();
  (void)QTest::qWaitForWindowExposed(&dlg);
  dlg.OpenPaths({card.string()});
  CListCtrlOp* list = dlg.FileList();
  WaitFor([&] { return list->GetItemCount() > 0; });
  const int row = list->FindRowByPath(f0.string());
  if (row < 0) {
    std::fprintf(stderr, "the pair is not in the list\n");
    return 1;
  }
  std::vector<double> shown[4], late[4], cpu, wall;
  for (int r = 0; r < runs; ++r) {
    dlg.MovieStop(false);
    QApplication::processEvents();
    PlayerCounters last[4];
    const double cpu0 = CpuSeconds();
    QElapsedTimer t;
    t.start();
    SendMessage(&dlg, WM_USER_LIST_DBLCLK, 0, row);
    // Until channel 0 has ended (the window then moves on or stops).
    WaitFor([&] {
      KFFMpegPlayer& p = dlg.Player();
      bool ended = true;
      for (int ch = 0; ch < n; ++ch) {
        if (VideoState* v = p.GetPlayer(ch)) last[ch] = player_counters(v);
        ended = ended && p.IsEnded(ch);
      }
      return last[0].presented > 0 && ended;
    }, 120000);
    wall.push_back(t.elapsed() / 1000.0);
    cpu.push_back(CpuSeconds() - cpu0);
    for (int ch = 0; ch < n; ++ch) {
      shown[ch].push_back(100.0 * last[ch].presented / std::max(1, pictures[ch]));
      late[ch].push_back(last[ch].late_drops - last[ch].startup_drops);
      std::printf("run %d ch%d: shown %d of %d, late beyond start-up %d (+%d start-up), early %d\n", r + 1, ch,
                  last[ch].presented, pictures[ch], last[ch].late_drops - last[ch].startup_drops,
                  last[ch].startup_drops, last[ch].early_drops);
    }
  }
  dlg.MovieStop(false);
  for (int ch = 0; ch < n; ++ch) {
    Report(("channel " + std::to_string(ch) + ": pictures shown").c_str(), shown[ch], "%");
    Report(("channel " + std::to_string(ch) + ": late drops beyond start-up").c_str(), late[ch], "");
  }
  Report("process CPU, double click to end", cpu, "s");
  Report("wall, double click to end", wall, "s");
  std::printf("peak RSS %ld kB\n", [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
  }());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 21, changes = 1000;
  std::vector<std::string> setFiles;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[++i]);
    if (std::string(argv[i]) == "--changes") changes = std::atoi(argv[++i]);
    if (std::string(argv[i]) == "--one") setFiles = {argv[i + 1]}, i += 1;
    if (std::string(argv[i]) == "--pair" && i + 2 < argc) setFiles = {argv[i + 1], argv[i + 2]}, i += 2;
    if (std::string(argv[i]) == "--four" && i + 4 < argc) setFiles = {argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]}, i += 4;
  }
  const fs::path home = fs::temp_directory_path() / ("ovrano-playback-bench-" + std::to_string(::getpid()));
  fs::create_directories(home / "config" / "Ovrano Viewer Z7");
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  if (!std::getenv("SDL_AUDIODRIVER")) ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  WriteIniString((home / "config" / "Ovrano Viewer Z7" / "info.ini").string(), "Theme", "Path", OVRANO_BUNDLED_THEME_DIR);
  // The map window stays closed: the figures are the player's and the list's.
  WriteIniString((home / "config" / "Ovrano Viewer Z7" / "info.ini").string(), "Environment", "GpsPopup", "0");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QFont::insertSubstitutions("MS Gothic", {"IPAGothic", "DejaVu Sans"});
  ResetThemeRootPath();
  if (!setFiles.empty()) {
    const int rc = PlaySet(home, setFiles, runs == 21 ? 3 : runs);
    fs::remove_all(home);
    return rc;
  }

  {
    CVelaPlayerDlg2 dlg;
    dlg.OnInitDialog();
    dlg.show();
    (void)QTest::qWaitForWindowExposed(&dlg);
    dlg.OpenPaths({std::string(OVRANO_TEST_CARD_DIR)});
    CListCtrlOp* list = dlg.FileList();
    WaitFor([&] { return list->GetItemCount() > 0 && list->GetCurrentRow() == 0; });
    const int pair = list->FindRowByPath(std::string(OVRANO_TEST_CARD_DIR) + "/NOML/NOML0001_20240501_101500_f.mp4");
    if (pair < 0) {
      std::fprintf(stderr, "sample card without its two-stream clip\n");
      return 1;
    }
    // Double click to both channels' first picture.
    std::vector<double> open;
    for (int r = 0; r < runs; ++r) {
      dlg.MovieStop(false);
      QApplication::processEvents();
      QElapsedTimer t;
      t.start();
      SendMessage(&dlg, WM_USER_LIST_DBLCLK, 0, pair);
      const bool ok = WaitFor([&] {
        KFFMpegPlayer& p = dlg.Player();
        return p.GetPlayer(0) && p.GetPlayer(1) && player_counters(p.GetPlayer(0)).presented > 0 &&
               player_counters(p.GetPlayer(1)).presented > 0;
      });
      if (ok) open.push_back(t.nsecsElapsed() / 1e6);
    }
    if (!open.empty()) Report("double click -> both channels' first picture", open, "ms");

    // Clip changes.
    dlg.MovieStop(false);
    QApplication::processEvents();
    const int threadsStopped = Threads();
    long rss50 = 0;
    int threads50 = 0;
    SendMessage(&dlg, WM_USER_LIST_DBLCLK, 0, 0);
    QElapsedTimer all;
    all.start();
    for (int i = 1; i <= changes; ++i) {
      const int before = list->GetCurrentRow();
      if (dlg.PlayState() == 2 && before == list->GetItemCount() - 1)
        SendMessage(&dlg, WM_USER_LIST_DBLCLK, 0, 0);  // from the top again
      else
        PostMessage(&dlg, WM_COMMAND, IDC_BTN_MOVIENEXT, 0);
      WaitFor([&] { return list->GetCurrentRow() != before || dlg.PlayState() == 2; });
      QApplication::processEvents();
      if (i == 50) {
        rss50 = RssKb();
        threads50 = Threads();
      }
    }
    const long rssEnd = RssKb();
    const int threadsEnd = Threads();
    dlg.MovieStop(false);
    QApplication::processEvents();
    std::printf("%d clip changes in %.1f s: RSS after 50 %ld kB, after %d %ld kB (growth %+ld kB); threads playing %d -> %d, "
                "stopped %d -> %d\n",
                changes, all.elapsed() / 1000.0, rss50, changes, rssEnd, rssEnd - rss50, threads50, threadsEnd,
                threadsStopped, Threads());
  }

  {
    // 10 000 clips: names only.
    const fs::path card = home / "card";
    const char* kinds[] = {"NOML", "EVGS", "EVSW"};
    for (const char* k : kinds) fs::create_directories(card / k);
    for (int i = 0; i < 10000; ++i) {
      const char* k = i % 10 ? kinds[0] : kinds[1 + (i / 10) % 2];
      char name[96];
      const int day = 1 + (i / 1440) % 28, sec = (i * 60) % 86400;
      std::snprintf(name, sizeof name, "%s%04d_202405%02d_%02d%02d%02d_%c.mp4", k, i % 10000, day, sec / 3600, sec / 60 % 60,
                    sec % 60, "fr"[i % 2]);
      std::ofstream(card / k / name).flush();
    }
    CVelaPlayerDlg2 dlg;
    dlg.OnInitDialog();
    dlg.show();
    (void)QTest::qWaitForWindowExposed(&dlg);
    dlg.OpenPaths({card.string()});
    WaitFor([&] { return dlg.FileList()->GetItemCount() == 10000 && dlg.FileList()->GetCurrentRow() == 0; });
    dlg.FileList()->SetCurrentRow(5000);
    std::vector<double> date, name;
    for (int r = 0; r < runs; ++r) {
      QElapsedTimer t;
      t.start();
      dlg.SortFilelistByName(0, 0);
      QApplication::processEvents();  // the repaint of the refilled list
      date.push_back(t.nsecsElapsed() / 1e6);
      t.restart();
      dlg.SortFilelistByName(1, 0);
      QApplication::processEvents();
      name.push_back(t.nsecsElapsed() / 1e6);
    }
    Report("date sort + refill, 10 000 rows", date, "ms");
    Report("name sort + refill, 10 000 rows", name, "ms");
  }
  fs::remove_all(home);
  return 0;
}
