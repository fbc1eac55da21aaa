// A drive cut into files plays as one: every picture of every file once and in order, on both
// cameras, across the boundaries; seeks and steps back cross them; a missing or damaged file is
// passed; the fast speeds reach the end.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "PlayerFixture.h"
#include "ffplay/TripPlan.h"
#include "rules/PlaybackRules.h"

namespace {

constexpr int kFps = 30;
constexpr double kPicture = 1.0 / kFps;
constexpr double kSeconds = 1.5;  // each file
constexpr int kPerFile = 45;

std::string Front(int n) {
  return MakeClip("trip-front-" + std::to_string(n) + ".mp4",
                  Source(320, 240, kFps, kSeconds) + " -f lavfi -i sine=f=440:r=48000:d=" + std::to_string(kSeconds) +
                      " -c:v libx264 -preset ultrafast -g 15 -pix_fmt yuv420p -c:a aac -shortest");
}
std::string Rear(int n) {
  return MakeClip("trip-rear-" + std::to_string(n) + ".mp4",
                  Source(160, 120, kFps, kSeconds) + " -c:v libx264 -preset ultrafast -g 15 -pix_fmt yuv420p");
}

TEST(TripPlanRule, MomentsAreLaidEndToEndByTheirFrontFiles) {
  struct Case {
    const char* what;
    std::vector<std::array<std::string, kMaxChannels>> moments;
    std::vector<int64_t> starts;  // of channel 0's parts
    std::vector<std::string> rear;  // channel 1's parts ("" none); empty list: no channel 1
    std::vector<std::string> passed;
  };
  // Lengths by name: "a" 60 s, "b" 59.5 s, "bad" unreadable.
  auto length = [](const std::string& f) -> int64_t {
    if (f.rfind("a", 0) == 0) return 60000000;
    if (f.rfind("b", 0) == 0 && f != "bad") return 59500000;
    return 0;
  };
  const std::vector<Case> cases = {
      {"front only", {{"a1"}, {"b2"}, {"a3"}}, {0, 60000000, 119500000}, {}, {}},
      {"a rear missing in the middle", {{"a1", "r1"}, {"a2", ""}, {"a3", "r3"}}, {0, 60000000, 120000000},
       {"r1", "", "r3"}, {}},
      {"an unreadable front file is passed with its moment", {{"a1", "r1"}, {"bad", "r2"}, {"b3", "r3"}},
       {0, 60000000}, {"r1", "r3"}, {"bad"}},
      {"a moment without a front file is not timed", {{"a1"}, {"", "r2"}, {"a3"}}, {0, 60000000}, {"", ""}, {}},
  };
  for (const Case& c : cases) {
    const TripPlan plan = PlanTrip(c.moments, length);
    std::vector<int64_t> starts;
    for (const TripPart& p : plan.channels[0]) starts.push_back(p.start_us);
    EXPECT_EQ(starts, c.starts) << c.what;
    std::vector<std::string> rear;
    for (const TripPart& p : plan.channels[1]) rear.push_back(p.path);
    EXPECT_EQ(rear, c.rear) << c.what;
    for (size_t i = 0; i < plan.channels[1].size(); ++i)
      EXPECT_EQ(plan.channels[1][i].start_us, plan.channels[0][i].start_us) << c.what;
    EXPECT_EQ(plan.passed, c.passed) << c.what;
    EXPECT_EQ(plan.duration_us, plan.channels[0].empty() ? 0
                                                         : plan.channels[0].back().start_us +
                                                               plan.channels[0].back().duration_us)
        << c.what;
  }
}

class TripTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    if (IsSkipped()) return;
    for (int i = 0; i < 3; ++i)
      if (Front(i).empty() || Rear(i).empty()) GTEST_SKIP() << "ffmpeg cannot make the clips";
  }
  // Opens a trip of the given moments on channels 0 and 1.
  bool OpenTrip(const std::vector<std::array<std::string, kMaxChannels>>& moments, bool rear = true) {
    plan_ = PlanTrip(moments, probe_length_us);
    VideoState* p0 = FFMPOpenTrip(plan_.channels[0], 0, 0, 0);
    if (!p0) return false;
    open_[0] = p0;
    player_set_visible(p0, 1);
    if (rear && !plan_.channels[1].empty()) {
      open_[1] = FFMPOpenTrip(plan_.channels[1], 0, 1, 1);
      if (open_[1]) player_set_visible(open_[1], 1);
    }
    return true;
  }
  std::vector<std::array<std::string, kMaxChannels>> ThreeMoments() {
    return {{Front(0), Rear(0)}, {Front(1), Rear(1)}, {Front(2), Rear(2)}};
  }
  void ForAll(void (*fn)(VideoState*)) {
    for (VideoState* p : open_)
      if (p) fn(p);
  }
  // Pictures shown in order, none twice, and around each boundary (three pictures either side) none
  // missing. Away from the boundaries a loaded machine may drop a late picture, as in any clip.
  static void ExpectBoundariesWhole(const std::vector<long>& n, const char* what) {
    for (size_t i = 1; i < n.size(); ++i) ASSERT_GT(n[i], n[i - 1]) << what << ": picture " << n[i] << " again or back";
    for (long b = kPerFile; b < 3 * kPerFile; b += kPerFile)
      for (long k = b - 3; k < b + 3; ++k)
        EXPECT_TRUE(std::binary_search(n.begin(), n.end(), k)) << what << ": picture " << k << " at the boundary before " << b;
  }
  // The picture numbers (pts × fps) a channel showed, in order.
  std::vector<long> Numbers(int ch) {
    std::vector<long> n;
    for (const Presented& p : PresentedOn(ch)) n.push_back(std::lround(p.pts * kFps));
    return n;
  }
  TripPlan plan_;
};

// Every picture once and in order on both cameras, none missing at the boundaries, to the last one;
// the end is told at the trip's end only.
TEST_F(TripTest, ThreeFilesPlayAsOneWithEveryPictureOnceOnBothCameras) {
  ASSERT_TRUE(OpenTrip(ThreeMoments()));
  EXPECT_NEAR(player_duration_us(open_[0]) / 1e6, 3 * kSeconds, 0.05);
  ForAll(play);
  // No file's end is told as the clip's end.
  ASSERT_TRUE(WaitFor([this] { return player_part(open_[0]) == 2; }, 30s));
  EXPECT_EQ(notices_->Count(WM_USER_PLAY_NEXT), 0);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 30s));
  WaitFor([] { return channel_eof[1].load() == 1; }, 3s);
  for (int ch = 0; ch < 2; ++ch) {
    const std::vector<long> n = Numbers(ch);
    ASSERT_FALSE(n.empty()) << ch;
    // The start-up may pass over the first few pictures; from there on none is missing or repeated.
    EXPECT_LE(n.front(), 6) << ch;
    ExpectBoundariesWhole(n, ch == 0 ? "front" : "rear");
    EXPECT_EQ(n.back(), 3 * kPerFile - 1) << ch;
  }
  EXPECT_TRUE(WaitFor([this] { return notices_->Count(WM_USER_PLAY_NEXT) >= 1; }, 3s));
}

// A seek into the second file and a step back from the third file's first picture land on the
// right picture on both cameras.
TEST_F(TripTest, SeekAndStepBackCrossTheBoundariesOnBothCameras) {
  ASSERT_TRUE(OpenTrip(ThreeMoments()));
  ForAll(play);
  ASSERT_TRUE(WaitFor([this] { return PresentCount(0) > 3; }, 10s));
  ForAll(pause);
  const double third = plan_.channels[0][2].start_us / 1e6;
  for (VideoState* p : open_)
    if (p) player_seek_exact(p, third);
  auto shows = [this](double t) {
    return WaitFor(
        [&] {
          for (VideoState* p : open_)
            if (p && std::fabs(player_shown_pts(p) - t) > kPicture / 2) return false;
          return true;
        },
        10s);
  };
  ASSERT_TRUE(shows(third)) << player_shown_pts(open_[0]) << " " << player_shown_pts(open_[1]);
  EXPECT_EQ(player_part(open_[0]), 2);
  const double back = playback::StepBackTarget(player_shown_pts(open_[0]), player_picture_duration(open_[0]));
  for (VideoState* p : open_)
    if (p) player_seek_exact(p, back);
  ASSERT_TRUE(shows(third - kPicture)) << player_shown_pts(open_[0]) << " " << player_shown_pts(open_[1]);
  EXPECT_EQ(player_part(open_[0]), 1);
  // Into the middle of the second file, from the second: back across a boundary and past key pictures.
  const double into_second = plan_.channels[0][1].start_us / 1e6 + 0.6;
  for (VideoState* p : open_)
    if (p) player_seek_exact(p, into_second);
  ASSERT_TRUE(shows(into_second));
  EXPECT_EQ(player_part(open_[1]), 1);
}

// While playing, a seek back from the second file to the trip's start shows the first file again on
// both cameras (the pictures wait for the sound's clock to go back with them rather than being
// dropped as late, and the first picture keeps its time 0).
TEST_F(TripTest, ASeekBackWhilePlayingShowsTheFirstFileAgain) {
  ASSERT_TRUE(OpenTrip(ThreeMoments()));
  ForAll(play);
  ASSERT_TRUE(WaitFor([this] { return player_part(open_[0]) == 1 && player_shown_pts(open_[0]) > 1.8; }, 20s));
  {
    std::lock_guard<std::mutex> lock(present_mutex_);
    presented_.clear();
  }
  for (VideoState* p : open_)
    if (p) player_seek(p, 0.0);
  ASSERT_TRUE(WaitFor([this] { return PresentCount(0) > 10 && PresentCount(1) > 10; }, 10s));
  // (A picture or two from before may still be shown while the seek is taken.)
  for (int ch = 0; ch < 2; ++ch) {
    const std::vector<long> n = Numbers(ch);
    EXPECT_LT(*std::min_element(n.begin(), n.end()), kPerFile / 2) << "channel " << ch << " went on where it was";
  }
  EXPECT_EQ(player_part(open_[0]), 0);
}

// A rear file missing in the middle moment and a front file that is damaged: the trip goes on to
// its end, the front shows every picture of the files it has, the rear its two files.
TEST_F(TripTest, AMissingRearFileAndADamagedFileArePassed) {
  const std::string damaged = TempPath("trip-damaged.mp4");
  {
    std::ofstream(damaged, std::ios::binary) << "not a clip at all";
  }
  ASSERT_TRUE(OpenTrip({{Front(0), Rear(0)}, {Front(1), ""}, {damaged, Rear(1)}, {Front(2), Rear(2)}}));
  ASSERT_EQ(plan_.passed, std::vector<std::string>{damaged});
  ForAll(play);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 30s));
  WaitFor([] { return channel_eof[1].load() == 1; }, 3s);
  const std::vector<long> front = Numbers(0);
  ASSERT_FALSE(front.empty());
  ExpectBoundariesWhole(front, "front");
  EXPECT_EQ(front.back(), 3 * kPerFile - 1);
  // The rear waits out the middle moment and goes on with the last one.
  const std::vector<long> rear = Numbers(1);
  ASSERT_FALSE(rear.empty());
  EXPECT_EQ(rear.back(), 3 * kPerFile - 1);
  EXPECT_EQ(std::count_if(rear.begin(), rear.end(), [](long n) { return n >= kPerFile && n < 2 * kPerFile; }), 0);
  EXPECT_GE(std::count_if(rear.begin(), rear.end(), [](long n) { return n >= 2 * kPerFile; }), kPerFile - 2);
}

// Fast review: at 3 and 16 times the trip still reaches its last picture and its end.
TEST_F(TripTest, FastSpeedsReachTheEndOfTheTrip) {
  for (double speed : {3.0, 16.0}) {
    SCOPED_TRACE(speed);
    ASSERT_TRUE(OpenTrip(ThreeMoments()));
    ForAll(play);
    for (VideoState* p : open_)
      if (p) set_speed(p, speed);
    ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 30s));
    EXPECT_GE(Numbers(0).back(), 3 * kPerFile - 2);
    Close(1);
    Close(0);
    std::lock_guard<std::mutex> lock(present_mutex_);
    presented_.clear();
  }
}

#ifdef OVRANO_AV_BIN
// `ovrano play` of several files: one trip, every picture once, a line per boundary; with --card the
// card's catalogue finds the rear files.
TEST_F(TripTest, OvranoPlayReportsEachBoundary) {
  const std::string card = TempPath("trip-card");
  std::filesystem::create_directories(card + "/NOML");
  std::vector<std::string> fronts;
  for (int i = 0; i < 3; ++i) {
    const std::string stamp = std::string("NOML000") + std::to_string(i + 1) + "_20240501_1200" + (i == 0 ? "00" : i == 1 ? "02" : "03");
    fronts.push_back(card + "/NOML/" + stamp + "_f.mp4");
    std::filesystem::copy_file(Front(i), fronts.back(), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(Rear(i), card + "/NOML/" + stamp + "_r.mp4", std::filesystem::copy_options::overwrite_existing);
  }
  std::string cmd = std::string("SDL_AUDIODRIVER=dummy '") + OVRANO_AV_BIN + "' play --card '" + card + "'";
  for (const std::string& f : fronts) cmd += " '" + f + "'";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ASSERT_EQ(pclose(p), 0) << out;
  const nlohmann::json j = nlohmann::json::parse(out.substr(out.find('{')));
  EXPECT_EQ(j["channels"], nlohmann::json::array({0, 1}));
  EXPECT_NEAR(j["trip_s"].get<double>(), 3 * kSeconds, 0.05);
  ASSERT_EQ(j["boundaries"].size(), 2u);
  // Each boundary was crossed on channel 0 (its wall-clock gap is the benchmark's to judge) and the
  // rear showed the picture of the front's time after it.
  for (const auto& b : j["boundaries"]) {
    ASSERT_TRUE(b["gap_ms"].is_number()) << b;
    EXPECT_LE(b["offset_ms"].get<double>(), 1000 * kPicture) << b;
  }
  EXPECT_EQ(j["pts_skips"], 0);
  EXPECT_EQ(j["pts_backwards"], 0);
  EXPECT_EQ(j["presented"][0].get<int>() + j["late_drops"][0].get<int>(), 3 * kPerFile);
}
#endif

}  // namespace
