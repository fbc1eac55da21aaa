// The card index: every front clip's events and track (from the per-clip cache where it holds them,
// else read), and the trips they make. What `ovrano events` / `ovrano trips` print and what the
// window's events view shows. Qt-free.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "events/EventCache.h"
#include "events/Events.h"
#include "events/Trips.h"

class CFileManage;
class KGPSData2;
struct RecordingFile;

namespace events {

// A clip the index reads, as plain values (the catalogue's record may go while the index runs).
struct CardClip {
  std::string path;
  std::string kind;         // the catalogue's kind
  double eventOffset = -1;  // the camera's event moment in the clip (-1: none)
  std::string eventReason;
  std::string camera;       // clips of different cameras never share a trip
  double start = 0;         // camera-clock seconds of the clip's start; NaN when the name tells none
};

struct IndexedClip {
  CardClip clip;
  ClipRecords records;
};

// Seconds of the catalogue's date ("yyyy.mm.dd") and time label ("hh:mm:ss..."), counted as if UTC
// (the camera's own clock; only differences matter). Nothing for another form.
std::optional<double> StartSeconds(std::string_view date, std::string_view time);
// "yyyy-mm-ddThh:mm:ss" of camera-clock seconds; empty when not a number.
std::string ClockText(double seconds);

// The clips whose records are read: a set's front (its other files record the same drive).
bool IsFrontClip(const RecordingFile& r);
// The front clips of the catalogue, in its order.
std::vector<CardClip> CardClips(const CFileManage& catalogue);

// One clip's records: from the cache in `cacheFolder` (empty: no cache) when it has them, else read
// with `data` and written to the cache (then *wrote is set).
ClipRecords IndexClip(const CardClip& clip, const std::string& cacheFolder, const Thresholds& th, KGPSData2* data,
                      bool* wrote);

// Every clip in turn, `progress(done, total)` after each; stops between clips once `cancel` is set
// (then fewer clips come back). The cache is trimmed when anything was written.
using IndexProgress = std::function<void(size_t done, size_t total)>;
std::vector<IndexedClip> IndexCard(std::vector<CardClip> clips, const std::string& cacheFolder, const Thresholds& th,
                                   const std::atomic<bool>* cancel = nullptr, const IndexProgress& progress = {});

struct CardTrip {
  std::vector<size_t> clips;  // indices into the indexed clips, in start order
  TripSummary summary;
};
// The trips of the indexed clips (GroupTrips) with their summaries; clip times shifted by their start.
std::vector<CardTrip> CardTrips(const std::vector<IndexedClip>& clips);

}  // namespace events
