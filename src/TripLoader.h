// The tracks of a trip's clips, read from their files on a thread of their own so that the window
// never waits for them. A newer load or a cancel makes an older one stop at its next file and drop
// its result; the newer one starts at once, without waiting for the older to end.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BackgroundReads.h"
#include "rules/TelemetryRules.h"

class CTripLoader {
 public:
  // Runs on the loader's thread when a load finished without being cancelled.
  using Done = std::function<void(unsigned serial, std::vector<telemetry::GeoPoint> points)>;

  CTripLoader() = default;
  ~CTripLoader() = default;  // cancels; waits a moment for the loads told to stop
  CTripLoader(const CTripLoader&) = delete;
  CTripLoader& operator=(const CTripLoader&) = delete;

  // Loads the clips in order (one metadata reader for all of them) and hands the joined track to
  // `done`. An earlier load is cancelled first.
  void Start(unsigned serial, std::vector<std::string> paths, Done done);
  // The running load stops at its next file and reports nothing. Does not wait.
  void Cancel();
  // Waits for every load to end (tools and tests).
  void Join();
  // Loads not yet ended and joined.
  size_t Running() { return m_reads.Running(); }

  // The joined track of `paths`: the usable positions of each clip's stored records, in order,
  // a repeated position once. Stops early (with what it has) when `cancel` becomes true.
  static std::vector<telemetry::GeoPoint> LoadTrack(const std::vector<std::string>& paths,
                                                    const std::atomic<bool>* cancel = nullptr);

 private:
  CBackgroundReads m_reads;
  CBackgroundReads::CancelFlag m_cancel;
};
