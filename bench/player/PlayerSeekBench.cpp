// Seek latency: from stream_seek to the first picture of the new position on the screen.
//
//   player_bench --clip FILE [benchmark flags]
// The clip plays headless at speed 1.0; each repetition seeks to the next of a fixed set of
// positions and measures the time until a picture at or after the target is presented.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <algorithm>
#include <thread>

#include <benchmark/benchmark.h>

#include "ffplay/FFMpegPlayer.h"
#include "ffplay/HeadlessRenderer.h"

namespace {

std::string g_clip;
std::atomic<double> g_last_pts{-1};
std::atomic<int64_t> g_present_count{0};

void BM_SeekToFirstPicture(benchmark::State& state) {
  auto log = std::make_shared<HeadlessLog>();
  log->keep_pictures = false;
  set_renderer_factory(MakeHeadlessFactory(log));
  set_display_size(1920, 1080);
  set_present_observer([](int ch, double pts, double) {
    if (ch != 0) return;
    g_last_pts = pts;
    g_present_count++;
  });
  if (!player_system_start(nullptr, nullptr, nullptr, nullptr)) {
    state.SkipWithError("player system did not start");
    return;
  }
  VideoState* p = FFMPOpen(g_clip.c_str(), "", 0, 0);
  if (!p) {
    player_system_stop();
    state.SkipWithError("cannot open the clip");
    return;
  }
  player_set_visible(p, 1);
  play(p);
  while (g_present_count < 10) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double duration = player_duration_seconds(p);
  // Targets on key pictures spread over the clip (the seek lands on the next key picture).
  static int round = 0;
  for (auto _ : state) {
    const double target = std::fmod(1.0 + 7.0 * round++, std::max(2.0, duration - 3.0));
    const auto t0 = std::chrono::steady_clock::now();
    stream_seek(p, static_cast<int64_t>(target * 1e6));
    bool seen = false;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
      const double pts = g_last_pts.load();
      if (pts >= target - 0.001 && pts < target + 1.5) {
        seen = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!seen) state.SkipWithError("no picture after the seek");
    state.SetIterationTime(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // play on a little before the next seek
  }
  FFMPClose(p);
  player_system_stop();
  set_present_observer(nullptr);
}
BENCHMARK(BM_SeekToFirstPicture)->UseManualTime()->Iterations(1)->Repetitions(15)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--clip") && i + 1 < argc) {
      g_clip = argv[i + 1];
      for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
      argc -= 2;
      break;
    }
  if (g_clip.empty()) {
    std::fprintf(stderr, "usage: player_bench --clip FILE [benchmark flags]\n");
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
