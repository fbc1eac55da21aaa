// Upload, present and paint of one channel at 1920 x 1080, YV12 and BGRA surfaces. Each benchmark
// reports heap allocations per picture, counted by a malloc hook: "allocs_upload_present" for the
// engine's side (video thread upload + event thread present, must be 0) and "allocs_paint" for the
// window's repaint (Qt's own event and paint machinery), of which "allocs_paintGL" is our paint code.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/render_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "ffplay/D3D9RenderImpl.h"
#include "ffplay/VideoWidget.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// Counts what our own paint code allocates, apart from Qt's composition around it.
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
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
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
  for (auto _ : state) {
    const long a0 = AllocationCount();
    s.Upload(slot);
    s.renderer->Present(slot);
    const long a1 = AllocationCount();
    enginAllocs += a1 - a0;
    if (paint) {
      QApplication::processEvents();  // the coalesced repaint request
      s.widget->repaint();            // paintGL: texture upload, shader, composition
      paintAllocs += AllocationCount() - a1;
    }
    slot ^= 1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["allocs_upload_present"] = enginAllocs / n;
  if (paint) {
    state.counters["allocs_paint"] = paintAllocs / n;
    state.counters["allocs_paintGL"] = g_paintGlAllocs.load() / n;
  }
  state.counters["paints"] = s.widget->PaintCount();
  state.SetItemsProcessed(state.iterations());
}

// The same paint without a new picture (no texture upload): what drawing alone costs.
void BM_RepaintOnly_YV12(benchmark::State& state) {
  Setup s(D3DFMT_YV12);
  s.Upload(0);
  s.renderer->Present(0);
  s.widget->repaint();
  g_paintGlAllocs = 0;
  for (auto _ : state) {
    s.renderer->Redraw();
    QApplication::processEvents();
    s.widget->repaint();
  }
  state.counters["paints"] = s.widget->PaintCount();
  state.counters["allocs_paintGL"] = g_paintGlAllocs.load() / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RepaintOnly_YV12)->Unit(benchmark::kMillisecond);

// A black window: what the window's composition alone costs, without our shader.
void BM_RepaintBlack(benchmark::State& state) {
  g_blackOnly = true;
  Setup s(D3DFMT_YV12);
  for (auto _ : state) {
    s.renderer->Redraw();
    s.widget->update();
    QApplication::processEvents();
    s.widget->repaint();
  }
  g_blackOnly = false;
  state.counters["paints"] = s.widget->PaintCount();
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
