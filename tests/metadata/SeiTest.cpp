// The SEI user-data scanner and the GPS block inside the unit.
#include <gtest/gtest.h>

#include <vector>

#include "Fixtures.h"
#include "ffplay/SeiUserData.h"

using namespace fixtures;

namespace {

// Copies every unit the scanner hands over, in order.
struct Seen {
  std::vector<std::string> units;
};

// ctx is the Seen pointer passed through ScanSeiUserData.
void Collect(void* ctx, const uint8_t* data, size_t count) {
  static_cast<Seen*>(ctx)->units.emplace_back(reinterpret_cast<const char*>(data), count);
}

size_t Scan(const Bytes& packet, Seen* seen) {
  return ScanSeiUserData(reinterpret_cast<const uint8_t*>(packet.data()), packet.size(), &Collect, seen);
}

// Four-byte start code that begins every unit these tests build.
const Bytes kStart("\0\0\0\1", 4);

// Fills a GpsFixMessage with speedUnit always 1 and returns its raw bytes.
Bytes GpsBlock(uint8_t hasFix, double lat, double lon, double speed, double gx, double gy, double gz) {
  GpsFixMessage m;
  m.hasFix = hasFix;
  m.speedUnit = 1;
  m.latitude = lat;
  m.longitude = lon;
  m.speed = speed;
  m.gx = gx;
  m.gy = gy;
  m.gz = gz;
  return Raw(m);
}

// NAL header 0x06, payload type 5, payload size, 16-byte identifier, block, stop bit.
Bytes SeiUnit(const Bytes& block, int statedSize = -1) {
  // The size is written as a single byte, so stated sizes must stay below 256; statedSize lets a
  // test state a size other than the one carried.
  const int size = statedSize >= 0 ? statedSize : int(16 + block.size());
  return kStart + Bytes{0x06, 0x05, char(size)} + Bytes(16, 'I') + block + Bytes(1, char(0x80));
}

TEST(Sei, FindsUserDataUnitsBetweenOtherUnits) {
  Bytes block = GpsBlock(1, 35.5, 139.75, 42.0, 0.1, 0.2, 0.3);
  // An SEI user-data unit between two other units, followed by an SEI of a different payload type
  // that must not be reported.
  Bytes packet = kStart + Bytes{0x67, 0x42, 0x00} + SeiUnit(block) + kStart + Bytes{0x65, 0x11, 0x22} +
                 kStart + Bytes{0x06, 0x01, 0x02};  // SEI of another payload type
  Seen seen;
  EXPECT_EQ(Scan(packet, &seen), 1u);
  ASSERT_EQ(seen.units.size(), 1u);
  const std::string& u = seen.units[0];
  // Payload type and size bytes (2), identifier (16), block (80) and stop bit (1).
  EXPECT_EQ(u.size(), 2 + 16 + 80 + 1u);  // from the payload type to the end of the unit
  GpsFixMessage fix;
  ASSERT_TRUE(ReadSeiGpsFix(reinterpret_cast<const uint8_t*>(u.data()), u.size(), &fix));
  EXPECT_EQ(fix.hasFix, 1);
  EXPECT_EQ(fix.speedUnit, 1);
  EXPECT_EQ(fix.latitude, 35.5);
  EXPECT_EQ(fix.longitude, 139.75);
  EXPECT_EQ(fix.speed, 42.0);
  EXPECT_EQ(fix.gz, 0.3);
}

TEST(Sei, UnitsAreCappedAndBounded) {
  Seen seen;
  // A unit longer than 256 bytes is handed over as its first 256.
  Bytes big = SeiUnit(Bytes(400, 'g'), 255);
  EXPECT_EQ(Scan(big, &seen), 1u);
  ASSERT_EQ(seen.units.size(), 1u);
  EXPECT_EQ(seen.units[0].size(), kSeiUserDataMax);

  struct Case {
    const char* name;
    Bytes packet;
    size_t units;
  } cases[] = {
      {"empty", "", 0},
      {"start code only", kStart, 0},
      {"header without payload type", kStart + Bytes(1, 0x06), 0},
      {"NAL type from the low five bits", kStart + Bytes{char(0x66), 0x05, 0x00}, 1},
      {"AVCC length prefix instead of a start code", Bytes("\0\0\0\x20", 4) + Bytes{0x06, 0x05, 0x10}, 1},
      {"two units back to back", SeiUnit("ab") + SeiUnit("cd"), 2},
      {"start code split at the end", SeiUnit("ab") + Bytes("\0\0\0", 3), 1},
  };
  for (const auto& c : cases) {
    Seen s;
    EXPECT_EQ(Scan(c.packet, &s), c.units) << c.name;
    EXPECT_EQ(s.units.size(), c.units) << c.name;
  }
  // Null data gives 0; a null callback still counts the units found.
  EXPECT_EQ(ScanSeiUserData(nullptr, 10, &Collect, &seen), 0u);
  EXPECT_EQ(ScanSeiUserData(reinterpret_cast<const uint8_t*>(big.data()), big.size(), nullptr, nullptr), 1u);
}

TEST(Sei, UnitShorterThanItsStatedPayloadIsDropped) {
  Bytes block = GpsBlock(1, 1, 2, 3, 4, 5, 6);
  // The unit carries 40 block bytes after the 16-byte identifier but states 96, so ReadSeiGpsFix
  // rejects it; a single byte is rejected too.
  Bytes unit = SeiUnit(block.substr(0, 40), 96);  // says 96 bytes, carries 56 + stop bit
  Seen seen;
  ASSERT_EQ(Scan(unit, &seen), 1u);
  GpsFixMessage fix;
  EXPECT_FALSE(ReadSeiGpsFix(reinterpret_cast<const uint8_t*>(seen.units[0].data()), seen.units[0].size(), &fix));
  const uint8_t tiny[1] = {5};
  EXPECT_FALSE(ReadSeiGpsFix(tiny, 1, &fix));
  // A unit that carries what it states but less than a whole block: the rest reads as zero.
  Bytes shortUnit = SeiUnit(block.substr(0, 40), 56);
  Seen s2;
  ASSERT_EQ(Scan(shortUnit, &s2), 1u);
  ASSERT_TRUE(ReadSeiGpsFix(reinterpret_cast<const uint8_t*>(s2.units[0].data()), s2.units[0].size(), &fix));
  EXPECT_EQ(fix.latitude, 1.0);
  EXPECT_EQ(fix.gx, 0.0);
  EXPECT_EQ(fix.gz, 0.0);
}

TEST(GpsFix, BuiltFromAStoredRecord) {
  GpsRecord r;
  r.valid = 'A';
  r.isRmc = 1;
  r.latitude = -37.5;
  r.longitude = 145.25;
  r.speed = 60.0;
  r.course = 90;
  GpsFixMessage m = GpsFixMessage::FromRecord(r);
  const auto* b = reinterpret_cast<const uint8_t*>(&m);
  // Raw layout checks: single bytes at 1 and 2, the latitude as a double at byte 24, and bytes 48
  // to 79 zero for a fix built from a record.
  EXPECT_EQ(b[1], 1);
  EXPECT_EQ(b[2], 0);
  double lat;
  std::memcpy(&lat, b + 24, 8);
  EXPECT_EQ(lat, -37.5);
  for (int i = 48; i < 80; ++i) EXPECT_EQ(b[i], 0) << i;
}

}  // namespace
