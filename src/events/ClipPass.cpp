/*
 * Measures a clip's length and reads its metadata through KGPSData2, then takes one of two
 * detection paths. One uses a camera track, whose fixes and G samples carry their own times. The
 * other uses the own camera's arrays, indexed by record number. Both paths build a capped track,
 * and the event list is capped before returning.
 */
#include "events/ClipPass.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "cameras/ContainerTime.h"
#include "ffplay/KGPSData.h"
#include "platform/AviFile.h"

namespace events {

double ClipLength(const std::string& path) {
  // The descriptor is closed before the AVI attempt whether or not a duration was found.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  const std::optional<double> mp4 = cameras::ReadContainerDuration(fd);
  ::close(fd);
  if (mp4) return *mp4;
  ovrano::AviFile avi;
  if (!avi.Open(path.c_str())) return 0;
  const ovrano::AviStreamInfo* v = avi.Info(avi.FindStream(ovrano::AviFourCC("vids")));
  if (!v || v->rate == 0 || v->scale == 0) return 0;
  // For example, length 1800 with scale 1 and rate 30 gives 60 s. Non-finite, non-positive or
  // over-a-week results count as unknown (0).
  const double seconds = double(v->length) * double(v->scale) / double(v->rate);
  return std::isfinite(seconds) && seconds > 0 && seconds <= 86400.0 * 7 ? seconds : 0;
}

ClipRecords ReadClipRecords(const std::string& path, ClipFacts facts, KGPSData2* data, const Thresholds& th) {
  ClipRecords out;
  out.length = ClipLength(path);
  facts.length = out.length;
  data->Load(path);
  if (const cameras::CameraTrack* track = data->CameraTrack()) {
    // Without a container length, the latest time among the fixes and G samples stands in, and
    // facts is updated to match.
    if (out.length <= 0) {
      for (const cameras::TimedFix& f : track->fixes) out.length = std::max(out.length, f.t);
      for (const cameras::TimedG& g : track->g) out.length = std::max(out.length, g.t);
      facts.length = out.length;
    }
    out.events = DetectCameraTrack(*track, facts, th);
    for (const cameras::TimedFix& f : track->fixes) {
      if (out.track.size() >= kMaxCachedPoints) break;
      out.track.push_back({f.t, f.record.latitude, f.record.longitude, f.record.speed});
    }
  } else {
    int gpsCount = 0, gCount = 0;
    const GpsRecord* gps = data->GetGpsArray(&gpsCount);
    const GSensorSample* g = data->GetSensorArray(&gCount);
    const int frames = data->GetFrameCount();
    out.events = DetectOwnCamera(gps, gpsCount, g, gCount, frames, facts, th);
    // Record i belongs to i x length / n, as on the seek bar; a fix repeated until the next is one point.
    const int n = frames > 0 ? frames : std::max(gpsCount, gCount);
    const double step = n > 0 && out.length > 0 ? out.length / n : 0;
    for (int i = 0; gps && step > 0 && i < std::min(gpsCount, n); ++i) {
      const GpsRecord& r = gps[i];
      if (!r.Usable()) continue;
      // Only the last kept point is compared, so a position that returns later is kept again.
      if (!out.track.empty() && out.track.back().lat == r.latitude && out.track.back().lon == r.longitude) continue;
      if (out.track.size() >= kMaxCachedPoints) break;
      out.track.push_back({i * step, r.latitude, r.longitude, r.speed});
    }
  }
  // Trimmed to what WriteCache accepts, since it refuses longer lists.
  if (out.events.size() > kMaxCachedEvents) out.events.resize(kMaxCachedEvents);
  return out;
}

}  // namespace events
