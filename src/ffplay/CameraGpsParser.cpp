/*
 * Fills the parser's result fields from another camera's track. Parse clears the earlier results,
 * reads the track, and traces its warnings. It then copies the GPS fixes into a calloc'd record
 * array and the G-sensor samples into a byte buffer, and sets frameCount. Each buffer stays empty
 * when its allocation fails.
 */
#include "ffplay/CameraGpsParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cameras/ReadTrack.h"
#include "platform/Trace.h"

int CameraGpsParser::Parse(const char* path) {
  Clear();
  if (!path) return 0;
  cameras::ReadCameraTrack(path, &track_);
  for (const std::string& w : track_.warnings.list) TRACE("%s: %s\n", path, w.c_str());
  if (track_.Empty()) return 0;

  gpsCount = static_cast<int32_t>(track_.fixes.size());
  if (gpsCount) {
    gpsRecords = static_cast<GpsRecord*>(std::calloc(size_t(gpsCount), sizeof(GpsRecord)));
    // A failed allocation leaves gpsCount at zero, so the copy loop below does not run.
    if (!gpsRecords) gpsCount = 0;
    for (int32_t i = 0; i < gpsCount; ++i) gpsRecords[i] = track_.fixes[size_t(i)].record;
  }
  const size_t samples = track_.g.size();
  if (samples) {
    sensorData = static_cast<uint8_t*>(std::calloc(samples, sizeof(GSensorSample)));
    if (sensorData) {
      sensorDataSize = static_cast<int32_t>(samples * sizeof(GSensorSample));
      for (size_t i = 0; i < samples; ++i)
        std::memcpy(sensorData + i * sizeof(GSensorSample), &track_.g[i].sample, sizeof(GSensorSample));
    }
  }
  // Look-ups by index see one entry per record of the longer list; the viewer looks these up by time.
  frameCount = std::max<int32_t>(gpsCount, sensorDataSize / int32_t(sizeof(GSensorSample)));
  // A track with drive entries but no fixes or samples still reports one frame per drive entry.
  if (frameCount == 0 && !track_.drive.empty()) frameCount = static_cast<int32_t>(track_.drive.size());
  return 0;
}

int CameraGpsParser::Clear() {
  ReleaseResults();
  track_.Clear();
  return 0;
}
