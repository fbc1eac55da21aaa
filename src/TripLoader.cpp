#include "TripLoader.h"

#include <memory>

#include "ffplay/KGPSData.h"

void CTripLoader::Cancel() {
  if (m_cancel) m_cancel->store(true);
}

void CTripLoader::Join() { m_reads.WaitAll(); }

void CTripLoader::Start(unsigned serial, std::vector<std::string> paths, Done done) {
  // The older load is told to stop and left to end within the file it is reading.
  Cancel();
  m_cancel = m_reads.Run([serial, paths = std::move(paths), done = std::move(done)](const std::atomic<bool>& cancel) {
    std::vector<telemetry::GeoPoint> points = LoadTrack(paths, &cancel);
    if (!cancel.load() && done) done(serial, std::move(points));
  });
}

std::vector<telemetry::GeoPoint> CTripLoader::LoadTrack(const std::vector<std::string>& paths,
                                                        const std::atomic<bool>* cancel) {
  std::vector<telemetry::GeoPoint> points;
  auto data = std::make_unique<KGPSData2>();  // its parsers keep work buffers for every file
  for (const std::string& path : paths) {
    if (cancel && cancel->load()) break;
    if (data->Load(path) < 0) continue;
    int count = 0;
    const GpsRecord* records = data->GetGpsArray(&count);
    telemetry::AppendTrackPoints(&points, records, records ? count : 0);
    // Thinned as it grows, so that a long trip of crafted clips never holds millions of positions.
    if (points.size() > 2 * telemetry::kMaxTripPoints) telemetry::ThinTrack(&points, telemetry::kMaxTripPoints);
  }
  data->Clear();
  telemetry::ThinTrack(&points, telemetry::kMaxTripPoints);
  return points;
}
