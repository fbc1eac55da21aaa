// Reads of card files on threads of their own, so that the window's thread never waits for a file.
// Each read gets a cancel flag it looks at between its steps; a newer read never waits for an older
// one: the older is told to stop and left to end on its own, and is joined once it has ended (a
// cheap join, at the next Run) or when this object goes.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class CBackgroundReads {
 public:
  using CancelFlag = std::shared_ptr<std::atomic<bool>>;
  using Job = std::function<void(const std::atomic<bool>& cancel)>;

  CBackgroundReads() = default;
  // Cancels every read and waits for them a moment; one that has not ended by then (stuck in a
  // read that looks at no flag) is left to run on its own and end with the process.
  ~CBackgroundReads();
  CBackgroundReads(const CBackgroundReads&) = delete;
  CBackgroundReads& operator=(const CBackgroundReads&) = delete;

  // Starts `job` on a thread of its own and returns its cancel flag. Only the owner's thread calls
  // Run, CancelAll, WaitAll and Running.
  CancelFlag Run(Job job);
  void CancelAll();
  // Waits for every read to end (tools and tests; never the window's thread in normal use).
  void WaitAll();
  // Reads not yet joined (ended ones are joined first).
  size_t Running();

 private:
  struct Worker {
    std::thread thread;
    CancelFlag cancel;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  void Reap();  // joins the workers that have ended
  std::vector<Worker> m_workers;
};
