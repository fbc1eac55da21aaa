// ovrano export: a piece of a drive as one video, every camera in one picture, the read-outs burned in.
// Progress goes to standard error as JSON lines (--progress), the result to standard output as one
// JSON line; a bad request exits non-zero with its message.
#include <csignal>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "export/VideoExport.h"
#include "ffplay/ISimpleParser.h"
#include "platform/Trace.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr const char kExportUsage[] =
    "usage: ovrano export -o OUT.mp4 [--layout front|pip|side|stack|grid|cross]\n"
    "                     [--overlay clock,speed,position,heading,g,events,map|none] [--from S] [--to S]\n"
    "                     [--size 1080|720|source] [--quality fast|balanced|small] [--units kmh|mph]\n"
    "                     [--rear F] [--ch2 F] [--ch3 F] [--mirror-rear] [--replace] [--threads N] [--progress]\n"
    "                     FILE...\n";

// Set by the signal handler and read by the progress callback, which returns false to stop the
// export.
std::atomic<bool> g_interrupted{false};

void OnInterrupt(int) { g_interrupted = true; }

int UsageError(const std::string& what) {
  std::fprintf(stderr, "ovrano export: %s\n", what.c_str());
  std::fputs(kExportUsage, stderr);
  return 2;
}

// Accepts only a whole finite number: "12.5" passes, "12s", "" and "inf" do not.
bool ParseSeconds(const char* s, double* out) {
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (!end || end == s || *end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

}  // namespace

int RunExportCommand(int argc, char** argv) {
  using clipexport::ExportRequest;
  ExportRequest rq;
  // Clock and speed are drawn unless --overlay names others.
  rq.overlays = clipexport::kClock | clipexport::kSpeed;
  bool progress = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value and moves i past it; false when the option is
    // last.
    auto value = [&](const char** v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (a == "-h" || a == "--help") {
      std::fputs(kExportUsage, stdout);
      return 0;
    } else if (a == "-o" || a == "--output") {
      if (!value(&v)) return UsageError(a + " needs a file name");
      rq.output = v;
    } else if (a == "--layout") {
      if (!value(&v)) return UsageError("--layout needs a value");
      auto l = clipexport::ParseLayout(v);
      if (!l) return UsageError(std::string("unknown layout '") + v + "'");
      rq.layout = *l;
    } else if (a == "--overlay") {
      if (!value(&v)) return UsageError("--overlay needs a value");
      auto o = clipexport::ParseOverlays(v);
      if (!o) return UsageError(std::string("unknown read-out in '") + v + "'");
      rq.overlays = *o;
    } else if (a == "--from" || a == "--to") {
      if (!value(&v)) return UsageError(a + " needs seconds");
      double s;
      if (!ParseSeconds(v, &s)) return UsageError(a + " needs seconds, not '" + v + "'");
      (a == "--from" ? rq.from : rq.to) = s;
      // rq.to is already set here, but the command ends with status 2 anyway; --from may be
      // negative.
      if (a == "--to" && s < 0) return UsageError("--to must be a time of 0 s or later");
    } else if (a == "--size") {
      if (!value(&v)) return UsageError("--size needs a value");
      auto s = clipexport::ParseOutputSize(v);
      if (!s) return UsageError(std::string("unknown size '") + v + "'");
      rq.size = *s;
    } else if (a == "--quality") {
      if (!value(&v)) return UsageError("--quality needs a value");
      auto q = clipexport::ParseQuality(v);
      if (!q) return UsageError(std::string("unknown quality '") + v + "'");
      rq.quality = *q;
    } else if (a == "--units") {
      if (!value(&v)) return UsageError("--units needs a value");
      if (!std::strcmp(v, "kmh")) rq.units = clipexport::Units::kKmh;
      else if (!std::strcmp(v, "mph")) rq.units = clipexport::Units::kMph;
      else return UsageError(std::string("unknown units '") + v + "'");
    } else if (a == "--rear" || a == "--ch2" || a == "--ch3") {
      if (!value(&v)) return UsageError(a + " needs a file");
      // The n-th given is the n-th FILE's; "-" for a FILE without one.
      (a == "--rear" ? rq.rear : a == "--ch2" ? rq.ch2 : rq.ch3).push_back(std::strcmp(v, "-") ? v : "");
    } else if (a == "--threads") {
      if (!value(&v)) return UsageError("--threads needs a number");
      char* end = nullptr;
      const long n = std::strtol(v, &end, 10);
      // The whole text must be a base-10 number from 0 to 64.
      if (!end || *end || n < 0 || n > 64) return UsageError("--threads needs a number from 0 to 64");
      rq.threads = static_cast<int>(n);
    } else if (a == "--mirror-rear") {
      rq.mirrorRear = true;
    } else if (a == "--replace") {
      rq.replace = true;
    } else if (a == "--progress") {
      progress = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return UsageError("unknown option " + a);
    } else {
      rq.front.push_back(a);
    }
  }
  if (rq.output.empty()) return UsageError("no output file (-o OUT.mp4)");
  if (rq.front.empty()) return UsageError("no file to export");

  // Standard output carries only the result; FFmpeg speaks when tracing.
  // The parsers' marker lines would break the progress lines on standard error: only when tracing.
  static FILE* silent = std::fopen("/dev/null", "w");
  // The null device is opened once; if it cannot be opened, markers fall back to standard error.
  SetParserMarkerStream(ovrano::TraceEnabled() || !silent ? stderr : silent);
  av_log_set_level(ovrano::TraceEnabled() ? AV_LOG_DEBUG : AV_LOG_QUIET);
  // Requests refused here end with status 1 before any signal handler is installed.
  if (std::string problem = clipexport::CheckRequest(rq); !problem.empty()) {
    std::fprintf(stderr, "ovrano export: %s\n", problem.c_str());
    return 1;
  }

  // From here on Ctrl-C or SIGTERM only sets the flag; the export stops at its next progress call.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  const auto start = std::chrono::steady_clock::now();
  auto lastLine = start;
  rq.progress = [&](const clipexport::ExportProgress& p) {
    if (g_interrupted) return false;
    if (!progress) return true;
    const auto now = std::chrono::steady_clock::now();
    // At most one progress line a second; the callback still returns true so the export goes on.
    if (now - lastLine < std::chrono::seconds(1)) return true;
    lastLine = now;
    const double spent = std::chrono::duration<double>(now - start).count();
    const double share = p.total > 0 ? p.done / p.total : 0;
    nlohmann::ordered_json line{{"progress", share},
                                {"done_s", p.done},
                                {"total_s", p.total},
                                {"pictures", p.pictures},
                                {"left_s", share > 0 ? spent * (1 - share) / share : 0.0}};
    std::fprintf(stderr, "%s\n", line.dump().c_str());
    std::fflush(stderr);
    return true;
  };
  const clipexport::ExportResult r = clipexport::ExportVideo(rq);
  if (!r.ok) {
    std::fprintf(stderr, "ovrano export: %s%s\n", r.error.c_str(), r.cancelled ? " (nothing was written)" : "");
    // A cancelled export exits with 130, the status a shell reports for SIGINT (128 + 2); other
    // failures exit with 1.
    return r.cancelled ? 130 : 1;
  }
  nlohmann::ordered_json done{{"output", r.output},
                              {"gpx", r.gpx},
                              {"layout", clipexport::LayoutName(rq.layout)},
                              {"width", r.width},
                              {"height", r.height},
                              {"duration_s", r.duration},
                              {"pictures", r.pictures},
                              {"bytes", r.bytes},
                              {"camm_samples", r.cammSamples},
                              {"wall_s", r.wallSeconds},
                              {"speed_x_realtime", r.speed}};
  // The result is the only line on standard output; progress and errors stay on standard error.
  std::printf("%s\n", done.dump().c_str());
  return 0;
}
