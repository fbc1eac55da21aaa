// ovrano events FOLDER [--kind K,...] [--min-strength X] [--no-cache]
// ovrano trips FOLDER [--no-cache]
// The card's events and trips from every front clip's records (the catalogue's scan, then the
// metadata readers; no picture is decoded), one JSON object per line. Each clip's result is cached.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "Commands.h"
#include "FileManage.h"
#include "FolderScan.h"
#include "events/CardIndex.h"
#include "events/EventSettings.h"
#include "events/Events.h"
#include "events/Trips.h"
#include "ffplay/KGPSData.h"
#include "platform/Profile.h"
#include "rules/PathText.h"

namespace {

using Json = nlohmann::ordered_json;

const char kEventsUsage[] =
    "usage: ovrano events FOLDER [--kind K,...] [--min-strength X] [--no-cache]\n"
    "\n"
    "Scans FOLDER as `ovrano catalog` does and reads the GPS and G-sensor records of every front clip\n"
    "(no picture is decoded). Prints one JSON object per event and line, in catalogue order and time:\n"
    "file, t (seconds in the clip), clock (the camera's date and time), kind (impact, hard_braking,\n"
    "hard_acceleration, sharp_turn, camera_event), strength (g for impacts and sharp turns, km/h per\n"
    "second for braking and acceleration, 1 for camera events), and lat, lon where there is a fix.\n"
    "  --kind K,...        only these kinds\n"
    "  --min-strength X    only events at least this strong\n"
    "  --no-cache          read every clip again (the cache is neither read nor written)\n"
    "Thresholds come from the profile's [Events] section; each clip's result is cached in\n"
    "$XDG_CACHE_HOME/ovrano-viewer/events/.\n";

const char kTripsUsage[] =
    "usage: ovrano trips FOLDER [--no-cache]\n"
    "\n"
    "Prints one JSON object per trip and line: start, end (the camera's date and time), duration_s,\n"
    "distance_km (from the GPS track; gaps and jumps left out), moving_s, max_kmh, mean_kmh, events\n"
    "({kind: count}) and clips (the front files). A trip is the clips of one camera each starting at\n"
    "most 5 s after the one before ends.\n"
    "  --no-cache          read every clip again\n";

// Folder and clip names are passed through pathtext::EscapeBytes before they reach JSON or a
// message, so bytes a camera wrote in a name are shown in escaped form.
std::string EscapeForJson(std::string_view s) { return pathtext::EscapeBytes(s); }

// Snaps v to the nearest multiple of unit: Round(3.14159, 0.01) is round(314.159) * 0.01, about
// 3.14.
double Round(double v, double unit) { return std::round(v / unit) * unit; }

// What ParseCommon fills for both commands; trips leaves kinds and minStrength at their defaults.
struct Options {
  std::string folder;
  // False after --no-cache, which makes ReadCard pass an empty cache folder to IndexCard.
  bool cache = true;
  // Empty means every kind passes the filter; a repeated --kind appends, and duplicates are kept.
  std::vector<events::Kind> kinds;
  // With -1 an event is dropped only if its strength is below -1.
  double minStrength = -1;
};

// Prints the reason and the full usage to standard error and returns exit status 2.
int UsageError(const char* command, const char* usage, const std::string& why) {
  std::fprintf(stderr, "ovrano %s: %s\n%s", command, why.c_str(), usage);
  return 2;
}

// Every front clip of the folder with its records, from the cache where it holds them.
std::vector<events::IndexedClip> ReadCard(const Options& o) {
  // The catalogue must be initialised before the scan fills it; CardClips then picks the clips
  // that IndexCard reads.
  CFileManage catalogue;
  catalogue.Init();
  ScanCardFolder(catalogue, o.folder);
  const events::Thresholds th = events::ReadThresholds(GetIniFolder() + "info.ini");
  return events::IndexCard(events::CardClips(catalogue), o.cache ? events::CacheFolder() : std::string(), th);
}

// True when the command should go on. False means stop with *status as the exit code: 0 for
// --help, 2 for a bad command line, 1 for a folder that cannot be read.
bool ParseCommon(int argc, char** argv, const char* command, const char* usage, bool eventOptions, Options* o,
                 int* status) {
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // A lone "-", an empty argument, any word not starting with '-', and everything after "--" are
    // taken as the folder.
    if (optionsDone || a.empty() || a[0] != '-' || a == "-") {
      if (!o->folder.empty()) return *status = UsageError(command, usage, "one folder only"), false;
      o->folder = argv[i];
    } else if (a == "--") {
      optionsDone = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(usage, stdout);
      return *status = 0, false;
    } else if (a == "--no-cache") {
      o->cache = false;
    } else if (eventOptions && a == "--kind") {
      if (i + 1 >= argc) return *status = UsageError(command, usage, "--kind needs a list of kinds"), false;
      // Split on commas: "impact,sharp_turn" adds two kinds, and a trailing comma ends the loop
      // with nothing more added.
      std::string_view list = argv[++i];
      while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        const std::optional<events::Kind> k = events::KindFromName(name);
        if (!k) return *status = UsageError(command, usage, "unknown kind '" + std::string(name) + "'"), false;
        o->kinds.push_back(*k);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
      }
    } else if (eventOptions && a == "--min-strength") {
      char* end = nullptr;
      // The whole argument must parse to a finite number, so "3x", "inf" and "nan" are refused;
      // when the value is missing the first test stops before end is read.
      const double v = i + 1 < argc ? std::strtod(argv[i + 1], &end) : NAN;
      if (i + 1 >= argc || end == argv[i + 1] || *end || !std::isfinite(v))
        return *status = UsageError(command, usage, "--min-strength needs a number"), false;
      o->minStrength = v;
      ++i;
    } else {
      return *status = UsageError(command, usage, "unknown option '" + std::string(a) + "'"), false;
    }
  }
  if (o->folder.empty()) return *status = UsageError(command, usage, "no folder given"), false;
  std::error_code ec;
  // The error_code overload reports failure as false instead of throwing, so a missing or
  // unreadable path ends with status 1.
  if (!std::filesystem::is_directory(o->folder, ec)) {
    std::fprintf(stderr, "ovrano %s: cannot read folder '%s'\n", command, EscapeForJson(o->folder).c_str());
    return *status = 1, false;
  }
  return true;
}

// Flushes and checks the stream so a failed write (a full disk, a closed pipe) gives status 1 and
// is not lost.
int Finish(const char* command) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "ovrano %s: cannot write the output\n", command);
    return 1;
  }
  return 0;
}

void PrintLine(const Json& j) {
  // Compact one-line dump; the replace handler substitutes bytes that are not UTF-8 instead of
  // throwing.
  const std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int RunEventsCommand(int argc, char** argv) {
  Options o;
  int status = 0;
  if (!ParseCommon(argc, argv, "events", kEventsUsage, true, &o, &status)) return status;
  // Parser marker lines go to standard error, so standard output carries only the JSON lines.
  SetParserMarkerStream(stderr);
  for (const events::IndexedClip& c : ReadCard(o)) {
    for (const events::Event& e : c.records.events) {
      if (!o.kinds.empty() && std::find(o.kinds.begin(), o.kinds.end(), e.kind) == o.kinds.end()) continue;
      if (e.strength < o.minStrength) continue;
      Json j;
      j["file"] = EscapeForJson(c.clip.path);
      j["t"] = Round(e.t, 0.01);
      // The clock is the clip's start plus the event's offset, or null when the clip has no known
      // start.
      j["clock"] = std::isfinite(c.clip.start) ? Json(events::ClockText(c.clip.start + e.t)) : Json(nullptr);
      j["kind"] = events::KindName(e.kind);
      j["strength"] = Round(e.strength, 0.01);
      // lat and lon are written only for events with a fix; the other keys are always there.
      if (e.hasFix) {
        j["lat"] = e.lat;
        j["lon"] = e.lon;
      }
      PrintLine(j);
    }
  }
  return Finish("events");
}

int RunTripsCommand(int argc, char** argv) {
  Options o;
  int status = 0;
  if (!ParseCommon(argc, argv, "trips", kTripsUsage, false, &o, &status)) return status;
  SetParserMarkerStream(stderr);
  // Kept in a named vector because each trip's clips field holds indexes into it.
  const std::vector<events::IndexedClip> clips = ReadCard(o);
  for (const events::CardTrip& trip : events::CardTrips(clips)) {
    const events::TripSummary& s = trip.summary;
    Json files = Json::array();
    for (size_t i : trip.clips) files.push_back(EscapeForJson(clips[i].clip.path));
    Json j;
    const bool known = std::isfinite(s.start);
    // Only start is tested; when it is unknown, end is null as well.
    j["start"] = known ? Json(events::ClockText(s.start)) : Json(nullptr);
    j["end"] = known ? Json(events::ClockText(s.end)) : Json(nullptr);
    j["duration_s"] = Round(s.durationS, 0.1);
    j["distance_km"] = Round(s.distanceKm, 0.001);
    j["moving_s"] = Round(s.movingS, 0.1);
    j["max_kmh"] = Round(s.maxKmh, 0.1);
    j["mean_kmh"] = Round(s.meanKmh, 0.1);
    // Only kinds with a nonzero count are listed, so a trip without events gets {}.
    Json counts = Json::object();
    for (int k = 0; k < events::kKindCount; ++k)
      if (s.events[size_t(k)]) counts[events::KindName(static_cast<events::Kind>(k))] = s.events[size_t(k)];
    j["events"] = std::move(counts);
    j["clips"] = std::move(files);
    PrintLine(j);
  }
  return Finish("trips");
}
