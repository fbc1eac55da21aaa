// Cards put in while the viewer runs: a thread reads the mount table every so often and, when a
// removable volume appears that holds recordings, says so once for that volume.
//
// The mount table's text, the removable check and the look for recordings come in as functions,
// so tests give a table of their own and folders they made; the real ones are in Drives.h.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Drives.h"

namespace drives {

// The removable volumes of `now` that `before` did not have (mount points, in RemovableVolumes order).
std::vector<std::string> AddedVolumes(const std::vector<std::string>& before, const std::vector<std::string>& now);

class CardWatch {
 public:
  struct Sources {
    std::function<std::string()> table;                    // a /proc/self/mounts text
    RemovableCheck removable;
    std::function<bool(const std::string&)> holdsClips;  // a volume's mount point -> has recordings
  };
  // `onCard` runs on the watch's thread with the new volume's mount point. The table as it is at
  // construction is the known state: volumes already there are never reported.
  CardWatch(Sources sources, std::chrono::milliseconds interval, std::function<void(const std::string&)> onCard);
  ~CardWatch();  // stops and joins the thread
  CardWatch(const CardWatch&) = delete;
  CardWatch& operator=(const CardWatch&) = delete;

 private:
  void Run();
  // One look at the table: the new volumes with recordings (each reported once while it stays).
  void Poll();

  Sources m_sources;
  std::chrono::milliseconds m_interval;
  std::function<void(const std::string&)> m_onCard;
  std::string m_lastText;
  std::vector<std::string> m_volumes;  // removable volumes in the last table read
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace drives
