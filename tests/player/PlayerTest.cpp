// The player system and its players on the small sample card, with the headless renderer.
#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "CardClips.h"
#include "UserMessages.h"
#include "ffplay/FFMpegPlayer.h"
#include "ffplay/HeadlessRenderer.h"
#include "ffplay/SeiUserData.h"

#include "PlayerFixture.h"

namespace {

CardClip FrontRear() { return FindClip("front and rear, PCM"); }

TEST_F(PlayerTest, PicturesComeOutInOrderAtTheirTimesAndTheEndPostsPlayNext) {
  CardClip clip = FrontRear();
  ASSERT_FALSE(clip.path.empty());
  VideoState* p = Open(clip.path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 8s));
  ASSERT_TRUE(WaitFor([&] { return notices_->Count(WM_USER_PLAY_NEXT) == 1; }, 2s));

  auto shown = PresentedOn(0);
  auto times = log_->Presents(0);
  ASSERT_EQ(shown.size(), times.size());
  const int frames = clip.entry["frames"].get<int>();
  // All but the start-up drops (and the few still queued at the end) are shown.
  EXPECT_GE(static_cast<int>(shown.size()), frames - 5 - 4);
  EXPECT_EQ(player_counters(p).startup_drops, 5);
  std::vector<double> gaps, av;
  for (size_t i = 1; i < shown.size(); ++i) {
    EXPECT_GT(shown[i].pts, shown[i - 1].pts) << i;
    gaps.push_back((times[i].time_us - times[i - 1].time_us) / 1e6);
    // The start catches up with the sound (the first pictures were dropped); judge after that.
    if (shown[i].pts > 0.8) av.push_back(std::fabs(shown[i].av));
  }
  ASSERT_FALSE(av.empty());
  std::sort(gaps.begin(), gaps.end());
  std::sort(av.begin(), av.end());
  // At their times: one picture per frame time, and on the sound's clock.
  EXPECT_NEAR(gaps[gaps.size() / 2], 1.0 / 30, 0.01);
  EXPECT_LT(av[av.size() / 2], 0.04);
  // Each presented slot carried a picture of the clip's size.
  EXPECT_EQ(times.back().width, clip.entry["streams"][0]["width"].get<int>());
  EXPECT_EQ(times.back().height, clip.entry["streams"][0]["height"].get<int>());
  // Once the reader closed the file, every position asked adds a second to the last picture's time.
  ASSERT_TRUE(WaitFor([&] { return !player_has_input(p); }, 2s));
  const double last = player_video_pts(p);
  EXPECT_DOUBLE_EQ(player_position(p), last + 1.0);
  EXPECT_DOUBLE_EQ(player_position(p), last + 2.0);
  EXPECT_GT(player_counters(p).audio_bytes, 0);
}

TEST_F(PlayerTest, PauseHoldsPictureAndClocksAndPlayResumes) {
  VideoState* p = Open(FrontRear().path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(0) >= 10; }, 5s));
  pause(p);
  std::this_thread::sleep_for(100ms);
  const int held = PresentCount(0);
  const double vclock = clock_video(p), aclock = clock_audio(p);
  const int64_t audio = player_counters(p).audio_bytes;
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(PresentCount(0), held);
  EXPECT_DOUBLE_EQ(clock_video(p), vclock);
  EXPECT_DOUBLE_EQ(clock_audio(p), aclock);
  EXPECT_LE(player_counters(p).audio_bytes - audio, 8192);  // only what was already converted
  play(p);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(0) >= held + 5; }, 3s));
  auto shown = PresentedOn(0);
  EXPECT_GT(shown[held].pts, shown[held - 1].pts);
  EXPECT_LT(shown[held].pts - shown[held - 1].pts, 0.2);  // picks up where it stopped
  EXPECT_TRUE(WaitFor([&] { return player_counters(p).audio_bytes > audio + 8192; }, 2s));
}

TEST_F(PlayerTest, ClipPausedBeforeItsFirstPictureShowsThatPictureOnly) {
  VideoState* p = Open(FrontRear().path, 0);
  ASSERT_NE(p, nullptr);
  pause(p);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(0) >= 1; }, 3s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(PresentCount(0), 1);
  EXPECT_LT(PresentedOn(0)[0].pts, 0.05);
  EXPECT_TRUE(player_is_paused(p));
  play(p);
  EXPECT_TRUE(WaitFor([&] { return PresentCount(0) >= 5; }, 3s));
}

TEST_F(PlayerTest, SeekWhilePausedDecodesAndShowsExactlyOnePicture) {
  VideoState* p = Open(FrontRear().path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(0) >= 5; }, 5s));
  pause(p);
  std::this_thread::sleep_for(300ms);
  const int decoded = player_counters(p).decoded;
  const int shown = PresentCount(0);
  player_seek(p, 1.0);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(0) == shown + 1; }, 3s));
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(player_counters(p).decoded, decoded + 1);
  EXPECT_EQ(PresentCount(0), shown + 1);
  EXPECT_NEAR(PresentedOn(0).back().pts, 1.0, 0.05);  // the key picture at 1.0 s
  EXPECT_NEAR(player_video_pts(p), 1.0, 0.05);
  EXPECT_TRUE(player_is_paused(p));
}

// The decoder runs ahead of the picture queue while playing; a seek must drop what it decoded.
TEST_F(PlayerTest, SeekWhilePlayingShowsNoPictureFromBeforeIt) {
  VideoState* p = Open(FrontRear().path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(0) >= 6; }, 5s));
  std::this_thread::sleep_for(110ms);  // let the decoder get well ahead
  const int before = PresentCount(0);
  player_seek(p, 1.0);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(0) >= before + 8; }, 5s));
  const std::vector<Presented> shown = PresentedOn(0);
  size_t first = before;
  while (first < shown.size() && shown[first].pts < 0.95) ++first;
  ASSERT_LT(first, shown.size());
  // The pictures already queued may still go out while the seek is being made, not a run of
  // decoded-ahead ones.
  EXPECT_LE(first - before, 4u) << "first picture after the seek: " << shown[before].pts;
  EXPECT_NEAR(shown[first].pts, 1.0, 0.05);
  for (size_t i = first + 1; i < shown.size(); ++i) EXPECT_GT(shown[i].pts, shown[i - 1].pts) << "picture " << i;
}

TEST_F(PlayerTest, StepShowsOnePicturePerCall) {
  VideoState* p = Open(FrontRear().path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(0) >= 30; }, 5s));
  pause(p);
  std::this_thread::sleep_for(200ms);
  for (int i = 0; i < 4; ++i) {
    const int before = PresentCount(0);
    step(p);
    ASSERT_TRUE(WaitFor([&] { return PresentCount(0) > before; }, 2s)) << "step " << i;
    std::this_thread::sleep_for(150ms);
    auto shown = PresentedOn(0);
    ASSERT_EQ(static_cast<int>(shown.size()), before + 1) << "step " << i;
    EXPECT_NEAR(shown.back().pts - shown[shown.size() - 2].pts, 1.0 / 30, 0.005);
    EXPECT_TRUE(player_is_paused(p));
  }
  // Back by a second while paused: the sound stays where it was, and a step must not pass over
  // the pictures up to it as if they were late.
  const double now = PresentedOn(0).back().pts;
  ASSERT_GT(now, 1.0);
  for (int i = 0; i < 3; ++i) {
    const int before = PresentCount(0);
    if (i == 0) {
      player_seek(p, 0.5);
    } else {
      step(p);
    }
    ASSERT_TRUE(WaitFor([&] { return PresentCount(0) > before; }, 2s)) << i;
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(PresentCount(0), before + 1) << i;
    EXPECT_NEAR(PresentedOn(0).back().pts, 0.5 + i / 30.0, 0.005) << i;
  }
}

TEST_F(PlayerTest, OtherSpeedsPlayNoSoundAndEndPastNinetyNinePercent) {
  for (double speed : {2.0, 0.5}) {
    notices_->seen.clear();
    VideoState* p = Open(FrontRear().path, 0);
    ASSERT_NE(p, nullptr);
    play(p);
    set_speed(p, speed);
    const size_t first = log_->Presents(0).size();
    ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 20s)) << speed;
    EXPECT_LE(player_counters(p).audio_bytes, 8192) << speed;  // at most what the device had already
    EXPECT_GT(player_video_clock(p) * 1e6 / player_duration_us(p), 0.99) << speed;
    EXPECT_TRUE(WaitFor([&] { return notices_->Count(WM_USER_PLAY_NEXT) == 1; }, 2s)) << speed;
    // Pictures follow each other at their distance divided by the speed.
    auto shown = log_->Presents(0);
    std::vector<double> gaps;
    for (size_t i = first + 1; i < shown.size(); ++i) gaps.push_back((shown[i].time_us - shown[i - 1].time_us) / 1e6);
    ASSERT_GT(gaps.size(), 20u);
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    EXPECT_NEAR(gaps[gaps.size() / 2], 1.0 / 30 / speed, 0.35 / 30 / speed) << speed;
    Close(0);
  }
}

TEST_F(PlayerTest, BackToNormalSpeedSeeksToThePictureAndSoundResumesThere) {
  VideoState* p = Open(FrontRear().path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  set_speed(p, 2.0);
  ASSERT_TRUE(WaitFor([&] { return player_video_pts(p) >= 0.8; }, 3s));
  const int64_t silent = player_counters(p).audio_bytes;
  const double at = player_video_pts(p);
  set_speed(p, 1.0);
  ASSERT_TRUE(WaitFor([&] { return player_counters(p).audio_bytes > silent + 4096; }, 3s));
  // The sound goes on from the picture's time (the seek lands on the next key picture).
  EXPECT_GT(clock_audio(p), at - 0.1);
  EXPECT_LT(clock_audio(p), at + 1.0);
  EXPECT_NEAR(clock_video(p), clock_audio(p), 0.3);
}

TEST_F(PlayerTest, TwoStreamFilePlaysStreamZeroOnChannelZeroAndStreamOneOnChannelOne) {
  CardClip clip = FrontRear();
  VideoState* p0 = Open(clip.path, 0);
  VideoState* p1 = Open(clip.path, 1);
  ASSERT_NE(p0, nullptr);
  ASSERT_NE(p1, nullptr);
  play(p0);
  play(p1);
  ASSERT_TRUE(WaitFor([&] { return log_->PresentCount(0) >= 10 && log_->PresentCount(1) >= 10; }, 5s));
  const auto& s = clip.entry["streams"];
  EXPECT_EQ(log_->Presents(0).back().width, s[0]["width"].get<int>());
  EXPECT_EQ(log_->Presents(1).back().width, s[1]["width"].get<int>());
  EXPECT_EQ(log_->Presents(1).back().height, s[1]["height"].get<int>());
  EXPECT_EQ(player_audio_stream(p1), -1);
  EXPECT_GE(player_audio_stream(p0), 0);
}

// Channel 1 follows the picture channel 0 shows: it starts with it and, until channel 0 has ended, is
// never a picture ahead.
TEST_F(PlayerTest, PairStartsTogetherAndChannelOneIsNeverAPictureAheadOfChannelZero) {
  CardClip clip = FrontRear();
  VideoState* p0 = Open(clip.path, 0);
  VideoState* p1 = Open(clip.path, 1);
  ASSERT_TRUE(p0 && p1);
  play(p0);
  play(p1);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1 && channel_eof[1].load() == 1; }, 8s));
  std::vector<Presented> all;
  {
    std::lock_guard<std::mutex> lock(present_mutex_);
    all = presented_;
  }
  const std::vector<Presented> rear = PresentedOn(1);
  ASSERT_GT(rear.size(), 20u);
  // The rear stream's picture duration, from its own pictures.
  std::vector<double> gaps;
  for (size_t i = 1; i < rear.size(); ++i) gaps.push_back(rear[i].pts - rear[i - 1].pts);
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  const double duration = gaps[gaps.size() / 2];
  ASSERT_GT(duration, 0.0);
  double front = -1;
  for (const Presented& p : all) {
    if (p.channel == 0) front = p.pts;
    if (p.channel != 1 || p.lead_ended) continue;
    ASSERT_GE(front, 0.0) << "channel 1 showed " << p.pts << " before channel 0 showed anything";
    EXPECT_LE(p.pts - front, duration + 1e-3) << "channel 1 at " << p.pts << ", channel 0 at " << front;
  }
}

// A seek while paused shows one picture on each channel, of the same moment. An ordinary seek lands
// on a key picture (every half second on the test clips: the one after the target, as the seek
// bar's seeks do); an exact one, for stepping back, on the picture of that time.
TEST_F(PlayerTest, SeekWhilePausedShowsTheSoughtMomentOnBothChannels) {
  CardClip clip = FrontRear();
  VideoState* p0 = Open(clip.path, 0);
  VideoState* p1 = Open(clip.path, 1);
  ASSERT_TRUE(p0 && p1);
  play(p0);
  play(p1);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(0) >= 5 && PresentCount(1) >= 5; }, 5s));
  pause(p0);
  pause(p1);
  std::this_thread::sleep_for(200ms);
  const double picture = player_picture_duration(p0);
  ASSERT_NEAR(picture, 1.0 / 30, 1e-6);
  struct Case {
    bool exact;
    double target, shown;
  } cases[] = {
      {false, 1.0, 1.0},   {false, 0.5, 0.5},         {false, 1.5, 1.5},
      {true, 1.2, 1.2},    {true, 29.0 / 30, 29.0 / 30},  // between key pictures; just before one
      {true, 1.5, 1.5},    {true, 1.0 / 30, 1.0 / 30},    // on one; the second picture
      {true, 1.2 - 1.0 / 30, 1.2 - 1.0 / 30},
      {false, 1.2, 1.5},   // an ordinary seek after exact ones lands on a key picture again
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exact ? "exact " : "") + std::to_string(c.target));
    const int shown0 = PresentCount(0), shown1 = PresentCount(1);
    for (VideoState* p : {p0, p1}) c.exact ? player_seek_exact(p, c.target) : player_seek(p, c.target);
    ASSERT_TRUE(WaitFor([&] { return PresentCount(0) > shown0 && PresentCount(1) > shown1; }, 3s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(PresentCount(0), shown0 + 1);
    EXPECT_EQ(PresentCount(1), shown1 + 1);
    EXPECT_NEAR(PresentedOn(0).back().pts, c.shown, picture / 2);
    EXPECT_NEAR(PresentedOn(1).back().pts, c.shown, picture / 2);
    EXPECT_NEAR(player_shown_pts(p0), c.shown, picture / 2);
    EXPECT_TRUE(player_is_paused(p0) && player_is_paused(p1));
  }
  // Playing on, the pair goes on from there together.
  const int shown1 = PresentCount(1);
  play(p0);
  play(p1);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(1) >= shown1 + 5; }, 3s));
  EXPECT_NEAR(PresentedOn(1).back().pts, PresentedOn(0).back().pts, 0.1);
}

// The lock step's 90 refreshes pass on channel 1 first (it looks at every picture channel 0 shows);
// it must not then be held against a time channel 0 has not yet given. On a clip longer than that,
// channel 1 shows the moment of every picture channel 0 shows.
TEST_F(PlayerTest, ChannelOneShowsEveryMomentChannelZeroShowsOnALongerClip) {
  const CardClip clip = FindClip("only as H.264 SEI user data");  // 3 s, two streams
  ASSERT_FALSE(clip.path.empty());
  VideoState* p0 = Open(clip.path, 0);
  VideoState* p1 = Open(clip.path, 1);
  ASSERT_TRUE(p0 && p1);
  play(p0);
  play(p1);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1 && channel_eof[1].load() == 1; }, 10s));
  const std::vector<Presented> front = PresentedOn(0), rear = PresentedOn(1);
  ASSERT_GT(front.size(), 80u);
  ASSERT_FALSE(rear.empty());
  const double duration = 1.0 / 30;
  std::vector<double> missing;
  for (const Presented& f : front) {
    if (f.pts < rear.front().pts) continue;
    const bool shown = std::any_of(rear.begin(), rear.end(),
                                   [&](const Presented& r) { return std::fabs(r.pts - f.pts) < duration / 2; });
    if (!shown) missing.push_back(f.pts);
  }
  // A loaded machine may cost the rear a picture or two; a held rear loses a third of a second.
  EXPECT_LE(missing.size(), 2u) << "first missing moment " << missing.front() << " s of " << front.size();
}

// A picture that is slow to come (a large key picture) does not leave the sound running ahead:
// the sound starts with it, so no picture is dropped as already behind the sound.
TEST_F(PlayerTest, SoundWaitsForAFirstPictureThatIsSlowToCome) {
  log_->first_upload_delay_us.store(300000);
  const CardClip clip = FindClip("single video stream (front) with PCM");
  ASSERT_FALSE(clip.path.empty());
  VideoState* p = Open(clip.path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 10s));
  const PlayerCounters c = player_counters(p);
  EXPECT_EQ(c.early_drops, 0);
  EXPECT_GT(c.audio_bytes, 0);
  EXPECT_GE(c.presented, c.decoded - c.startup_drops - 2);
}

// ... but a picture that does not come does not keep the clip silent.
TEST_F(PlayerTest, SoundStartsWithoutAPictureThatDoesNotCome) {
  log_->first_upload_delay_us.store(2500000);
  VideoState* p = Open(FindClip("single video stream (front) with PCM").path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([&] { return player_counters(p).audio_bytes > 0; }, 2s));
  EXPECT_EQ(PresentCount(0), 0);
}

// The lock step holds the channel that runs ahead; once channel 1 has nothing more to show (its
// stream ended, or it was closed), channel 0 plays on to its own end.
TEST_F(PlayerTest, ChannelZeroPlaysOnWhenChannelOneStopsDelivering) {
  const CardClip longer = FindClip("only as H.264 SEI user data");  // 3 s, two streams
  const CardClip shorter = FrontRear();                             // 2 s
  ASSERT_FALSE(longer.path.empty());
  for (bool close_it : {false, true}) {
    notices_->seen.clear();
    {
      std::lock_guard<std::mutex> lock(present_mutex_);
      presented_.clear();
    }
    VideoState* p0 = Open(longer.path, 0);
    VideoState* p1 = Open(close_it ? longer.path : shorter.path, 1);
    ASSERT_TRUE(p0 && p1);
    play(p0);
    play(p1);
    if (close_it) {
      ASSERT_TRUE(WaitFor([&] { return PresentCount(1) >= 20; }, 5s));
      Close(1);
    }
    ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 10s)) << (close_it ? "closed" : "ended");
    const std::vector<Presented> front = PresentedOn(0);
    ASSERT_FALSE(front.empty());
    EXPECT_GT(front.back().pts, 2.7) << (close_it ? "closed" : "ended");
    EXPECT_TRUE(WaitFor([&] { return notices_->Count(WM_USER_PLAY_NEXT) >= 1; }, 2s));
    Close(1);
    Close(0);
  }
}

TEST_F(PlayerTest, EndOfChannelOneIsReportedOnlyAfterChannelZeroEnded) {
  CardClip clip = FrontRear();
  // Channel 1 runs a second ahead in the clip (the offset keeps the pair a second apart), so it
  // ends first: nothing posted until channel 0 ends.
  set_channel_offset(-1.0);
  VideoState* p0 = Open(clip.path, 0);
  VideoState* p1 = Open(clip.path, 1);
  ASSERT_TRUE(p0 && p1);
  play(p0);
  play(p1);
  player_seek(p1, 1.0);
  ASSERT_TRUE(WaitFor([] { return channel_eof[1].load() == 1; }, 6s));
  EXPECT_EQ(channel_eof[0].load(), 0);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(notices_->Count(WM_USER_PLAY_NEXT), 0);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 6s));
  EXPECT_TRUE(WaitFor([&] { return notices_->Count(WM_USER_PLAY_NEXT) == 1; }, 2s));
  Close(1);
  Close(0);
  // The other way round: channel 0 runs a second ahead and ends first, and each end posts.
  set_channel_offset(1.0);
  notices_->seen.clear();
  p0 = Open(clip.path, 0);
  p1 = Open(clip.path, 1);
  ASSERT_TRUE(p0 && p1);
  play(p0);
  play(p1);
  player_seek(p0, 1.0);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1 && channel_eof[1].load() == 1; }, 8s));
  EXPECT_TRUE(WaitFor([&] { return notices_->Count(WM_USER_PLAY_NEXT) == 2; }, 2s));
}

TEST_F(PlayerTest, AacClipPlaysWithSound) {
  CardClip clip = FindClip("AAC audio");
  ASSERT_FALSE(clip.path.empty());
  VideoState* p = Open(clip.path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 8s));
  EXPECT_TRUE(WaitFor([&] { return notices_->Count(WM_USER_PLAY_NEXT) == 1; }, 2s));
  EXPECT_EQ(notices_->Count(WM_USER_FILE_CLOSE), 0);
  const PlayerCounters c = player_counters(p);
  EXPECT_GE(c.presented, clip.entry["frames"].get<int>() * 3 / 4);
  EXPECT_GT(c.audio_bytes, 0);
}

TEST_F(PlayerTest, SeiGpsBlocksReachTheCallback) {
  CardClip clip = FindClip("SEI user data");
  ASSERT_FALSE(clip.path.empty());
  struct Sink {
    std::mutex mutex;
    std::vector<GpsFixMessage> fixes;
  } sink;
  set_sei_callback(
      [](void* ctx, int count) {
        auto* s = static_cast<Sink*>(ctx);
        BYTE buf[256];
        int n = sei_copy(count, buf);
        GpsFixMessage fix{};
        if (ReadSeiGpsFix(buf, n, &fix)) {
          std::lock_guard<std::mutex> lock(s->mutex);
          s->fixes.push_back(fix);
        }
      },
      &sink);
  VideoState* p = Open(clip.path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 8s));
  std::lock_guard<std::mutex> lock(sink.mutex);
  const auto& blocks = clip.entry["sei"];
  // Every picture's block comes through, apart from those still queued when the clip ended.
  EXPECT_GE(sink.fixes.size() + 4, blocks.size());
  EXPECT_LE(sink.fixes.size(), blocks.size());
  ASSERT_FALSE(sink.fixes.empty());
  EXPECT_NEAR(sink.fixes[0].latitude, blocks[0]["latitude"].get<double>(), 1e-4);
  EXPECT_NEAR(sink.fixes[0].longitude, blocks[0]["longitude"].get<double>(), 1e-4);
}

TEST_F(PlayerTest, LostDeviceLocksAllRenderersAndTheResetRecreatesAllFour) {
  log_->call_delay_us = 2000;  // calls take a while, so a reset finds them in progress
  CardClip clip = FrontRear();
  VideoState* p0 = Open(clip.path, 0);
  VideoState* p1 = Open(clip.path, 1);
  ASSERT_TRUE(p0 && p1);
  play(p0);
  play(p1);
  ASSERT_TRUE(WaitFor([&] { return log_->PresentCount(0) >= 5 && log_->PresentCount(1) >= 5; }, 5s));
  log_->SetDeviceLost(0, true);
  ASSERT_TRUE(WaitFor([&] { return notices_->Count(WM_USER_RESET_RENDERER) == 1; }, 2s));
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(renderer_lock[ch].load(), 1) << ch;
  // While locked, presents stop although the clock runs.
  std::this_thread::sleep_for(50ms);
  const int frozen = log_->PresentCount(0);
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(log_->PresentCount(0), frozen);
  renderers_reset();
  for (int ch = 0; ch < 4; ++ch) {
    EXPECT_EQ(log_->Created(ch), 2) << ch;
    EXPECT_EQ(log_->Destroyed(ch), 1) << ch;
    EXPECT_EQ(renderer_lock[ch].load(), 0) << ch;
  }
  EXPECT_EQ(log_->CallsDuringDestroy(), 0);
  EXPECT_EQ(notices_->Count(WM_USER_RESET_RENDERER), 1);
  // The new renderers get the pictures.
  ASSERT_TRUE(WaitFor([&] { return log_->PresentCount(0) > frozen + 3; }, 3s));
  EXPECT_EQ(log_->Presents(0).back().generation, 2);
}

TEST_F(PlayerTest, ScaledPicturesKeepTheirColours) {
  // A screen smaller than the picture makes every picture go through the scaler.
  player_system_stop();
  set_display_size(160, 90);
  ASSERT_EQ(player_system_start(nullptr, nullptr, nullptr, nullptr), 1);
  CardClip clip = FrontRear();
  VideoState* p = Open(clip.path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([&] { return log_->PresentCount(0) >= 3; }, 5s));
  pause(p);
  std::this_thread::sleep_for(200ms);
  std::vector<uint8_t> y, u, v;
  int w = 0, h = 0;
  ASSERT_TRUE(log_->LastPicture(0, &y, &u, &v, &w, &h));
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 90);
  const double pts = PresentedOn(0).back().pts;
  // The same picture decoded here: its mean chroma must match plane for plane.
  AVFormatContext* ic = nullptr;
  ASSERT_EQ(avformat_open_input(&ic, clip.path.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(ic, nullptr), 0);
  AVStream* st = ic->streams[0];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, st->codecpar);
  ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  double mean_u = -1, mean_v = -1;
  while (mean_u < 0 && av_read_frame(ic, pkt) >= 0) {
    if (pkt->stream_index == 0 && avcodec_send_packet(ctx, pkt) >= 0) {
      while (avcodec_receive_frame(ctx, frame) == 0) {
        if (std::fabs(frame->best_effort_timestamp * av_q2d(st->time_base) - pts) < 0.001) {
          double su = 0, sv = 0;
          for (int r = 0; r < frame->height / 2; ++r)
            for (int c = 0; c < frame->width / 2; ++c) {
              su += frame->data[1][r * frame->linesize[1] + c];
              sv += frame->data[2][r * frame->linesize[2] + c];
            }
          mean_u = su / (frame->width / 2 * (frame->height / 2));
          mean_v = sv / (frame->width / 2 * (frame->height / 2));
        }
        av_frame_unref(frame);
      }
    }
    av_packet_unref(pkt);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  avformat_close_input(&ic);
  ASSERT_GE(mean_u, 0);
  double su = 0, sv = 0;
  for (uint8_t b : u) su += b;
  for (uint8_t b : v) sv += b;
  if (std::fabs(mean_u - mean_v) < 4) GTEST_SKIP() << "picture too grey to tell the planes apart";
  EXPECT_NEAR(su / u.size(), mean_u, 3.0);
  EXPECT_NEAR(sv / v.size(), mean_v, 3.0);
}

TEST_F(PlayerTest, RefusedYuvSurfacesSwitchToRgb) {
  player_system_stop();
  rgb_mode.store(0);
  log_->refuse_yuv = true;
  set_display_depth(32);
  ASSERT_EQ(player_system_start(nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(rgb_mode.load(), 1);
  EXPECT_EQ(log_->Format(0), D3DFMT_A8R8G8B8);
  EXPECT_EQ(surface_width.load() % 32, 0);  // padded to the depth
  VideoState* p = Open(FrontRear().path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  EXPECT_TRUE(WaitFor([&] { return log_->PresentCount(0) >= 3; }, 5s));
  EXPECT_EQ(log_->Presents(0).back().width, FrontRear().entry["streams"][0]["width"].get<int>());
  Close(0);
  player_system_stop();
  rgb_mode.store(0);  // the rest of the process uses YUV again
  log_->refuse_yuv = false;
  ASSERT_EQ(player_system_start(nullptr, nullptr, nullptr, nullptr), 1);
}

// ---- bad input ----

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void Be32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// ftyp + moov holding only a movie header: a valid file without streams.
std::vector<uint8_t> NoStreamsMp4() {
  std::vector<uint8_t> b;
  Be32(b, 20);
  for (char c : std::string("ftypisom")) b.push_back(c);
  Be32(b, 0x200);
  for (char c : std::string("isom")) b.push_back(c);
  Be32(b, 8 + 108);
  for (char c : std::string("moov")) b.push_back(c);
  Be32(b, 108);
  for (char c : std::string("mvhd")) b.push_back(c);
  std::vector<uint8_t> mvhd(100, 0);
  mvhd[11] = 0x03;  // time scale 1000 (bytes 12..15 after version/flags and two dates)
  mvhd[12 - 0] = 0;
  mvhd[13] = 0;
  mvhd[14] = 0x03;
  mvhd[15] = 0xE8;
  mvhd[20] = 0x00;
  mvhd[21] = 0x01;  // rate 1.0
  mvhd[24] = 0x01;  // volume 1.0
  b.insert(b.end(), mvhd.begin(), mvhd.end());
  return b;
}

TEST_F(PlayerTest, BadInputEndsTheChannelThroughItsDocumentedPaths) {
  CardClip clip = FrontRear();
  CardClip avi = FindClip("AVI with a \"dats\" stream");
  ASSERT_FALSE(avi.path.empty());
  const std::vector<uint8_t> mp4 = ReadBytes(clip.path);
  const std::vector<uint8_t> avi_bytes = ReadBytes(avi.path);
  std::vector<uint8_t> garbage = mp4;
  // Header intact, every packet noise: the media data sits between the first atoms and the movie.
  const size_t mdat = clip.entry["atoms"][1]["offset"].get<size_t>() + 16;
  const size_t moov = clip.entry["atoms"][2]["offset"].get<size_t>();
  uint32_t x = 12345;
  for (size_t i = mdat; i < moov && i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;
  } cases[] = {
      {"empty.mp4", {}, false},
      {"truncated.mp4", std::vector<uint8_t>(mp4.begin(), mp4.begin() + mp4.size() / 2), false},
      {"truncated.avi", std::vector<uint8_t>(avi_bytes.begin(), avi_bytes.begin() + avi_bytes.size() * 6 / 10), true},
      {"garbage.mp4", garbage, true},
      {"nostreams.mp4", NoStreamsMp4(), true},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath(c.name);
    WriteBytes(path, c.bytes);
    VideoState* p = Open(path, 0);
    EXPECT_EQ(p != nullptr, c.opens) << c.name;
    if (!p) {
      EXPECT_EQ(channel_eof[0].load(), 1) << c.name;
      continue;
    }
    play(p);
    EXPECT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 8s)) << c.name;
    const auto t0 = std::chrono::steady_clock::now();
    Close(0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s) << c.name;
  }
  // The shared event thread survived all of it.
  VideoState* p = Open(clip.path, 0);
  ASSERT_NE(p, nullptr);
  const int before = log_->PresentCount(0);
  play(p);
  EXPECT_TRUE(WaitFor([&] { return log_->PresentCount(0) > before + 3; }, 3s));
}

TEST_F(PlayerTest, FileThatVanishesWhilePlayingEndsTheChannel) {
  const std::string path = TempPath("vanishing.mp4");
  ASSERT_TRUE(CopyFile(FrontRear().path, path));
  VideoState* p = Open(path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([&] { return log_->PresentCount(0) >= 3; }, 5s));
  // The card is pulled: the data is gone from under the reader.
  std::filesystem::resize_file(path, 0);
  std::filesystem::remove(path);
  EXPECT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 8s));
  const auto t0 = std::chrono::steady_clock::now();
  Close(0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}

TEST_F(PlayerTest, CloseReturnsWhileThreadsWaitOnFullQueues) {
  VideoState* p = Open(FrontRear().path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([&] { return log_->PresentCount(0) >= 2; }, 5s));
  pause(p);  // the picture queue fills and the video thread waits for a slot
  std::this_thread::sleep_for(300ms);
  auto t0 = std::chrono::steady_clock::now();
  Close(0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  // Without the event thread nobody allocates pictures: the video thread waits for ever, unless closed.
  p = Open(FrontRear().path, 0);
  ASSERT_NE(p, nullptr);
  player_system_stop();
  play(p);
  std::this_thread::sleep_for(300ms);
  t0 = std::chrono::steady_clock::now();
  Close(0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
}

// ---- notifications reach the window on its own thread ----

class Receiver : public QObject {
 public:
  std::vector<UINT> got;
  bool on_own_thread = true;
  bool event(QEvent* e) override {
    if (e->type() != WindowMessage::EventType()) return QObject::event(e);
    got.push_back(static_cast<WindowMessage*>(e)->msg);
    on_own_thread = on_own_thread && QThread::currentThread() == thread();
    return true;
  }
};

TEST_F(PlayerTest, NotificationsArePostedToTheReceiverOnItsThread) {
  Receiver receiver;
  set_notification_receiver(&receiver);
  VideoState* p = Open(FrontRear().path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  const auto end = std::chrono::steady_clock::now() + 8s;
  while (receiver.got.empty() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(5ms);
  }
  set_notification_receiver(nullptr);
  ASSERT_EQ(receiver.got.size(), 1u);
  EXPECT_EQ(receiver.got[0], WM_USER_PLAY_NEXT);
  EXPECT_TRUE(receiver.on_own_thread);
}

// ---- the sound as the device gets it ----

// Decodes a clip's sound to signed 16-bit samples in its own layout.
std::vector<int16_t> DecodePcm(const std::string& path) {
  std::vector<int16_t> out;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(ic, nullptr);
  int idx = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  AVPacket* pkt = av_packet_alloc();
  while (idx >= 0 && av_read_frame(ic, pkt) >= 0) {
    if (pkt->stream_index == idx && ic->streams[idx]->codecpar->codec_id == AV_CODEC_ID_PCM_S16LE) {
      const int16_t* s = reinterpret_cast<const int16_t*>(pkt->data);
      out.insert(out.end(), s, s + pkt->size / 2);
    }
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&ic);
  return out;
}

class DiskAudioTest : public PlayerTest {
 protected:
  void SetUp() override {
    file_ = TempPath("disk-audio.raw");
    std::filesystem::remove(file_);
    // The disk driver writes what the callback mixed into a file, at the device's pace.
    SDL_setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    SDL_Init(SDL_INIT_AUDIO);
    SDL_AudioQuit();
    ASSERT_EQ(SDL_AudioInit("disk"), 0) << SDL_GetError();
    PlayerTest::SetUp();
  }
  void TearDown() override {
    PlayerTest::TearDown();
    SDL_AudioQuit();
    SDL_AudioInit(nullptr);
  }
  std::vector<int16_t> Written() {
    std::vector<uint8_t> b = ReadBytes(file_);
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
  }
  std::string file_;
};

TEST_F(DiskAudioTest, DeviceGetsTheClipsPcmAtTheVolume) {
  CardClip clip = FrontRear();
  ASSERT_EQ(clip.entry["audio"]["codec"], "pcm_s16le");
  const std::vector<int16_t> pcm = DecodePcm(clip.path);
  ASSERT_GT(pcm.size(), 10000u);
  VideoState* p = Open(clip.path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 10s));
  Close(0);
  const std::vector<int16_t> out = Written();
  // Find where the clip's first loud sample landed, then compare a long stretch exactly: SDL's mixer
  // scales each sample by volume / 128 into a silent buffer.
  size_t first = pcm.size() / 4;  // a stretch from a quarter into the clip
  while (first < pcm.size() && std::abs(pcm[first]) < 1000) ++first;
  ASSERT_LT(first, pcm.size());
  const int16_t target = static_cast<int16_t>(pcm[first] * 125 / 128);
  size_t at = 0;
  bool found = false;
  for (; at + 4800 < out.size() && !found; ++at) {
    if (out[at] != target) continue;
    found = true;
    for (size_t k = 0; k < 4800 && found; ++k) found = out[at + k] == static_cast<int16_t>(pcm[first + k] * 125 / 128);
  }
  EXPECT_TRUE(found) << "written " << out.size() << " samples";
}

TEST_F(DiskAudioTest, VolumeZeroIsSilence) {
  set_volume(0);
  VideoState* p = Open(FrontRear().path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 10s));
  Close(0);
  const std::vector<int16_t> out = Written();
  ASSERT_GT(out.size(), 10000u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace

// Read-outs are drawn by the renderer into each picture, with that picture's own time, whether the
// picture is uploaded as decoded or scaled first; taken off, the next picture comes clean.
class StampOverlay : public PictureOverlay {
 public:
  void Draw(const OverlayPlanes& p, double seconds) override {
    for (int r = 0; r < 8 && r < p.height; ++r) std::memset(p.plane[0] + r * p.stride[0], 235, std::min(8, p.width));
    std::lock_guard<std::mutex> lock(mutex);
    times.push_back(seconds);
  }
  std::mutex mutex;
  std::vector<double> times;
};

TEST_F(PlayerTest, OverlaysAreDrawnIntoEachPictureWithItsOwnTime) {
  const struct {
    int display_w, display_h;  // a small display makes every picture go through the scaler
  } kCases[] = {{1920, 1080}, {160, 90}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.display_w);
    player_system_stop();
    presented_.clear();
    set_display_size(c.display_w, c.display_h);
    ASSERT_EQ(player_system_start(nullptr, nullptr, nullptr, nullptr), 1);
    auto overlay = std::make_shared<StampOverlay>();
    set_channel_overlay(0, overlay);
    CardClip clip = FrontRear();
    VideoState* p = Open(clip.path, 0);
    ASSERT_NE(p, nullptr);
    play(p);
    ASSERT_TRUE(WaitFor([&] { return PresentCount(0) >= 10; }, 10s));
    pause(p);
    WaitQuiet(0, 200ms);
    std::vector<uint8_t> y, u, v;
    int w = 0, h = 0;
    ASSERT_TRUE(log_->LastPicture(0, &y, &u, &v, &w, &h));
    EXPECT_EQ(y[0], 235);
    EXPECT_EQ(y[size_t(7) * w + 7], 235);
    {
      std::lock_guard<std::mutex> lock(overlay->mutex);
      // Every picture shown was drawn on, with its own time.
      for (const Presented& shown : PresentedOn(0))
        EXPECT_NE(std::find_if(overlay->times.begin(), overlay->times.end(),
                               [&](double t) { return std::fabs(t - shown.pts) < 1e-6; }),
                  overlay->times.end())
            << shown.pts;
    }
    // Taken off: the picture decoded again after a seek is the clip's own.
    set_channel_overlay(0, nullptr);
    const int before = PresentCount(0);
    player_seek_exact(p, PresentedOn(0).back().pts);
    ASSERT_TRUE(WaitFor([&] { return PresentCount(0) > before; }, 5s));
    WaitQuiet(0, 200ms);
    ASSERT_TRUE(log_->LastPicture(0, &y, &u, &v, &w, &h));
    EXPECT_NE(y[0], 235);
    Close(0);
  }
}
