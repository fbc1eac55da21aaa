// One clip's pass: its length, its records through the metadata readers, its events and its track.
// What the card-wide pass does per clip, and what the cache keeps. Qt-free.
#pragma once

#include <string>

#include "events/EventCache.h"
#include "events/Events.h"

class KGPSData2;

namespace events {

// The clip's length from its container: an MP4/QuickTime movie header, else an AVI's video stream;
// 0 when neither tells.
double ClipLength(const std::string& path);

// Reads the clip at `path` with `data` (reused from clip to clip) and finds its events and its track.
// facts.length is filled in here; without one from the container, an other camera's records' last
// time stands in (the card's own camera's records have no times of their own, so without a length
// only its camera event is found).
ClipRecords ReadClipRecords(const std::string& path, ClipFacts facts, KGPSData2* data, const Thresholds& th);

}  // namespace events
