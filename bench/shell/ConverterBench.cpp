// The magnifier's loop on a real playing clip: channel 0 of the sample card's front/rear clip
// (1280 x 720) shown in a 640 x 360 channel window, through the facade, the renderer's region grab
// and the enhancement library, exactly as the main window's converter thread runs it.
//
// BM_ConverterIteration: one picture (grab + zoom + optional brightening + hand-over) per
// iteration on the benchmark thread; CPU time per iteration, and "allocs_per_iteration" /
// "allocs_per_iteration_playing": the heap allocations of the benchmark thread per picture, clip
// paused / playing (the "process_allocs_*" figures add everything the player's threads and the
// display do meanwhile).
// BM_ConverterThread: the converter thread itself for 4 s, its notifications delivered to a
// receiver on this thread that takes each picture as the window does; reports pictures per second,
// the thread's CPU and heap allocations per picture (the notification included), and the whole
// process's allocations per picture (the playing clip and its painting included).
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/converter_bench [--card build/sample-card]
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "VelaPlayerDlg2ConverterLoop.h"
#include "ffplay/FFMpegPlayer.h"
#include "ffplay/KFFMpegPlayer.h"
#include "platform/WindowMessage.h"
#include "rules/ConverterRules.h"

namespace {

std::string g_card = OVRANO_SAMPLE_CARD_DIR;
constexpr UINT kPictureMessage = WM_USER + 200;

struct Host {
  QWidget window;
  KFFMpegPlayer player;
  bool ok = false;

  bool Start(const QString& file) {
    window.resize(1300, 760);
    window.show();
    player.Create(&window);
    set_notification_receiver(&window);
    if (!player.Init()) return false;
    const QFileInfo info(file);
    player.m_strFolder = QFile::encodeName(info.absolutePath()).toStdString();
    player.m_strFile[0] = QFile::encodeName(info.absoluteFilePath()).toStdString();
    player.m_strFile[1] = player.m_strFile[0];
    if (!player.Open(screen_width, screen_height)) return false;
    player.SetWindowPlacement(0, 0, 0, 640, 360);
    player.SetWindowPlacement(1, 0, 360, 640, 360);
    for (int ch = 0; ch < 4; ++ch) player.Play(ch);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      VideoState* p = player.GetPlayer(0);
      if (p && player_counters(p).presented > 5) return ok = true;
    }
    return false;
  }
  // Back to the start, so every benchmark grabs from a clip that is still playing (it lasts 60 s).
  void Rewind() {
    for (int ch = 0; ch < 2; ++ch) player.Seek(ch, 0.0);
    SetPaused(false);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  void SetPaused(bool paused) {
    for (int ch = 0; ch < 4; ++ch) paused ? player.Pause(ch) : player.Play(ch);
    QApplication::processEvents();
  }
  ~Host() {
    set_notification_receiver(nullptr);
    player.CloseAll();
    player.Shutdown();
  }
};

Host* g_host = nullptr;
CConverterLoop g_loop;

double ThreadCpuSeconds(pthread_t thread) {
  clockid_t id;
  if (pthread_getcpuclockid(thread, &id) != 0) return 0;
  timespec ts{};
  clock_gettime(id, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Centres that walk over the window, so every picture grabs another region.
void Centre(long i, int* cx, int* cy) {
  *cx = static_cast<int>(40 + (i * 37) % 560);
  *cy = static_cast<int>(30 + (i * 23) % 300);
}

void BM_ConverterIteration(benchmark::State& state) {
  if (!g_host || !g_host->ok) {
    state.SkipWithError("the sample clip does not play");
    return;
  }
  g_host->Rewind();
  const int zoom = static_cast<int>(state.range(0));
  const bool lowLight = state.range(1) != 0;
  std::vector<unsigned char> shown(converter::kPictureBytes);
  auto once = [&](long i) {
    int cx, cy;
    Centre(i, &cx, &cy);
    g_loop.Convert(g_host->player, 0, cx, cy, zoom, lowLight, screen_width, screen_height);
  };
  if (AllocationCounterActive()) {
    for (bool paused : {true, false}) {
      g_host->SetPaused(paused);
      for (long i = 0; i < 20; ++i) once(i);
      const long before = AllocationCount(), beforeHere = ThreadAllocationCount();
      for (long i = 0; i < 200; ++i) once(i);
      state.counters[paused ? "allocs_per_iteration" : "allocs_per_iteration_playing"] =
          double(ThreadAllocationCount() - beforeHere) / 200.0;
      state.counters[paused ? "process_allocs_paused" : "process_allocs_playing"] =
          double(AllocationCount() - before) / 200.0;
    }
  }
  g_host->SetPaused(false);
  long i = 0;
  for (auto _ : state) once(i++);
  state.counters["grab_w"] = g_loop.GrabbedWidth();
  state.counters["grab_h"] = g_loop.GrabbedHeight();
}
BENCHMARK(BM_ConverterIteration)
    ->ArgNames({"zoom", "lowlight"})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);

// Takes each picture on this thread, as the main window's handler does.
class Receiver : public QObject {
 public:
  std::vector<unsigned char> picture = std::vector<unsigned char>(converter::kPictureBytes);
  long taken = 0;
  bool event(QEvent* e) override {
    if (e->type() != WindowMessage::EventType()) return QObject::event(e);
    if (static_cast<WindowMessage*>(e)->msg == kPictureMessage && g_loop.TakePicture(picture.data())) ++taken;
    return true;
  }
};

void BM_ConverterThread(benchmark::State& state) {
  if (!g_host || !g_host->ok) {
    state.SkipWithError("the sample clip does not play");
    return;
  }
  g_host->Rewind();
  std::atomic<int> convertState{converter::kConvertPlay}, channel{0}, cx{320}, cy{180}, zoom{2}, lowLight{1};
  const CConverterLoop::Controls controls{&convertState, &channel, &cx, &cy, &zoom, &lowLight};
  Receiver receiver;
  for (auto _ : state) {
    std::atomic<int> stop{0};
    const unsigned long published0 = g_loop.Published();
    const long allocs0 = AllocationCount();
    long threadAllocs = 0;
    std::thread thread([&] {
      const long a = ThreadAllocationCount();
      g_loop.Run(g_host->player, controls, stop, [&receiver] { PostConverterPicture(&receiver, kPictureMessage); });
      threadAllocs = ThreadAllocationCount() - a;
    });
    const double cpu0 = ThreadCpuSeconds(thread.native_handle());
    QElapsedTimer t;
    t.start();
    receiver.taken = 0;
    while (t.elapsed() < 4000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      cx = 40 + static_cast<int>(t.elapsed() / 7 % 560);  // the pointer moves
    }
    const double cpu1 = ThreadCpuSeconds(thread.native_handle());
    stop = 1;
    thread.join();
    QApplication::processEvents();
    const double seconds = t.elapsed() / 1000.0;
    const double pictures = double(g_loop.Published() - published0);
    state.counters["pictures_per_s"] = pictures / seconds;
    state.counters["taken_per_s"] = receiver.taken / seconds;
    state.counters["thread_cpu_ms_per_picture"] = pictures > 0 ? (cpu1 - cpu0) * 1000.0 / pictures : 0;
    state.counters["process_allocs_per_picture"] = pictures > 0 ? double(AllocationCount() - allocs0) / pictures : 0;
    state.counters["thread_allocs_per_picture"] = pictures > 0 ? double(threadAllocs) / pictures : 0;
  }
}
BENCHMARK(BM_ConverterThread)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--card") == 0) g_card = argv[i + 1];
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  g_loop.Allocate();
  Host host;
  g_host = &host;
  const QString clip = QString::fromStdString(g_card) + "/NOML/NOML0001_20240501_101500_f.mp4";
  if (!host.Start(clip)) std::fprintf(stderr, "converter_bench: %s does not play\n", qPrintable(clip));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_host = nullptr;
  return 0;
}
