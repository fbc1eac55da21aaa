// The rules the generator uses to compute the manifest's expected values.
#include <gtest/gtest.h>

#include <cmath>

#include "Names.h"
#include "Telemetry.h"

using namespace makecard;

TEST(RmcRule, WorkedExampleMp4Form) {
  // In degrees-minutes form, 4807.038 is 48 degrees plus 7.038 minutes, and 48 + 7.038/60 =
  // 48.1173. Speed 22.4 knots times 1.852 gives 41.4848 km/h.
  GpsExpect g = ReadRmcMp4("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A");
  EXPECT_EQ(g.valid, 'A');
  EXPECT_EQ(g.isRmc, 1);
  EXPECT_EQ(g.latHemisphere, 'N');
  EXPECT_EQ(g.lonHemisphere, 'E');
  EXPECT_NEAR(g.latitude, 48.1173, 1e-9);
  EXPECT_NEAR(g.longitude, 11.516667, 1e-6);
  EXPECT_NEAR(g.speed, 41.4848, 1e-9);
  EXPECT_DOUBLE_EQ(g.course, 84.4);
}

TEST(RmcRule, SouthAndWestAreNegative) {
  // Both readers must negate southern latitudes and western longitudes: 3723.2475 S gives -(37 +
  // 23.2475/60) ≈ -37.387458.
  for (auto read : {ReadRmcMp4, ReadRmcTrack}) {
    GpsExpect g = read("$GPRMC,000000,A,3723.2475,S,12158.3416,W,0.5,10.0,010124,,,A*00");
    EXPECT_NEAR(g.latitude, -37.387458, 1e-6);
    EXPECT_NEAR(g.longitude, -121.97236, 1e-5);
  }
  GpsExpect mp4 = ReadRmcMp4("$GPRMC,000000,A,3723.2475,S,12158.3416,W,0.5,10.0,010124,,,A*00");
  EXPECT_EQ(mp4.latHemisphere, 'S');
  EXPECT_EQ(mp4.lonHemisphere, 'W');
  GpsExpect track = ReadRmcTrack("$GPRMC,000000,A,3723.2475,S,12158.3416,W,0.5,10.0,010124,,,A*00");
  EXPECT_EQ(track.latHemisphere, 0);  // the metadata-track form keeps neither hemisphere nor course
  EXPECT_EQ(track.course, 0.0);
}

TEST(RmcRule, EmptyFieldsAreSkipped) {
  // the status moves to field 1 and the mode letter to field 2
  GpsExpect g = ReadRmcMp4("$GPRMC,,V,,,,,,,,,,N");
  // The mode letter 'N' lands in the status slot, so valid reads 'N', not 'V'.
  EXPECT_EQ(g.valid, 'N');
  EXPECT_EQ(g.isRmc, 1);
  // a missing course lets the date take its place
  g = ReadRmcMp4("$GPRMC,101701.00,A,3541.6998,N,13947.5566,E,0.00,,010524,,,A*41");
  // With the course empty, the date 010524 is read as the course, giving 10524, while the speed
  // 0.00 stays 0.
  EXPECT_EQ(g.course, 10524.0);
  EXPECT_EQ(g.speed, 0.0);
}

TEST(RmcRule, OtherSentencesAndVoidFixes) {
  // A GGA sentence is not RMC, yet the MP4 form still sets a non-zero valid. The track form
  // returns an all-default GpsExpect for it.
  GpsExpect mp4 = ReadRmcMp4("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47");
  EXPECT_EQ(mp4.isRmc, 0);
  EXPECT_NE(mp4.valid, 0);  // the MP4 form goes on and fills whatever the positions give
  GpsExpect track = ReadRmcTrack("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47");
  EXPECT_EQ(track, GpsExpect{});
  // A void fix in the track form keeps 'V' and leaves the latitude at 0.
  track = ReadRmcTrack("$GPRMC,101601.00,V,,,,,,,010524,,,N*78");
  EXPECT_EQ(track.valid, 'V');
  EXPECT_EQ(track.latitude, 0.0);
}

TEST(RmcRule, SentencesRoundTripThroughTheReader) {
  Fix f;
  f.latitude = -34.60371234;
  f.longitude = -58.38165678;
  f.speedKmh = 47.3;
  f.course = 201.25;
  f.utcSeconds = 10 * 3600 + 19 * 60 + 7;
  std::string s = RmcSentence(f);
  // The hex value after '*' must equal the XOR of every character between '$' and '*'. The
  // sentence must then read back within its printed precision.
  unsigned sum = 0;
  size_t star = s.find('*');
  ASSERT_NE(star, std::string::npos);
  for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(s[i]);
  EXPECT_EQ(std::stoul(s.substr(star + 1), nullptr, 16), sum);
  GpsExpect g = ReadRmcMp4(s);
  EXPECT_EQ(g.valid, 'A');
  EXPECT_NEAR(g.latitude, f.latitude, 2e-6);
  EXPECT_NEAR(g.longitude, f.longitude, 2e-6);
  EXPECT_NEAR(g.speed, f.speedKmh, 0.01);
  EXPECT_NEAR(g.course, f.course, 0.005);
}

TEST(UserDataGps, ConversionByStatusAndHemisphere) {
  // NmeaDegreesMinutes turns decimal degrees into the degrees-minutes value the user-data reader
  // takes. 10 knots gives 18.52 km/h.
  double rawLat = NmeaDegreesMinutes(-33.8688), rawLon = NmeaDegreesMinutes(151.2093);
  GpsExpect g = ReadUserDataGps(rawLat, rawLon, 10.0, 'S', 'E', 'A');
  EXPECT_EQ(g.valid, 'A');
  EXPECT_NEAR(g.latitude, -33.8688, 1e-9);
  EXPECT_NEAR(g.longitude, 151.2093, 1e-9);
  EXPECT_DOUBLE_EQ(g.speed, 18.52);
  // A zero hemisphere, a 'V' status or zero raw coordinates each give 'V'. A 'V' status still
  // counts as RMC and leaves the latitude at 0.
  EXPECT_EQ(ReadUserDataGps(rawLat, rawLon, 10.0, 0, 'E', 'A').valid, 'V');
  GpsExpect v = ReadUserDataGps(rawLat, rawLon, 10.0, 'S', 'E', 'V');
  EXPECT_EQ(v.valid, 'V');
  EXPECT_EQ(v.isRmc, 1);
  EXPECT_EQ(v.latitude, 0.0);
  EXPECT_EQ(ReadUserDataGps(0, 0, 10.0, 'N', 'E', 'A').valid, 'V');
}

TEST(AccelText, OutOfRangeAndMissingAxesGiveTheSentinel) {
  struct Case {
    const char* text;
    float x, y, z;
  } cases[] = {{"0.12,-0.98,20.5", 0.12f, -0.98f, 99.0f}, {"0.5", 0.5f, 99.0f, 99.0f},
               {"-15.0,14.99,0", 99.0f, 14.99f, 0.0f}};
  // Axes of magnitude 15 or more, and missing axes, become 99. So 20.5 and -15.0 are replaced
  // while 14.99 is kept.
  for (const Case& c : cases) {
    float v[3];
    ReadAccelText(c.text, v);
    EXPECT_EQ(v[0], c.x) << c.text;
    EXPECT_EQ(v[1], c.y) << c.text;
    EXPECT_EQ(v[2], c.z) << c.text;
  }
}

TEST(CameraNames, FieldsFollowTheNameForm) {
  struct Case {
    const char* name;
    bool accepted;
    const char *kind, *date, *timeLabel, *cameraCode, *groupKey;
  } cases[] = {
      {"NOML0012_20200131_235959_f.mp4", true, "NOML", "2020.01.31", "23:59:59_0012_f", "f.",
       "noml0012_20200131_235959"},
      {"NOML0012_20200131_235959_F.MP4", true, "NOML", "2020.01.31", "23:59:59_0012_F", "f.", ""},
      {"NOML0001_20200101_120000_1.avi", true, "NOML", "2020.01.01", "12:00:00_0001_1", "1.",
       "noml0001_20200101_120000"},
      {"NOML0001_20200101_120000_fr.mp4", true, "NOML", "2020.01.01", "12:00:00_0001_fr", "fr",
       "noml0001_20200101_120000"},
      {"NOML0001_20200101_120000_4.mp4", true, "NOML", "2020.01.01", "12:00:00_0001_4", "4.",
       "noml0001_20200101_120000_4.m"},
      {"evgs0002_20241301_101500_f.mp4", true, "EVGS", "2024.13.01", "10:15:00_0002_f", "f.",
       "evgs0002_20241301_101500"},
      {"NOML0001_20200101_1200_F.MP4", false, "", "", "", "", ""},
      {"2020-01-01-12h-00m-00s_F_normal.mp4", false, "", "", "", "", ""},
  };
  // Per these cases, the kind is uppercased and the date is not checked as a calendar date, so
  // month 13 passes. cameraCode is the two characters after the last underscore. An uppercase
  // extension gives an empty groupKey, and a four-digit time is rejected.
  for (const Case& c : cases) {
    NameFields n = ReadCameraName(c.name);
    ASSERT_EQ(n.accepted, c.accepted) << c.name;
    if (!c.accepted) continue;
    EXPECT_EQ(n.kind, c.kind) << c.name;
    EXPECT_EQ(n.date, c.date) << c.name;
    EXPECT_EQ(n.timeLabel, c.timeLabel) << c.name;
    EXPECT_EQ(n.cameraCode, c.cameraCode) << c.name;
    EXPECT_EQ(n.groupKey, c.groupKey) << c.name;
  }
}

TEST(CameraNames, ScanVisitsCameraFoldersAndTheTopFolderOnly) {
  struct Case {
    const char* path;
    bool offered;
  } cases[] = {{"NOML/a.mp4", true},       {"evgs/a.MP4", true},  {"EVSW/a.avi", true}, {"a.Mov", true},
               {"a.mpg", false},           {"MISC/a.mp4", false}, {"NOML/OLD/a.mp4", false},
               {"card-info.txt", false}};
  // Files in NOML, EVGS or EVSW folders, in any case, and files at the top level are offered, if
  // they end in mp4, avi or mov in any case. mpg files, other folders and deeper folders are not
  // offered.
  for (const Case& c : cases) EXPECT_EQ(ScanOffers(c.path), c.offered) << c.path;
}
