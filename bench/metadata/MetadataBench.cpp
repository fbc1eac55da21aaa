// KGPSData2::Load on every clip of a sample card, with a hot cache.
//   metadata_bench [CARD_DIR] [benchmark flags]   (default: the small test card; a card made without
//   --small has one-minute clips)
// Each clip is its own benchmark (time per Load in microseconds); "WholeCard" loads every clip once per
// iteration and reports the mean per clip. "OneMinute/..." are one-minute clips of each layout at camera
// size (sparse files made here), since the small card's clips last two seconds.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "ffplay/ISimpleParser.h"
#include "ffplay/KGPSData.h"
#include "OneMinute.h"

namespace {

std::vector<std::string> CardClips(const std::string& card) {
  std::vector<std::string> clips;
  std::ifstream in(card + "/card.json");
  if (!in) return clips;
  const nlohmann::json manifest = nlohmann::json::parse(in, nullptr, false);
  if (manifest.is_discarded()) return clips;
  for (const auto& f : manifest["files"])
    if (f.contains("metadata")) clips.push_back(card + "/" + f["path"].get<std::string>());
  return clips;
}

void LoadOne(benchmark::State& state, const std::string& path) {
  KGPSData2 data;
  int active = -1;
  for (auto _ : state) {
    active = data.Load(path);
    benchmark::DoNotOptimize(active);
  }
  int count = 0;
  data.GetGpsArray(&count);
  state.counters["gps_records"] = count;
  state.counters["parser"] = active;
}

void LoadAll(benchmark::State& state, const std::vector<std::string>& clips) {
  KGPSData2 data;
  for (auto _ : state)
    for (const auto& c : clips) benchmark::DoNotOptimize(data.Load(c));
  state.counters["us_per_clip"] = benchmark::Counter(
      double(state.iterations()) * double(clips.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
  state.counters["clips"] = double(clips.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::string card = OVRANO_TEST_CARD_DIR;
  // --write-minutes=DIR only writes the one-minute clips there (for vs-exiftool.sh) and stops.
  std::string writeMinutes;
  if (argc > 1 && std::strncmp(argv[1], "--write-minutes=", 16) == 0) writeMinutes = argv[1] + 16;
  if (argc > 1 && argv[1][0] != '-') {
    card = argv[1];
    for (int i = 1; i + 1 <= argc; ++i) argv[i] = argv[i + 1];
    --argc;
  }
  // The marker lines would drown the report.
  static FILE* devnull = std::fopen("/dev/null", "w");
  SetParserMarkerStream(devnull);

  const std::pair<const char*, bool (*)(const std::string&)> minutes[] = {
      {"gpsr-sens.mp4", oneminute::GpsrSens},
      {"metadata-track.mp4", oneminute::MetadataTrack},
      {"avi-dats.avi", [](const std::string& p) { return oneminute::CameraAviMinute(p, true); }},
      {"avi-meta.avi", [](const std::string& p) { return oneminute::CameraAviMinute(p, false); }},
  };
  if (!writeMinutes.empty()) {
    for (const auto& [name, make] : minutes)
      if (!make(writeMinutes + "/" + name)) return 2;
    return 0;
  }

  const std::vector<std::string> clips = CardClips(card);
  if (clips.empty()) {
    std::fprintf(stderr, "metadata_bench: no clips in %s/card.json\n", card.c_str());
    return 2;
  }
  const fixtures::ScratchDir scratch;
  for (const auto& [name, make] : minutes) {
    const std::string path = scratch.path() + "/" + name;
    if (!make(path)) {
      std::fprintf(stderr, "metadata_bench: cannot write %s\n", path.c_str());
      return 2;
    }
    benchmark::RegisterBenchmark((std::string("OneMinute/") + name).c_str(), LoadOne, path)
        ->Unit(benchmark::kMicrosecond);
  }
  for (const auto& c : clips) {
    const std::string name = "Load/" + c.substr(card.size() + 1);
    benchmark::RegisterBenchmark(name.c_str(), LoadOne, c)->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("WholeCard", LoadAll, clips)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
