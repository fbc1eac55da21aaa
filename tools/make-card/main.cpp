// ovrano-make-card OUTDIR [--small] [--seed N] [--jobs N]: writes a sample memory card with its
// ground-truth manifest OUTDIR/card.json.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "Card.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: ovrano-make-card OUTDIR [--small] [--seed N] [--jobs N] [--quiet]\n");
  return 2;
}

// Decimal only, and the whole text must be a number. Empty text, out-of-range values (errno),
// trailing characters, values above max and a leading '-' are rejected; strtoull would otherwise
// wrap a leading '-'.
bool ParseNumber(const char* text, unsigned long long max, unsigned long long& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || *end || v > max || text[0] == '-') return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  makecard::CardOptions opt;
  // clips are made in parallel; the card is the same whatever the number of jobs
  opt.jobs = int(std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    unsigned long long v = 0;
    if (a == "--small") {
      opt.small = true;
    } else if (a == "--quiet") {
      opt.quiet = true;
    } else if (a == "--seed" || a == "--jobs") {
      // --jobs accepts at most 64, while --seed accepts any 64-bit value. A missing or bad value
      // prints the usage and exits with 2.
      if (i + 1 >= argc || !ParseNumber(argv[i + 1], a == "--jobs" ? 64 : ~0ull, v)) return Usage();
      ++i;
      if (a == "--seed") opt.seed = v;
      else opt.jobs = int(v);
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (opt.outDir.empty()) {
      opt.outDir = a;
    } else {
      return Usage();
    }
  }
  if (opt.outDir.empty()) return Usage();
  // FFmpeg logging is limited to errors unless OVRANO_TRACE is set, whatever its value.
  if (!std::getenv("OVRANO_TRACE")) av_log_set_level(AV_LOG_ERROR);
  auto t0 = std::chrono::steady_clock::now();
  std::string error;
  if (!makecard::MakeCard(opt, &error)) {
    std::fprintf(stderr, "ovrano-make-card: %s\n", error.c_str());
    return 1;
  }
  // The elapsed time is measured with the steady clock, so clock adjustments do not affect it.
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!opt.quiet) std::printf("sample card written to %s in %.1f s\n", opt.outDir.c_str(), s);
  return 0;
}
