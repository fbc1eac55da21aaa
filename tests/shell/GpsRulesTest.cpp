#include "rules/GpsRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "../metadata/GpsRecordFixture.h"

using namespace gpsrules;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One SEI unit as the engine copies it: type 5, payload size, 16-byte id, the camera's block.
std::vector<uint8_t> SeiUnitBytes(uint8_t payloadSize, const GpsFixMessage& block, size_t total) {
  std::vector<uint8_t> bytes(total, 0xEE);
  if (total > 0) bytes[0] = 5;
  if (total > 1) bytes[1] = payloadSize;
  for (int i = 2; i < 18 && static_cast<size_t>(i) < total; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
  if (total > 18) std::memcpy(bytes.data() + 18, &block, std::min<size_t>(sizeof block, total - 18));
  return bytes;
}

GpsFixMessage Block(uint8_t hasFix, double lat, double lon, double gx, double gy, double gz) {
  GpsFixMessage m;
  m.hasFix = hasFix;
  m.latitude = lat;
  m.longitude = lon;
  m.speed = 42.5;
  m.gx = gx;
  m.gy = gy;
  m.gz = gz;
  return m;
}

}  // namespace

TEST(GpsRulesSei, ReadsTheFixAndTheThreeGValuesOfAWholeUnit) {
  const auto bytes = SeiUnitBytes(96, Block(1, 37.5, -122.25, 0.3, -0.2, 0.05), 98);
  auto unit = ReadSeiUnit(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_TRUE(unit);
  EXPECT_TRUE(unit->usableFix);
  EXPECT_EQ(unit->block.latitude, 37.5);
  EXPECT_EQ(unit->block.longitude, -122.25);
  EXPECT_EQ(unit->block.speed, 42.5);
  EXPECT_EQ(unit->gx, 0.3);
  EXPECT_EQ(unit->gy, -0.2);
  EXPECT_EQ(unit->gz, 0.05);
}

TEST(GpsRulesSei, SizeChecks) {
  const GpsFixMessage block = Block(1, 10.0, 20.0, 0.5, 0.0, 0.0);
  struct Case {
    uint8_t payloadSize;
    size_t copied;  // bytes in the buffer and the count passed
    bool accepted;
    bool usableFix;
  };
  const Case cases[] = {
      {96, 98, true, true},    // the camera's unit
      {200, 98, false, false},  // payload size larger than the copy: dropped
      {97, 98, false, false},   // one byte short
      {16, 18, true, false},    // header and id only: no block, G values zero
      {26, 28, true, false},    // block cut before the latitude
      {28, 46, true, false},    // block cut inside the latitude
      {62, 64, true, false},    // block cut inside the speed
      {64, 66, true, true},     // fix complete, no G values
      {255, 256, true, true},   // at the engine's cap: complete as far as anyone can tell
      {0, 2, true, false},
      {5, 1, false, false},     // not even the size byte's payload
  };
  for (const Case& c : cases) {
    const auto bytes = SeiUnitBytes(c.payloadSize, block, c.copied);
    auto unit = ReadSeiUnit(bytes.data(), static_cast<int>(c.copied));
    EXPECT_EQ(unit.has_value(), c.accepted) << int(c.payloadSize) << "/" << c.copied;
    if (unit) {
      EXPECT_EQ(unit->usableFix, c.usableFix) << int(c.payloadSize) << "/" << c.copied;
    }
  }
  // A block without all its G values makes no impact, whatever bytes follow the copy.
  const auto cut = SeiUnitBytes(84, block, 98);  // x whole, y cut: the unit ends at byte 86
  auto unit = ReadSeiUnit(cut.data(), 86);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->gx, 0.0);
  EXPECT_FALSE(ReadSeiUnit(nullptr, 98));
  uint8_t one = 0;
  EXPECT_FALSE(ReadSeiUnit(&one, 0));
  EXPECT_FALSE(ReadSeiUnit(&one, -4));
}

TEST(GpsRulesSei, ACountAboveTheCapReadsOnlyTheCap) {
  // The buffer is exactly 256 bytes; a sanitizer build catches any read beyond it.
  const auto bytes = SeiUnitBytes(255, Block(1, 1.0, 2.0, 0.0, 0.0, 0.4), 256);
  auto unit = ReadSeiUnit(bytes.data(), 100000);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->gz, 0.4);
}

TEST(GpsRulesSei, HostileBlockValues) {
  struct Case {
    GpsFixMessage block;
    bool usableFix;
    bool impact;
  };
  const Case cases[] = {
      {Block(1, kNaN, 20.0, 0.0, 0.0, 0.0), false, false},
      {Block(1, 10.0, kInf, 0.0, 0.0, 0.0), false, false},
      {Block(1, 90.5, 20.0, 0.0, 0.0, 0.0), false, false},
      {Block(1, -90.0, -180.0, 0.0, 0.0, 0.0), true, false},
      {Block(2, 10.0, 20.0, 0.0, 0.0, 0.0), false, false},  // only 1 marks a fix
      {Block(0, 10.0, 20.0, 0.3, 0.2, 0.0), false, true},   // no fix, still an impact
      {Block(1, 10.0, 20.0, kNaN, 0.0, 0.0), true, false},
      {Block(1, 10.0, 20.0, 0.0, -kInf, 0.0), true, false},
  };
  for (const Case& c : cases) {
    const auto bytes = SeiUnitBytes(96, c.block, 98);
    auto unit = ReadSeiUnit(bytes.data(), 98);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->usableFix, c.usableFix) << c.block.latitude << "," << c.block.longitude;
    EXPECT_EQ(IsImpact(unit->gx, unit->gy, unit->gz), c.impact) << c.block.gx << "," << c.block.gy;
  }
}

TEST(GpsRulesTrack, IndexFollowsProgressInsideTheTrack) {
  struct Case {
    double progress;
    int frames;
    int index;
  };
  const Case cases[] = {
      {0.0, 100, 0},     {0.5, 100, 50},  {0.999, 100, 99}, {1.0, 100, 99},  {1.7, 100, 99},
      {0.3, 10, 3},      {0.29999, 10, 2}, {0.5, 1, 0},      {-1.0, 100, -1}, {kNaN, 100, -1},
      {0.5, 0, -1},      {0.5, -3, -1},   {kInf, 100, 99},
  };
  for (const Case& c : cases) EXPECT_EQ(TrackIndex(c.progress, c.frames), c.index) << c.progress << " x " << c.frames;
}

TEST(GpsRulesTrack, FixFromRecord) {
  auto fix = FixFromRecord(fixtures::Fix(-33.5, 151.25, 61.2, 270.0));
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->hasFix, 1);
  EXPECT_EQ(fix->speedUnit, 0);
  EXPECT_EQ(fix->latitude, -33.5);
  EXPECT_EQ(fix->longitude, 151.25);
  EXPECT_EQ(fix->speed, 61.2);
  EXPECT_EQ(fix->gx, 0.0);
  const GpsFixMessage zero{};
  EXPECT_EQ(std::memcmp(fix->reserved1, zero.reserved1, sizeof zero.reserved1), 0);

  struct Case {
    char valid;
    uint8_t isRmc;
    double lat, lon, speed;
    bool usable;
    double speedOut;
  };
  const Case cases[] = {
      {'V', 1, 1.0, 2.0, 3.0, false, 0},  {'A', 0, 1.0, 2.0, 3.0, false, 0}, {0, 0, 0.0, 0.0, 0.0, false, 0},
      {'A', 1, kNaN, 2.0, 3.0, false, 0}, {'A', 1, 1.0, -kInf, 3.0, false, 0},
      {'A', 1, 1.0, 181.0, 3.0, false, 0}, {'A', 1, 1.0, 2.0, kNaN, true, 0.0},
      {'A', 1, 1.0, 2.0, -5.0, true, 0.0}, {'A', 1, 1.0, 2.0, 88.0, true, 88.0},
  };
  for (const Case& c : cases) {
    GpsRecord rec;
    rec.valid = c.valid;
    rec.isRmc = c.isRmc;
    rec.latitude = c.lat;
    rec.longitude = c.lon;
    rec.speed = c.speed;
    auto f = FixFromRecord(rec);
    EXPECT_EQ(f.has_value(), c.usable) << c.valid << int(c.isRmc) << " " << c.lat << "," << c.lon;
    if (f) {
      EXPECT_EQ(f->speed, c.speedOut);
    }
  }
}

TEST(GpsRulesImpact, Threshold) {
  struct Case {
    double x, y, z;
    bool impact;
  };
  const Case cases[] = {
      {0.3, 0.2, 0.0, true},      // about 0.36
      {0.2, 0.2, 0.1, false},     // about 0.30
      {-0.3, -0.2, 0.0, true},    // direction does not matter
      {0.35, 0.0, 0.0, true},     // the threshold itself counts
      {0.0, 0.0, 0.37, true},     // z weighted by 0.9: 0.351
      {0.0, 0.0, 0.368, false},   // 0.349: a plain magnitude would say yes
      {0.0, 0.0, 0.0, false},
      {kNaN, 0.0, 0.0, false},
      {kInf, 0.0, 0.0, false},
      {1e200, 1e200, 0.0, false},  // far past 16 g: no reading a car gives, no impact
      {16.0, 0.0, 0.0, true},      // the most a reading may be
      {16.5, 0.0, 0.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsImpact(c.x, c.y, c.z), c.impact) << c.x << "," << c.y << "," << c.z;
}

TEST(GpsRulesImpact, TheThirtySecondMarkerClearsTheSetAndStartsAgain) {
  std::set<int> shown;  // slots with a marker window
  int counter = 0;
  std::vector<size_t> countAfter;
  for (int impact = 1; impact <= 70; ++impact) {
    ImpactStep step = NextImpact(counter);
    if (step.clearSet) shown.clear();
    ASSERT_GE(step.slot, 0);
    ASSERT_LT(step.slot, kImpactMarkerSlots);
    EXPECT_EQ(shown.count(step.slot), 0u) << "impact " << impact << " reuses a live slot";
    shown.insert(step.slot);
    counter = step.counter;
    countAfter.push_back(shown.size());
  }
  EXPECT_EQ(countAfter[30], 31u);  // the 31st impact: 31 markers
  EXPECT_EQ(countAfter[31], 1u);   // the 32nd clears the earlier ones and is the first of the next set
  EXPECT_EQ(countAfter[62], 32u);  // the next round fills all 32 slots
  EXPECT_EQ(countAfter[63], 1u);
  // A counter left in a bad state (e.g. after a stop that did not reset it) starts over.
  EXPECT_TRUE(NextImpact(-7).clearSet);
  EXPECT_TRUE(NextImpact(400).clearSet);
}

TEST(GpsRulesImpact, BucketX) {
  struct Case {
    int thumb, width, x;
  };
  const Case cases[] = {
      {0, 400, 0},     {12, 400, 0},     {13, 400, 12},  {25, 400, 25},  {200, 400, 200}, {399, 400, 387},
      {400, 400, 387}, {5000, 400, 387}, {-3, 400, 0},   {10, 0, 0},     {10, -5, 0},     {31, 32, 31},
      {1, 31, 0},      {30, 31, 29},
  };
  for (const Case& c : cases) EXPECT_EQ(ImpactMarkerX(c.thumb, c.width), c.x) << c.thumb << " of " << c.width;
}

TEST(GpsRulesEvent, MarkerX) {
  struct Case {
    int eventTime, width;
    double length;
    std::optional<int> x;
  };
  const Case cases[] = {
      {30, 400, 60.0, 200},      {30, 400, 60.9, 200},  // whole seconds of the length
      {1, 400, 1.0, 400},        {60, 400, 60.0, 400},      {0, 400, 60.0, std::nullopt},
      {-1, 400, 60.0, std::nullopt}, {62235, 400, 70000.0, 355}, {62236, 400, 70000.0, std::nullopt},
      {1, 400, 0.99, std::nullopt},  {1, 400, kNaN, std::nullopt}, {1, 400, -60.0, std::nullopt},
      {61, 400, 60.0, std::nullopt},  // after the clip's end: would sit past the slider
      {30, 0, 60.0, 0},          {2000000000 / 50000, 60000, 70000.0, 34285},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EventMarkerX(c.eventTime, c.width, c.length), c.x) << c.eventTime << " " << c.width << " " << c.length;
}

TEST(GpsRulesEvent, MarkerWindowSitsOnTheSeekBar) {
  // 30 s of 60 on a 400-pixel slider in a window 800 high.
  const QRect r = MarkerRect(*EventMarkerX(30, 400, 60.0), 800);
  EXPECT_EQ(r, QRect(QPoint(345, 712), QPoint(361, 731)));  // (345, 712) to (362, 732) exclusive
  EXPECT_EQ(r.width(), 17);
  EXPECT_EQ(r.height(), 20);
}

TEST(GpsRulesEvent, FirstEventTimeAndKinds) {
  GSensorSample s[4];
  EXPECT_EQ(FirstEventTime(s, 4), 0);
  s[2].eventTime = 17;
  s[3].eventTime = 9;
  EXPECT_EQ(FirstEventTime(s, 4), 17);
  EXPECT_EQ(FirstEventTime(s, 2), 0);
  EXPECT_EQ(FirstEventTime(nullptr, 4), 0);
  EXPECT_EQ(FirstEventTime(s, -1), 0);
  EXPECT_TRUE(IsEventKind("EVGS"));
  EXPECT_TRUE(IsEventKind("EVSW"));
  EXPECT_FALSE(IsEventKind("NOML"));
  EXPECT_FALSE(IsEventKind("evgs"));
  EXPECT_FALSE(IsEventKind(nullptr));
}

TEST(GpsRulesTimers, NoGpsPeriods) {
  EXPECT_EQ(kNoGpsTimerId, 1003u);
  EXPECT_EQ(NoGpsPeriodMs(false), 4000);
  EXPECT_EQ(NoGpsPeriodMs(true), 1200);
}

TEST(GpsRulesHealth, Decision) {
  struct Case {
    MapHealth s;
    MapHealthAction action;
  };
  const auto S = [](bool online, bool view, bool exists, bool mapOnline, bool visible, bool again, int64_t since) {
    MapHealth h;
    h.online = online;
    h.gpsView = view;
    h.mapExists = exists;
    h.mapOnline = mapOnline;
    h.mapVisible = visible;
    h.recreatedThisClip = again;
    h.msSinceRecreate = since;
    return h;
  };
  using A = MapHealthAction;
  const Case cases[] = {
      {S(false, true, true, false, true, false, -1), A::None},      // still offline
      {S(true, false, true, false, true, false, -1), A::None},      // GPS view off
      {S(true, true, false, false, false, false, -1), A::None},     // no map
      {S(true, true, true, true, true, false, -1), A::None},        // healthy
      {S(true, true, true, false, true, false, -1), A::Recreate},   // made offline
      {S(true, true, true, true, false, false, -1), A::Recreate},   // hidden by its connection watch
      {S(true, true, true, false, false, false, -1), A::Recreate},
      {S(true, true, true, false, true, true, 3000), A::None},      // once this clip, 3 s ago
      {S(true, true, true, false, true, true, 9999), A::None},
      {S(true, true, true, false, true, true, 10000), A::Recreate},  // 10 s later
      {S(true, true, true, false, true, false, 1000), A::Recreate},  // new clip since
  };
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(CheckMapHealth(cases[i].s), cases[i].action) << "case " << i;
}

TEST(GpsRulesHealth, AFlappingConnectionNeverFlapsTheMap) {
  // One tick per second for two minutes, the connection changing every second; a new map always
  // catches the connection down (the worst case), so it is offline again at once. Clips start at
  // 0 s and 45 s.
  const int64_t clipStarts[] = {0, 45};
  MapHealth s;
  s.gpsView = true;
  s.mapExists = true;
  s.mapOnline = false;
  s.mapVisible = true;
  int64_t lastRecreate = -1;
  int recreations = 0;
  for (int64_t t = 0; t <= 120; ++t) {
    for (int64_t start : clipStarts)
      if (t == start) s.recreatedThisClip = false;
    s.online = t % 2 == 0;
    s.msSinceRecreate = lastRecreate < 0 ? -1 : (t - lastRecreate) * 1000;
    if (CheckMapHealth(s) == MapHealthAction::Recreate) {
      ++recreations;
      lastRecreate = t;
      s.recreatedThisClip = true;
      s.mapOnline = false;
    }
  }
  // At most one per clip start plus one per 10 s; and it does try.
  EXPECT_GE(recreations, 2);
  EXPECT_LE(recreations, 2 + 120 / 10);
}

TEST(GpsRulesButton, GpsViewToggle) {
  const GpsViewToggle on = ToggleGpsView(false);
  EXPECT_TRUE(on.gpsPopup);
  EXPECT_TRUE(on.gpsView);
  EXPECT_FALSE(on.closeMap);
  EXPECT_STREQ(on.notice, "GPS View : ON");
  EXPECT_STREQ(on.iniValue, "1");
  const GpsViewToggle off = ToggleGpsView(true);
  EXPECT_FALSE(off.gpsPopup);
  EXPECT_FALSE(off.gpsView);
  EXPECT_TRUE(off.closeMap);
  EXPECT_STREQ(off.notice, "GPS View : OFF");
  EXPECT_STREQ(off.iniValue, "0");
}

TEST(GpsRulesMap, PlacedAtTheClientTopRight) {
  EXPECT_EQ(MapLeft(1920, 501), 1419);
  EXPECT_EQ(MapLeft(300, 501), -201);  // a narrow window: the map still ends at its right edge
}

TEST(GpsRulesEngine, SuperuserWithTheSandboxOnWouldEndTheProgram) {
  struct Case {
    bool root, disableSet;
    const char* flags;
    bool refuses;
  };
  const Case cases[] = {
      {false, false, "", false},
      {true, false, "", true},
      {true, true, "", false},
      {true, false, "--no-sandbox", false},
      {true, false, "--disable-gpu --no-sandbox --foo", false},
      {true, false, "--no-sandbox-for-real", true},
      {true, false, "x--no-sandbox", true},
      {true, false, "--disable-gpu", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EngineRefusesToStart(c.root, c.disableSet, c.flags), c.refuses) << c.root << c.disableSet << " '" << c.flags << "'";
}

// Units known to be something else are no GPS block: libx264's settings text (its size coded with
// 0xFF bytes) and Tesla's records. Implausible G values make no impact.
TEST(GpsRulesSei, OtherEncodersUnitsMakeNoFixAndNoImpact) {
  std::vector<uint8_t> x264 = {5, 0xff, 0xff, 0x2a};
  const uint8_t id[16] = {0xdc, 0x45, 0xe9, 0xbd, 0xe6, 0xd9, 0x48, 0xb7, 0x96, 0x2c, 0xd8, 0x20, 0xd9, 0x23, 0xee, 0xef};
  x264.insert(x264.end(), id, id + 16);
  const char text[] = "x264 - core 164 r3095 - H.264/MPEG-4 AVC codec - Copyleft 2003-2022 - options: cabac=1 ref=3";
  while (x264.size() < 256) x264.insert(x264.end(), text, text + sizeof text - 1);
  x264.resize(256);
  EXPECT_FALSE(ReadSeiUnit(x264.data(), int(x264.size())));

  std::vector<uint8_t> tesla = {5, 40, 0x42, 0x42, 0x42, 0x69, 0x08, 0x01};
  tesla.resize(42, 0);
  EXPECT_FALSE(ReadSeiUnit(tesla.data(), int(tesla.size())));

  // An unknown identifier is still the camera's block, but G values past 16 g are not taken.
  auto huge = SeiUnitBytes(96, Block(1, 10.0, 20.0, 3e5, 1e10, -7e7), 98);
  auto unit = ReadSeiUnit(huge.data(), int(huge.size()));
  ASSERT_TRUE(unit);
  EXPECT_TRUE(unit->usableFix);
  EXPECT_EQ(unit->gx, 0.0);
  EXPECT_FALSE(IsImpact(20.0, 0.0, 0.0));
  EXPECT_FALSE(IsImpact(0.0, 0.0, kInf));
  EXPECT_TRUE(IsImpact(0.3, 0.2, 0.0));
  EXPECT_TRUE(PlausibleG(0.0, 0.0, 16.0));
}
