// Other cameras' GPS layouts: our records against exiftool's on files made by our own writer, and
// the layouts exiftool does not read against the writer's values.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>

#include "CameraFixtures.h"
#include "Fixtures.h"
#include "cameras/CameraGpsParser.h"
#include "ffplay/KGPSData.h"

using namespace camfix;

namespace {

bool HaveExiftool() { return std::system("exiftool -ver >/dev/null 2>&1") == 0; }

// exiftool's records: one per embedded document with a latitude, each tag's values in order.
struct OracleFix {
  double lat = NAN, lon = NAN, speed = NAN, sampleTime = NAN;
  int64_t clockMs = cameras::kNoTime;
};

int64_t ParseExifTime(const std::string& v) {
  int y, mo, d, h, mi;
  double s;
  if (std::sscanf(v.c_str(), "%d:%d:%d %d:%d:%lf", &y, &mo, &d, &h, &mi, &s) != 6) return cameras::kNoTime;
  return cameras::ClockMs(y, mo, d, h, mi, s);
}

std::vector<OracleFix> Exiftool(const std::string& path) {
  const std::string cmd = "TZ=UTC exiftool -ee -n -G3 -a -s -SampleTime -GPSDateTime -GPSLatitude -GPSLongitude "
                          "-GPSSpeed '" + path + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  std::vector<OracleFix> out;
  if (!pipe) return out;
  // Lines "[Doc3]  GPSLatitude  : 48.1": a doc's fixes follow each other, several when a doc holds a list.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> docs;
  std::vector<std::string> order;
  char line[512];
  while (std::fgets(line, sizeof line, pipe.get())) {
    char group[64], tag[64];
    char value[256] = {};
    if (std::sscanf(line, "[%63[^]]] %63s : %255[^\n]", group, tag, value) < 2) continue;
    if (!docs.count(group)) order.push_back(group);
    docs[group].emplace_back(tag, value);
  }
  for (const std::string& g : order) {
    if (g.rfind("Doc", 0) != 0) continue;
    double sampleTime = NAN;
    int64_t clock = cameras::kNoTime;
    // exiftool prints a doc's values tag by tag: the k-th latitude goes with the k-th longitude.
    std::vector<double> lat, lon, speed;
    for (const auto& [tag, value] : docs[g]) {
      if (tag == "SampleTime") sampleTime = std::atof(value.c_str());
      else if (tag == "GPSDateTime") clock = ParseExifTime(value);
      else if (tag == "GPSLatitude") lat.push_back(std::atof(value.c_str()));
      else if (tag == "GPSLongitude") lon.push_back(std::atof(value.c_str()));
      else if (tag == "GPSSpeed") speed.push_back(std::atof(value.c_str()));
    }
    for (size_t i = 0; i < lat.size(); ++i) {
      OracleFix f;
      f.lat = lat[i];
      f.lon = i < lon.size() ? lon[i] : NAN;
      f.speed = i < speed.size() ? speed[i] : NAN;
      f.sampleTime = sampleTime;
      if (i == 0) f.clockMs = clock;  // a doc's time belongs to its first fix
      out.push_back(f);
    }
  }
  return out;
}

struct OracleCase {
  const char* name;
  Bytes file;
  const char* layout;
  double speedToKmh;  // exiftool's speed unit to km/h; 0: exiftool gives none
  bool clocks;        // compare the fixes' date and time
  bool sampleTimes;   // compare the clip times with exiftool's SampleTime
};

class CameraOracle : public ::testing::TestWithParam<int> {};

std::vector<OracleCase> OracleCases() {
  const auto drive = Drive(8);
  const auto south = Drive(6, -33.8688, -151.2093);  // south and west hemispheres
  return {
      {"novatek_common_indexed", NovatekMp4(Novatek::Common, drive, true), "novatek-freegps", 1, true, false},
      {"novatek_common_south_west", NovatekMp4(Novatek::Common, south, true), "novatek-freegps", 1, true, false},
      {"novatek_older_indexed", NovatekMp4(Novatek::Older, drive, true), "novatek-freegps", 1, true, false},
      {"novatek_older_scanned", NovatekMp4(Novatek::Older, drive, false), "novatek-freegps", 1, true, false},
      {"novatek_double_scanned", NovatekMp4(Novatek::Double, south, false), "novatek-freegps", 1, true, false},
      {"novatek_xor_indexed", NovatekMp4(Novatek::Xor, drive, true), "novatek-freegps", 1, true, false},
      {"mai70", Mai70Mp4(drive), "70mai", 1, true, false},
      {"blackvue", BlackVueMp4(drive), "blackvue", 1, true, true},
      {"gopro_gps5", GoProMp4(Drive(18), 6, false), "gopro-gpmf", 3.6, true, true},
      {"thinkware", ThinkwareMp4(south), "thinkware", 1, true, true},
      {"garmin", GarminMp4(drive), "garmin", 1, true, true},
      {"camm", CammMp4(drive), "camm", 0, true, true},
  };
}

TEST_P(CameraOracle, RecordsEqualExiftools) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
  const OracleCase c = OracleCases()[size_t(GetParam())];
  SCOPED_TRACE(c.name);
  fixtures::ScratchDir dir;
  const std::string path = dir.Write(std::string(c.name) + ".mp4", c.file);
  const std::vector<OracleFix> want = Exiftool(path);
  ASSERT_FALSE(want.empty()) << "exiftool read nothing";

  KGPSData2 data;
  ASSERT_EQ(data.Load(path), KGPSData2::kCameraParser);
  EXPECT_STREQ(data.LayoutName(), c.layout);
  const cameras::CameraTrack* track = data.CameraTrack();
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->fixes.size(), want.size());
  int count = 0;
  ASSERT_NE(data.GetGpsArray(&count), nullptr);
  EXPECT_EQ(count, int(want.size()));
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    const cameras::TimedFix& f = track->fixes[i];
    EXPECT_NEAR(f.record.latitude, want[i].lat, 1e-6);
    EXPECT_NEAR(f.record.longitude, want[i].lon, 1e-6);
    if (c.speedToKmh > 0) {
      EXPECT_NEAR(f.record.speed, want[i].speed * c.speedToKmh, 0.01);
    }
    if (c.clocks && want[i].clockMs != cameras::kNoTime) {
      EXPECT_EQ(f.clockMs, want[i].clockMs);
    }
    // A doc's sample time is that of its first fix.
    if (c.sampleTimes && !std::isnan(want[i].sampleTime) && (i == 0 || want[i].sampleTime != want[i - 1].sampleTime)) {
      EXPECT_DOUBLE_EQ(f.t, want[i].sampleTime);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, CameraOracle, ::testing::Range(0, int(OracleCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(OracleCases()[size_t(info.param)].name);
                         });

}  // namespace
