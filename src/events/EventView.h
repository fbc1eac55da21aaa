// What the window shows of the card index: the events view's rows, which clip and moment a row
// plays, the progress line, the playing clip's markers and its trip's summary line. Pure functions
// over the index; Qt-free, so the texts are tested without a display.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "events/CardIndex.h"

namespace events {

// A row plays its clip from this long before the moment, so the lead-up is seen.
constexpr double kPlayBeforeS = 3.0;

// "Impact", "Hard braking", "Hard acceleration", "Sharp turn", "Camera event".
const char* KindLabel(Kind kind);
// "2.45 g" (impact, sharp turn), "12.3 km/h/s" (braking, acceleration); empty for a camera event
// (its strength says nothing) and for a value that is not a number.
std::string StrengthText(const Event& e);

struct EventRow {
  std::string clock;     // "yyyy-mm-dd hh:mm:ss" of the moment; "+m:ss" in the clip when its start is unknown
  std::string kind;      // KindLabel
  std::string strength;  // StrengthText
  std::string clip;      // the clip's file name (bytes as on the card)
  std::string path;      // the clip to play
  double t = 0;          // the moment, seconds in the clip
};
// One row per event, oldest first by the moment's camera-clock time; clips whose start is unknown
// follow, in index order, each clip's events by time.
std::vector<EventRow> EventRows(const std::vector<IndexedClip>& clips);

// Where a row's clip starts playing: kPlayBeforeS before the moment, not before the clip's start.
double PlayFrom(double t);

// "Indexing events: 120 of 2000".
std::string ProgressText(size_t done, size_t total);
// The notice line at rest: the playing clip's name, the progress beside it while the index runs.
std::string RestingNotice(std::string_view fileName, std::string_view progress);

// The indexed clip at `path`; null when the index does not hold it.
const IndexedClip* FindClip(const std::vector<IndexedClip>& clips, std::string_view path);
// The seconds in the clip of its impacts (the seek bar's markers).
std::vector<double> ImpactTimes(const IndexedClip& clip);

// The trip holding the clip at `path`; null when none does.
const CardTrip* TripOfClip(const std::vector<CardTrip>& trips, const std::vector<IndexedClip>& clips,
                           std::string_view path);
// The events of a trip that have a position, in trip order (the map's markers).
std::vector<Event> TripEventsWithFix(const CardTrip& trip, const std::vector<IndexedClip>& clips);
// "Trip 12.3 km in 0:25:10 (moving 0:21:02), top 88 km/h, mean 41 km/h; 1 impact, 2 hard braking".
// Speeds in km/h unless `mph`.
std::string TripSummaryText(const TripSummary& s, bool mph = false);

}  // namespace events
