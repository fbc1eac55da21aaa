// Saving a section of a clip, from the key picture before the start to the end.
//
//   section_bench --clip FILE [--out DIR] [benchmark flags]
// Each iteration saves the whole clip (0 .. its length) and, separately, its middle third, into
// DIR (the system's temporary folder by default), and reports the bytes written per second. The
// clip is read once before timing, so the figures are for a clip in the page cache (a card read
// for the first time is slower by its own read speed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/ClipSection.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

std::string g_clip, g_out;

double Length(const std::string& path) {
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return 0;
  avformat_find_stream_info(ic, nullptr);
  const double d = ic->duration > 0 ? ic->duration / static_cast<double>(AV_TIME_BASE) : 0;
  avformat_close_input(&ic);
  return d;
}

void Save(benchmark::State& state, double from, double to) {
  const std::string out = g_out + "/section-bench.mov";
  int64_t bytes = 0;
  for (auto _ : state) {
    const clipexport::SectionResult r = clipexport::SaveClipSection(g_clip, out, from, to);
    if (!r.ok) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    bytes += static_cast<int64_t>(std::filesystem::file_size(out));
  }
  std::filesystem::remove(out);
  state.SetBytesProcessed(bytes);
  state.counters["clip_s"] = to - from;
}

void BM_WholeClip(benchmark::State& state) {
  const double d = Length(g_clip);
  Save(state, 0, d);
}

void BM_MiddleThird(benchmark::State& state) {
  const double d = Length(g_clip);
  Save(state, d / 3, 2 * d / 3);
}

BENCHMARK(BM_WholeClip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MiddleThird)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--clip") && i + 1 < argc) {
      g_clip = argv[++i];
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      g_out = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (g_clip.empty()) {
    std::fprintf(stderr, "usage: section_bench --clip FILE [--out DIR] [benchmark flags]\n");
    return 2;
  }
  if (g_out.empty()) g_out = std::filesystem::temp_directory_path().string();
  {
    // Into the page cache, so every iteration reads the same way.
    std::ifstream in(g_clip, std::ios::binary);
    std::vector<char> buf(1 << 20);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    }
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
