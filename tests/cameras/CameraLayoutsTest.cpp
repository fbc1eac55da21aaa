// Other cameras' GPS layouts: our records against exiftool's on files made by our own writer, and
// the layouts exiftool does not read against the writer's values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "CameraFixtures.h"
#include "Fixtures.h"
#include "cameras/families/Families.h"
#include "cameras/layouts/Layouts.h"
#include "ffplay/CameraGpsParser.h"
#include "ffplay/KGPSData.h"
#include "ffplay/ParserCommon.h"
#include "ffplay/SeiUserData.h"
#include "ffplay/SeiUserDataKind.h"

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

// `raw`: the tags exiftool gives a drone camera's GPRI records (GPSLatitudeRaw, ...), shown only
// with its unknown tags.
std::vector<OracleFix> Exiftool(const std::string& path, bool raw = false) {
  const std::string cmd =
      raw ? "TZ=UTC exiftool -ee -u -n -G3 -a -s -SampleTime -GPSDateTimeRaw -GPSLatitudeRaw -GPSLongitudeRaw "
            "-GPSSpeedRaw '" + path + "' 2>/dev/null"
          : "TZ=UTC exiftool -ee -n -G3 -a -s -SampleTime -GPSDateTime -GPSLatitude -GPSLongitude "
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
    std::vector<int64_t> clocks;
    for (auto [tag, value] : docs[g]) {
      if (raw && tag.size() > 3 && tag.compare(tag.size() - 3, 3, "Raw") == 0) tag.resize(tag.size() - 3);
      if (tag == "SampleTime") sampleTime = std::atof(value.c_str());
      else if (tag == "GPSDateTime") clocks.push_back(clock = ParseExifTime(value));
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
      if (lat.size() > 1 && clocks.size() == lat.size()) f.clockMs = clocks[i];  // a time in every record
      else if (i == 0) f.clockMs = clock;  // a doc's time belongs to its first fix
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
  bool raw = false;   // exiftool's GPRI tags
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
      {"novatek_vantrue_s1_indexed", NovatekMp4(Novatek::VantrueS1, south, true), "novatek-freegps", 1, true, false},
      {"mai70", Mai70Mp4(drive), "70mai", 1, true, false},
      {"blackvue", BlackVueMp4(drive), "blackvue", 1, true, true},
      {"gopro_gps5", GoProMp4(Drive(18), 6, false), "gopro-gpmf", 3.6, true, true},
      {"gopro_gpri", GoProGpriMp4(Drive(12), 4), "gopro-gpmf", 3.6, true, true, true},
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
  const std::vector<OracleFix> want = Exiftool(path, c.raw);
  ASSERT_FALSE(want.empty()) << "exiftool read nothing";
  if (c.raw) {
    for (const OracleFix& w : want) ASSERT_NE(w.clockMs, cameras::kNoTime) << "exiftool gave a record no time";
  }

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

namespace {

const cameras::CameraTrack* LoadTrack(KGPSData2* data, const std::string& path) {
  return data->Load(path) == KGPSData2::kCameraParser ? data->CameraTrack() : nullptr;
}

// GPS9 gives every fix its own UTC time; ACCL the G values (m/s^2 with a scale).
TEST(CameraLayouts, GoProGps9AndAcclAgainstTheWritersValues) {
  const auto drive = Drive(12);
  fixtures::ScratchDir dir;
  KGPSData2 data;
  const cameras::CameraTrack* t = LoadTrack(&data, dir.Write("gps9.mp4", GoProMp4(drive, 4, true)));
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(data.LayoutName(), "gopro-gpmf");
  ASSERT_EQ(t->fixes.size(), drive.size());
  ASSERT_EQ(t->g.size(), drive.size());
  for (size_t i = 0; i < drive.size(); ++i) {
    SCOPED_TRACE(i);
    const Fix& w = drive[i];
    EXPECT_NEAR(t->fixes[i].record.latitude, w.lat, 1e-6);
    EXPECT_NEAR(t->fixes[i].record.longitude, w.lon, 1e-6);
    EXPECT_NEAR(t->fixes[i].record.speed, w.kmh, 0.01);
    EXPECT_EQ(t->fixes[i].clockMs, cameras::ClockMs(w.year, w.month, w.day, w.hour, w.minute, w.second));
    EXPECT_TRUE(t->fixes[i].clockUtc);
    EXPECT_NEAR(t->fixes[i].t, double(i / 4) + (i % 4) * 0.25, 1e-9);  // 4 fixes spread over each second
    EXPECT_NEAR(t->g[i].sample.x, w.gx, 0.005);
    EXPECT_NEAR(t->g[i].sample.y, w.gy, 0.005);
    EXPECT_NEAR(t->g[i].sample.z, w.gz, 0.005);
  }
  // Looked up by play time: the last record at or before it.
  EXPECT_EQ(data.GpsIndexAt(-1), 0);
  EXPECT_EQ(data.GpsIndexAt(1.3), 5);
  EXPECT_EQ(data.GpsIndexAt(100), 11);
}

// Newer cameras write each position twice, as GPS9 and as GPS5: read once, from GPS9 (its own
// time in every fix), in clip-time order.
TEST(CameraLayouts, GoProGps9BesideGps5IsReadOnce) {
  const auto drive = Drive(4);
  const Bytes b = GpmfPayload(drive, false) + GpmfPayload(drive, true);
  cameras::CameraTrack t;
  cameras::DecodeGpmf(reinterpret_cast<const uint8_t*>(b.data()), b.size(), 0.0, 1.0, &t);
  ASSERT_EQ(t.fixes.size(), drive.size());
  for (size_t i = 0; i < drive.size(); ++i) {
    const Fix& w = drive[i];
    EXPECT_EQ(t.fixes[i].clockMs, cameras::ClockMs(w.year, w.month, w.day, w.hour, w.minute, w.second)) << i;
    EXPECT_NEAR(t.fixes[i].t, 0.25 * double(i), 1e-9);
  }
}

// A drone camera's GPRI: position, altitude, speed and track of each record; its time on the
// camera's system clock, made UTC by the SYST pairs wherever they lie in the payload.
TEST(CameraLayouts, GoProGpriAgainstTheWritersValues) {
  const auto drive = Drive(4);
  struct Case {
    const char* what;
    GpriLayout layout;
    size_t fixes;
    bool clocks;
  } cases[] = {
      {"two SYST pairs before the GPS", {}, 4, true},
      {"SYST after the GPS", {2, false}, 4, true},
      {"one SYST pair: its offset", {1}, 4, true},
      {"no SYST: no time", {0}, 4, false},
      {"SYST pairs giving 1970: no time", {2, true, "JlllSSSSBB", 30, -1684000000000LL}, 4, false},
      {"no TYPE: the common layout", {2, true, ""}, 4, true},
      {"longer records than the fields", {2, true, "JlllSSSSBB", 36}, 4, true},
      {"a type letter unknown", {2, true, "JlllSSSSBX"}, 0, false},
      {"records shorter than the TYPE", {2, true, "JlllSSSSBB", 28}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = GpriPayload(drive, c.layout);
    cameras::CameraTrack t;
    cameras::DecodeGpmf(reinterpret_cast<const uint8_t*>(b.data()), b.size(), 5.0, 1.0, &t);
    ASSERT_EQ(t.fixes.size(), c.fixes);
    for (size_t i = 0; i < t.fixes.size(); ++i) {
      SCOPED_TRACE(i);
      const cameras::TimedFix& f = t.fixes[i];
      EXPECT_NEAR(f.record.latitude, drive[i].lat, 1e-7);
      EXPECT_NEAR(f.record.longitude, drive[i].lon, 1e-7);
      EXPECT_NEAR(f.record.speed, drive[i].kmh, 0.02);
      EXPECT_NEAR(f.record.course, drive[i].course, 0.005);
      EXPECT_NEAR(f.altitude, 120.5, 1e-9);
      EXPECT_NEAR(f.t, 5.0 + 0.25 * double(i), 1e-9);
      EXPECT_EQ(f.clockMs, c.clocks ? GpriUtcMs(drive[i]) : cameras::kNoTime);
      EXPECT_EQ(f.clockUtc, c.clocks);
    }
  }
  // A camera with GPS of its own on the drone: its fixes, the drone's only while it has no fix.
  Bytes own = GpmfPayload(drive, false);
  Bytes ownNoFix = own;
  ownNoFix.replace(ownNoFix.find("GPSF") + 8, 4, BE32(0));
  for (const auto& [payload, altitude] : {std::pair{own, 512.0}, std::pair{ownNoFix, 120.5}}) {
    const Bytes b = payload + GpriPayload(drive);
    cameras::CameraTrack t;
    cameras::DecodeGpmf(reinterpret_cast<const uint8_t*>(b.data()), b.size(), 0.0, 1.0, &t);
    ASSERT_EQ(t.fixes.size(), drive.size());
    for (const cameras::TimedFix& f : t.fixes) EXPECT_NEAR(f.altitude, altitude, 1e-9);
  }
}

TEST(CameraLayouts, TeslaSeiAgainstTheWritersValues) {
  std::vector<TeslaFrame> frames;
  for (int i = 0; i < 40; ++i) {
    TeslaFrame f;
    f.gear = i < 20 ? 1 : 2;
    f.speed = 10.0f + i;
    f.pedal = 0.25f;
    f.steering = -12.5f + i;
    f.left = i % 2;
    f.right = i % 3 == 0;
    f.brake = i >= 30;
    f.autopilot = 3;
    f.lat = 37.4 + i * 1e-5;
    f.lon = -122.1 - i * 1e-5;
    f.heading = 270.5;
    f.ax = 0.5;
    f.ay = -0.25;
    f.az = 9.80665;
    frames.push_back(f);
  }
  frames[5].lat = NAN;   // no fix here
  frames[6].lat = 200;   // off the earth
  frames[7].ax = 1e300;  // implausible G
  fixtures::ScratchDir dir;
  KGPSData2 data;
  const cameras::CameraTrack* t = LoadTrack(&data, dir.Write("tesla.mp4", TeslaMp4(frames)));
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(data.LayoutName(), "tesla-sei");
  ASSERT_EQ(t->drive.size(), frames.size());
  EXPECT_EQ(t->fixes.size(), frames.size() - 2);
  EXPECT_EQ(t->g.size(), frames.size() - 1);
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    const cameras::DriveState& d = t->drive[i];
    EXPECT_NEAR(d.t, i / 36.0, 1e-9);
    EXPECT_EQ(d.gear, frames[i].gear);
    EXPECT_FLOAT_EQ(d.speedMps, frames[i].speed);
    EXPECT_FLOAT_EQ(d.pedal, 0.25f);
    EXPECT_FLOAT_EQ(d.steering, frames[i].steering);
    EXPECT_EQ(d.blinkLeft, frames[i].left);
    EXPECT_EQ(d.blinkRight, frames[i].right);
    EXPECT_EQ(d.brake, frames[i].brake);
    EXPECT_EQ(d.autopilot, 3);
  }
  const cameras::TimedFix& f = t->fixes[0];
  EXPECT_DOUBLE_EQ(f.record.latitude, 37.4);
  EXPECT_DOUBLE_EQ(f.record.longitude, -122.1);
  EXPECT_NEAR(f.record.speed, 36.0, 1e-4);
  EXPECT_DOUBLE_EQ(f.record.course, 270.5);
  EXPECT_NEAR(t->g[0].sample.z, 1.0f, 1e-6);
}

// G values of the layouts that carry them, against the writer's.
TEST(CameraLayouts, GValuesOfNovatekBlackVueAndThinkware) {
  const auto drive = Drive(6);
  struct Case {
    const char* name;
    Bytes file;
    double tolerance;
  } cases[] = {
      {"novatek_common", NovatekMp4(Novatek::Common, drive, true), 1.0 / 256},
      {"novatek_double", NovatekMp4(Novatek::Double, drive, false), 1e-3},
      {"blackvue", BlackVueMp4(drive), 0.006},
      {"thinkware", ThinkwareMp4(drive), 1.0 / 512},
  };
  fixtures::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KGPSData2 data;
    const cameras::CameraTrack* t = LoadTrack(&data, dir.Write(std::string(c.name) + ".mp4", c.file));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->g.size(), drive.size());
    for (size_t i = 0; i < drive.size(); ++i) {
      EXPECT_NEAR(t->g[i].sample.x, drive[i].gx, c.tolerance);
      EXPECT_NEAR(t->g[i].sample.y, drive[i].gy, c.tolerance);
      EXPECT_NEAR(t->g[i].sample.z, drive[i].gz, c.tolerance);
    }
    GSensorSample s;
    EXPECT_TRUE(data.GetGSensor(int(drive.size()) - 1, &s));
  }
}

// BlackVue's records in .gps/.3gf files beside a clip that holds none.
TEST(CameraLayouts, BlackVueFilesBesideTheClip) {
  const auto drive = Drive(5);
  fixtures::ScratchDir dir;
  const std::string clip = dir.Write("20230514_093000_NF.mp4", fixtures::Ftyp() + Atom("mdat", Zeros(64)));
  dir.Write("20230514_093000_NF.gps", BlackVueNmea(drive));
  dir.Write("20230514_093000_NF.3gf", BlackVue3gf(drive));
  KGPSData2 data;
  const cameras::CameraTrack* t = LoadTrack(&data, clip);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(data.LayoutName(), "blackvue");
  ASSERT_EQ(t->fixes.size(), drive.size());
  EXPECT_EQ(t->g.size(), drive.size());
  // Without the clip's start the first time stamp is its start.
  EXPECT_DOUBLE_EQ(t->fixes[3].t, 3.0);
  EXPECT_NEAR(t->fixes[3].record.latitude, drive[3].lat, 1e-6);
}

// Hostile or broken data: records skipped, never a crash or a fix off the earth.
TEST(CameraLayouts, BadInputGivesNoWrongFix) {
  const auto drive = Drive(4);
  Bytes badIndex = NovatekMp4(Novatek::Common, drive, true);
  {
    // The index's second entry points past the end, the third has size 0, the fourth 2 GB.
    const size_t at = badIndex.find("gps ") + 4 + 8;
    badIndex.replace(at + 8, 4, BE32(0x7ffffff0));
    badIndex.replace(at + 16 + 4, 4, BE32(0));
    badIndex.replace(at + 24 + 4, 4, BE32(0x80000000));
  }
  Bytes nanBlock = NovatekMp4(Novatek::Common, drive, true);
  {
    const size_t first = 0x8000;
    nanBlock.replace(first + 0x2c, 4, F32(NAN));           // latitude not a number
    nanBlock.replace(first + 0x8000 + 0x30, 4, F32(INFINITY));
    nanBlock.replace(first + 0x10000 + 0x2c, 4, F32(9500.0f));  // 95 degrees north
  }
  Bytes nmea = BlackVueMp4(drive);
  {
    const size_t star = nmea.find('*');
    nmea[star + 1] = nmea[star + 1] == '0' ? '1' : '0';  // bad checksum on the first sentence
    const size_t second = nmea.find("RMC", nmea.find("RMC") + 3);
    nmea.replace(nmea.find(",A,", second) + 3, 1, "x");  // a garbage field in the second
  }
  Bytes gpmf = GoProMp4(drive, 4, false);
  {
    // The GPS5 item claims 65535 records of 255 bytes.
    const size_t at = gpmf.find("GPS5");
    gpmf[at + 5] = char(0xff);
    gpmf.replace(at + 6, 2, BE16(0xffff));
  }
  Bytes tesla = TeslaMp4({TeslaFrame{}, TeslaFrame{}});
  {
    // An oversized length-delimited field, then an unknown wire type.
    const size_t at = tesla.find(Bytes(3, 0x42) + Bytes(1, 0x69)) + 4;
    tesla.replace(at, 2, Bytes{0x12, char(0xff)});
  }
  struct Case {
    const char* name;
    Bytes file;
    size_t fixes;
  } cases[] = {
      {"index outside the file, size 0 and 2 GB", badIndex, 1},
      {"NaN, inf and 95 degrees", nanBlock, 1},
      {"bad checksum and garbage field", nmea, 2},
      {"GPMF repeat count past the payload", gpmf, 0},
      {"protobuf with an oversized field", tesla, 0},
      {"truncated Novatek", NovatekMp4(Novatek::Common, drive, true).substr(0, 0x8000 + 0x30), 0},
      {"truncated 70mai", Mai70Mp4(drive).substr(0, Mai70Mp4(drive).size() - 36 * 3 - 10), 1},
  };
  fixtures::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KGPSData2 data;
    data.Load(dir.Write("bad.mp4", c.file));
    int count = 0;
    const GpsRecord* r = data.GetGpsArray(&count);
    if (!r) count = 0;
    EXPECT_EQ(size_t(count), c.fixes);
    for (int i = 0; i < count; ++i) {
      EXPECT_TRUE(std::isfinite(r[i].latitude) && std::fabs(r[i].latitude) <= 90);
      EXPECT_TRUE(std::isfinite(r[i].longitude) && std::fabs(r[i].longitude) <= 180);
      EXPECT_TRUE(std::isfinite(r[i].speed));
    }
  }
}

// Random bytes and every cut of a file in each layout: the reader stays inside what it has.
TEST(CameraLayouts, TruncatedAndRandomFilesAreSafe) {
  const auto drive = Drive(3);
  const Bytes files[] = {NovatekMp4(Novatek::Xor, drive, true), Mai70Mp4(drive), BlackVueMp4(drive),
                         GoProMp4(drive, 3, false), ThinkwareMp4(drive), GarminMp4(drive), CammMp4(drive),
                         TeslaMp4({TeslaFrame{}})};
  fixtures::ScratchDir dir;
  CameraGpsParser parser;
  uint32_t seed = 12345;
  for (const Bytes& file : files) {
    for (size_t cut = 0; cut < file.size(); cut += 1 + file.size() / 97) {
      Bytes b = file.substr(0, cut);
      parser.Parse(dir.Write("cut.mp4", b).c_str());
      EXPECT_LE(parser.gpsCount, int32_t(drive.size()));
      // The same cut with some bytes changed at random.
      for (int k = 0; k < 8 && !b.empty(); ++k) {
        seed = seed * 1664525u + 1013904223u;
        b[seed % b.size()] = char(seed >> 24);
      }
      parser.Parse(dir.Write("cut.mp4", b).c_str());
      for (int32_t i = 0; i < parser.gpsCount; ++i) EXPECT_LE(std::fabs(parser.gpsRecords[i].latitude), 90.0);
    }
  }
  parser.Clear();
}

}  // namespace

namespace {

void CollectUnits(void* ctx, const uint8_t* data, size_t count) {
  static_cast<std::vector<std::string>*>(ctx)->emplace_back(reinterpret_cast<const char*>(data), count);
}

// A clip encoded by ffmpeg with libx264 carries its settings text in a user-data unit on the first
// picture: it is no GPS block (it made an impact at 0 s of every such clip).
TEST(CameraLayouts, LibX264SettingsUnitIsNoGpsBlock) {
  if (std::system("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264") != 0) GTEST_SKIP() << "no libx264";
  fixtures::ScratchDir dir;
  const std::string clip = dir.Write("x264.mp4", "");
  const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v libx264 '" +
                          clip + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  cameras::Mp4File mp4;
  ASSERT_TRUE(mp4.Open(clip.c_str()));
  ASSERT_FALSE(mp4.Tracks().empty());
  const std::vector<cameras::Sample> samples = mp4.Samples(mp4.Tracks()[0], 4);
  ASSERT_FALSE(samples.empty());
  // Length-prefixed units to start codes, as the engine hands packets to the scanner.
  const std::string avcc = mp4.Read(samples[0].offset, samples[0].size, 1 << 20);
  std::string annexB;
  for (size_t at = 0; at + 4 <= avcc.size();) {
    const size_t n = ovrano::ReadBE32(reinterpret_cast<const uint8_t*>(avcc.data() + at));
    if (n > avcc.size() - at - 4) break;
    annexB += std::string("\0\0\0\1", 4) + avcc.substr(at + 4, n);
    at += 4 + n;
  }
  std::vector<std::string> units;
  ScanSeiUserData(reinterpret_cast<const uint8_t*>(annexB.data()), annexB.size(), &CollectUnits, &units);
  ASSERT_FALSE(units.empty()) << "libx264 wrote no user-data unit";
  for (const std::string& u : units) {
    const auto* p = reinterpret_cast<const uint8_t*>(u.data());
    EXPECT_EQ(ClassifySeiUserData(p, u.size()), SeiUserDataKind::X264Settings);
    GpsFixMessage fix;
    EXPECT_FALSE(ReadSeiGpsFix(p, u.size(), &fix));
  }
  // The clip has no GPS of any layout.
  KGPSData2 data;
  data.Load(clip);
  EXPECT_EQ(data.CameraTrack(), nullptr);
}

}  // namespace

namespace {

std::string RunOvrano(const std::string& args) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen((std::string(OVRANO_BIN) + " " + args + " 2>/dev/null").c_str(), "r"),
                                          pclose);
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  return out;
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// `ovrano meta` names the layout and exports the track, with UTC times where the layout gives them.
TEST(CameraLayouts, MetaCommandNamesTheLayoutAndExportsTheTrack) {
  const auto drive = Drive(5);
  TeslaFrame tf;
  tf.lat = 37.4;
  tf.lon = -122.1;
  struct Case {
    const char* layout;
    Bytes file;
    size_t points;
    bool utc;
  } cases[] = {
      {"novatek-freegps", NovatekMp4(Novatek::Common, drive, true), 5, true},
      {"70mai", Mai70Mp4(drive), 5, false},
      {"blackvue", BlackVueMp4(drive), 5, true},
      {"gopro-gpmf", GoProMp4(drive, 5, false), 5, true},
      {"thinkware", ThinkwareMp4(drive), 5, true},
      {"garmin", GarminMp4(drive), 5, true},
      {"camm", CammMp4(drive), 5, true},
      {"tesla-sei", TeslaMp4({tf, tf, tf}), 3, false},
  };
  fixtures::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const std::string path = dir.Write(std::string(c.layout) + ".mp4", c.file);
    const nlohmann::json j = nlohmann::json::parse(RunOvrano("meta '" + path + "'"));
    EXPECT_EQ(j["layout"], c.layout);
    EXPECT_EQ(j["gps"].size(), c.points);
    EXPECT_EQ(j["gps_t"].size(), c.points);
    const std::string gpx = RunOvrano("meta --gpx '" + path + "'");
    EXPECT_EQ(Count(gpx, "<trkpt "), c.points);
    EXPECT_EQ(Count(gpx, "<time>"), c.utc ? c.points : 0u);
    const std::string csv = RunOvrano("meta --csv '" + path + "'");
    EXPECT_EQ(Count(csv, "\n"), c.points + 1);
  }
  // The first GoPro fix at its GPSU time.
  const std::string gpx = RunOvrano("meta --gpx '" + dir.Write("g.mp4", GoProMp4(drive, 5, false)) + "'");
  EXPECT_NE(gpx.find("<trkpt lat=\"48.1173\" lon=\"11.5167\"><time>2023-05-14T09:30:10.000Z</time>"), std::string::npos);
}

}  // namespace

namespace {

// Inputs the fuzzers found faults with stay here as regressions (run them under the sanitizers too).
TEST(CameraLayouts, FuzzerFindingsStaySafe) {
  const std::string dir = OVRANO_FUZZ_CRASHES_DIR;
  std::unique_ptr<FILE, int (*)(FILE*)> list(popen(("ls '" + dir + "' 2>/dev/null").c_str(), "r"), pclose);
  char name[512];
  int seen = 0;
  CameraGpsParser parser;
  while (list && std::fgets(name, sizeof name, list.get())) {
    std::string n(name);
    n.erase(n.find_last_not_of("\r\n") + 1);
    if (n.rfind("camera_bytes-", 0) == 0) {
      // The record decoders' input: the first byte picks the decoder, as in the fuzz target.
      std::ifstream in(dir + "/" + n, std::ios::binary);
      const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (b.empty()) continue;
      const auto* p = reinterpret_cast<const uint8_t*>(b.data()) + 1;
      cameras::CameraTrack t;
      switch (uint8_t(b[0]) % 5) {
        case 0: cameras::DecodeFreeGpsBlock(p, b.size() - 1, 0, &t); break;
        case 1: cameras::DecodeGpmf(p, b.size() - 1, 0, 1, &t); break;
        case 2: cameras::DecodeBlackVueNmea(b.data() + 1, b.size() - 1, 1000, &t); break;
        case 3: cameras::DecodeBlackVue3gf(p, b.size() - 1, 1000, &t); break;
        case 4: cameras::DecodeTeslaPayload(p, b.size() - 1, 0, &t); break;
      }
      for (const auto& f : t.fixes) EXPECT_LE(std::fabs(f.record.latitude), 90.0);
      ++seen;
      continue;
    }
    if (n.rfind("camera-", 0) != 0) continue;
    parser.Parse((dir + "/" + n).c_str());
    for (int32_t i = 0; i < parser.gpsCount; ++i) EXPECT_LE(std::fabs(parser.gpsRecords[i].latitude), 90.0);
    ++seen;
  }
  EXPECT_GE(seen, 2);
  // A time stamp of more digits than any time has: the line is skipped, the next one read.
  cameras::CameraTrack t;
  const std::string text = "[99999999999999999999999]" + Rmc(Drive(1)[0]) + "\n[1000]" + Rmc(Drive(2)[1]) + "\n";
  cameras::DecodeBlackVueNmea(text.data(), text.size(), 0, &t);
  ASSERT_EQ(t.fixes.size(), 1u);
  EXPECT_NEAR(t.fixes[0].record.latitude, Drive(2)[1].lat, 1e-6);
}

}  // namespace

namespace {

// The exported GPX read back by exiftool gives the same points and times.
TEST(CameraLayouts, ExportedGpxReadsBackWithTheSamePoints) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
  const auto drive = Drive(6);
  fixtures::ScratchDir dir;
  for (const Bytes& file : {NovatekMp4(Novatek::Common, drive, true), GoProMp4(drive, 3, false), BlackVueMp4(drive)}) {
    const std::string clip = dir.Write("clip.mp4", file);
    const std::string gpx = dir.Write("track.gpx", RunOvrano("meta --gpx '" + clip + "'"));
    KGPSData2 data;
    ASSERT_EQ(data.Load(clip), KGPSData2::kCameraParser);
    const cameras::CameraTrack* t = data.CameraTrack();
    std::unique_ptr<FILE, int (*)(FILE*)> p(
        popen(("exiftool -n -s -a -GpxTrkTrksegTrkptLat -GpxTrkTrksegTrkptLon -GpxTrkTrksegTrkptTime '" + gpx + "'").c_str(),
              "r"),
        pclose);
    std::vector<double> lat, lon;
    std::vector<int64_t> time;
    char line[256];
    while (p && std::fgets(line, sizeof line, p.get())) {
      char tag[64], value[128];
      if (std::sscanf(line, "%63s : %127[^\n]", tag, value) != 2) continue;
      if (!std::strcmp(tag, "GpxTrkTrksegTrkptLat")) lat.push_back(std::strtod(value, nullptr));
      if (!std::strcmp(tag, "GpxTrkTrksegTrkptLon")) lon.push_back(std::strtod(value, nullptr));
      if (!std::strcmp(tag, "GpxTrkTrksegTrkptTime")) time.push_back(ParseExifTime(value));
    }
    ASSERT_EQ(lat.size(), t->fixes.size());
    ASSERT_EQ(lon.size(), t->fixes.size());
    ASSERT_EQ(time.size(), t->fixes.size());
    for (size_t i = 0; i < lat.size(); ++i) {
      EXPECT_EQ(lat[i], t->fixes[i].record.latitude);
      EXPECT_EQ(lon[i], t->fixes[i].record.longitude);
      EXPECT_EQ(time[i], t->fixes[i].clockMs);
    }
  }
}

}  // namespace

namespace {

TEST(CameraLayouts, UnitsAndClocks) {
  struct Case {
    double ddmm, degrees;
  } ddmm[] = {{4807.038, 48 + 7.038 / 60}, {-3723.2475, -(37 + 23.2475 / 60)}, {0.5, 0.5 / 60}, {12158.3416, 121 + 58.3416 / 60}};
  for (const Case& c : ddmm) EXPECT_NEAR(cameras::DdmmToDegrees(c.ddmm), c.degrees, 1e-12) << c.ddmm;
  EXPECT_DOUBLE_EQ(cameras::SemicirclesToDegrees(INT32_MIN), -180.0);
  EXPECT_DOUBLE_EQ(cameras::SemicirclesToDegrees(1 << 30), 90.0);
  EXPECT_EQ(cameras::ClockMs(1970, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(cameras::ClockMs(2024, 2, 29, 23, 59, 59.5), 1709251199500);
  EXPECT_EQ(cameras::ClockMs(2023, 13, 1, 0, 0, 0), cameras::kNoTime);
  EXPECT_EQ(cameras::ClockMs(2023, 1, 1, 24, 0, 0), cameras::kNoTime);
  // Fixes off the earth, at 0,0 or not numbers are dropped; a bad speed becomes 0.
  cameras::CameraTrack t;
  EXPECT_FALSE(cameras::AddFix(&t, 0, 91, 0, 10, 0));
  EXPECT_FALSE(cameras::AddFix(&t, 0, 0, -180.5, 10, 0));
  EXPECT_FALSE(cameras::AddFix(&t, 0, 0, 0, 10, 0));
  EXPECT_FALSE(cameras::AddFix(&t, NAN, 1, 1, 10, 0));
  EXPECT_TRUE(cameras::AddFix(&t, 0, -90, 180, NAN, INFINITY));
  EXPECT_EQ(t.fixes.back().record.speed, 0.0);
  EXPECT_EQ(t.fixes.back().record.course, 0.0);
  EXPECT_FALSE(cameras::AddG(&t, 0, 16.5, 0, 0));
  EXPECT_TRUE(cameras::AddG(&t, 0, -16, 0, 1));
}

}  // namespace
