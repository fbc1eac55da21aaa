// ovrano events and ovrano trips over a card written by the camera-format writers: every planted
// moment is found within a second and nothing else is, trip distances agree with the written tracks,
// and the per-clip cache is used, and rebuilt when damaged.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "CameraFixtures.h"
#include "events/Trips.h"

namespace fs = std::filesystem;

namespace {

using camfix::Fix;

// 1 Hz fixes for 60 s from (lat, lon) at the speeds `kmh(t)`, each second's way along `course(t)`
// (GoPro's layout records no course: the positions must turn); gravity on z and a jolt of 3 g on x
// at `joltAt` (negative: none).
template <class Speed, class Course>
std::vector<Fix> Clip(double lat, double lon, int minute, int hour, Speed kmh, Course course, int joltAt = -1) {
  std::vector<Fix> out;
  double y = lat, x = lon;
  for (int i = 0; i < 60; ++i) {
    Fix f;
    f.kmh = kmh(i);
    f.course = course(i);
    f.lat = y;
    f.lon = x;
    // The next second's position at this speed and course.
    const double m = f.kmh / 3.6, c = f.course * M_PI / 180;
    y += m * std::cos(c) / 111195.0;
    x += m * std::sin(c) / (111195.0 * std::cos(y * M_PI / 180));
    f.hour = hour;
    f.minute = minute;
    f.second = i;
    f.gz = 1.0;
    if (i == joltAt) f.gx = 3.0;
    out.push_back(f);
  }
  return out;
}

camfix::Bytes GoProClip(const std::vector<Fix>& fixes, int hour, int minute) {
  camfix::Track t{"meta", "gpmd", camfix::Zeros(0), 1000, {}, {}};
  for (const Fix& f : fixes) {
    t.samples.push_back(camfix::GpmfPayload({f}, false));
    t.durations.push_back(1000);
  }
  return camfix::Mp4({t}, "", "", "", camfix::Mac1904(2023, 5, 14, hour, minute, 0));
}

void WriteFile(const fs::path& p, const camfix::Bytes& b) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(b.data(), std::streamsize(b.size()));
}

double TrackKm(const std::vector<Fix>& a) {
  double m = 0;
  for (size_t i = 1; i < a.size(); ++i) m += events::DistanceMeters(a[i - 1].lat, a[i - 1].lon, a[i].lat, a[i].lon);
  return m / 1000;
}

struct Output {
  int status = -1;
  std::vector<nlohmann::json> lines;
};

class EventsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("ovrano-events-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    card_ = root_ / "card";
    // Recording 1: 09:30-09:31, hard braking 50 -> 10 km/h from 20 s to 22 s, a jolt at 40 s.
    a_ = Clip(48.1, 11.5, 30, 9,
              [](int t) { return t < 20 ? 50.0 : t <= 22 ? 50.0 - 20.0 * (t - 20) : std::min(50.0, 10.0 + 2.0 * (t - 22)); },
              [](int) { return 0.0; }, 40);
    // Recording 2 goes on from where 1 ended, 09:31-09:32: +-3 km/h of jitter, a sharp turn from 28 s to 31 s.
    b_ = Clip(a_.back().lat + 50 / 3.6 / 111195.0, a_.back().lon, 31, 9,
              [](int t) { return 50.0 + (t % 3 - 1) * 3.0; },
              [](int t) { return t < 29 ? 0.0 : t < 32 ? 30.0 * (t - 28) : 90.0; });
    // Recording 3, an hour later: pulling away hard, 0 -> 45 km/h from 10 s to 13 s.
    c_ = Clip(48.2, 11.6, 30, 10, [](int t) { return t < 10 ? 0.0 : t < 13 ? 15.0 * (t - 10) : 45.0; },
              [](int) { return 0.0; });
    WriteFile(card_ / "DCIM/100GOPRO/GX010001.MP4", GoProClip(a_, 9, 30));
    WriteFile(card_ / "DCIM/100GOPRO/GX010002.MP4", GoProClip(b_, 9, 31));
    WriteFile(card_ / "DCIM/100GOPRO/GX010003.MP4", GoProClip(c_, 10, 30));
    // A dash camera's event clip, standing: its only event is the camera's own.
    std::vector<Fix> still = camfix::Drive(8);
    for (Fix& f : still) {
      f.kmh = 0;
      f.lat = 48.3;
      f.lon = 11.7;
      f.gx = f.gy = 0;
      f.gz = 1;
    }
    WriteFile(card_ / "BlackVue/Record/20230514_120000_EF.mp4", camfix::BlackVueMp4(still));
  }
  void TearDown() override { fs::remove_all(root_); }

  Output Ovrano(const std::string& args) {
    const std::string cmd = "XDG_CACHE_HOME='" + (root_ / "cache").string() + "' XDG_CONFIG_HOME='" +
                            (root_ / "config").string() + "' " OVRANO_BIN " " + args + " 2>/dev/null";
    Output r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    r.status = ::pclose(p);
    size_t at = 0;
    while (at < text.size()) {
      const size_t nl = text.find('\n', at);
      r.lines.push_back(nlohmann::json::parse(text.substr(at, nl - at)));
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return r;
  }
  std::vector<fs::path> CacheFiles() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root_ / "cache/ovrano-viewer/events", ec)) out.push_back(e.path());
    return out;
  }

  fs::path root_, card_;
  std::vector<Fix> a_, b_, c_;
};

struct Planted {
  const char* file;
  const char* kind;
  double t;
};

TEST_F(EventsCommand, FindsEveryPlantedEventAndNoOther) {
  const std::vector<Planted> planted = {
      {"GX010001.MP4", "hard_braking", 21}, {"GX010001.MP4", "impact", 40},
      {"GX010002.MP4", "sharp_turn", 30},  {"GX010003.MP4", "hard_acceleration", 11.5},
      {"20230514_120000_EF.mp4", "camera_event", 0},
  };
  const Output r = Ovrano("events " + card_.string());
  ASSERT_EQ(r.status, 0);
  std::vector<bool> found(planted.size());
  for (const nlohmann::json& e : r.lines) {
    SCOPED_TRACE(e.dump());
    const std::string file = fs::path(e["file"].get<std::string>()).filename().string();
    bool matched = false;
    for (size_t i = 0; i < planted.size(); ++i)
      if (file == planted[i].file && e["kind"] == planted[i].kind && std::fabs(e["t"].get<double>() - planted[i].t) <= 1.0 &&
          !found[i])
        matched = found[i] = true;
    EXPECT_TRUE(matched) << "an event nobody planted";
    EXPECT_GT(e["strength"].get<double>(), 0);
    // The camera's clock: the clip's start plus the time in the clip.
    if (file == "GX010001.MP4" && e["kind"] == "impact") {
      EXPECT_EQ(e["clock"], "2023-05-14T09:30:40");
      ASSERT_TRUE(e.contains("lat"));
      EXPECT_NEAR(e["lat"].get<double>(), a_[40].lat, 1e-6);
    }
  }
  for (size_t i = 0; i < planted.size(); ++i) EXPECT_TRUE(found[i]) << planted[i].file << " " << planted[i].kind;

  // Filters.
  const Output only = Ovrano("events " + card_.string() + " --kind impact,sharp_turn --min-strength 0.5");
  ASSERT_EQ(only.lines.size(), 2u);
  std::set<std::string> kinds;
  for (const nlohmann::json& e : only.lines) kinds.insert(e["kind"].get<std::string>());
  EXPECT_EQ(kinds, (std::set<std::string>{"impact", "sharp_turn"}));
  EXPECT_TRUE(Ovrano("events " + card_.string() + " --min-strength 100").lines.empty());
  EXPECT_NE(Ovrano("events " + card_.string() + " --kind skid").status, 0);
}

// The card's own camera: records one per frame, the seek bar's impact rule (a 1 g jolt, far below
// other cameras' threshold, is an impact here as it is a marker there) and the event moment in its
// G records.
TEST_F(EventsCommand, OwnCameraKeepsTheSeekBarRuleAndItsEventMoment) {
  const fs::path own = root_ / "own";
  auto clip = [](int jolt, int eventTime) {
    std::vector<std::string> rmc;
    std::vector<fixtures::Sample24> g;
    for (int i = 0; i < 60; ++i) {
      rmc.push_back("$GPRMC,1100" + std::string(i < 10 ? "0" : "") + std::to_string(i) +
                    ",A,4807.038,N,01131.000,E,000.0,084.4,140523,003.1,W");
      g.push_back({0.02f, -0.01f, 0.05f, eventTime});
    }
    if (jolt >= 0) g[size_t(jolt)].x = 1.0f;
    using fixtures::Atom;
    return fixtures::Ftyp() + Atom("moov", camfix::Mvhd(camfix::Mac1904(2023, 5, 14, 11, 0, 0), 60000) +
                                               fixtures::VideoTrak(60) +
                                               Atom("udta", fixtures::Gpsr(rmc) + Atom("SENS", fixtures::SensBody(g))));
  };
  WriteFile(own / "NOML/NOML0001_20230514_110000_f.mp4", clip(33, 0));
  WriteFile(own / "EVGS/EVGS0001_20230514_110100_f.mp4", clip(-1, 12));
  const Output r = Ovrano("events " + own.string());
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 2u);
  std::map<std::string, nlohmann::json> byKind;
  for (const nlohmann::json& e : r.lines) byKind[e["kind"].get<std::string>()] = e;
  ASSERT_EQ(byKind.count("impact"), 1u);
  EXPECT_DOUBLE_EQ(byKind["impact"]["t"].get<double>(), 33.0);  // frame 33 of 60 in 60 s
  EXPECT_EQ(byKind["impact"]["clock"], "2023-05-14T11:00:33");
  ASSERT_EQ(byKind.count("camera_event"), 1u);
  EXPECT_DOUBLE_EQ(byKind["camera_event"]["t"].get<double>(), 12.0);
  EXPECT_NEAR(byKind["camera_event"]["lat"].get<double>(), 48 + 7.038 / 60, 1e-6);
}

TEST_F(EventsCommand, TripDistancesAgreeWithTheTracks) {
  const Output r = Ovrano("trips " + card_.string());
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.lines.size(), 3u);  // 09:30-09:32, 10:30-10:31 (GoPro) and the BlackVue event clip
  const nlohmann::json& first = r.lines[0];
  EXPECT_EQ(first["start"], "2023-05-14T09:30:00");
  EXPECT_EQ(first["end"], "2023-05-14T09:32:00");
  EXPECT_EQ(first["clips"].size(), 2u);
  std::vector<Fix> both = a_;
  both.insert(both.end(), b_.begin(), b_.end());
  const double km = TrackKm(both);
  EXPECT_NEAR(first["distance_km"].get<double>(), km, km * 0.01);
  EXPECT_NEAR(first["max_kmh"].get<double>(), 50, 3.5);  // the jitter is not a top speed
  EXPECT_EQ(first["events"]["hard_braking"], 1);
  EXPECT_EQ(first["events"]["impact"], 1);
  EXPECT_EQ(first["events"]["sharp_turn"], 1);
  const nlohmann::json& second = r.lines[1];
  EXPECT_EQ(second["start"], "2023-05-14T10:30:00");
  const double km2 = TrackKm(c_);
  EXPECT_NEAR(second["distance_km"].get<double>(), km2, km2 * 0.01);
  EXPECT_NEAR(second["moving_s"].get<double>(), 49, 2);
  EXPECT_EQ(second["events"]["hard_acceleration"], 1);
  EXPECT_EQ(r.lines[2]["distance_km"], 0.0);
  EXPECT_EQ(r.lines[2]["events"]["camera_event"], 1);
}

TEST_F(EventsCommand, SecondRunUsesTheCache) {
  const Output first = Ovrano("events " + card_.string());
  ASSERT_EQ(first.status, 0);
  ASSERT_EQ(CacheFiles().size(), 4u);  // one per front clip
  // The clip's records change behind the cache's back (same size, same time): the cache answers.
  const fs::path clip = card_ / "DCIM/100GOPRO/GX010001.MP4";
  struct stat st;
  ASSERT_EQ(::stat(clip.c_str(), &st), 0);
  {
    // Its records (the media data) zeroed; the header with the clip's time stays.
    std::ifstream in(clip, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const size_t moov = bytes.rfind("moov");
    ASSERT_NE(moov, std::string::npos);
    std::fill(bytes.begin() + long(camfix::kMdatBody), bytes.begin() + long(moov - 4), '\0');
    WriteFile(clip, bytes);
  }
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, clip.c_str(), times, 0), 0);
  EXPECT_EQ(Ovrano("events " + card_.string()).lines, first.lines);
  // Without the cache, and once the file's time changes, the clip is read again.
  const Output fresh = Ovrano("events --no-cache " + card_.string());
  EXPECT_EQ(fresh.lines.size(), first.lines.size() - 2);
  const timespec later[2] = {st.st_atim, {st.st_mtim.tv_sec + 10, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, clip.c_str(), later, 0), 0);
  EXPECT_EQ(Ovrano("events " + card_.string()).lines, fresh.lines);
}

TEST_F(EventsCommand, DamagedCacheFileIsRebuilt) {
  const Output first = Ovrano("trips " + card_.string());
  ASSERT_EQ(first.status, 0);
  const std::vector<fs::path> files = CacheFiles();
  ASSERT_FALSE(files.empty());
  std::vector<std::string> good;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    good.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // One flipped byte, one file cut short, one of garbage.
  {
    std::fstream f(files[0], std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(good[0].size() / 2));
    f.put(char(good[0][good[0].size() / 2] ^ 0x40));
  }
  fs::resize_file(files[1], good[1].size() / 3);
  WriteFile(files[2], "not a cache entry");
  EXPECT_EQ(Ovrano("trips " + card_.string()).lines, first.lines);
  for (size_t i = 0; i < 3; ++i) {
    std::ifstream in(files[i], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), good[i]) << i;
  }
}

}  // namespace
