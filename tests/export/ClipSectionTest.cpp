#include "export/ClipSection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

namespace fs = std::filesystem;

const std::string kPair = std::string(OVRANO_TEST_CARD_DIR) + "/NOML/NOML0001_20240501_101500_f.mp4";

struct Packet {
  int64_t pts;  // AV_TIME_BASE units
  bool key;
  std::vector<uint8_t> data;
};
struct Streams {
  std::vector<AVMediaType> types;
  std::vector<std::vector<Packet>> packets;
};

Streams ReadAll(const std::string& path) {
  Streams s;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return s;
  avformat_find_stream_info(ic, nullptr);
  for (unsigned i = 0; i < ic->nb_streams; ++i) s.types.push_back(ic->streams[i]->codecpar->codec_type);
  s.packets.resize(ic->nb_streams);
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(ic, pkt) >= 0) {
    const AVRational tb = ic->streams[pkt->stream_index]->time_base;
    s.packets[pkt->stream_index].push_back(
        {av_rescale_q(pkt->pts, tb, AV_TIME_BASE_Q), (pkt->flags & AV_PKT_FLAG_KEY) != 0,
         std::vector<uint8_t>(pkt->data, pkt->data + pkt->size)});
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&ic);
  return s;
}

class ClipSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kPair)) GTEST_SKIP() << "sample card not made";
    dir_ = fs::temp_directory_path() / ("clip-section-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool Leftovers() const {
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().extension() == ".part") return true;
    return false;
  }
  fs::path dir_;
};

// The section opens at the key picture before its start and carries every stream's packets,
// byte for byte, up to its end.
TEST_F(ClipSectionTest, CopiesThePacketsFromTheKeyPictureBeforeTheStartToTheEnd) {
  const std::string out = (dir_ / "section.mov").string();
  // The end is the time of the 51st picture as a player gives it, which rounds up to the microsecond.
  const double end = 50.0 / 30;
  const clipexport::SectionResult r = clipexport::SaveClipSection(kPair, out, 0.7, end);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NEAR(r.first, 0.5, 1e-3);  // key pictures every half second
  EXPECT_NEAR(r.last, end, 1e-3);
  EXPECT_FALSE(Leftovers());

  const Streams in = ReadAll(kPair), saved = ReadAll(out);
  int videos = 0, sounds = 0;
  for (AVMediaType t : saved.types) (t == AVMEDIA_TYPE_VIDEO ? videos : sounds) += 1;
  EXPECT_EQ(videos, 2);
  EXPECT_EQ(sounds, 1);
  int64_t total = 0;
  // The streams keep their order (video, video, sound) in the source clip.
  for (size_t s = 0, o = 0; s < in.types.size() && o < saved.types.size(); ++s) {
    if (in.types[s] != AVMEDIA_TYPE_VIDEO && in.types[s] != AVMEDIA_TYPE_AUDIO) continue;
    std::vector<const Packet*> expected;
    for (const Packet& p : in.packets[s])
      if (p.pts >= 500000 && p.pts <= std::llround(end * 1e6)) expected.push_back(&p);
    const std::vector<Packet>& got = saved.packets[o];
    SCOPED_TRACE(s);
    if (in.types[s] == AVMEDIA_TYPE_VIDEO) {
      ASSERT_EQ(got.size(), expected.size());
      EXPECT_EQ(got.size(), 36u);  // 0.5 .. 1.667 s at 30 pictures a second
      EXPECT_TRUE(got.front().key);
      EXPECT_EQ(got.front().pts, 0);
      for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].data, expected[i]->data) << i;
    } else {
      // Sound packets cover the same stretch (within one packet).
      ASSERT_FALSE(got.empty());
      EXPECT_LE(std::llabs(static_cast<long long>(got.size()) - static_cast<long long>(expected.size())), 1);
    }
    total += static_cast<int64_t>(got.size());
    ++o;
  }
  EXPECT_EQ(total, r.packets);
}

TEST_F(ClipSectionTest, SavingAgainReplacesTheFile) {
  const std::string out = (dir_ / "section.mov").string();
  ASSERT_TRUE(clipexport::SaveClipSection(kPair, out, 0.0, 1.9).ok);
  const auto whole = fs::file_size(out);
  ASSERT_TRUE(clipexport::SaveClipSection(kPair, out, 1.0, 1.2).ok);
  EXPECT_LT(fs::file_size(out), whole);
  EXPECT_FALSE(Leftovers());
}

// MPEG-TS starts its timestamps anywhere (ffmpeg: 1.4 s); the marks are the clip's own times, as the
// player shows them.
TEST_F(ClipSectionTest, TransportStreamSectionTakesTheClipsOwnTimes) {
  const std::string ts = (dir_ / "clip.ts").string();
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=d=4:s=320x240:r=30 -c:v libx264 -g 15 "
                         "-f mpegts '" + ts + "'").c_str()),
            0);
  const std::string out = (dir_ / "section.mov").string();
  const clipexport::SectionResult r = clipexport::SaveClipSection(ts, out, 1.2, 2.5);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_NEAR(r.first, 1.0, 0.05);  // the key picture before the start
  EXPECT_NEAR(r.last, 2.5, 0.05);
  const Streams saved = ReadAll(out);
  ASSERT_FALSE(saved.packets.empty());
  EXPECT_NEAR(static_cast<double>(saved.packets[0].size()), 1.5 * 30, 2);
}

// Bad requests and failures say why and leave neither the file nor a temporary one.
TEST_F(ClipSectionTest, BadRequestsAndFailuresLeaveNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string text = (dir_ / "notes.mp4").string();
  FILE* f = std::fopen(text.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a clip\n", f);
  std::fclose(f);
  struct Case {
    std::string input, output;
    double start, end;
    const char* why;
  } cases[] = {
      {kPair, "a.mov", 1.0, 1.0, "after its start"},
      {kPair, "a.mov", 1.5, 0.5, "after its start"},
      {kPair, "a.mov", -1.0, 0.5, "after its start"},
      {kPair, "a.mov", nan, 0.5, "after its start"},
      {kPair, "a.mov", 0.0, 4000.0, "longer than an hour"},
      {kPair, "a.mov", 10.0, 12.0, "nothing of"},
      {(dir_ / "missing.mp4").string(), "a.mov", 0.0, 1.0, "cannot open"},
      {text, "a.mov", 0.0, 1.0, "cannot open"},
      {kPair, "notes.mp4/a.mov", 0.0, 1.0, "cannot write"},  // a folder that is a file
      {kPair, "missing/a.mov", 0.0, 1.0, "cannot write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output + " " + std::to_string(c.start) + ".." + std::to_string(c.end));
    const std::string out = (dir_ / c.output).string();
    const clipexport::SectionResult r = clipexport::SaveClipSection(c.input, out, c.start, c.end);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(Leftovers());
  }
}

// Links planted where the file or its old temporary name would go lead nowhere: the section is
// made in a new file of its own, the link's target stays as it was. Unasked, an existing file is
// never replaced: the section takes the next free name.
TEST_F(ClipSectionTest, PlantedLinksAndExistingFilesAreLeftAlone) {
  const std::string victim = (dir_ / "victim").string();
  FILE* f = std::fopen(victim.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("keep me", f);
  std::fclose(f);
  const std::string out = (dir_ / "s.mov").string();
  fs::create_symlink(victim, out + ".part");
  fs::create_symlink(victim, out);
  clipexport::SectionResult r = clipexport::SaveClipSection(kPair, out, 0.0, 1.0);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.saved, out);
  EXPECT_FALSE(fs::is_symlink(out));  // the link was replaced as a name
  EXPECT_EQ(fs::file_size(victim), 7u);
  EXPECT_TRUE(fs::is_symlink(out + ".part"));

  const auto first = fs::file_size(out);
  r = clipexport::SaveClipSection(kPair, out, 1.0, 1.2, clipexport::Existing::kFreeName);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.saved, (dir_ / "s (2).mov").string());
  EXPECT_EQ(fs::file_size(out), first);
  r = clipexport::SaveClipSection(kPair, out, 1.0, 1.2, clipexport::Existing::kFreeName);
  EXPECT_EQ(r.saved, (dir_ / "s (3).mov").string());
  fs::remove(out + ".part");
  EXPECT_FALSE(Leftovers());
  EXPECT_EQ(fs::file_size(victim), 7u);

  EXPECT_EQ(clipexport::NumberedName("a.b.mov", 2), "a.b (2).mov");
  EXPECT_EQ(clipexport::NumberedName("noext", 12), "noext (12)");
  EXPECT_EQ(clipexport::NumberedName(".hidden", 3), ".hidden (3)");
  EXPECT_EQ(clipexport::NumberedName("x.mov", 1), "x.mov");
}

}  // namespace
