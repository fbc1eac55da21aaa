// KGPSData2: parser order and the look-ups with their defaults.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "ffplay/KGPSData.h"

using namespace fixtures;

namespace {

// A valid RMC sentence: 4807.038 N is 48 degrees 7.038 minutes, about 48.1173, with course 84.4.
const std::string kRmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
// The same fix with status V, so it is stored but is not usable.
const std::string kVoid = "$GPRMC,123520,V,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";

Bytes Moov(const Bytes& inner) { return Atom("moov", Atom("mvhd", Zeros(100)) + inner); }

AviStreamSpec Video(size_t frames) {
  AviStreamSpec v;
  v.length = uint32_t(frames);
  for (size_t i = 0; i < frames; ++i) v.chunks.push_back(Bytes(64, 'v'));
  return v;
}

// Each test gets its own scratch folder and KGPSData2, and one object is reloaded across the
// cases.
class KGPSDataTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  KGPSData2 data;
};

// Load returns the index of the parser that took the file, as the cases show: 0 for plain MP4, 1
// for a dats AVI, 2 for a meta AVI, 3 for a metadata track, and -1 for none.
TEST_F(KGPSDataTest, ParserOrder) {
  AviStreamSpec dats;
  dats.type = "dats";
  dats.twocc = "db";
  dats.length = 1;
  dats.chunks = {DatsRecord(1, 2, 3, 5, 4, 5, 6)};
  AviStreamSpec meta;
  meta.type = "meta";
  meta.twocc = "mt";
  // The length counts bytes here: one 128-byte record declares 128.
  meta.length = 128;
  meta.suggestedBufferSize = 128;
  meta.chunks = {UserDataRecord(1, 2, 3, "", 0, 4807.0, 1131.0, 1, 'N', 'E', 'A')};
  struct Case {
    const char* name;
    Bytes file;
    int parser;
    int frames;
  } cases[] = {
      // A frame count alone is enough: the other parsers are not tried.
      {"MP4 with a frame count only", Ftyp() + Moov(VideoTrak(300)), 0, 300},
      {"AVI with a dats stream", CameraAvi({Video(1), dats}), 1, 1},
      {"AVI with a meta stream", CameraAvi({Video(1), meta}), 2, 1},
      // The plain walk stops at the AMBA atom before any track, so only the track parser finds the data.
      {"metadata track behind an AMBA atom",
       [] {
         Bytes ftyp = Ftyp();
         Bytes s = AmbaSample("0.1,0.2,0.3", kRmc);
         uint32_t base = uint32_t(ftyp.size() + 8);
         return ftyp + Atom("mdat", s) +
                Moov(Atom("udta", Atom("AMBA", Zeros(8))) + VideoTrak(30) +
                     Trak(Hdlr("meta"), Stsz(1, {uint32_t(s.size())}) + Stco({base}), true));
       }(),
       3, 1},
      {"plain file without metadata", Bytes(5000, 'x'), -1, 0},
  };
  // Each case overwrites the same "clip" file, so a later Load must replace the earlier parser's
  // state.
  for (const auto& c : cases) {
    EXPECT_EQ(data.Load(dir.Write("clip", c.file)), c.parser) << c.name;
    EXPECT_EQ(data.ActiveParser(), c.parser) << c.name;
    // The track case gives 1 frame, not the video track's 30, because its count follows the one
    // metadata sample.
    EXPECT_EQ(data.GetFrameCount(), c.frames) << c.name;
  }
  EXPECT_EQ(data.Load(dir.path() + "/missing.mp4"), -1);
}

// A GPSR atom with one valid and one void sentence, and a SENS atom of two 24-byte samples.
TEST_F(KGPSDataTest, LookupsOnTheMp4Parser) {
  std::vector<Sample24> samples = {{0.1f, 0.2f, 0.3f, 0}, {0.4f, 0.5f, 0.6f, 17}};
  ASSERT_EQ(data.Load(dir.Write("a.mp4", Ftyp() + Moov(VideoTrak(90) + Atom("udta", Gpsr({kRmc, kVoid}) +
                                                                                       Atom("SENS", SensBody(samples)))))),
            0);
  GpsRecord r;
  r.valid = 'x';
  ASSERT_TRUE(data.GetGps(0, &r));
  EXPECT_DOUBLE_EQ(r.latitude, 48.0 + 7.038 / 60.0);
  EXPECT_DOUBLE_EQ(r.course, 84.4);
  EXPECT_EQ(r.valid, 'x');  // only the four values are copied
  // A failed lookup must leave the record as it was, shown by the latitude staying 5.
  GpsRecord untouched;
  untouched.latitude = 5;
  EXPECT_FALSE(data.GetGps(1, &untouched));  // void record
  EXPECT_FALSE(data.GetGps(2, &untouched));
  EXPECT_FALSE(data.GetGps(-1, &untouched));
  EXPECT_EQ(untouched.latitude, 5.0);

  GSensorSample s;
  // Index 1 is the second SENS sample: y 0.5 and event time 17.
  ASSERT_TRUE(data.GetGSensor(1, &s));
  EXPECT_FLOAT_EQ(s.y, 0.5f);
  EXPECT_EQ(s.eventTime, 17);
  s.x = 7;
  EXPECT_FALSE(data.GetGSensor(2, &s));  // out of range: zeros
  EXPECT_EQ(s.x, 0.0f);
  EXPECT_EQ(s.eventTime, 0);
  s.x = 7;
  EXPECT_FALSE(data.GetGSensor(-1, &s));  // negative: untouched
  EXPECT_EQ(s.x, 7.0f);

  // The count starts at -5 to prove it is written. The void sentence still counts among the 2 GPS
  // records.
  int count = -5;
  ASSERT_NE(data.GetGpsArray(&count), nullptr);
  EXPECT_EQ(count, 2);
  ASSERT_NE(data.GetSensorArray(&count), nullptr);
  EXPECT_EQ(count, 2);
}

TEST_F(KGPSDataTest, LookupsOnTheTrackParser) {
  Bytes ftyp = Ftyp();
  Bytes s = AmbaSample("0.1,0.2,0.3", kRmc);
  uint32_t base = uint32_t(ftyp.size() + 8);
  Bytes file = ftyp + Atom("mdat", s) +
               Moov(Atom("udta", Atom("AMBA", Zeros(8))) + VideoTrak(30) +
                    Trak(Hdlr("meta"), Stsz(1, {uint32_t(s.size())}) + Stco({base}), true));
  ASSERT_EQ(data.Load(dir.Write("t.mp4", file)), 3);
  GSensorSample g;
  g.eventTime = 44;
  ASSERT_TRUE(data.GetGSensor(0, &g));
  EXPECT_FLOAT_EQ(g.z, 0.3f);
  EXPECT_EQ(g.eventTime, 44);  // the track has no event times
  EXPECT_FALSE(data.GetGSensor(1, &g));  // index = record count
  // Out of range, the track parser fills 99 in each axis rather than the MP4 parser's zeros.
  EXPECT_EQ(g.x, 99.0f);
  EXPECT_EQ(g.y, 99.0f);
  EXPECT_EQ(g.z, 99.0f);
  GpsRecord r;
  EXPECT_TRUE(data.GetGps(0, &r));
  // Here the course reads 0, though the same sentence gives 84.4 through GPSR.
  EXPECT_EQ(r.course, 0.0);
}

// Before any Load, every lookup fails and leaves its record alone, and the array getters return
// null with the count set to 0.
TEST_F(KGPSDataTest, NothingLoaded) {
  GSensorSample g;
  g.x = 3;
  GpsRecord r;
  EXPECT_EQ(data.GetFrameCount(), 0);
  EXPECT_FALSE(data.GetGSensor(0, &g));
  EXPECT_EQ(g.x, 3.0f);
  EXPECT_FALSE(data.GetGps(0, &r));
  int count = 9;
  EXPECT_EQ(data.GetGpsArray(&count), nullptr);
  EXPECT_EQ(count, 0);
  count = 9;
  EXPECT_EQ(data.GetSensorArray(&count), nullptr);
  EXPECT_EQ(count, 0);

  // A parser that has only a frame count: arrays null, count left as it was.
  ASSERT_EQ(data.Load(dir.Write("v.mp4", Ftyp() + Moov(VideoTrak(10)))), 0);
  // With only a frame count loaded, the getter returns null but leaves the count at 9.
  count = 9;
  EXPECT_EQ(data.GetGpsArray(&count), nullptr);
  EXPECT_EQ(count, 9);
  // Clear returns 1 here and resets the frame count to 0.
  EXPECT_EQ(data.Clear(), 1);
  EXPECT_EQ(data.GetFrameCount(), 0);
}

}  // namespace
