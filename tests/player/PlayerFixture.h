// The player system on the headless renderer, with what a test watches: notices posted to the
// main window and every picture presented, per channel.
#pragma once

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CardClips.h"
#include "UserMessages.h"
#include "ffplay/FFMpegPlayer.h"
#include "ffplay/HeadlessRenderer.h"

using namespace std::chrono_literals;

// Gives player tests a fixture that starts the player system on the headless renderer and records
// every notice posted to the main window and every picture presented, per channel. SetUp installs
// the taps before starting the system. Helpers read the records under the same mutex the present
// observer locks. WaitFor polls its predicate every 5 ms until the deadline, then checks once
// more, so a condition met right at the timeout still counts.
inline bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return pred();
}

// Held through a shared_ptr that the tap lambda copies, so the tap keeps its own reference apart
// from the fixture member.
struct Notices {
  std::mutex mutex;
  std::vector<UINT> seen;
  int Count(UINT msg) {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(std::count(seen.begin(), seen.end(), msg));
  }
};

struct Presented {
  int channel;
  double pts;
  double av;
  bool lead_ended;  // channel 0 had ended by then (channel 1 plays out on its own)
};

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (CardDir().empty()) GTEST_SKIP() << "sample card not made";
    log_ = std::make_shared<HeadlessLog>();
    notices_ = std::make_shared<Notices>();
    set_renderer_factory(MakeHeadlessFactory(log_));
    set_display_size(1920, 1080);
    set_volume(125);
    auto n = notices_;
    set_notification_tap([n](UINT msg) {
      std::lock_guard<std::mutex> lock(n->mutex);
      n->seen.push_back(msg);
    });
    set_present_observer([this](int ch, double pts, double av) {
      std::lock_guard<std::mutex> lock(present_mutex_);
      // lead_ended is sampled when the picture is presented, so tests can skip pictures shown
      // after channel 0 had ended.
      presented_.push_back({ch, pts, av, channel_eof[0].load() == 1});
    });
    // The assert expects 1 from a successful start.
    ASSERT_EQ(player_system_start(nullptr, nullptr, nullptr, nullptr), 1);
  }
  void TearDown() override {
    // Players close first, then the system stops, then the global hooks and channel offset go back
    // to their defaults for the next test.
    for (VideoState*& p : open_) {
      FFMPClose(p);
      p = nullptr;
    }
    player_system_stop();
    set_present_observer(nullptr);
    set_notification_tap(nullptr);
    set_sei_callback(nullptr, nullptr);
    set_channel_offset(0);
  }

  VideoState* Open(const std::string& path, int ch, bool visible = true) {
    VideoState* p = FFMPOpen(path.c_str(), "", ch == 0 ? 0 : 1, ch);
    // Only a successful open is stored, so Close and TearDown see null for a channel that failed.
    if (p) {
      open_[ch] = p;
      if (visible) player_set_visible(p, 1);
    }
    return p;
  }
  void Close(int ch) {
    FFMPClose(open_[ch]);
    open_[ch] = nullptr;
  }
  std::vector<Presented> PresentedOn(int ch) {
    std::lock_guard<std::mutex> lock(present_mutex_);
    std::vector<Presented> out;
    for (auto& p : presented_)
      if (p.channel == ch) out.push_back(p);
    return out;
  }
  int PresentCount(int ch) { return static_cast<int>(PresentedOn(ch).size()); }
  // Waits until nothing new is presented for `quiet`.
  void WaitQuiet(int ch, std::chrono::milliseconds quiet) {
    // Starting at -1 forces at least one sleep; the loop ends once a whole quiet period adds no
    // picture, e.g. counts 10, 12, 12 stop after the third read.
    int last = -1;
    while (PresentCount(ch) != last) {
      last = PresentCount(ch);
      std::this_thread::sleep_for(quiet);
    }
  }

  std::shared_ptr<HeadlessLog> log_;
  std::shared_ptr<Notices> notices_;
  std::mutex present_mutex_;
  std::vector<Presented> presented_;
  // Indexed by channel, 0 to 3.
  VideoState* open_[4] = {};
};

