#include "platform/CardWatch.h"

#include <algorithm>

#include "platform/Trace.h"

namespace drives {

std::vector<std::string> AddedVolumes(const std::vector<std::string>& before, const std::vector<std::string>& now) {
  std::vector<std::string> added;
  for (const std::string& v : now)
    if (std::find(before.begin(), before.end(), v) == before.end()) added.push_back(v);
  return added;
}

CardWatch::CardWatch(Sources sources, std::chrono::milliseconds interval, std::function<void(const std::string&)> onCard)
    : m_sources(std::move(sources)), m_interval(interval), m_onCard(std::move(onCard)) {
  // What is mounted now is known: only later volumes are news.
  m_lastText = m_sources.table();
  m_volumes = RemovableVolumes(ParseMountTable(m_lastText), m_sources.removable);
  m_thread = std::thread([this] { Run(); });
}

CardWatch::~CardWatch() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CardWatch::Run() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_wake.wait_for(lock, m_interval, [this] { return m_stop; })) {
    lock.unlock();
    Poll();
    lock.lock();
  }
}

void CardWatch::Poll() {
  // Reading the table is cheap; the volumes are looked at only when its text changed.
  std::string text = m_sources.table();
  if (text == m_lastText) return;
  m_lastText = std::move(text);
  std::vector<std::string> now = RemovableVolumes(ParseMountTable(m_lastText), m_sources.removable);
  const std::vector<std::string> added = AddedVolumes(m_volumes, now);
  // A volume that goes away is forgotten, so putting it in again is news again.
  m_volumes = std::move(now);
  for (const std::string& volume : added) {
    const bool clips = m_sources.holdsClips && m_sources.holdsClips(volume);
    TRACE("New volume %s: %s\n", volume.c_str(), clips ? "recordings" : "no recordings");
    if (clips && m_onCard) m_onCard(volume);
  }
}

}  // namespace drives
