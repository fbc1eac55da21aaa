/*
 * Turns the card index into the texts the window shows. EventRows flattens every clip's events
 * into sorted rows labelled with KindLabel and StrengthText. FindClip, ImpactTimes, TripOfClip and
 * TripEventsWithFix pick out the playing clip's seek-bar markers and its trip's map points.
 * PlayFrom, ProgressText and RestingNotice give the playback start and the notice line, and
 * TripSummaryText formats a trip's totals with per-kind event counts. None of these functions
 * keeps state between calls.
 */
#include "events/EventView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace events {

const char* KindLabel(Kind kind) {
  switch (kind) {
    case Kind::Impact: return "Impact";
    case Kind::HardBraking: return "Hard braking";
    case Kind::HardAcceleration: return "Hard acceleration";
    case Kind::SharpTurn: return "Sharp turn";
    case Kind::CameraEvent: return "Camera event";
  }
  // Reached only for a Kind value cast from an integer outside the five enumerators.
  return "";
}

std::string StrengthText(const Event& e) {
  // A camera event always carries strength 1, which says nothing, so it shows no strength.
  if (!std::isfinite(e.strength) || e.kind == Kind::CameraEvent) return {};
  char buf[48];
  // Impact and turn strengths are in g, and braking and acceleration strengths in km/h per second,
  // as Event::strength holds them.
  if (e.kind == Kind::Impact || e.kind == Kind::SharpTurn)
    std::snprintf(buf, sizeof buf, "%.2f g", e.strength);
  else
    std::snprintf(buf, sizeof buf, "%.1f km/h/s", e.strength);
  return buf;
}

namespace {

std::string NameOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string InClipText(double t) {
  // A negative or non-finite time shows as +0:00; e.g. t = 125.7 floors to 125 and prints +2:05.
  const long whole = std::isfinite(t) && t > 0 ? long(std::floor(t)) : 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "+%ld:%02ld", whole / 60, whole % 60);
  return buf;
}

std::string Duration(double s) {
  // Rounds to the nearest second, so 3599.6 s prints 1:00:00; hours do not wrap at 24.
  const long whole = std::isfinite(s) && s > 0 ? long(std::lround(s)) : 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  return buf;
}

}  // namespace

std::vector<EventRow> EventRows(const std::vector<IndexedClip>& clips) {
  struct Keyed {
    bool known;
    double at;
    size_t clip;
    EventRow row;
  };
  std::vector<Keyed> keyed;
  for (size_t i = 0; i < clips.size(); ++i) {
    const IndexedClip& c = clips[i];
    const bool known = std::isfinite(c.clip.start);
    for (const Event& e : c.records.events) {
      EventRow r;
      // With a known start the sort key is absolute time (start plus offset in the clip); without
      // one it is only the offset.
      const double at = known ? c.clip.start + e.t : e.t;
      if (known) {
        r.clock = ClockText(at);
        // Puts a space at index 10, just after a yyyy-mm-dd date, to give the row's date-and-time
        // form.
        if (r.clock.size() > 10) r.clock[10] = ' ';
      } else {
        r.clock = InClipText(e.t);
      }
      r.kind = KindLabel(e.kind);
      r.strength = StrengthText(e);
      r.clip = NameOf(c.clip.path);
      r.path = c.clip.path;
      r.t = e.t;
      keyed.push_back({known, at, i, std::move(r)});
    }
  }
  // Known-start rows come first, ordered by absolute time; ties and all unknown-start rows fall
  // back to clip index, then to time in the clip.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.known != b.known) return a.known;
    if (a.known && a.at != b.at) return a.at < b.at;
    if (a.clip != b.clip) return a.clip < b.clip;
    return a.row.t < b.row.t;
  });
  std::vector<EventRow> rows;
  rows.reserve(keyed.size());
  for (Keyed& k : keyed) rows.push_back(std::move(k.row));
  return rows;
}

// e.g. t = 10 plays from 7; t = 2 or a non-finite t plays from 0, the clip's start.
double PlayFrom(double t) { return std::isfinite(t) && t > kPlayBeforeS ? t - kPlayBeforeS : 0.0; }

std::string ProgressText(size_t done, size_t total) {
  // done is capped at total, so an overshooting counter still reads at most "2000 of 2000".
  return "Indexing events: " + std::to_string(std::min(done, total)) + " of " + std::to_string(total);
}

std::string RestingNotice(std::string_view fileName, std::string_view progress) {
  if (progress.empty()) return std::string(fileName);
  if (fileName.empty()) return std::string(progress);
  // The separator is a UTF-8 middle dot with two spaces on each side.
  return std::string(fileName) + "  \xc2\xb7  " + std::string(progress);
}

// Linear scan returning the first clip whose path matches exactly.
const IndexedClip* FindClip(const std::vector<IndexedClip>& clips, std::string_view path) {
  for (const IndexedClip& c : clips)
    if (c.clip.path == path) return &c;
  return nullptr;
}

std::vector<double> ImpactTimes(const IndexedClip& clip) {
  std::vector<double> out;
  for (const Event& e : clip.records.events)
    if (e.kind == Kind::Impact && std::isfinite(e.t)) out.push_back(e.t);
  // Sorted so the seek bar gets its markers in ascending order, whatever order the events were
  // stored in.
  std::sort(out.begin(), out.end());
  return out;
}

const CardTrip* TripOfClip(const std::vector<CardTrip>& trips, const std::vector<IndexedClip>& clips,
                           std::string_view path) {
  // Indices at or past clips.size() are skipped rather than read; the first trip listing the clip
  // wins.
  for (const CardTrip& t : trips)
    for (size_t i : t.clips)
      if (i < clips.size() && clips[i].clip.path == path) return &t;
  return nullptr;
}

std::vector<Event> TripEventsWithFix(const CardTrip& trip, const std::vector<IndexedClip>& clips) {
  std::vector<Event> out;
  for (size_t i : trip.clips) {
    if (i >= clips.size()) continue;
    // Keeps only events whose position is finite and within latitude and longitude range, clip by
    // clip in trip.clips order.
    for (const Event& e : clips[i].records.events)
      if (e.hasFix && std::isfinite(e.lat) && std::isfinite(e.lon) && std::fabs(e.lat) <= 90 && std::fabs(e.lon) <= 180)
        out.push_back(e);
  }
  return out;
}

std::string TripSummaryText(const TripSummary& s, bool mph) {
  constexpr double kKmPerMile = 1.609344;
  // Distances and speeds are held in km and km/h and are divided by 1.609344 for miles.
  const double unit = mph ? kKmPerMile : 1.0;
  const char* speed = mph ? "mph" : "km/h";
  char buf[200];
  std::snprintf(buf, sizeof buf, "Trip %.1f %s in %s (moving %s), top %.0f %s, mean %.0f %s", s.distanceKm / unit,
                mph ? "mi" : "km", Duration(s.durationS).c_str(), Duration(s.movingS).c_str(), s.maxKmh / unit, speed,
                s.meanKmh / unit, speed);
  std::string out = buf;
  bool first = true;
  // Appends only kinds with a positive count, "; " before the first and ", " between the rest,
  // e.g. "; 1 impact, 2 hard braking".
  for (int k = 0; k < kKindCount; ++k) {
    const int n = s.events[size_t(k)];
    if (n <= 0) continue;
    out += first ? "; " : ", ";
    first = false;
    std::string label = KindLabel(static_cast<Kind>(k));
    // Lowercases the label's first letter by shifting it from 'A'; every KindLabel starts with an
    // uppercase ASCII letter.
    label[0] = char(label[0] - 'A' + 'a');
    out += std::to_string(n) + " " + label;
  }
  return out;
}

}  // namespace events
