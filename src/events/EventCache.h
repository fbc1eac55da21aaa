// What one clip's pass over its records leaves (its events and its track), cached per clip in
// $XDG_CACHE_HOME/ovrano-viewer/events/ so that opening the same card again reads no records.
// An entry is keyed by the clip's path, size and modification time and by the thresholds it was
// found with; it carries a format version and a checksum, and one that does not match in every
// respect is ignored (and rebuilt by the caller). Qt-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "events/Events.h"
#include "events/Trips.h"

namespace events {

constexpr uint32_t kCacheVersion = 1;
constexpr uint64_t kMaxCacheBytes = 256ull << 20;  // the folder is trimmed, oldest first, past this
constexpr size_t kMaxCachedEvents = 10000;
constexpr size_t kMaxCachedPoints = 200000;

struct ClipRecords {
  double length = 0;                // seconds; 0 when unknown
  std::vector<Event> events;
  std::vector<TrackPoint> track;    // t in seconds from the clip's start
};

struct CacheKey {
  std::string path;
  uint64_t size = 0;
  int64_t mtimeNs = 0;
  Thresholds thresholds;
};

// The cache folder ending in '/': $XDG_CACHE_HOME/ovrano-viewer/events/, else ~/.cache/...; empty when
// neither is known.
std::string CacheFolder();
// The key of the file at path (its size and modification time); nothing when it cannot be stat'ed.
std::optional<CacheKey> KeyOf(const std::string& path, const Thresholds& th);
// The file an entry lives in.
std::string CacheFile(const std::string& folder, const std::string& path);

// The entry for `key`, or nothing when there is none, it is damaged, of another version or another key.
std::optional<ClipRecords> ReadCache(const std::string& folder, const CacheKey& key);
// Writes the entry through a temporary file renamed into place. False when it could not be written
// (records past the caps are not cached).
bool WriteCache(const std::string& folder, const CacheKey& key, const ClipRecords& records);
// Removes the oldest entries while the folder holds more than `maxBytes`.
void TrimCache(const std::string& folder, uint64_t maxBytes = kMaxCacheBytes);

}  // namespace events
