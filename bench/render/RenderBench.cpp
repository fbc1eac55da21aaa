// Upload, present and paint of one channel at 1920 x 1080, YV12 and BGRA surfaces, drawn into a
// 960 x 540 channel window. Each benchmark reports heap allocations per picture, counted by a malloc
// hook: "allocs_upload_present" for the engine's side (video thread upload + event thread present,
// must be 0) and "allocs_paint" for the window's repaint (the GUI thread's wake-up, our drawing and
// the buffer swap), of which "allocs_paintGL" is our drawing code. The hook counts every thread, so
// both include what the OpenGL driver allocates inside its calls (Mesa's software rasteriser: a few
// to a few dozen per picture; our own code allocates nothing). "paints_per_picture" shows that
// every picture was drawn once; "process_cpu_ms" is the whole process's CPU per picture.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/render_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWindow>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "ffplay/D3D9RenderImpl.h"
#include "ffplay/VideoWidget.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// CPU seconds of the whole process: a software OpenGL draws on threads of its own.
double ProcessCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

// Counts what our drawing code allocates (with the OpenGL driver under it), apart from the wake-up
// and the swap around it.
std::atomic<long> g_paintGlAllocs{0};
bool g_blackOnly = false;
class CountingWidget : public VideoWidget {
 protected:
  bool ShowsPicture() const override { return !g_blackOnly; }
  void paintGL() override {
    const long a = AllocationCount();
    VideoWidget::paintGL();
    g_paintGlAllocs += AllocationCount() - a;
  }
};

struct Setup {
  std::unique_ptr<VideoWidget> widget;
  std::unique_ptr<D3D9RenderImpl> renderer;
  std::vector<uint8_t> planes[3];
  int linesizes[3] = {0, 0, 0};

  explicit Setup(D3DFORMAT format) {
    widget = std::make_unique<CountingWidget>();
    widget->resize(960, 540);
    widget->show();
    for (int i = 0; i < 2000 && !widget->SurfaceWindow()->isExposed(); ++i) QApplication::processEvents();
    renderer = std::make_unique<D3D9RenderImpl>();
    renderer->Initialize(widget.get(), 1);
    renderer->CreateVideoSurface(kW, kH, format);
    renderer->SetSourceRect(0, 0, kW, kH);
    renderer->SetStretch(1);
    if (format == D3DFMT_YV12) {
      planes[0].assign(kW * kH, 100);
      planes[1].assign(kW * kH / 4, 90);
      planes[2].assign(kW * kH / 4, 160);
      linesizes[0] = kW;
      linesizes[1] = linesizes[2] = kW / 2;
    } else {
      planes[0].assign(kW * kH * 4, 0x80);
      linesizes[0] = kW * 4;
    }
  }
  void Upload(int slot) {
    renderer->UploadFrame(slot, planes[0].data(), planes[1].empty() ? nullptr : planes[1].data(),
                          planes[2].empty() ? nullptr : planes[2].data(), kW, kH, linesizes);
  }
};

void Run(benchmark::State& state, D3DFORMAT format, bool paint) {
  Setup s(format);
  int slot = 0;
  long enginAllocs = 0, paintAllocs = 0;
  g_paintGlAllocs = 0;
  const double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) {
    const long a0 = AllocationCount();
    s.Upload(slot);
    s.renderer->Present(slot);
    const long a1 = AllocationCount();
    enginAllocs += a1 - a0;
    if (paint) {
      // The repaint request wakes the GUI thread, which uploads the textures, draws and swaps.
      QApplication::processEvents();
      paintAllocs += AllocationCount() - a1;
    }
    slot ^= 1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["process_cpu_ms"] = (ProcessCpuSeconds() - cpu0) * 1000 / n;
  state.counters["allocs_upload_present"] = enginAllocs / n;
  if (paint) {
    state.counters["allocs_paint"] = paintAllocs / n;
    state.counters["allocs_paintGL"] = g_paintGlAllocs.load() / n;
  }
  state.counters["paints_per_picture"] = s.widget->PaintCount() / n;
  state.SetItemsProcessed(state.iterations());
}

// The same paint without a new picture (no texture upload): what drawing alone costs.
void BM_RepaintOnly_YV12(benchmark::State& state) {
  Setup s(D3DFMT_YV12);
  s.Upload(0);
  s.renderer->Present(0);
  QApplication::processEvents();
  g_paintGlAllocs = 0;
  const int paints0 = s.widget->PaintCount();
  const double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) {
    s.renderer->Redraw();
    QApplication::processEvents();
  }
  state.counters["process_cpu_ms"] = (ProcessCpuSeconds() - cpu0) * 1000 / static_cast<double>(state.iterations());
  state.counters["paints_per_picture"] = (s.widget->PaintCount() - paints0) / static_cast<double>(state.iterations());
  state.counters["allocs_paintGL"] = g_paintGlAllocs.load() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RepaintOnly_YV12)->Unit(benchmark::kMillisecond);

// A black window: what clearing and swapping the window costs, without our shader.
void BM_RepaintBlack(benchmark::State& state) {
  g_blackOnly = true;
  Setup s(D3DFMT_YV12);
  s.Upload(0);
  s.renderer->Present(0);
  QApplication::processEvents();
  const int paints0 = s.widget->PaintCount();
  const double cpu0 = ProcessCpuSeconds();
  for (auto _ : state) {
    s.renderer->Redraw();
    QApplication::processEvents();
  }
  g_blackOnly = false;
  state.counters["process_cpu_ms"] = (ProcessCpuSeconds() - cpu0) * 1000 / static_cast<double>(state.iterations());
  state.counters["paints_per_picture"] = (s.widget->PaintCount() - paints0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RepaintBlack)->Unit(benchmark::kMillisecond);

void BM_UploadPresent_YV12(benchmark::State& st) { Run(st, D3DFMT_YV12, false); }
void BM_UploadPresentPaint_YV12(benchmark::State& st) { Run(st, D3DFMT_YV12, true); }
void BM_UploadPresent_BGRA(benchmark::State& st) { Run(st, D3DFMT_A8R8G8B8, false); }
void BM_UploadPresentPaint_BGRA(benchmark::State& st) { Run(st, D3DFMT_A8R8G8B8, true); }
BENCHMARK(BM_UploadPresent_YV12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadPresentPaint_YV12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadPresent_BGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UploadPresentPaint_BGRA)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
