/*
 * Turns the catalogue into plain clip values, reads each clip's records through the per-clip
 * cache, and groups the results into trips. CardClips keeps front clips only and dates each from
 * its catalogue date and time label. IndexCard then passes each clip in order to IndexClip,
 * sharing one KGPSData2 reader across all of them, and trims the cache once at the end if any
 * entry was written. CardTrips builds one Moment per clip from its start and recorded length, and
 * merges each group's tracks after shifting their times by the clip's start.
 */
#include "events/CardIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "FileManage.h"
#include "cameras/Track.h"
#include "events/ClipPass.h"
#include "ffplay/KGPSData.h"

namespace events {

// Fields sit at fixed positions: year at 0-3, month at 5-6 and day at 8-9 of the date; hour at
// 0-1, minute at 3-4 and second at 6-7 of the time. The separators are never checked, and anything
// after the seconds is ignored.
std::optional<double> StartSeconds(std::string_view date, std::string_view time) {
  // A field that runs past the end, or holds any non-digit (sign and space included), makes the
  // whole parse fail.
  auto num = [](std::string_view s, size_t at, size_t n, int* v) {
    if (s.size() < at + n) return false;
    *v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      *v = *v * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, se;
  if (!num(date, 0, 4, &y) || !num(date, 5, 2, &mo) || !num(date, 8, 2, &d) || !num(time, 0, 2, &h) ||
      !num(time, 3, 2, &mi) || !num(time, 6, 2, &se))
    return std::nullopt;
  // Only whole seconds reach ClockMs; a kNoTime result from it also yields nothing.
  const int64_t ms = cameras::ClockMs(y, mo, d, h, mi, se);
  if (ms == cameras::kNoTime) return std::nullopt;
  return double(ms) / 1000.0;
}

std::string ClockText(double seconds) {
  if (!std::isfinite(seconds)) return {};
  // floor rather than truncation, so a negative fraction such as -0.5 goes to the earlier second
  // (-1); the fraction is dropped from the text.
  const std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  if (!::gmtime_r(&whole, &tm)) return {};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

bool IsFrontClip(const RecordingFile& r) {
  // For other cameras, channel 0 is the front. For the own camera, a code starting with 'r' is not
  // the front, and an empty code counts as front.
  if (IsOtherCamera(r)) return r.channel == 0;
  return r.cameraCode.empty() || r.cameraCode[0] != 'r';
}

namespace {
// An other camera by its family and position, the card's own names by their folder (each folder
// holds one kind).
std::string CameraOf(const RecordingFile& r) {
  // Keys look like "family|position" or "own|<folder>"; a path without '/' gives "own|", so all
  // such clips count as one camera.
  if (IsOtherCamera(r)) return std::string(r.family) + '|' + std::string(r.position);
  const size_t cut = r.path.find_last_of('/');
  return "own|" + (cut == std::string::npos ? std::string() : r.path.substr(0, cut));
}
}  // namespace

std::vector<CardClip> CardClips(const CFileManage& catalogue) {
  std::vector<CardClip> out;
  for (const RecordingFile& r : catalogue) {
    if (!IsFrontClip(r)) continue;
    const std::optional<double> start = StartSeconds(r.date, r.timeLabel);
    // A clip whose name gives no date gets NaN as its start; CardTrips then shifts its track
    // points by 0.
    out.push_back({r.path, r.kind, r.eventOffset, r.eventReason, CameraOf(r), start ? *start : NAN});
  }
  return out;
}

ClipRecords IndexClip(const CardClip& clip, const std::string& cacheFolder, const Thresholds& th, KGPSData2* data,
                      bool* wrote) {
  // No key (stat fails or the path is not a regular file) means the clip is read directly, with no
  // cache read or write.
  const std::optional<CacheKey> key = KeyOf(clip.path, th);
  if (key && !cacheFolder.empty())
    if (std::optional<ClipRecords> cached = ReadCache(cacheFolder, *key)) return std::move(*cached);
  // The length is left at 0 here; ReadClipRecords fills it in itself.
  ClipRecords records = ReadClipRecords(clip.path, ClipFacts{clip.kind, clip.eventOffset, clip.eventReason, 0}, data, th);
  // `wrote` is only ever set to true, never cleared, so across a card it records whether any write
  // succeeded.
  if (key && !cacheFolder.empty() && WriteCache(cacheFolder, *key, records) && wrote) *wrote = true;
  return records;
}

std::vector<IndexedClip> IndexCard(std::vector<CardClip> clips, const std::string& cacheFolder, const Thresholds& th,
                                   const std::atomic<bool>* cancel, const IndexProgress& progress) {
  std::vector<IndexedClip> out;
  out.reserve(clips.size());
  KGPSData2 data;
  bool wrote = false;
  const size_t total = clips.size();
  for (CardClip& c : clips) {
    // Checked before each clip, so a clip already being read always finishes.
    if (cancel && cancel->load()) break;
    ClipRecords records = IndexClip(c, cacheFolder, th, &data, &wrote);
    out.push_back({std::move(c), std::move(records)});
    if (progress) progress(out.size(), total);
  }
  if (wrote) TrimCache(cacheFolder);
  return out;
}

std::vector<CardTrip> CardTrips(const std::vector<IndexedClip>& clips) {
  std::vector<Moment> moments;
  moments.reserve(clips.size());
  // A NaN start makes both ends of the moment NaN.
  for (const IndexedClip& c : clips) moments.push_back({c.clip.camera, c.clip.start, c.clip.start + c.records.length});
  std::vector<CardTrip> out;
  for (std::vector<size_t>& trip : GroupTrips(moments)) {
    // The trip starts at its first member's start, and its end grows to the latest member end.
    double start = moments[trip.front()].start, end = start;
    std::vector<TrackPoint> track;
    std::vector<Kind> kinds;
    for (size_t i : trip) {
      const double s = std::isfinite(moments[i].start) ? moments[i].start : 0;
      end = std::max(end, moments[i].end);
      for (TrackPoint p : clips[i].records.track) {
        p.t += s;
        track.push_back(p);
      }
      for (const Event& e : clips[i].records.events) kinds.push_back(e.kind);
    }
    CardTrip t;
    t.summary = Summarize(start, end, std::move(track), kinds);
    t.clips = std::move(trip);
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace events
