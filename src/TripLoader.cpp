#include "TripLoader.h"

#include <memory>

#include "ffplay/KGPSData.h"

CTripLoader::~CTripLoader() {
  Cancel();
  Join();
}

void CTripLoader::Cancel() {
  if (m_cancel) m_cancel->store(true);
}

void CTripLoader::Join() {
  if (m_thread.joinable()) m_thread.join();
}

void CTripLoader::Start(unsigned serial, std::vector<std::string> paths, Done done) {
  Cancel();
  // The older load has been told to stop; it ends within the file it is reading.
  Join();
  m_cancel = std::make_shared<std::atomic<bool>>(false);
  m_thread = std::thread([serial, paths = std::move(paths), done = std::move(done), cancel = m_cancel] {
    std::vector<telemetry::GeoPoint> points = LoadTrack(paths, cancel.get());
    if (!cancel->load() && done) done(serial, std::move(points));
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
