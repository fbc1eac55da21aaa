// The telemetry beside the video.
//
// BM_GraphTick: what the window's thread does for the graph on one position tick of a one-minute
// clip (one GPS record and G reading per frame, 1800 of each), after the clip's first tick: the
// frame composed (plot copied, position line, read-out) and the widget repainted. Reports the
// thread's CPU time per tick, "allocs_per_tick": heap allocations of SetPosition per tick (the
// composing and Qt's update request), and "allocs_per_tick_with_paint" with Qt's repaint added.
// BM_GraphTickWithoutRepaint: SetPosition with the widget's updates held, i.e. the graph's own work.
// BM_ComposeFrame: the pure composing step alone.
// BM_FirstTick: the first tick of a clip, which draws the whole plot and its labels.
// BM_TripLoad60: the trip's metadata: 60 one-minute clips (GPSR and SENS atoms, one record per
// frame) read into one track on one thread, as the trip loader does off the window's thread.
// BM_TripOf: choosing a trip in a catalogue of 10 000 clips (the window's thread, once per clip).
//
//   QT_QPA_PLATFORM=offscreen build/bin/telemetry_bench
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Fixtures.h"
#include "TelemetryGraph.h"
#include "TripLoader.h"
#include "rules/TelemetryRules.h"

namespace {

constexpr int kFrames = 1800;  // one minute at 30 pictures per second
constexpr double kLength = 60.0;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A minute of driving: speed waving between 20 and 80 km/h, small G readings, a knock at 25 s.
void FillMinute(telemetry::Series* s) {
  std::vector<GpsRecord> gps(kFrames);
  std::vector<GSensorSample> g(kFrames);
  for (int i = 0; i < kFrames; ++i) {
    const double t = i / 30.0;
    gps[i].valid = 'A';
    gps[i].isRmc = 1;
    gps[i].latitude = 35.68 + t * 1e-4;
    gps[i].longitude = 139.76 + t * 1e-4;
    gps[i].speed = 50 + 30 * std::sin(t / 5);
    g[i].x = static_cast<float>(0.05 * std::sin(t * 3));
    g[i].y = static_cast<float>(0.04 * std::cos(t * 2));
    g[i].z = i == 750 ? 1.2f : 0.02f;
  }
  telemetry::BuildFromTrack(s, kLength, kFrames, gps.data(), kFrames, g.data(), kFrames, 0);
}

void BM_GraphTick(benchmark::State& state) {
  CTelemetryGraph graph(nullptr);
  graph.resize(300, 300);
  graph.show();
  FillMinute(&graph.Data());
  graph.DataChanged(true);
  graph.SetPosition(0);  // the clip's first tick
  QApplication::processEvents();
  double t = 0, cpu = 0;
  long allocs = 0, allocsWithPaint = 0, ticks = 0;
  for (auto _ : state) {
    t = t + 1.0 > kLength ? 0 : t + 1.0;
    const double c0 = ThreadCpuSeconds();
    const long a0 = ThreadAllocationCount();
    graph.SetPosition(t);
    const long a1 = ThreadAllocationCount();
    graph.repaint();  // what the posted update does on the next pass of the event loop
    const long a2 = ThreadAllocationCount();
    cpu += ThreadCpuSeconds() - c0;
    allocs += a1 - a0;
    allocsWithPaint += a2 - a0;
    ++ticks;
  }
  QApplication::processEvents();
  state.counters["cpu_us_per_tick"] = cpu / ticks * 1e6;
  state.counters["allocs_per_tick"] = static_cast<double>(allocs) / ticks;
  state.counters["allocs_per_tick_with_paint"] = static_cast<double>(allocsWithPaint) / ticks;
  state.counters["counter_active"] = AllocationCounterActive() ? 1 : 0;
}
BENCHMARK(BM_GraphTick)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The same tick with the widget's updates held: the graph's own work without Qt's repaint request.
void BM_GraphTickWithoutRepaint(benchmark::State& state) {
  CTelemetryGraph graph(nullptr);
  graph.resize(300, 300);
  graph.show();
  FillMinute(&graph.Data());
  graph.DataChanged(true);
  graph.SetPosition(0);
  QApplication::processEvents();
  graph.setUpdatesEnabled(false);
  double t = 0;
  const long a0 = ThreadAllocationCount();
  for (auto _ : state) {
    t = t + 1.0 > kLength ? 0 : t + 1.0;
    graph.SetPosition(t);
  }
  state.counters["allocs_per_tick"] =
      static_cast<double>(ThreadAllocationCount() - a0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GraphTickWithoutRepaint)->Unit(benchmark::kMicrosecond);

void BM_ComposeFrame(benchmark::State& state) {
  telemetry::Series s;
  FillMinute(&s);
  QImage plot, frame;
  telemetry::PlotState ps;
  telemetry::RenderPlot(s, telemetry::GraphStyle{}, telemetry::SpeedUnit::Kmh, false, &plot, &ps);
  telemetry::ComposeFrame(plot, 0, kLength, qRgb(255, 255, 255), &frame);
  double t = 0;
  const long a0 = ThreadAllocationCount();
  for (auto _ : state) {
    t = t + 1.0 > kLength ? 0 : t + 1.0;
    telemetry::ComposeFrame(plot, t, kLength, qRgb(255, 255, 255), &frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["allocs_per_tick"] =
      static_cast<double>(ThreadAllocationCount() - a0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);

void BM_FirstTick(benchmark::State& state) {
  CTelemetryGraph graph(nullptr);
  graph.resize(300, 300);
  graph.show();
  FillMinute(&graph.Data());
  for (auto _ : state) {
    graph.DataChanged(true);
    graph.SetPosition(1);
  }
}
BENCHMARK(BM_FirstTick)->Unit(benchmark::kMicrosecond);

// 60 one-minute clips with their metadata after a block of picture data, as a camera writes them.
struct TripFolder {
  QTemporaryDir dir;
  std::vector<std::string> paths;
  TripFolder() {
    using namespace fixtures;
    for (int clip = 0; clip < 60; ++clip) {
      std::vector<std::string> sentences;
      std::vector<Sample24> samples;
      for (int i = 0; i < kFrames; ++i) {
        const int second = clip * 60 + i / 30;
        const double lat = 35.68 + second * 1e-4, lon = 139.76 + second * 1e-4;
        char text[128];
        std::snprintf(text, sizeof text, "$GPRMC,%02d%02d%02d.00,A,%02d%07.4f,N,%03d%07.4f,E,%.1f,45.0,010524,,,A",
                      10 + second / 3600, second / 60 % 60, second % 60, static_cast<int>(lat),
                      (lat - static_cast<int>(lat)) * 60, static_cast<int>(lon), (lon - static_cast<int>(lon)) * 60,
                      27.0);
        sentences.push_back(text);
        samples.push_back({0.01f * (i % 7), 0.02f, 0.0f, 0});
      }
      const Bytes file = Ftyp() + Atom("mdat", Zeros(256 * 1024)) +
                         Atom("moov", Atom("mvhd", Zeros(100)) + VideoTrak(kFrames) +
                                          Atom("udta", Gpsr(sentences) + Atom("SENS", SensBody(samples))));
      char name[64];
      std::snprintf(name, sizeof name, "/NOML%04d_20240501_%02d%02d00_f.mp4", clip + 1, 10 + clip / 60, clip % 60);
      paths.push_back(dir.path().toStdString() + name);
      if (FILE* f = std::fopen(paths.back().c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
      }
    }
  }
};

void BM_TripLoad60(benchmark::State& state) {
  static TripFolder folder;
  size_t points = 0;
  for (auto _ : state) {
    const std::vector<telemetry::GeoPoint> track = CTripLoader::LoadTrack(folder.paths);
    points = track.size();
    benchmark::DoNotOptimize(track.data());
  }
  state.counters["positions"] = static_cast<double>(points);
}
BENCHMARK(BM_TripLoad60)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TripOf(benchmark::State& state) {
  std::vector<std::string> kinds = {"NOML", "EVGS"}, cameras = {"f.", "r."};
  std::vector<telemetry::TripClip> clips;
  for (int i = 0; i < 10000; ++i)
    clips.push_back({"/card/NOML", kinds[i % 7 == 0], cameras[i % 2], int64_t{1714558500} + (i / 2) * 60});
  for (auto _ : state) benchmark::DoNotOptimize(telemetry::TripOf(clips, 5000).size());
}
BENCHMARK(BM_TripOf)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetParserMarkerStream(stderr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
