// Four cameras of one moment on channels 0 to 3 (Tesla records four files a minute, without sound):
// the followers keep to the picture channel 0 shows, seeks and steps reach all four, and channel 0
// goes on when a follower stops or is missing.
#include <cmath>
#include <fstream>

#include "PlayerFixture.h"
#include "rules/PlaybackRules.h"

namespace {

constexpr double kFps = 36;
constexpr double kPicture = 1 / kFps;

std::string Camera(const std::string& name, int w = 320, int h = 240, double fps = kFps, double seconds = 3.0) {
  return MakeClip(name, Source(w, h, static_cast<int>(fps), seconds) + " -c:v libx264 -g 36 -pix_fmt yuv420p");
}

class FourChannelTest : public PlayerTest {
 protected:
  // Opens channel 0 and whichever of the other files are given; true when channel 0 opened.
  bool OpenSet(const std::vector<std::string>& files) {
    for (size_t ch = 0; ch < files.size() && ch < 4; ++ch) {
      if (files[ch].empty()) continue;
      VideoState* p = Open(files[ch], static_cast<int>(ch));
      if (ch == 0 && !p) return false;
    }
    return true;
  }
  void PlayAll() {
    for (VideoState* p : open_)
      if (p) play(p);
  }
  void PauseAll() {
    for (VideoState* p : open_)
      if (p) pause(p);
  }
  // The largest amount by which a follower's picture came later than the one channel 0 showed
  // (while channel 0 still played), over the run; and how many pictures each channel showed.
  double WorstLead(int ch) {
    std::lock_guard<std::mutex> lock(present_mutex_);
    double lead = -1, worst = -1e9;
    for (const Presented& p : presented_) {
      if (p.channel == 0) lead = p.pts;
      else if (p.channel == ch && lead >= 0 && !p.lead_ended) worst = std::max(worst, p.pts - lead);
    }
    return worst;
  }
  void ResetRecords() {
    std::lock_guard<std::mutex> lock(present_mutex_);
    presented_.clear();
  }
};

TEST_F(FourChannelTest, FollowersNeverShowAPictureLaterThanChannelZeros) {
  const std::string cam = Camera("cam36.mp4");
  ASSERT_FALSE(cam.empty());
  ASSERT_TRUE(OpenSet({cam, cam, cam, cam}));
  PlayAll();
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 15s));
  WaitFor([] { return channel_eof[1].load() && channel_eof[2].load() && channel_eof[3].load(); }, 3s);
  const int frames = static_cast<int>(3 * kFps);
  EXPECT_GT(PresentCount(0), frames / 2);
  for (int ch = 1; ch < 4; ++ch) {
    SCOPED_TRACE(ch);
    EXPECT_GT(PresentCount(ch), frames / 2);
    EXPECT_LE(WorstLead(ch), kPicture + 1e-6);
  }
  EXPECT_TRUE(WaitFor([&] { return notices_->Count(WM_USER_PLAY_NEXT) >= 1; }, 2s));
}

TEST_F(FourChannelTest, SeekAndStepBackWhilePausedShowTheMomentOnAllFour) {
  const std::string cam = Camera("cam36.mp4");
  ASSERT_FALSE(cam.empty());
  ASSERT_TRUE(OpenSet({cam, cam, cam, cam}));
  PlayAll();
  // Every channel playing (its play has gone through the event thread) before the pause.
  ASSERT_TRUE(WaitFor([&] {
    for (int ch = 0; ch < 4; ++ch)
      if (PresentCount(ch) < 10) return false;
    return true;
  }, 10s));
  PauseAll();
  std::this_thread::sleep_for(200ms);
  auto seek_all = [&](double target) {
    int before[4];
    for (int ch = 0; ch < 4; ++ch) before[ch] = PresentCount(ch);
    for (VideoState* p : open_) player_seek_exact(p, target);
    for (int ch = 0; ch < 4; ++ch) {
      SCOPED_TRACE(ch);
      ASSERT_TRUE(WaitFor([&] { return PresentCount(ch) > before[ch]; }, 3s));
    }
    std::this_thread::sleep_for(150ms);
    for (int ch = 0; ch < 4; ++ch) {
      SCOPED_TRACE(ch);
      EXPECT_NEAR(PresentedOn(ch).back().pts, target, kPicture / 2);
      EXPECT_NEAR(player_shown_pts(open_[ch]), target, kPicture / 2);
      EXPECT_TRUE(player_is_paused(open_[ch]));
    }
  };
  seek_all(2.0);
  // One picture back, as the comma key does.
  const double back = playback::StepBackTarget(player_shown_pts(open_[0]), player_picture_duration(open_[0]));
  EXPECT_NEAR(back, 2.0 - kPicture, kPicture / 2);
  seek_all(back);
  seek_all(0.5);
}

// Channel 0 decides the end: a follower that stops (closed, or a shorter file) does not hold it.
TEST_F(FourChannelTest, ChannelZeroGoesOnWhenAFollowerStops) {
  const std::string cam = Camera("cam36.mp4");
  const std::string shorter = Camera("cam36_short.mp4", 320, 240, kFps, 1.5);
  ASSERT_FALSE(cam.empty() || shorter.empty());
  for (bool close_it : {true, false}) {
    SCOPED_TRACE(close_it ? "channel 3 closed" : "channel 3 ends early");
    ResetRecords();
    ASSERT_TRUE(OpenSet({cam, cam, cam, close_it ? cam : shorter}));
    PlayAll();
    if (close_it) {
      ASSERT_TRUE(WaitFor([&] { return PresentCount(3) >= 20; }, 5s));
      Close(3);
    }
    ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 15s));
    ASSERT_FALSE(PresentedOn(0).empty());
    EXPECT_GT(PresentedOn(0).back().pts, 2.7);
    EXPECT_GT(PresentedOn(1).back().pts, 2.5);
    for (int ch = 3; ch >= 0; --ch)
      if (open_[ch]) Close(ch);
  }
}

// One file missing or empty, another frame rate, another size: the others play, in step.
TEST_F(FourChannelTest, OddFilesInTheSetLeaveTheOthersInStep) {
  const std::string cam = Camera("cam36.mp4");
  const std::string fps30 = Camera("cam30.mp4", 320, 240, 30);
  const std::string other_size = Camera("cam_1448x938.mp4", 1448, 938);
  const std::string empty = TempPath("empty.mp4");
  std::ofstream(empty).flush();
  ASSERT_FALSE(cam.empty() || fps30.empty() || other_size.empty());
  struct Case {
    const char* name;
    std::string file;  // on channel 2
    bool opens;
  } cases[] = {
      {"missing", TempPath("not-there.mp4"), false},
      {"zero bytes", empty, false},
      {"30 against 36 pictures a second", fps30, true},
      {"1448x938 against 320x240", other_size, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRecords();
    ASSERT_TRUE(OpenSet({cam, cam, c.file, cam}));
    EXPECT_EQ(open_[2] != nullptr, c.opens);
    PlayAll();
    ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 15s));
    EXPECT_GT(PresentedOn(0).back().pts, 2.7);
    for (int ch : {1, 2, 3}) {
      if (!open_[ch]) continue;
      SCOPED_TRACE(ch);
      EXPECT_GT(PresentCount(ch), 30);
      // A follower at 30 pictures a second shows the picture at or before channel 0's.
      EXPECT_LE(WorstLead(ch), (ch == 2 && c.file == fps30 ? 1 / 30.0 : kPicture) + 1e-6);
    }
    for (int ch = 3; ch >= 0; --ch)
      if (open_[ch]) Close(ch);
  }
}

}  // namespace
