#include "cameras/CameraGpsParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

int CameraGpsParser::Parse(const char* path) {
  using namespace cameras;
  Clear();
  if (!path) return 0;
  Mp4File mp4;
  if (!mp4.Open(path)) return 0;
  CameraTrack t;
  // Cheap looks first: boxes named by the layout, then metadata tracks, then the video's SEI, then the
  // scan of the media data.
  struct Reader {
    Layout layout;
    bool (*read)(Mp4File&, const char*, CameraTrack*);
  };
  static const Reader kReaders[] = {
      {Layout::NovatekFreeGps, [](Mp4File& m, const char*, CameraTrack* o) { return ReadNovatekGps(m, o, false); }},
      {Layout::Mai70, [](Mp4File& m, const char*, CameraTrack* o) { return ReadMai70Gps(m, o); }},
      {Layout::GoProGpmf, [](Mp4File& m, const char*, CameraTrack* o) { return ReadGoProGpmf(m, o); }},
      {Layout::Thinkware, [](Mp4File& m, const char*, CameraTrack* o) { return ReadTextTrackGps(m, o); }},
      {Layout::Camm, [](Mp4File& m, const char*, CameraTrack* o) { return ReadCammGps(m, o); }},
      {Layout::BlackVue, [](Mp4File& m, const char* p, CameraTrack* o) { return ReadBlackVueGps(m, p, o); }},
      {Layout::TeslaSei, [](Mp4File& m, const char*, CameraTrack* o) { return ReadTeslaSei(m, o); }},
      // The one that reads most: 32 KiB steps through the first 20 MB of the media data.
      {Layout::NovatekFreeGps, [](Mp4File& m, const char*, CameraTrack* o) { return ReadNovatekGps(m, o, true); }},
  };
  for (const Reader& r : kReaders) {
    t.Clear();
    if (!mp4.IsMp4() && r.layout != Layout::BlackVue) continue;
    if (!r.read(mp4, path, &t) || t.Empty()) continue;
    if (t.layout == Layout::None) t.layout = r.layout;
    break;
  }
  if (t.Empty()) return 0;
  auto byTime = [](const auto& a, const auto& b) { return a.t < b.t; };
  // Records come in time order from every layout but a broken one.
  if (!std::is_sorted(t.fixes.begin(), t.fixes.end(), byTime)) std::stable_sort(t.fixes.begin(), t.fixes.end(), byTime);
  if (!std::is_sorted(t.g.begin(), t.g.end(), byTime)) std::stable_sort(t.g.begin(), t.g.end(), byTime);
  track_ = std::move(t);

  gpsCount = static_cast<int32_t>(track_.fixes.size());
  if (gpsCount) {
    gpsRecords = static_cast<GpsRecord*>(std::calloc(size_t(gpsCount), sizeof(GpsRecord)));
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
  if (frameCount == 0 && !track_.drive.empty()) frameCount = static_cast<int32_t>(track_.drive.size());
  return 0;
}

int CameraGpsParser::Clear() {
  ReleaseResults();
  track_.Clear();
  return 0;
}
