#include "BackgroundReads.h"

#include <chrono>
#include <exception>

#include "platform/Trace.h"

namespace {
// How long going away waits for reads that were told to stop.
constexpr auto kFinalWait = std::chrono::seconds(2);
}  // namespace

CBackgroundReads::~CBackgroundReads() {
  CancelAll();
  const auto until = std::chrono::steady_clock::now() + kFinalWait;
  for (Worker& w : m_workers) {
    while (!w.ended->load() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (w.ended->load()) {
      w.thread.join();
    } else {
      // It owns everything it uses (shared flags, its own reader): nothing of ours is touched.
      TRACE_ERR("a background read did not stop in time: left to end with the program\n");
      w.thread.detach();
    }
  }
}

CBackgroundReads::CancelFlag CBackgroundReads::Run(Job job) {
  Reap();
  Worker w;
  w.cancel = std::make_shared<std::atomic<bool>>(false);
  w.ended = std::make_shared<std::atomic<bool>>(false);
  w.thread = std::thread([job = std::move(job), cancel = w.cancel, ended = w.ended] {
    struct Ended {
      std::atomic<bool>& flag;
      ~Ended() { flag.store(true); }
    } mark{*ended};
    try {
      job(*cancel);
    } catch (const std::exception& e) {
      TRACE_ERR("a background read failed: %s\n", e.what());
    }
  });
  m_workers.push_back(std::move(w));
  return m_workers.back().cancel;
}

void CBackgroundReads::CancelAll() {
  for (Worker& w : m_workers) w.cancel->store(true);
}

void CBackgroundReads::WaitAll() {
  for (Worker& w : m_workers) w.thread.join();
  m_workers.clear();
}

size_t CBackgroundReads::Running() {
  Reap();
  return m_workers.size();
}

void CBackgroundReads::Reap() {
  for (auto it = m_workers.begin(); it != m_workers.end();) {
    if (it->ended->load()) {
      it->thread.join();  // its job has returned: the thread is leaving
      it = m_workers.erase(it);
    } else {
      ++it;
    }
  }
}
