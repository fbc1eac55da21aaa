// The two AVI parsers and the RIFF reader on hand-made camera files.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "ffplay/AVISimpleParser.h"
#include "ffplay/AVIUserDataParser.h"
#include "platform/AviFile.h"

using namespace fixtures;

namespace {

// Chunk sizes 100+i make each frame a different size; the stream length equals the frame count.
AviStreamSpec Video(size_t frames) {
  AviStreamSpec v;
  v.length = uint32_t(frames);
  for (size_t i = 0; i < frames; ++i) v.chunks.push_back(Bytes(100 + i, char(0x65)));
  return v;
}

// The length counts the start offset plus the records, so start 5 with three records gives a
// length of 8.
AviStreamSpec Dats(std::vector<Bytes> records, uint32_t start = 0) {
  AviStreamSpec d;
  d.type = "dats";
  d.twocc = "db";
  d.start = start;
  d.length = uint32_t(records.size()) + start;
  d.chunks = std::move(records);
  return d;
}

// The length is records times the suggested buffer size: two records at 128 give 256.
AviStreamSpec Meta(std::vector<Bytes> records, uint32_t suggested = 128) {
  AviStreamSpec m;
  m.type = "meta";
  m.twocc = "mt";
  m.suggestedBufferSize = suggested;
  m.length = uint32_t(records.size()) * suggested;
  m.chunks = std::move(records);
  return m;
}

// Clearing first lets one parser be reused across files, as DataStreamNeedsAnAviWithDats does.
// Each call rewrites clip.avi in the scratch directory.
class AviTest : public ::testing::Test {
 protected:
  template <class P>
  void Parse(P& p, const Bytes& file) {
    p.Clear();
    p.Parse(dir.Write("clip.avi", file).c_str());
  }
  ScratchDir dir;
};

TEST_F(AviTest, DataStreamRecords) {
  // Flag bits as the expectations read them: 0x1 north, 0x2 south, 0x4 east, 0x8 west. The last
  // record's bad signature leaves both its GPS entry and its sensor sample zero.
  std::vector<Bytes> recs = {
      DatsRecord(0.1f, 0.2f, 0.3f, 0x1 | 0x4, 55.5f, 35.5f, 139.25f),  // north, east
      DatsRecord(0.4f, 0.5f, 0.6f, 0x2 | 0x8, 10.0f, 33.75f, 70.5f),   // south, west
      DatsRecord(0.7f, 0.8f, 0.9f, 0x5, 0.0f, 0.0f, 0.0f),             // no fix, sensors kept
      DatsRecord(1.0f, 1.0f, 1.0f, 0x5, 1.0f, 1.0f, 1.0f, false),      // bad signature
  };
  CAVISimpleParser p;
  Parse(p, CameraAvi({Video(4), Dats(recs)}));
  ASSERT_EQ(p.gpsCount, 4);
  EXPECT_EQ(p.frameCount, 4);
  EXPECT_EQ(p.sensorDataSize, 96);
  const GpsRecord* g = p.gpsRecords;
  EXPECT_EQ(g[0].valid, 'A');
  EXPECT_EQ(g[0].latHemisphere, 'N');
  EXPECT_EQ(g[0].lonHemisphere, 'E');
  EXPECT_EQ(g[0].latitude, 35.5);
  EXPECT_EQ(g[0].longitude, 139.25);
  EXPECT_EQ(g[0].speed, 55.5);
  EXPECT_EQ(g[1].latHemisphere, 'S');
  EXPECT_EQ(g[1].lonHemisphere, 'W');
  EXPECT_EQ(g[1].latitude, -33.75);
  EXPECT_EQ(g[1].longitude, -70.5);
  EXPECT_EQ(g[2].valid, 'V');
  EXPECT_EQ(g[2].isRmc, 1);
  EXPECT_EQ(g[3].valid, 0);
  const auto* s = reinterpret_cast<const GSensorSample*>(p.sensorData);
  EXPECT_FLOAT_EQ(s[0].x, 0.1f);
  EXPECT_FLOAT_EQ(s[2].z, 0.9f);
  EXPECT_EQ(s[3].x, 0.0f);
}

TEST_F(AviTest, DataStreamFirstSampleAboveZeroLeavesEarlierRecordsEmpty) {
  std::vector<Bytes> recs;
  for (int i = 0; i < 3; ++i) recs.push_back(DatsRecord(1.0f + i, 0, 0, 0x5, 1, 10.0f + i, 20.0f));
  CAVISimpleParser p;
  // With eight video frames and the data starting at sample 5, entries 0–4 stay empty and entry i
  // gets latitude 10+(i-5).
  Parse(p, CameraAvi({Video(8), Dats(recs, 5)}));
  ASSERT_EQ(p.gpsCount, 8);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.gpsRecords[i].valid, 0) << i;
  for (int i = 5; i < 8; ++i) EXPECT_EQ(p.gpsRecords[i].latitude, 10.0 + (i - 5)) << i;
}

TEST_F(AviTest, DataStreamHostileHeaderAndIndex) {
  std::vector<Bytes> recs = {DatsRecord(1, 2, 3, 0x5, 4, 5, 6), DatsRecord(1, 2, 3, 0x5, 4, 7, 8)};
  // A stream length of 4 billion samples backed by two chunks.
  AviStreamSpec d = Dats(recs);
  // The count is held to the two records actually present instead of the claimed length.
  d.length = 0xFFFFFFF0;
  CAVISimpleParser p;
  Parse(p, CameraAvi({Video(2), d}));
  EXPECT_EQ(p.gpsCount, 2);
  EXPECT_EQ(p.gpsRecords[1].latitude, 7.0);

  // An index entry pointing past the end of the file and one longer than the 1024-byte buffer.
  Bytes file = CameraAvi({Video(2), Dats({recs[0], recs[1] + Bytes(2000, 'x')})});
  // rfind finds the idx1 chunk id, and +8 skips the id and its size to the first entry.
  const size_t idx = file.rfind("idx1") + 8;
  // Entries: 00dc, 01db, 00dc, 01db; break the first dats entry's offset.
  std::memcpy(&file[idx + 16 + 8], LE32(0x7FFFFFF0).data(), 4);
  CAVISimpleParser q;
  Parse(q, file);
  ASSERT_EQ(q.gpsCount, 2);
  EXPECT_EQ(q.gpsRecords[0].valid, 0);
  // The second record still reads even though it is 2000 bytes longer than the buffer; only its
  // front is needed.
  EXPECT_EQ(q.gpsRecords[1].latitude, 7.0);
}

TEST_F(AviTest, DataStreamNeedsAnAviWithDats) {
  CAVISimpleParser p;
  Parse(p, CameraAvi({Video(3)}));
  EXPECT_EQ(p.frameCount, 0);
  // A RIFF file that is WAVE, not AVI, leaves no records allocated.
  Parse(p, Bytes("RIFF") + LE32(4) + "WAVE");
  EXPECT_EQ(p.frameCount, 0);
  EXPECT_EQ(p.gpsRecords, nullptr);
}

TEST_F(AviTest, UserDataRecords) {
  std::vector<Bytes> recs = {
      UserDataRecord(0.1, 0.2, 0.3, "EVENT", 12, 4807.038, 1131.0, 10.0, 'N', 'E', 'A'),
      UserDataRecord(0.4, 0.5, 0.6, "NORMAL", 99, 3723.2475, 12158.3416, 0.0, 'S', 'W', 'A'),
      UserDataRecord(0.7, 0.8, 0.9, "EVENT", 3, 4807.038, 1131.0, 1.0, 0, 'E', 'A'),
      UserDataRecord(1.0, 1.1, 1.2, "", 0, 0.0, 0.0, 0.0, 'N', 'E', 'A'),
      UserDataRecord(1.3, 1.4, 1.5, "", 0, 4807.038, 1131.0, 5.0, 'N', 'E', 'V'),
      UserDataRecord(1.6, 1.7, 1.8, "", 0, 4807.038, 1131.0, 5.0, 'N', 'E', 'X'),
  };
  CAVIUserDataParser p;
  Parse(p, CameraAvi({Video(6), Meta(recs)}));
  ASSERT_EQ(p.gpsCount, 6);
  EXPECT_EQ(p.frameCount, 6);
  const GpsRecord* g = p.gpsRecords;
  EXPECT_EQ(g[0].valid, 'A');
  // Coordinates are degrees and minutes: 4807.038 is 48 degrees plus 7.038/60. The speed 10.0
  // comes out as 18.52, a factor of 1.852.
  EXPECT_DOUBLE_EQ(g[0].latitude, 48.0 + 7.038 / 60.0);
  EXPECT_DOUBLE_EQ(g[0].longitude, 11.0 + 31.0 / 60.0);
  EXPECT_DOUBLE_EQ(g[0].speed, 18.52);
  EXPECT_EQ(g[0].latHemisphere, 'N');
  // 3723.2475 south gives -(37 + 23.2475/60) = -37.387458; 12158.3416 west gives -(121 +
  // 58.3416/60) = -121.97236.
  EXPECT_NEAR(g[1].latitude, -37.387458, 1e-6);
  EXPECT_NEAR(g[1].longitude, -121.97236, 1e-5);
  EXPECT_EQ(g[1].lonHemisphere, 'W');
  EXPECT_EQ(g[2].valid, 'V');  // hemisphere 0
  EXPECT_EQ(g[2].latitude, 0.0);
  EXPECT_EQ(g[2].latHemisphere, 0);
  EXPECT_EQ(g[2].lonHemisphere, 'E');
  // A zero position, status 'V' and an unknown status 'X' all end up as void entries with zero
  // position and speed.
  for (int i : {3, 4, 5}) {
    EXPECT_EQ(g[i].valid, 'V') << i;
    EXPECT_EQ(g[i].isRmc, 1) << i;
    EXPECT_EQ(g[i].latitude, 0.0) << i;
    EXPECT_EQ(g[i].speed, 0.0) << i;
  }
  const auto* s = reinterpret_cast<const GSensorSample*>(p.sensorData);
  EXPECT_EQ(s[0].eventTime, 12);
  EXPECT_EQ(s[1].eventTime, 0);  // not an EVENT record
  EXPECT_FLOAT_EQ(s[3].x, 1.0f);  // sensors kept without a fix
  EXPECT_FLOAT_EQ(s[5].z, 1.8f);
}

TEST_F(AviTest, UserDataLayouts) {
  const Bytes rec = UserDataRecord(0.5, 0, 0, "", 0, 4807.038, 1131.0, 1.0, 'N', 'E', 'A');
  struct Case {
    const char* name;
    Bytes file;
    int count;
  } cases[] = {
      {"junk prefix of 183 bytes", CameraAvi({Video(2), Meta({rec, rec})}, 183), 2},
      {"junk prefix of 184 bytes", CameraAvi({Video(2), Meta({rec, rec})}, 184), 0},
      {"meta as the third stream (02mt)", CameraAvi({Video(2), AviStreamSpec{"auds", "wb", 0, 2, 0, {"aa", "bb"}}, Meta({rec, rec})}), 2},
      {"no suggested buffer size", CameraAvi({Video(2), Meta({rec, rec}, 0)}), 0},
      {"long stream header", [&] {
         AviStreamSpec m = Meta({rec, rec});
         m.strhSize = 400;  // more than the 140-byte header buffer
         return CameraAvi({Video(2), m});
       }(), 2},
      {"stream length of 4 billion", [&] {
         AviStreamSpec m = Meta({rec, rec});
         m.length = 0xFFFFFFFF;
         m.suggestedBufferSize = 1;
         return CameraAvi({Video(2), m});
       }(), 4},  // bounded by the four index entries
      {"shorter than the 200-byte probe", Bytes("RIFF") + LE32(4) + "AVI ", 0},
  };
  for (const auto& c : cases) {
    CAVIUserDataParser p;
    Parse(p, c.file);
    EXPECT_EQ(p.gpsCount, c.count) << c.name;
    // Only cases expected to yield at least two records check the second one.
    if (c.count >= 2) {
      EXPECT_EQ(p.gpsRecords[1].valid, 'A') << c.name;
      EXPECT_FLOAT_EQ(reinterpret_cast<const GSensorSample*>(p.sensorData)[1].x, 0.5f) << c.name;
    }
  }
}

TEST_F(AviTest, UserDataHostileIndex) {
  const Bytes rec = UserDataRecord(0.5, 0, 0, "", 0, 4807.038, 1131.0, 1.0, 'N', 'E', 'A');
  Bytes file = CameraAvi({Video(3), Meta({rec, rec, rec})});
  const size_t idx = file.rfind("idx1") + 8;
  // Entry order: 00dc 01mt 00dc 01mt 00dc 01mt. Record 0 points past the end; record 1 claims 1 MiB.
  std::memcpy(&file[idx + 16 + 8], LE32(0xFFFFFF00).data(), 4);
  std::memcpy(&file[idx + 48 + 12], LE32(1 << 20).data(), 4);
  // The idx1 chunk claims more entries than the file holds.
  std::memcpy(&file[idx - 4], LE32(0x7FFFFFF0).data(), 4);
  CAVIUserDataParser p;
  Parse(p, file);
  ASSERT_EQ(p.gpsCount, 3);
  // Only the record whose offset points past the end becomes void; the one claiming 1 MiB still
  // reads.
  EXPECT_EQ(p.gpsRecords[0].valid, 'V');
  EXPECT_EQ(p.gpsRecords[1].valid, 'A');
  EXPECT_EQ(p.gpsRecords[2].valid, 'A');

  // A file that cannot be opened returns 1.
  EXPECT_EQ(p.Parse((dir.path() + "/missing.avi").c_str()), 1);
}

TEST_F(AviTest, RiffReaderStreamsAndSamples) {
  std::vector<Bytes> recs = {Bytes("odd"), Bytes(1500, 'z'), Bytes("even")};
  ovrano::AviFile avi;
  // The dats stream starts at sample 2, so its three chunks are samples 2, 3 and 4, and the stream
  // length is 5.
  ASSERT_TRUE(avi.Open(dir.Write("r.avi", CameraAvi({Video(3), Dats(recs, 2)})).c_str()));
  EXPECT_EQ(avi.StreamCount(), 2);
  const int s = avi.FindStream(ovrano::AviFourCC("dats"));
  ASSERT_EQ(s, 1);
  EXPECT_EQ(avi.Info(s)->start, 2u);
  EXPECT_EQ(avi.Info(s)->length, 5u);
  EXPECT_EQ(avi.ChunkCount(s), 3u);
  char buf[1024];
  EXPECT_EQ(avi.ReadSample(s, 1, buf, sizeof buf), -1);  // before the first sample
  ASSERT_EQ(avi.ReadSample(s, 2, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "odd");
  // The 1500-byte sample is cut to the 1024-byte buffer, and the call returns the number of bytes
  // copied.
  EXPECT_EQ(avi.ReadSample(s, 3, buf, sizeof buf), 1024);  // the front of a larger sample
  ASSERT_EQ(avi.ReadSample(s, 4, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "even");
  EXPECT_EQ(avi.ReadSample(s, 5, buf, sizeof buf), -1);
  EXPECT_EQ(avi.FindStream(ovrano::AviFourCC("auds")), -1);
  // Ten zero bytes before the RIFF header make Open fail.
  EXPECT_FALSE(avi.Open(dir.Write("x.avi", Zeros(10) + CameraAvi({Video(1)})).c_str()));
}

}  // namespace
