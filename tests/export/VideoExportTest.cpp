// The evidence export on clips made by the ffmpeg command and on the sample card: sizes and picture
// counts of each layout, the clock drawn on chosen pictures, the motion track read back by our reader
// and by exiftool, nothing left behind by a cancel or a full disk, and the command's messages.
#include "export/VideoExport.h"
#include "DecodedPictures.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "cameras/Track.h"
#include "export/CammTrack.h"
#include "export/Draw.h"
#include "export/Readouts.h"

namespace {

namespace fs = std::filesystem;
using clipexport::Layout;
using clipexport::OutputSize;

// CardExportTest skips its tests when the clip under this folder has not been made.
const std::string kCard = OVRANO_TEST_CARD_DIR;

struct Ran {
  // Stays -1 when the temporary file or the pipe cannot be made, or when the command does not exit
  // normally, for example when it is killed by a signal.
  int status = -1;
  std::string out, err;
};

// Runs a shell command, standard output and error kept apart.
Ran Shell(const std::string& command) {
  Ran r;
  // Standard error goes to a file made by mkstemp, so the pipe carries standard output alone; the
  // descriptor is closed at once and only the name is used.
  char errName[] = "/tmp/export-test-err-XXXXXX";
  const int errFd = ::mkstemp(errName);
  if (errFd < 0) return r;
  ::close(errFd);
  FILE* p = ::popen((command + " 2>" + errName).c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (FILE* e = std::fopen(errName, "r")) {
    while ((n = std::fread(buf, 1, sizeof buf, e)) > 0) r.err.append(buf, n);
    std::fclose(e);
  }
  ::unlink(errName);
  return r;
}

// Wraps the text in single quotes for the shell; an embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's turns into 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// command -v exits 0 only when the shell can find the program.
bool HaveProgram(const char* name) { return Shell(std::string("command -v ") + name + " >/dev/null").status == 0; }

using testpictures::Decode;
using testpictures::Decoded;

// The source clips are made once per suite into dir_ and shared by every test; each test writes
// into its own out-N folder under it.
class VideoExportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without ffmpeg, dir_ stays null and SetUp skips every test of the suite.
    if (!HaveProgram("ffmpeg")) return;
    // The process id in the name keeps runs at the same time apart; dir_ being set is what tells
    // TearDownTestSuite there is something to remove.
    dir_ = new fs::path(fs::temp_directory_path() / ("video-export-" + std::to_string(::getpid())));
    fs::create_directories(*dir_);
    // 2 s clips at 30 pictures a second: a moving test picture for the front, a 4:3 rear, two more
    // cameras, a white one (the brightest footage) with the camera's clock as its creation time, and
    // one whose brightness counts its pictures (16 + 11 n, modulo 200).
    const std::string d = dir_->string();
    // Pairs of lavfi input and file name; the first input also carries a second lavfi input with
    // its own sound encoder, since the text is pasted straight after -i.
    const char* kMake[] = {
        "testsrc=size=320x180:rate=30:duration=2 -f lavfi -i sine=frequency=440:duration=2 -c:a aac",
        "front.mp4",
        "testsrc2=size=160x120:rate=30:duration=2",
        "rear.mp4",
        "smptebars=size=160x90:rate=30:duration=2",
        "ch2.mp4",
        "rgbtestsrc=size=160x90:rate=30:duration=2",
        "ch3.mp4",
        "color=white:size=320x180:rate=30:duration=2 -metadata creation_time=2024-05-01T10:18:20Z",
        "white.mp4",
        "'nullsrc=size=160x90:rate=30:duration=2,geq=lum=16+mod(N*11\\,200):cb=128:cr=128'",
        "count.mp4",
    };
    for (size_t i = 0; i < std::size(kMake); i += 2) {
      const Ran r = Shell("ffmpeg -v error -y -f lavfi -i " + std::string(kMake[i]) +
                          " -c:v libx264 -preset ultrafast -pix_fmt yuv420p " + Quote(d + "/" + kMake[i + 1]));
      ASSERT_EQ(r.status, 0) << r.err;
    }
  }
  static void TearDownTestSuite() {
    if (dir_) fs::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "no ffmpeg command";
    // serial_ is raised before use, so the first test writes into out-1.
    out_ = *dir_ / ("out-" + std::to_string(++serial_));
    fs::create_directories(out_);
  }
  static std::string In(const char* name) { return (*dir_ / name).string(); }
  static std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
  }
  // Defaults that most tests change in part: the front clip alone, fast quality, 720 size and two
  // threads.
  clipexport::ExportRequest Request(const char* name) const {
    clipexport::ExportRequest rq;
    rq.front = {In("front.mp4")};
    rq.output = (out_ / name).string();
    rq.quality = clipexport::Quality::kFast;
    rq.size = OutputSize::k720;
    rq.threads = 2;
    return rq;
  }

  static fs::path* dir_;
  static int serial_;
  fs::path out_;
};
fs::path* VideoExportTest::dir_ = nullptr;
int VideoExportTest::serial_ = 0;

// ---- layouts: output size and picture count ----------------------------------------------------------

TEST_F(VideoExportTest, EachLayoutGivesItsSizeAndThePiecesPictures) {
  struct Case {
    Layout layout;
    OutputSize size;
    double from, to;
    int width, height;  // for a 320 x 180 front
    int blanks = 0;     // places no camera covers
  };
  // A to of -1 stands for the clip's end at 2 s in the count below, so kStack from 1 s gives 30
  // pictures; only the cross leaves two places uncovered.
  const Case kCases[] = {
      {Layout::kFront, OutputSize::k720, 0, -1, 1280, 720},
      {Layout::kPip, OutputSize::k720, 0.5, 1.5, 1280, 720},
      {Layout::kSide, OutputSize::k720, 0, 1, 1280, 360},
      {Layout::kStack, OutputSize::k720, 1, -1, 640, 720},
      {Layout::kGrid, OutputSize::kSource, 0.25, 1.75, 640, 360},
      {Layout::kCross, OutputSize::k720, 0, 1, 1278, 480, 2},
      {Layout::kSide, OutputSize::kSource, 0, 1, 640, 180},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(clipexport::LayoutName(c.layout));
    clipexport::ExportRequest rq = Request("layout.mp4");
    rq.layout = c.layout;
    rq.size = c.size;
    rq.from = c.from;
    rq.to = c.to;
    rq.rear = {In("rear.mp4")};
    rq.ch2 = {In("ch2.mp4")};
    rq.ch3 = {In("ch3.mp4")};
    // Every case writes layout.mp4 again, which would fail without replace.
    rq.replace = true;
    const clipexport::ExportResult r = clipexport::ExportVideo(rq);
    ASSERT_TRUE(r.ok) << r.error;
    const Decoded d = Decode(rq.output, {3});
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    // Where no camera goes (the cross's top corners) the picture is black, not left as it was.
    const clipexport::Geometry g = clipexport::LayoutGeometry(c.layout, c.size, 320, 180);
    ASSERT_EQ(g.blanks, c.blanks);
    ASSERT_EQ(d.u[0].size(), size_t(d.width / 2) * (d.height / 2));
    for (int b = 0; b < g.blanks; ++b) {
      // The middle of each blank box must be black: luma at most 24 and U within 6 of neutral 128.
      const int x = g.blank[b].x + g.blank[b].w / 2, y = g.blank[b].y + g.blank[b].h / 2;
      EXPECT_LE(d.luma[0][size_t(y) * d.width + x], 24) << b;
      EXPECT_NEAR(d.u[0][size_t(y / 2) * (d.width / 2) + x / 2], 128, 6) << b;
    }
    const double seconds = (c.to < 0 ? 2.0 : c.to) - c.from;
    // Within one picture of seconds times 30, and the export's own count must equal the pictures
    // decoded back.
    EXPECT_NEAR(d.count, seconds * 30, 1.0);
    EXPECT_EQ(r.pictures, d.count);
  }
}

// The cameras are decoded on threads of their own and run ahead of the encoder: each must put the
// picture of the front's time into the same output picture. Every place shows the clip whose
// brightness counts its pictures, so each cell tells which source picture it holds.
TEST_F(VideoExportTest, EveryCameraShowsThePictureOfTheFrontsTime) {
  const Layout kLayouts[] = {Layout::kSide, Layout::kStack, Layout::kGrid, Layout::kCross};
  const std::vector<int> chosen = {0, 1, 17, 40};
  for (const Layout layout : kLayouts) {
    SCOPED_TRACE(clipexport::LayoutName(layout));
    clipexport::ExportRequest rq = Request("same.mp4");
    rq.layout = layout;
    rq.size = OutputSize::kSource;
    rq.front = rq.rear = rq.ch2 = rq.ch3 = {In("count.mp4")};
    // 0.6 s at 30 pictures a second is 18 pictures, so output picture 17 should hold source
    // picture 35, luma 16 + 385 % 200 = 201.
    rq.from = 0.6;  // every camera starts with a seek; output picture k is source picture 18 + k
    rq.overlays = 0;
    rq.replace = true;
    const clipexport::ExportResult r = clipexport::ExportVideo(rq);
    ASSERT_TRUE(r.ok) << r.error;
    const Decoded d = Decode(rq.output, chosen);
    const clipexport::Geometry g = clipexport::LayoutGeometry(layout, OutputSize::kSource, 160, 90);
    ASSERT_EQ(d.width, g.width);
    // 1.4 s left after 0.6 s gives about 42 pictures.
    EXPECT_NEAR(d.count, (2.0 - 0.6) * 30, 1.0);
    for (size_t i = 0; i < chosen.size(); ++i) {
      ASSERT_EQ(d.luma[i].size(), size_t(d.width) * d.height);
      const double expected = 16 + (18 + chosen[i]) * 11 % 200;
      for (int c = 0; c < g.cameras; ++c) {
        const clipexport::Box cell = g.cell[c];
        double sum = 0;
        // A 4-pixel margin inside each cell keeps scaled edges out of the mean, which must come
        // within 3 of the expected luma.
        for (int y = cell.y + 4; y < cell.y + cell.h - 4; ++y)
          for (int x = cell.x + 4; x < cell.x + cell.w - 4; ++x) sum += d.luma[i][size_t(y) * d.width + x];
        EXPECT_NEAR(sum / ((cell.w - 8) * (cell.h - 8)), expected, 3.0) << "picture " << chosen[i] << " camera " << c;
      }
    }
  }
}

TEST_F(VideoExportTest, SeveralFrontFilesPlayAsOneTimeline) {
  clipexport::ExportRequest rq = Request("trip.mp4");
  rq.front = {In("front.mp4"), In("white.mp4")};
  // The timeline is front.mp4 at 0 to 2 s then white.mp4 at 2 to 4 s, so output picture 5 (about
  // 1.67 s) is in the test pattern and picture 25 (about 2.33 s) is in the white clip.
  rq.from = 1.5;  // half a second of each
  rq.to = 2.5;
  const clipexport::ExportResult r = clipexport::ExportVideo(rq);
  ASSERT_TRUE(r.ok) << r.error;
  const Decoded d = Decode(rq.output, {5, 25});
  EXPECT_NEAR(d.count, 30, 1);
  ASSERT_EQ(d.luma[0].size(), size_t(d.width) * d.height);
  // The middle of the picture: the test pattern first, then the white clip.
  auto mean = [&](const std::vector<uint8_t>& y) {
    double sum = 0;
    for (int r = d.height / 3; r < 2 * d.height / 3; ++r)
      for (int x = d.width / 3; x < 2 * d.width / 3; ++x) sum += y[size_t(r) * d.width + x];
    return sum / (d.height / 3 * (d.width / 3));
  };
  EXPECT_LT(mean(d.luma[0]), 200);
  EXPECT_GT(mean(d.luma[1]), 225);
}

TEST_F(VideoExportTest, ACameraWithoutAFileShowsItsPlaceDark) {
  clipexport::ExportRequest rq = Request("dark.mp4");
  rq.layout = Layout::kSide;
  rq.rear = {In("ch2.mp4")};  // ends at 2 s; the front goes on with the white clip
  rq.front = {In("white.mp4"), In("white.mp4")};
  rq.from = 1;
  rq.to = 3;
  rq.overlays = 0;
  const clipexport::ExportResult r = clipexport::ExportVideo(rq);
  ASSERT_TRUE(r.ok) << r.error;
  // Pictures 10 and 50 are at about 1.33 s and 2.67 s of the timeline.
  const Decoded d = Decode(rq.output, {10, 50});
  ASSERT_EQ(d.luma[1].size(), size_t(d.width) * d.height);
  const clipexport::Geometry g = clipexport::LayoutGeometry(Layout::kSide, OutputSize::k720, 320, 180);
  // The rear's cell near its top left corner: the bars' grey at 1.3 s, the dark place at 2.7 s.
  const clipexport::Box cell = g.cell[1];
  auto at = [&](const std::vector<uint8_t>& y) { return int(y[size_t(cell.y + 4) * d.width + cell.x + 4]); };
  // Above 120 luma means the bars are showing; the later picture must instead be near the dark
  // grey's luma.
  EXPECT_GT(at(d.luma[0]), 120);
  EXPECT_NEAR(at(d.luma[1]), clipexport::kDarkGrey.y, 6);
  // Its name is written in the middle of the dark place.
  int bright = 0;
  for (int y = cell.y + cell.h / 3; y < cell.y + 2 * cell.h / 3; ++y)
    for (int x = cell.x; x < cell.x + cell.w; ++x) bright += d.luma[1][size_t(y) * d.width + x] > 200;
  EXPECT_GT(bright, 50);
}

// The other cameras' files line up with the front's one by one: an empty name is a moment without a
// file, dark, and the files after it keep their places instead of moving up into it.
TEST_F(VideoExportTest, AMomentWithoutARearFileKeepsTheLaterRearInPlace) {
  clipexport::ExportRequest rq = Request("gap.mp4");
  rq.layout = Layout::kSide;
  rq.front = {In("white.mp4"), In("white.mp4"), In("white.mp4")};
  rq.rear = {In("ch2.mp4"), "", In("ch2.mp4")};
  rq.from = 1;
  rq.to = 5;
  rq.overlays = 0;
  // The same piece asked of the command, "-" standing for the second moment's missing rear.
  const std::string byCommand = (out_ / "gap-cmd.mp4").string();
  const std::string white = Quote(In("white.mp4")), rear = Quote(In("ch2.mp4"));
  // Each --rear matches the front file in the same position, so the command gets the same three
  // moments as the request; both outputs must pass the same checks.
  const std::string cmd = std::string(OVRANO_BIN) + " export --layout side --overlay none --size 720 --quality fast " +
                          "--threads 2 --from 1 --to 5 -o " + Quote(byCommand) + " --rear " + rear + " --rear - --rear " +
                          rear + " " + white + " " + white + " " + white;
  const clipexport::ExportResult r = clipexport::ExportVideo(rq);
  ASSERT_TRUE(r.ok) << r.error;
  const Ran ran = Shell(cmd);
  ASSERT_EQ(ran.status, 0) << ran.err;
  for (const std::string& out : {rq.output, byCommand}) {
    SCOPED_TRACE(out);
    // Pictures at 1.5 s (first rear), 2.5 and 3.5 s (none), 4.5 s (third rear).
    const Decoded d = Decode(out, {15, 45, 75, 105});
    const clipexport::Geometry g = clipexport::LayoutGeometry(Layout::kSide, OutputSize::k720, 320, 180);
    const clipexport::Box cell = g.cell[1];
    auto at = [&](const std::vector<uint8_t>& y) { return int(y[size_t(cell.y + 4) * d.width + cell.x + 4]); };
    for (const auto& y : d.luma) ASSERT_EQ(y.size(), size_t(d.width) * d.height);
    EXPECT_GT(at(d.luma[0]), 120);
    EXPECT_NEAR(at(d.luma[1]), clipexport::kDarkGrey.y, 6);
    EXPECT_NEAR(at(d.luma[2]), clipexport::kDarkGrey.y, 6);
    EXPECT_GT(at(d.luma[3]), 120);
  }
}

// ---- the clock drawn on the picture ------------------------------------------------------------------

// Ink of a text: pixels brighter than the band and the outline can ever be.
std::vector<bool> InkOf(const std::vector<uint8_t>& y, int width, clipexport::Box box) {
  std::vector<bool> ink;
  for (int r = box.y; r < box.y + box.h; ++r)
    for (int x = box.x; x < box.x + box.w; ++x) ink.push_back(y[size_t(r) * width + x] > 160);
  return ink;
}

// The text drawn by our own code alone, into a black picture of the same size.
std::vector<bool> Rendered(const std::string& text, int width, int height, clipexport::Box box) {
  std::vector<uint8_t> y(size_t(width) * height, 16), u(size_t(width / 2) * (height / 2), 128), v(u);
  const clipexport::Picture p{{y.data(), u.data(), v.data()}, {width, width / 2, width / 2}, width, height};
  int x0, y0;
  clipexport::ClockTextOrigin(width, height, &x0, &y0);
  // Drawn at the clock's origin and scale for this picture size, the same ones the export uses.
  clipexport::DrawText(p, x0, y0, text, clipexport::ReadoutScale(height), clipexport::kWhite);
  return InkOf(y, width, box);
}

size_t Differences(const std::vector<bool>& a, const std::vector<bool>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  // Both vectors come from the same box, so their lengths are equal and no length difference needs
  // counting.
  return n;
}

TEST_F(VideoExportTest, TheDrawnClockReadsEachPicturesOwnTime) {
  clipexport::ExportRequest rq = Request("clock.mp4");
  rq.front = {In("white.mp4")};
  rq.from = 0.5;
  rq.overlays = clipexport::kClock;
  const clipexport::ExportResult r = clipexport::ExportVideo(rq);
  ASSERT_TRUE(r.ok) << r.error;
  const std::vector<int> chosen = {0, 7, 31};
  const Decoded d = Decode(rq.output, chosen);
  // The clip's creation time is 10:18:20; picture k of the output is source picture 15 + k.
  auto expected = [](int k) {
    // Integer hundredths of the source picture's time: for k = 7 this is 22 * 100 / 30 = 73,
    // giving 10:18:20.73; for k = 31, 153 gives 10:18:21.53.
    const int hundredths = (15 + k) * 100 / 30;
    char text[40];
    std::snprintf(text, sizeof text, "2024-05-01 10:18:%02d.%02d", 20 + hundredths / 100, hundredths % 100);
    return std::string(text);
  };
  int x0, y0;
  clipexport::ClockTextOrigin(d.width, d.height, &x0, &y0);
  const int s = clipexport::ReadoutScale(d.height);
  // One box for every chosen picture, sized by picture 0's text.
  const clipexport::Box box{x0, y0, clipexport::TextWidth(expected(0), s), clipexport::TextHeight(s)};
  for (size_t i = 0; i < chosen.size(); ++i) {
    SCOPED_TRACE(expected(chosen[i]));
    ASSERT_EQ(d.luma[i].size(), size_t(d.width) * d.height);
    const std::vector<bool> seen = InkOf(d.luma[i], d.width, box);
    size_t ink = 0;
    for (bool b : Rendered(expected(chosen[i]), d.width, d.height, box)) ink += b;
    ASSERT_GT(ink, 100u);
    const size_t right = Differences(seen, Rendered(expected(chosen[i]), d.width, d.height, box));
    EXPECT_LT(right, ink / 20) << "the picture does not show its own time";
    // A picture's neighbour in time reads differently, and the comparison sees it.
    const size_t neighbour = Differences(seen, Rendered(expected(chosen[i] + 3), d.width, d.height, box));
    EXPECT_GT(neighbour, 3 * right + ink / 50);
  }
}

// ---- the motion track and the .gpx --------------------------------------------------------------------

nlohmann::json Meta(const std::string& path) {
  // An empty json when the command fails, so parse is never handed failed output and the checks on
  // its fields fail instead.
  const Ran r = Shell(std::string(OVRANO_BIN) + " meta " + Quote(path));
  EXPECT_EQ(r.status, 0) << r.err;
  return r.status == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
}

class CardExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kClip)) GTEST_SKIP() << "sample card not made";
    dir_ = fs::temp_directory_path() / ("card-export-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Exports [0.5, 1.5) of the sample clip; the result's file name.
  std::string ExportPiece() {
    clipexport::ExportRequest rq;
    rq.front = {kClip};
    rq.from = kFrom;
    rq.to = kTo;
    rq.layout = Layout::kPip;
    rq.size = OutputSize::kSource;
    rq.quality = clipexport::Quality::kFast;
    rq.overlays = clipexport::kAllOverlays;
    rq.output = (dir_ / "piece.mp4").string();
    const clipexport::ExportResult r = clipexport::ExportVideo(rq);
    EXPECT_TRUE(r.ok) << r.error;
    // The .gpx is written beside the output under the same name.
    EXPECT_EQ(r.gpx, (dir_ / "piece.gpx").string());
    return rq.output;
  }
  static constexpr double kFrom = 0.5, kTo = 1.5;
  const std::string kClip = kCard + "/NOML/NOML0004_20240501_101800_f.mp4";
  fs::path dir_;
};

TEST_F(CardExportTest, MetaReadsThePiecesPointsWithTimesFromItsStart) {
  const nlohmann::json source = Meta(kClip);
  const nlohmann::json exported = Meta(ExportPiece());
  ASSERT_TRUE(source.contains("gps") && exported.contains("gps_t"));
  // The card's own clip: record i at i x length / n (2 s, n pictures).
  const int n = source["frame_count"].get<int>();
  ASSERT_GT(n, 0);
  std::vector<std::pair<double, nlohmann::json>> want;
  for (size_t i = 0; i < source["gps"].size(); ++i) {
    // Record i is timed at i * 2 / n s; with n = 60, record 15 is at 0.5 s, is kept if valid, and
    // is expected at gps_t 0 in the piece.
    const double t = i * 2.0 / n;
    if (t >= kFrom && t < kTo && source["gps"][i]["valid"] == "A") want.push_back({t - kFrom, source["gps"][i]});
  }
  ASSERT_GT(want.size(), 10u);
  // The piece holds exactly the valid records of [0.5, 1.5), nothing more.
  ASSERT_EQ(exported["gps"].size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_NEAR(exported["gps_t"][i].get<double>(), want[i].first, 1e-4) << i;
    EXPECT_NEAR(exported["gps"][i]["latitude"].get<double>(), want[i].second["latitude"].get<double>(), 1e-6) << i;
    EXPECT_NEAR(exported["gps"][i]["longitude"].get<double>(), want[i].second["longitude"].get<double>(), 1e-6) << i;
    EXPECT_NEAR(exported["gps"][i]["speed"].get<double>(), want[i].second["speed"].get<double>(), 0.01) << i;
  }
  // The G records go along, in g.
  ASSERT_EQ(exported["gsensor"].size(), exported["gsensor_t"].size());
  EXPECT_GT(exported["gsensor"].size(), 10u);
}

TEST_F(CardExportTest, ExiftoolReadsTheSamePointsFromTheMotionTrack) {
  if (!HaveProgram("exiftool")) GTEST_SKIP() << "no exiftool";
  const std::string out = ExportPiece();
  const nlohmann::json ours = Meta(out);
  // -ee reads the embedded track, -n gives plain numbers, -j gives JSON, and -G3 prefixes each
  // record's tags with its document number, starting at Doc1.
  const Ran r = Shell("exiftool -ee -n -j -G3 -GPSLatitude -GPSLongitude " + Quote(out));
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json tags = nlohmann::json::parse(r.out)[0];
  ASSERT_GT(ours["gps"].size(), 10u);
  for (size_t i = 0; i < ours["gps"].size(); ++i) {
    const std::string doc = "Doc" + std::to_string(i + 1) + ":";
    ASSERT_TRUE(tags.contains(doc + "GPSLatitude")) << doc;
    EXPECT_NEAR(tags[doc + "GPSLatitude"].get<double>(), ours["gps"][i]["latitude"].get<double>(), 1e-6);
    EXPECT_NEAR(tags[doc + "GPSLongitude"].get<double>(), ours["gps"][i]["longitude"].get<double>(), 1e-6);
  }
}

TEST_F(CardExportTest, TheGpxBesideHoldsThePiecesPoints) {
  ExportPiece();
  std::FILE* f = std::fopen((dir_ / "piece.gpx").c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  size_t points = 0;
  // Counts every occurrence of <trkpt; at moves one past each match so the next search starts
  // after it.
  for (size_t at = 0; (at = text.find("<trkpt", at)) != std::string::npos; ++at) ++points;
  EXPECT_EQ(points, Meta((dir_ / "piece.mp4").string())["gps"].size());
}

TEST(CammRecords, ReadBackFieldsAtTheirPlaces) {
  clipexport::PieceFix fix;
  fix.lat = -33.8688;
  fix.lon = 151.2093;
  fix.kmh = 36;
  // 36 km/h is 10 m/s, so a course of 90 gives 10 east and 0 north below.
  fix.course = 90;  // due east: all of the speed east
  std::vector<uint8_t> bytes;
  clipexport::AppendCammGps(&bytes, fix, 1714558680000);
  clipexport::AppendCammAccel(&bytes, {0, 0.5f, -1, 0});
  ASSERT_EQ(bytes.size(), clipexport::kCammGpsSize + clipexport::kCammAccelSize);
  // memcpy reads the values at any byte offset, in the host's byte order.
  auto d = [&](size_t at) {
    double v;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
  };
  auto f = [&](size_t at) {
    float v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  EXPECT_EQ(bytes[2], 6);
  // The ms time comes back as whole seconds, 1714558680, less 315964800.
  EXPECT_DOUBLE_EQ(d(4), 1714558680.0 - 315964800.0);
  EXPECT_DOUBLE_EQ(d(16), fix.lat);
  EXPECT_DOUBLE_EQ(d(24), fix.lon);
  EXPECT_NEAR(f(44), 10.0f, 1e-5);  // east, m/s
  EXPECT_NEAR(f(48), 0.0f, 1e-5);   // north
  EXPECT_EQ(bytes[60 + 2], 3);
  // The third value given, -1, comes back as -9.80665 at byte 68.
  EXPECT_NEAR(f(60 + 8), -9.80665f, 1e-5);
}

// ---- nothing left behind ------------------------------------------------------------------------------

TEST_F(VideoExportTest, CancelAndFullDiskLeaveNoFile) {
  struct Case {
    const char* what;
    bool cancel;
    int64_t failAfter;
    bool tmpfs;  // a real small file system (needs root)
  };
  // Only the writes-failing case sets failWritesAfter (20000); the cancel and small-file-system
  // cases leave it at -1.
  const Case kCases[] = {
      {"cancel", true, -1, false},
      {"writes failing", false, 20000, false},
      {"small file system", false, -1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::path folder = out_ / c.what;
    fs::create_directories(folder);
    bool mounted = false;
    if (c.tmpfs) {
      // The 64 kB tmpfs needs root; otherwise the case is skipped with a printed note rather than
      // failed.
      if (::geteuid() != 0 || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) {
        std::printf("no small file system here (not root or no mount): case left out\n");
        continue;
      }
      mounted = true;
    }
    clipexport::ExportRequest rq = Request("piece.mp4");
    rq.output = (folder / "piece.mp4").string();
    // The largest size and every overlay, on the same two-second front clip.
    rq.size = OutputSize::k1080;
    rq.overlays = clipexport::kAllOverlays;
    rq.failWritesAfter = c.failAfter;
    int calls = 0;
    // The callback returns false on its tenth call; calls must then be exactly 10, so progress is
    // not reported again after the cancel.
    if (c.cancel) rq.progress = [&](const clipexport::ExportProgress&) { return ++calls < 10; };
    const clipexport::ExportResult r = clipexport::ExportVideo(rq);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.cancelled, c.cancel);
    if (c.cancel) {
      EXPECT_EQ(calls, 10);
      EXPECT_NE(r.error.find("cancel"), std::string::npos) << r.error;
    } else {
      EXPECT_NE(r.error.find("space"), std::string::npos) << r.error;
    }
    // Neither the output, a temporary file nor a .gpx may remain; front() is evaluated only when
    // the check fails, so only when the folder is not empty.
    EXPECT_TRUE(Listing(folder).empty()) << Listing(folder).front();
    // Unmounted here so the suite's folder can be removed at the end.
    if (mounted) ::umount(folder.c_str());
  }
}

// ---- the command ------------------------------------------------------------------------------------

TEST_F(VideoExportTest, BadCommandLinesSayWhatIsWrong) {
  const std::string front = Quote(In("front.mp4"));
  const std::string out = Quote((out_ / "x.mp4").string());
  fs::path locked = out_ / "locked";
  fs::create_directories(locked);
  bool lockedWorks = false;
  // Root bypasses permission bits, so as root the folder becomes a read-only tmpfs; otherwise mode
  // 0500 takes away write permission.
  if (::geteuid() == 0) lockedWorks = ::mount("tmpfs", locked.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
  else lockedWorks = ::chmod(locked.c_str(), 0500) == 0;
  struct Case {
    std::string args;
    const char* message;
  };
  std::vector<Case> cases = {
      {"-o " + out + " " + Quote(In("missing.mp4")), "no such file"},
      {"-o " + out + " --from 1.5 --to 1 " + front, "--to must come after --from"},
      {"-o " + out + " --from 3 " + front, "past the end"},
      {"-o " + out + " --from 1 --to 9 " + front, "past the end"},
      {"-o " + front + " --replace " + front, "is one of the inputs"},
      {"-o " + Quote((out_ / "nowhere" / "x.mp4").string()) + " " + front, "no such folder"},
      {"-o " + out + " --layout diagonal " + front, "unknown layout"},
      {"-o " + out + " --overlay clock,weather " + front, "unknown read-out"},
      {front, "no output file"},
  };
  // The unwritable folder case is added only when it could be set up.
  if (lockedWorks) cases.push_back({"-o " + Quote((locked / "x.mp4").string()) + " " + front, "cannot write into"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Ran r = Shell(std::string(OVRANO_BIN) + " export " + c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Errors go to standard error only; standard output stays empty on every failure.
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  if (lockedWorks && ::geteuid() == 0) ::umount(locked.c_str());
  EXPECT_FALSE(fs::exists(out_ / "x.mp4"));
}

TEST_F(VideoExportTest, TheCommandReportsProgressAndItsResult) {
  const std::string out = (out_ / "cmd.mp4").string();
  const Ran r = Shell(std::string(OVRANO_BIN) + " export --progress --layout pip --quality fast --size 720 -o " +
                      Quote(out) + " --rear " + Quote(In("rear.mp4")) + " " + Quote(In("front.mp4")));
  ASSERT_EQ(r.status, 0) << r.err;
  // Standard output is a single JSON object describing the result.
  const nlohmann::json done = nlohmann::json::parse(r.out);
  EXPECT_EQ(done["output"], out);
  EXPECT_EQ(done["pictures"].get<int>(), Decode(out, {}).count);
  EXPECT_NEAR(done["duration_s"].get<double>(), 2.0, 0.05);
  EXPECT_EQ(done["bytes"].get<int64_t>(), static_cast<int64_t>(fs::file_size(out)));
  EXPECT_GT(done["speed_x_realtime"].get<double>(), 0);
  // Every line on standard error is a progress line.
  size_t at = 0;
  while (at < r.err.size()) {
    const size_t end = r.err.find('\n', at);
    const std::string line = r.err.substr(at, end - at);
    // With exceptions turned off, a line that is not JSON parses to a discarded value whose
    // contains is false, so the check fails instead of throwing.
    EXPECT_TRUE(nlohmann::json::parse(line, nullptr, false).contains("progress")) << line;
    // A last line without a newline ends the loop, since end is npos.
    at = end == std::string::npos ? r.err.size() : end + 1;
  }
  // An existing file is replaced only when asked.
  const Ran again =
      Shell(std::string(OVRANO_BIN) + " export --quality fast -o " + Quote(out) + " " + Quote(In("front.mp4")));
  // Without --replace a second export onto the same path must fail and say the file exists.
  EXPECT_NE(again.status, 0);
  EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
}

// ---- drawing ----------------------------------------------------------------------------------------

TEST(ReadoutDrawing, EveryCharacterTheReadoutsUseHasItsOwnDots) {
  const std::string used = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.:-+/_()!";
  const uint8_t* unknown = clipexport::GlyphRows('?');
  for (size_t i = 0; i < used.size(); ++i) {
    SCOPED_TRACE(std::string(1, used[i]));
    // Each character must have dots other than those given for '?', and differ from every
    // character before it in the list.
    EXPECT_NE(clipexport::GlyphRows(used[i]), unknown);
    for (size_t j = 0; j < i; ++j)
      EXPECT_NE(std::memcmp(clipexport::GlyphRows(used[i]), clipexport::GlyphRows(used[j]), clipexport::kGlyphHeight),
                0)
          << "same dots as " << used[j];
  }
  EXPECT_EQ(clipexport::GlyphRows('k'), clipexport::GlyphRows('K'));
  // The two-byte sequence \xC2\xB0 takes the width of one character.
  EXPECT_EQ(clipexport::TextWidth("12\xC2\xB0", 2), clipexport::TextWidth("123", 2));
}

TEST(ReadoutDrawing, OverlayWordsAndClockText) {
  EXPECT_EQ(clipexport::ParseOverlays("clock,speed"), clipexport::kClock | clipexport::kSpeed);
  EXPECT_EQ(clipexport::ParseOverlays("none"), 0u);
  EXPECT_EQ(clipexport::ParseOverlays("map,g,events,heading,position"), clipexport::kMap | clipexport::kGForce |
                                                                            clipexport::kEvents | clipexport::kHeading |
                                                                            clipexport::kPosition);
  // An empty item between commas and a capitalized word both give a false result.
  EXPECT_FALSE(clipexport::ParseOverlays("clock,,speed"));
  EXPECT_FALSE(clipexport::ParseOverlays("Clock"));
  struct Case {
    int y, mo, d, h, mi;
    double s;
  };
  // 59.99 s must print as 59.99 without carrying into the next minute; %05.2f pads to the form
  // 00.50.
  const Case kTimes[] = {{2024, 2, 29, 23, 59, 59.99}, {1999, 12, 31, 0, 0, 0.5}, {2038, 1, 19, 3, 14, 7.07}};
  for (const Case& c : kTimes) {
    const int64_t ms = cameras::ClockMs(c.y, c.mo, c.d, c.h, c.mi, c.s);
    char want[40], got[40];
    std::snprintf(want, sizeof want, "%04d-%02d-%02d %02d:%02d:%05.2f", c.y, c.mo, c.d, c.h, c.mi, c.s);
    clipexport::FormatClock(ms, got, sizeof got);
    EXPECT_STREQ(got, want);
  }
}

}  // namespace

namespace {

// ---- more of the picture ----------------------------------------------------------------------------

TEST_F(VideoExportTest, TheMirroredRearIsTheRearTurnedAround) {
  std::vector<uint8_t> cells[2];
  clipexport::Box cell;
  for (int mirrored = 0; mirrored < 2; ++mirrored) {
    clipexport::ExportRequest rq = Request(mirrored ? "mirrored.mp4" : "plain.mp4");
    rq.layout = Layout::kSide;
    rq.rear = {In("ch2.mp4")};  // colour bars: a different picture at each side
    rq.front = {In("white.mp4")};
    rq.overlays = 0;
    rq.to = 0.5;
    rq.mirrorRear = mirrored;
    const clipexport::ExportResult r = clipexport::ExportVideo(rq);
    ASSERT_TRUE(r.ok) << r.error;
    const Decoded d = Decode(rq.output, {5});
    // The rear's 160 x 90 picture fitted into its cell gives the part of the cell the bars
    // actually fill.
    cell = clipexport::FitInto(clipexport::LayoutGeometry(Layout::kSide, OutputSize::k720, 320, 180).cell[1], 160, 90);
    ASSERT_EQ(d.luma[0].size(), size_t(d.width) * d.height);
    // One row through the bars.
    const int y = cell.y + cell.h / 3;
    cells[mirrored].assign(d.luma[0].begin() + size_t(y) * d.width + cell.x,
                           d.luma[0].begin() + size_t(y) * d.width + cell.x + cell.w);
  }
  // The plain row reversed must match the mirrored row in all but a twentieth of its pixels, while
  // plain and mirrored must differ in over a quarter, so bars that look alike both ways cannot
  // pass.
  std::vector<uint8_t> turned(cells[0].rbegin(), cells[0].rend());
  int far = 0, differs = 0;
  for (size_t x = 0; x < turned.size(); ++x) {
    far += std::abs(int(turned[x]) - int(cells[1][x])) > 24;
    differs += std::abs(int(cells[0][x]) - int(cells[1][x])) > 24;
  }
  EXPECT_LT(far, int(turned.size()) / 20);
  EXPECT_GT(differs, int(turned.size()) / 4);
}

// The painter's lines against the same texts drawn where they belong: units, heading, a missing fix.
TEST(ReadoutPainterTest, SpeedAndHeadingInTheChosenUnit) {
  constexpr int kW = 640, kH = 360;
  clipexport::Telemetry tm;
  clipexport::PieceFix fix;
  fix.t = 1;
  fix.lat = 35.6958;
  fix.lon = 139.805;
  fix.kmh = 100;
  fix.course = 271;
  tm.fixes.push_back(fix);
  struct Case {
    clipexport::Units units;
    double t;
    const char* text;  // what the bottom line must read
  };
  const Case kCases[] = {
      {clipexport::Units::kKmh, 1.5, "100 KM/H  271\xC2\xB0 W"},
      {clipexport::Units::kMph, 1.5, "62 MPH  271\xC2\xB0 W"},
      {clipexport::Units::kKmh, 0.5, "-- KM/H"},  // before the first fix
      {clipexport::Units::kMph, 9.0, "-- MPH"},   // the fix went stale
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::vector<uint8_t> planes[2][3];
    clipexport::Picture p[2];
    for (int i = 0; i < 2; ++i) {
      planes[i][0].assign(size_t(kW) * kH, 120);
      planes[i][1].assign(size_t(kW / 2) * (kH / 2), 128);
      planes[i][2].assign(size_t(kW / 2) * (kH / 2), 128);
      p[i] = {{planes[i][0].data(), planes[i][1].data(), planes[i][2].data()}, {kW, kW / 2, kW / 2}, kW, kH};
    }
    clipexport::ReadoutPainter painter(tm, clipexport::kSpeed | clipexport::kHeading, c.units, kW, kH);
    painter.Draw(p[0], c.t, clipexport::kNoClock);
    const int s = clipexport::ReadoutScale(kH);
    // One line's height is a label box of one character plus s; the expected line sits 2 s above
    // the bottom and 2 s from the left.
    const int lineH = clipexport::LabelBox(0, 0, "0", s).h + s;
    clipexport::DrawLabel(p[1], 2 * s, kH - 2 * s - lineH + s, c.text, s);
    // Luma and U planes must match byte for byte: the painter draws exactly this label and nothing
    // else.
    EXPECT_TRUE(planes[0][0] == planes[1][0]);
    EXPECT_TRUE(planes[0][1] == planes[1][1]);
  }
}

TEST_F(VideoExportTest, ADamagedFrontGivesWhatItHoldsOrAReasonAndNoStrayFile) {
  // The movie header first, as cameras that survive a power cut write it: a cut file keeps its pictures.
  const fs::path headFirst = out_ / "head-first.mp4";
  // +faststart puts the movie header at the start of the file, so cutting it in half leaves the
  // header and the first pictures readable.
  const Ran remux = Shell("ffmpeg -v error -y -i " + Quote(In("front.mp4")) + " -c copy -movflags +faststart " +
                          Quote(headFirst.string()));
  ASSERT_EQ(remux.status, 0) << remux.err;
  struct Case {
    const char* name;
    fs::path from;
    double keep;       // share of the file kept
    bool noiseAtHead;  // its first 4 kB overwritten
    bool gives;        // the pictures before the cut are exported
  };
  const Case kCases[] = {
      {"cut-head-first.mp4", headFirst, 0.5, false, true},
      {"cut-head-last.mp4", In("front.mp4"), 0.5, false, false},  // no movie header left
      {"noise.mp4", In("front.mp4"), 1.0, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path damaged = out_ / c.name;
    fs::copy_file(c.from, damaged, fs::copy_options::overwrite_existing);
    // keep 1.0 leaves the full length, for the case that only overwrites the start.
    fs::resize_file(damaged, static_cast<uintmax_t>(fs::file_size(c.from) * c.keep));
    if (c.noiseAtHead) {
      std::FILE* f = std::fopen(damaged.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      for (int i = 0; i < 4096; ++i) std::fputc((i * 7919) & 0xFF, f);
      std::fclose(f);
    }
    const fs::path folder = out_ / (std::string(c.name) + "-out");
    fs::create_directories(folder);
    clipexport::ExportRequest rq = Request("x.mp4");
    rq.front = {damaged.string()};
    rq.output = (folder / "x.mp4").string();
    const clipexport::ExportResult r = clipexport::ExportVideo(rq);
    EXPECT_EQ(r.ok, c.gives) << r.error;
    if (c.gives) {
      // The two-second source has 60 pictures, and half the file should keep more than 10 of them
      // and fewer than 55.
      EXPECT_GT(r.pictures, 10);
      EXPECT_LT(r.pictures, 55);
      EXPECT_EQ(Decode(rq.output, {}).count, r.pictures);
    } else {
      EXPECT_FALSE(r.error.empty());
      EXPECT_TRUE(Listing(folder).empty()) << Listing(folder).front();
    }
  }
}

}  // namespace
