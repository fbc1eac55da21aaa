// Clips as today's cameras write them, made by the ffmpeg command: every codec family plays with
// its sound, a clip without sound keeps time by its pictures, MPEG-TS seeks by time, a stream
// without a decoder is refused, and an H.265 front keeps in step with an H.264 rear.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "PlayerFixture.h"

namespace {

const char* kTone = " -f lavfi -i sine=f=440:d=2:sample_rate=48000";
const char* kQuietX265 = " -x265-params log-level=error";

struct Family {
  const char* name;
  std::string args;
  bool sound;
};

std::vector<Family> Families() {
  const std::string src = Source(320, 240, 30);
  return {
      {"h264_aac.mp4", src + kTone + " -c:v libx264 -pix_fmt yuv420p -c:a aac", true},
      {"hevc_pcm.mov", src + kTone + " -c:v libx265" + kQuietX265 + " -pix_fmt yuv420p -c:a pcm_s16le", true},
      {"hevc_aac.mp4", src + kTone + " -c:v libx265" + kQuietX265 + " -tag:v hvc1 -c:a aac", true},
      {"mjpeg_pcm.avi", src + kTone + " -c:v mjpeg -q:v 5 -pix_fmt yuvj420p -c:a pcm_s16le", true},
      {"mpeg4_mp3.avi", src + kTone + " -c:v mpeg4 -q:v 5 -c:a libmp3lame", true},
      {"vp9_opus.mkv", src + kTone + " -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus", true},
      {"av1_aac.mkv", src + kTone + " -c:v libaom-av1 -cpu-used 8 -row-mt 1 -c:a aac", true},
      {"h264_aac.ts", src + kTone + " -c:v libx264 -pix_fmt yuv420p -c:a aac -f mpegts", true},
      {"h264_aac51.mp4", src + " -f lavfi -i sine=f=440:d=2 -c:v libx264 -c:a aac -ac 6", true},
      {"h264_aac_mono.mkv", src + kTone + " -c:v libx264 -c:a aac -ac 1", true},
      {"h264_nosound.mp4", src + " -c:v libx264 -pix_fmt yuv420p", false},
  };
}

std::string FamilyArgs(const std::string& name) {
  for (const Family& f : Families())
    if (name == f.name) return f.args;
  return {};
}

class CodecTest : public PlayerTest {};

TEST_F(CodecTest, EveryCodecFamilyPlaysItsPicturesAndSoundToTheEnd) {
  for (const Family& f : Families()) {
    SCOPED_TRACE(f.name);
    const std::string path = MakeClip(f.name, f.args);
    if (path.empty()) {
      ADD_FAILURE() << "ffmpeg could not make the clip";
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(present_mutex_);
      presented_.clear();
    }
    {
      std::lock_guard<std::mutex> lock(notices_->mutex);
      notices_->seen.clear();
    }
    VideoState* p = Open(path, 0);
    ASSERT_NE(p, nullptr);
    play(p);
    ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 15s));
    EXPECT_TRUE(WaitFor([&] { return notices_->Count(WM_USER_PLAY_NEXT) == 1; }, 2s));
    EXPECT_EQ(notices_->Count(WM_USER_FILE_CLOSE), 0);
    const PlayerCounters c = player_counters(p);
    // 60 pictures, all decoded; most shown (how many is the benchmark's figure: a loaded machine drops).
    EXPECT_GE(c.decoded, 60 - 2);
    EXPECT_GE(c.presented, 60 * 2 / 3) << "decoded " << c.decoded << ", late " << c.late_drops;
    if (f.sound)
      EXPECT_GT(c.audio_bytes, 48000) << "about a second of sound at least";
    else
      EXPECT_EQ(player_audio_stream(p), -1);
    // Times run from the clip's start whatever the container's first timestamp (MPEG-TS: 1.4 s).
    const std::vector<Presented> shown = PresentedOn(0);
    ASSERT_FALSE(shown.empty());
    EXPECT_LT(shown.front().pts, 0.4);
    EXPECT_NEAR(shown.back().pts, 2.0, 0.2);
    Close(0);
  }
}

// A stream FFmpeg has no decoder for gives the file-close notice and nothing worse; the engine
// then plays the next clip.
TEST_F(CodecTest, VideoWithoutADecoderIsRefusedWithFileClose) {
  const std::string good = MakeClip("h264_aac.mp4", FamilyArgs("h264_aac.mp4"));
  ASSERT_FALSE(good.empty());
  // The same clip with its sample description renamed to a code no decoder knows.
  std::ifstream in(good, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Every "avc1": the brand list names it too.
  size_t renamed = 0;
  for (size_t at = bytes.find("avc1"); at != std::string::npos; at = bytes.find("avc1", at + 4), ++renamed)
    bytes.replace(at, 4, "zq9x");
  ASSERT_GT(renamed, 0u);
  const std::string bad = TempPath("unknown-codec.mp4");
  std::ofstream(bad, std::ios::binary) << bytes;

  VideoState* p = Open(bad, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([&] { return notices_->Count(WM_USER_FILE_CLOSE) == 1; }, 3s));
  EXPECT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 1s));
  EXPECT_EQ(log_->PresentCount(0), 0);
  Close(0);
  p = Open(good, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  EXPECT_TRUE(WaitFor([&] { return log_->PresentCount(0) > 5; }, 3s));
}

// Without sound the pictures keep time by their own clock: paced at their rate (at any speed),
// pause holds, a seek lands where asked, and the end posts the next clip.
TEST_F(CodecTest, ClipWithoutSoundPlaysPausesSeeksAndEnds) {
  const std::string path = MakeClip("nosound36.mp4", Source(320, 240, 36, 3.0) + " -c:v libx264 -g 12");
  ASSERT_FALSE(path.empty());
  VideoState* p = Open(path, 0);
  ASSERT_NE(p, nullptr);
  play(p);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(0) >= 20; }, 5s));
  pause(p);
  std::this_thread::sleep_for(100ms);
  const int held = PresentCount(0);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(PresentCount(0), held);
  // A seek while paused shows the sought moment.
  player_seek_exact(p, 2.0);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(0) == held + 1; }, 3s));
  EXPECT_NEAR(PresentedOn(0).back().pts, 2.0, 1.0 / 72);
  // Paced at 36 pictures a second, then twice that at speed 2.0.
  const auto t0 = std::chrono::steady_clock::now();
  const double from = PresentedOn(0).back().pts;
  play(p);
  ASSERT_TRUE(WaitFor([&] { return PresentedOn(0).back().pts >= from + 0.5; }, 3s));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GT(took, 0.4);
  EXPECT_LT(took, 0.9);
  set_speed(p, 2.0);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1; }, 5s));
  EXPECT_TRUE(WaitFor([&] { return notices_->Count(WM_USER_PLAY_NEXT) == 1; }, 2s));
  // Steady pacing: the median gap between shown pictures is the picture's duration at 1.0.
  auto times = log_->Presents(0);
  std::vector<double> gaps;
  for (size_t i = 1; i < times.size() && i < static_cast<size_t>(held); ++i)
    gaps.push_back((times[i].time_us - times[i - 1].time_us) / 1e6);
  ASSERT_GT(gaps.size(), 10u);
  std::sort(gaps.begin(), gaps.end());
  EXPECT_NEAR(gaps[gaps.size() / 2], 1.0 / 36, 0.006);
}

// MPEG-TS starts its timestamps anywhere: a seek by time lands at that time of the clip.
TEST_F(CodecTest, TransportStreamSeeksToATime) {
  const std::string path = MakeClip("h264_aac.ts", FamilyArgs("h264_aac.ts"));
  ASSERT_FALSE(path.empty());
  VideoState* p = Open(path, 0);
  ASSERT_NE(p, nullptr);
  pause(p);
  for (double target : {1.5, 0.5, 1.0}) {
    SCOPED_TRACE(target);
    const int before = PresentCount(0);
    player_seek_exact(p, target);
    ASSERT_TRUE(WaitFor([&] { return PresentCount(0) > before; }, 3s));
    std::this_thread::sleep_for(200ms);
    EXPECT_NEAR(PresentedOn(0).back().pts, target, 1.0 / 60);
  }
  // An ordinary seek lands on the key picture nearest before (libx264: every 250 pictures, so 0).
  const int before = PresentCount(0);
  play(p);
  player_seek(p, 1.0);
  ASSERT_TRUE(WaitFor([&] { return PresentCount(0) > before + 10; }, 3s));
  EXPECT_GT(player_counters(p).audio_bytes, 0);
}

// An H.265 front and an H.264 rear: the rear shows the moment the front shows.
TEST_F(CodecTest, HevcFrontAndH264RearStayInStep) {
  const std::string front = MakeClip("front_hevc.mp4", Source(640, 360, 30, 3.0) + kTone + " -c:v libx265" +
                                                           kQuietX265 + " -tag:v hvc1 -c:a aac");
  const std::string rear = MakeClip("rear_h264.mp4", Source(320, 240, 30, 3.0) + " -c:v libx264");
  ASSERT_FALSE(front.empty() || rear.empty());
  VideoState* p0 = Open(front, 0);
  VideoState* p1 = Open(rear, 1);
  ASSERT_TRUE(p0 && p1);
  play(p0);
  play(p1);
  ASSERT_TRUE(WaitFor([] { return channel_eof[0].load() == 1 && channel_eof[1].load() == 1; }, 10s));
  const std::vector<Presented> f = PresentedOn(0), r = PresentedOn(1);
  ASSERT_GT(f.size(), 80u);
  ASSERT_GT(r.size(), 80u);
  const double duration = 1.0 / 30;
  int missing = 0;
  for (const Presented& x : f) {
    if (x.pts < r.front().pts) continue;
    if (std::none_of(r.begin(), r.end(), [&](const Presented& y) { return std::fabs(y.pts - x.pts) < duration / 2; }))
      ++missing;
  }
  // A loaded machine may cost the rear a few pictures; a rear out of step misses most moments.
  EXPECT_LE(missing, static_cast<int>(f.size() / 10)) << "of " << f.size();
  EXPECT_GT(player_counters(p0).audio_bytes, 0);
}

// Bad input gets its notice or plays; it never hangs the engine, and the next clip plays after it.
TEST_F(CodecTest, BadInputEndsWithItsNoticeOrPlays) {
  const std::string good = MakeClip("h264_aac.mp4", FamilyArgs("h264_aac.mp4"));
  const std::string ts = MakeClip("h264_aac.ts", FamilyArgs("h264_aac.ts"));
  ASSERT_FALSE(good.empty() || ts.empty());
  auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  auto write = [](const std::string& name, const std::string& bytes) {
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  // Garbage in place of the pictures and sound, the headers kept.
  std::string garbage = read(good);
  const size_t mdat = garbage.find("mdat");
  ASSERT_NE(mdat, std::string::npos);
  uint32_t x = 12345;
  for (size_t i = mdat + 4; i < garbage.size() && i < mdat + 4 + 200000; ++i) {
    x = x * 1103515245 + 12345;
    garbage[i] = static_cast<char>(x >> 16);
  }
  const std::string bytes = read(ts);
  struct Case {
    const char* name;
    std::string path;
    int audio_stream;  // the stream that must sound; -1: none must; -2: anything goes
  } cases[] = {
      {"garbage data", write("garbage.mp4", garbage), -2},
      {"transport stream cut inside a packet", write("cut.ts", bytes.substr(0, bytes.size() / 2 + 101)), 1},
      {"sound without pictures", MakeClip("aac_only.mp4", std::string(kTone).substr(1) + " -c:a aac"), 0},
      {"8192x4320 H.265", MakeClip("hevc8k.mp4", "-f lavfi -i color=c=gray:s=8192x4320:d=0.2:r=10 -c:v libx265" +
                                                  std::string(kQuietX265) + " -preset ultrafast"), -1},
      {"two sound streams", MakeClip("two_sounds.mkv", Source(320, 240, 30) + kTone +
                                                         " -f lavfi -i anullsrc=d=2 -map 0:v -map 1:a -map 2:a -c:v "
                                                         "libx264 -c:a aac -shortest"), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.path.empty());
    {
      std::lock_guard<std::mutex> lock(notices_->mutex);
      notices_->seen.clear();
    }
    VideoState* p = Open(c.path, 0);
    if (p) {
      play(p);
      if (c.audio_stream >= 0) {
        EXPECT_TRUE(WaitFor([&] { return player_counters(p).audio_bytes > 0; }, 5s));
        const int playing = player_audio_stream(p);
        EXPECT_TRUE(playing == c.audio_stream || playing == -1) << playing;  // -1: already played out
      }
      EXPECT_TRUE(WaitFor([&] { return notices_->Count(WM_USER_PLAY_NEXT) + notices_->Count(WM_USER_FILE_CLOSE) > 0; }, 15s));
      Close(0);
    }
  }
  // The engine still plays.
  const int before = log_->PresentCount(0);
  ASSERT_NE(Open(good, 0), nullptr);
  play(open_[0]);
  EXPECT_TRUE(WaitFor([&] { return log_->PresentCount(0) > before + 5; }, 5s));
}

// A card's "clip" that is really a playlist, or whose name reads as an FFmpeg protocol, opens
// nothing else: the engine plays local files of the containers it knows only.
TEST_F(CodecTest, PlaylistsAndProtocolNamesOpenNothingElse) {
  const std::string real = MakeClip("h264_nosound.mp4", FamilyArgs("h264_nosound.mp4"));
  ASSERT_FALSE(real.empty());
  const std::string playlist = TempPath("playlist.mp4");
  std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile:" << real << "\n#EXT-X-ENDLIST\n";
  const std::string ffconcat = TempPath("list.mov");
  std::ofstream(ffconcat) << "ffconcat version 1.0\nfile '" << real << "'\n";
  for (const std::string& path : {playlist, ffconcat, "concat:" + real + "|" + real, "subfile:" + real}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(count_video_streams(path.c_str()), 0);
    EXPECT_EQ(Open(path, 0), nullptr);
    EXPECT_EQ(log_->PresentCount(0), 0);
  }
  // The real clip still opens.
  EXPECT_EQ(count_video_streams(real.c_str()), 1);
}

}  // namespace
