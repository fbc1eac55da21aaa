// The MP4 atom walk and the metadata-track parser on hand-made files.
#include <cmath>
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "ffplay/AmbaParser.h"
#include "ffplay/MovieSimpleParser.h"

using namespace fixtures;

namespace {

const std::string kRmc1 = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
const std::string kRmc2 = "$GPRMC,081836,A,3723.2475,S,12158.3416,W,000.0,360.0,130998,011.3,E*62";

class Mp4Test : public ::testing::Test {
 protected:
  template <class P>
  void Parse(P& p, const Bytes& file) {
    p.Clear();
    p.Parse(dir.Write("clip.mp4", file).c_str());
  }
  ScratchDir dir;
};

Bytes Moov(const Bytes& inner) { return Atom("moov", Atom("mvhd", Zeros(100)) + inner); }

TEST_F(Mp4Test, FrameCountGpsAndSensorsFromTheTree) {
  std::vector<Sample24> samples(10);
  for (int i = 0; i < 10; ++i) samples[i] = {0.1f * i, -0.5f, 1.0f, i == 4 ? 7 : 0};
  MovieSimpleParser p;
  Parse(p, Ftyp() + Atom("mdat", Zeros(64)) +
               Moov(VideoTrak(1800) + Atom("udta", Gpsr({kRmc1, kRmc2}) + Atom("SENS", SensBody(samples)))));
  EXPECT_EQ(p.frameCount, 1800);
  ASSERT_EQ(p.gpsCount, 2);
  EXPECT_EQ(p.gpsRecords[0].valid, 'A');
  EXPECT_DOUBLE_EQ(p.gpsRecords[0].latitude, 48.0 + 7.038 / 60.0);
  EXPECT_EQ(p.gpsRecords[1].latHemisphere, 'S');
  EXPECT_EQ(p.sensorDataSize, 240);  // a 240-byte body is 10 samples
  GSensorSample s;
  std::memcpy(&s, p.sensorData + 4 * 24, 24);
  EXPECT_FLOAT_EQ(s.x, 0.4f);
  EXPECT_EQ(s.eventTime, 7);
  EXPECT_EQ(p.gpsTextSize, int(GpsrBody({kRmc1, kRmc2}).size()));
}

TEST_F(Mp4Test, WalkEdges) {
  struct Case {
    const char* name;
    Bytes file;
    int frames;
    int gps;
  } cases[] = {
      {"video stsz only", Ftyp() + Moov(VideoTrak(300)), 300, 0},
      {"unknown atom stops the walk, data before it stays",
       Ftyp() + Moov(VideoTrak(300) + Atom("AMBA", Zeros(4)) + Atom("udta", Gpsr({kRmc1}))), 300, 0},
      {"audio track first: its stsz is ignored", Ftyp() + Moov(AudioTrak(4410) + VideoTrak(600)), 600, 0},
      {"stsz before hdlr in a track is ignored",
       Ftyp() + Moov(Atom("trak", Atom("mdia", Atom("minf", Atom("stbl", Stsz(77))) + Hdlr("vide")))), 0, 0},
      {"64-bit size is skipped", Ftyp() + Atom64("mdat", Zeros(40)) + Moov(VideoTrak(12) + Atom("udta", Gpsr({kRmc1}))),
       12, 1},
      {"64-bit container is entered", Ftyp() + Atom64("moov", VideoTrak(12) + Atom("udta", Gpsr({kRmc1}))), 12, 1},
      {"size 0 ends the walk", Ftyp() + BE32(0) + "free" + Moov(VideoTrak(5)), 0, 0},
      {"later video stsz wins", Ftyp() + Moov(VideoTrak(5) + VideoTrak(9)), 9, 0},
  };
  for (const auto& c : cases) {
    MovieSimpleParser p;
    Parse(p, c.file);
    EXPECT_EQ(p.frameCount, c.frames) << c.name;
    EXPECT_EQ(p.gpsCount, c.gps) << c.name;
  }
}

TEST_F(Mp4Test, GpsrEntryRules) {
  struct Case {
    const char* name;
    Bytes body;
    int count;
  } cases[] = {
      {"last entry ends exactly at the end", GpsrBody({kRmc1, kRmc2, kRmc1}), 3},
      {"entry running past the end ends the list", GpsrBody({kRmc1}) + Zeros(4) + LE32(500) + "$GPRMC,1", 1},
      {"length field cut short", GpsrBody({kRmc1}) + Zeros(6), 1},
      // N fits what is left but the 8-byte entry header does not: the text would run past the payload.
      {"text shorter than header plus length", GpsrBody({kRmc1}) + Zeros(4) + LE32(2) + "$G", 2},
      {"text past header", GpsrBody({kRmc1}) + Zeros(4) + LE32(3) + "$G", 1},
      {"empty payload", "", 0},
  };
  for (const auto& c : cases) {
    MovieSimpleParser p;
    Parse(p, Ftyp() + Moov(VideoTrak(30) + Atom("udta", Atom("GPSR", c.body))));
    EXPECT_EQ(p.gpsCount, c.count) << c.name;
    if (c.count) {
      EXPECT_EQ(p.gpsRecords[0].valid, 'A') << c.name;
    }
  }
}

TEST_F(Mp4Test, RepeatedSentencesGiveTheirOwnRecords) {
  // A camera repeats a fix until the next one; equal texts may share work, texts of the same length
  // that differ in one digit may not.
  std::string near1 = kRmc1;
  near1[23] = '9';  // latitude minutes 07.039 instead of 07.038
  MovieSimpleParser p;
  Parse(p, Ftyp() + Moov(VideoTrak(30) + Atom("udta", Gpsr({kRmc1, kRmc1, near1, kRmc2, kRmc2, kRmc1}))));
  ASSERT_EQ(p.gpsCount, 6);
  const double lat1 = 48.0 + 7.038 / 60.0, latNear = 48.0 + 7.039 / 60.0, lat2 = -(37.0 + 23.2475 / 60.0);
  const double expected[] = {lat1, lat1, latNear, lat2, lat2, lat1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(p.gpsRecords[i].latitude, expected[i]) << i;
    EXPECT_EQ(p.gpsRecords[i].latHemisphere, i == 3 || i == 4 ? 'S' : 'N') << i;
    EXPECT_TRUE(p.gpsRecords[i].Usable()) << i;
  }
}

TEST_F(Mp4Test, HostileSizesAreBounded) {
  // A GPSR claiming far more than the file holds keeps the entries that are there.
  Bytes gpsr = BE32(0x7FFFFFF0) + "GPSR" + GpsrBody({kRmc1, kRmc2});
  MovieSimpleParser p;
  Parse(p, Ftyp() + Moov(VideoTrak(30) + Atom("udta", gpsr)));
  EXPECT_EQ(p.frameCount, 30);
  EXPECT_EQ(p.gpsCount, 2);
  EXPECT_EQ(p.gpsTextSize, int(GpsrBody({kRmc1, kRmc2}).size()));

  // A SENS claiming 4 GiB holds what the file has.
  Bytes sens = BE32(0xFFFFFFFF) + "SENS" + SensBody({{1, 2, 3, 0}, {4, 5, 6, 9}});
  MovieSimpleParser q;
  Parse(q, Ftyp() + Moov(VideoTrak(30) + Atom("udta", sens)));
  EXPECT_EQ(q.sensorDataSize, 48);

  // A 64-bit SENS size past the end of the file.
  Bytes sens64 = BE32(1) + "SENS" + BE64(~0ull) + SensBody({{1, 2, 3, 0}});
  MovieSimpleParser r;
  Parse(r, Ftyp() + Moov(VideoTrak(30) + Atom("udta", sens64)));
  EXPECT_EQ(r.sensorDataSize, 24);

  // An entry longer than the 1 MiB work buffer is read from its first MiB.
  std::string longText = kRmc1 + "," + std::string(MovieSimpleParser::kWorkBufferSize + 100, '9');
  MovieSimpleParser s;
  Parse(s, Ftyp() + Moov(VideoTrak(30) + Atom("udta", Gpsr({longText, kRmc2}))));
  ASSERT_EQ(s.gpsCount, 2);
  EXPECT_DOUBLE_EQ(s.gpsRecords[0].latitude, 48.0 + 7.038 / 60.0);
  EXPECT_EQ(s.gpsRecords[1].latHemisphere, 'S');
}

TEST_F(Mp4Test, UnopenableFileLeavesTheParserEmpty) {
  MovieSimpleParser p;
  EXPECT_EQ(p.Parse((dir.path() + "/missing.mp4").c_str()), 0);
  EXPECT_EQ(p.frameCount, 0);
  EXPECT_EQ(p.gpsRecords, nullptr);
  EXPECT_EQ(p.Parse(dir.path().c_str()), 0);  // a folder
  EXPECT_EQ(p.frameCount, 0);
}

TEST_F(Mp4Test, MarkerLines) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  SetParserMarkerStream(out);
  MovieSimpleParser p;
  Parse(p, Ftyp() + Moov(VideoTrak(42) + Atom("udta", Atom("TIME", Zeros(8)) + Atom("ENCY", Zeros(4)))));
  SetParserMarkerStream(nullptr);
  std::fclose(out);
  EXPECT_EQ(std::string(text, size), "frame_count = 42\n= TIME_ATOM =\n= ENCY_ATOM =\n");
  std::free(text);
}

// ---- metadata track ----

TEST_F(Mp4Test, AmbaTrackAfterVideoAndAudio) {
  std::vector<Bytes> samples = {
      AmbaSample("0.12,-0.98,20.5", kRmc1),
      AmbaSample("0.5", "", false),
      AmbaSample("1,2,3", "$GPGGA,123519,4807.038,N"),
      AmbaSample("1,2,3", "$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4"),
      Bytes{char(0xFD), char(0x11), 0, 'G', 1, '1'},  // wrong header
      AmbaSample(",,-14.9,,", kRmc2),
  };
  AmbaParser p;
  Parse(p, AmbaMp4(samples, 900, AudioTrak(100)));
  EXPECT_EQ(p.frameCount, 6);
  ASSERT_EQ(p.gpsCount, 6);
  EXPECT_EQ(p.sensorDataSize, 6 * 24);
  EXPECT_EQ(p.gpsTextSize, 6);
  const GSensorSample* t = p.sensorTriplets;
  EXPECT_FLOAT_EQ(t[0].x, 0.12f);
  EXPECT_FLOAT_EQ(t[0].y, -0.98f);
  EXPECT_EQ(t[0].z, 99.0f);
  EXPECT_EQ(t[1].x, 0.5f);
  EXPECT_EQ(t[1].y, 99.0f);
  EXPECT_EQ(t[1].z, 99.0f);
  EXPECT_EQ(t[4].x, 0.0f);  // header check failed
  EXPECT_FLOAT_EQ(t[5].x, -14.9f);
  EXPECT_EQ(t[5].y, 99.0f);

  EXPECT_TRUE(p.gpsRecords[0].Usable());
  EXPECT_EQ(p.gpsRecords[0].latHemisphere, 0);
  EXPECT_EQ(p.gpsRecords[0].course, 0.0);
  EXPECT_DOUBLE_EQ(p.gpsRecords[0].speed, 22.4 * 1.852);
  EXPECT_EQ(p.gpsRecords[1].valid, 0);
  EXPECT_EQ(p.gpsRecords[2].isRmc, 0);
  EXPECT_EQ(p.gpsRecords[3].valid, 'V');
  EXPECT_EQ(p.gpsRecords[3].latitude, 0.0);
  EXPECT_EQ(p.gpsRecords[4].isRmc, 0);
  EXPECT_NEAR(p.gpsRecords[5].longitude, -121.97236, 1e-5);
  // The SENS-style buffer exists only for its size.
  for (int i = 0; i < p.sensorDataSize; ++i) ASSERT_EQ(p.sensorData[i], 0);
}

TEST_F(Mp4Test, AmbaWithoutNullMediaHeaderGivesFrameCountOnly) {
  AmbaParser p;
  Parse(p, Ftyp() + Moov(VideoTrak(450) + Atom("AMBA", Zeros(8))));
  EXPECT_EQ(p.frameCount, 450);
  EXPECT_EQ(p.gpsCount, 0);
  EXPECT_EQ(p.sensorTriplets, nullptr);
}

TEST_F(Mp4Test, AmbaStcoBeforeStszIsIgnored) {
  Bytes meta = Trak(Hdlr("meta"), Stco({100, 200}) + Stsz(2, {10, 10}), true);
  AmbaParser p;
  Parse(p, Ftyp() + Moov(VideoTrak(30) + meta));
  EXPECT_EQ(p.frameCount, 2);
  EXPECT_EQ(p.gpsCount, 0);
  EXPECT_EQ(p.gpsRecords, nullptr);
}

TEST_F(Mp4Test, AmbaHostileTables) {
  const Bytes ftyp = Ftyp();
  const uint32_t base = uint32_t(ftyp.size() + 8);
  const Bytes s0 = AmbaSample("0.25,0.5,0.75", kRmc1);
  const Bytes big = AmbaSample("1,1,1", kRmc2);
  struct Case {
    const char* name;
    Bytes stbl;
    int count;     // records
    int readable;  // records with data
  } cases[] = {
      // More samples announced than sizes stored: the table is what the atom holds.
      {"stsz count beyond its atom", Stsz(1000000, {uint32_t(s0.size()), uint32_t(big.size())}) +
                                         Stco({base, base + uint32_t(s0.size())}),
       2, 2},
      // An offset table longer than the sample table: only table-count offsets are used.
      {"stco longer than the table", Stsz(1, {uint32_t(s0.size())}) + Stco({base, base, base, base}), 1, 1},
      // An offset table claiming more than its atom: the offsets that are there.
      {"stco shorter than the table",
       Stsz(2, {uint32_t(s0.size()), uint32_t(big.size())}) + Stco({base}), 2, 1},
      // A sample size far larger than the work buffer and an offset past the end of the file.
      {"sample larger than the work buffer", Stsz(2, {0x7FFFFFFF, 40}) + Stco({base, 0x7FFFFFF0}), 2, 1},
  };
  for (const auto& c : cases) {
    Bytes file = ftyp + Atom("mdat", s0 + big) + Moov(VideoTrak(30) + Trak(Hdlr("meta"), c.stbl, true));
    AmbaParser p;
    Parse(p, file);
    EXPECT_EQ(p.gpsCount, c.count) << c.name;
    EXPECT_EQ(p.frameCount, c.count) << c.name;
    int readable = 0;
    for (int i = 0; i < p.gpsCount; ++i) readable += p.sensorTriplets[i].x != 0.0f;
    EXPECT_EQ(readable, c.readable) << c.name;
    if (p.gpsCount) {
      EXPECT_FLOAT_EQ(p.sensorTriplets[0].z, 0.75f) << c.name;
    }
  }
}

TEST_F(Mp4Test, AmbaRepeatedSamplesGiveTheirOwnResults) {
  std::string near1 = kRmc1;
  near1[23] = '9';
  const Bytes a = AmbaSample("0.25,0.5,0.75", kRmc1);
  const Bytes b = AmbaSample("0.25,0.5,0.76", near1);  // same length as a, two bytes apart
  ASSERT_EQ(a.size(), b.size());
  const Bytes ftyp = Ftyp();
  const uint32_t at = uint32_t(ftyp.size() + 8), bt = at + uint32_t(a.size()), n = uint32_t(a.size());
  // a, a, b, the front of a only (its first axis), a, a sample past the end of the file, a.
  const Bytes stbl = Stsz(7, {n, n, n, 9, n, n, n}) + Stco({at, at, bt, at, at, 0x7FFFFFF0, at});
  AmbaParser p;
  Parse(p, ftyp + Atom("mdat", a + b) + Moov(VideoTrak(30) + Trak(Hdlr("meta"), stbl, true)));
  ASSERT_EQ(p.gpsCount, 7);
  const float z[] = {0.75f, 0.75f, 0.76f, 99.0f, 0.75f, 0.0f, 0.75f};
  const float y[] = {0.5f, 0.5f, 0.5f, 99.0f, 0.5f, 0.0f, 0.5f};
  const double lat1 = 48.0 + 7.038 / 60.0, latNear = 48.0 + 7.039 / 60.0;
  const double lat[] = {lat1, lat1, latNear, 0.0, lat1, 0.0, lat1};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(p.sensorTriplets[i].y, y[i]) << i;
    EXPECT_EQ(p.sensorTriplets[i].z, z[i]) << i;
    EXPECT_DOUBLE_EQ(p.gpsRecords[i].latitude, lat[i]) << i;
    EXPECT_EQ(p.gpsRecords[i].Usable(), lat[i] != 0.0) << i;
  }
}

TEST_F(Mp4Test, AmbaSampleTextCutAtSampleEnd) {
  // L says 200 bytes of text but the sample ends after 5: only what the sample holds is read.
  Bytes cut = Bytes{char(0xFD), char(0x10), 0, 'G', char(200)} + "0.5,0";
  Bytes after = Bytes(300, '7');  // bytes that follow the sample in the file must not be read as its text
  const Bytes ftyp = Ftyp();
  const uint32_t base = uint32_t(ftyp.size() + 8);
  AmbaParser p;
  Parse(p, ftyp + Atom("mdat", cut + after) +
               Moov(VideoTrak(30) + Trak(Hdlr("meta"), Stsz(1, {uint32_t(cut.size())}) + Stco({base}), true)));
  ASSERT_EQ(p.gpsCount, 1);
  EXPECT_EQ(p.sensorTriplets[0].x, 0.5f);
  EXPECT_EQ(p.sensorTriplets[0].y, 0.0f);
  EXPECT_EQ(p.sensorTriplets[0].z, 99.0f);
}

}  // namespace
