// The tracks of a trip's clips, read from their files on a thread of its own so that the window
// never waits for them. One load at a time; a newer load or a cancel makes an older one stop at
// its next file and drop its result.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "rules/TelemetryRules.h"

class CTripLoader {
 public:
  // Runs on the loader's thread when a load finished without being cancelled.
  using Done = std::function<void(unsigned serial, std::vector<telemetry::GeoPoint> points)>;

  CTripLoader() = default;
  ~CTripLoader();  // cancels and waits for the thread
  CTripLoader(const CTripLoader&) = delete;
  CTripLoader& operator=(const CTripLoader&) = delete;

  // Loads the clips in order (one metadata reader for all of them) and hands the joined track to
  // `done`. An earlier load is cancelled first.
  void Start(unsigned serial, std::vector<std::string> paths, Done done);
  // The running load stops at its next file and reports nothing. Does not wait.
  void Cancel();
  // Waits for the thread (the destructor does this too).
  void Join();

  // The joined track of `paths`: the usable positions of each clip's stored records, in order,
  // a repeated position once. Stops early (with what it has) when `cancel` becomes true.
  static std::vector<telemetry::GeoPoint> LoadTrack(const std::vector<std::string>& paths,
                                                    const std::atomic<bool>* cancel = nullptr);

 private:
  std::thread m_thread;
  std::shared_ptr<std::atomic<bool>> m_cancel;
};
