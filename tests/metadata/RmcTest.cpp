// The NMEA "$GPRMC" rule in its two forms.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <random>

#include "ffplay/KGPSData.h"

namespace {

// Latitude and longitude are degrees and minutes run together (4807.038 is 48° 7.038'); speed is
// in knots.
const char* kNorthEast = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
const char* kSouthWest = "$GPRMC,081836,A,3723.2475,S,12158.3416,W,000.0,360.0,130998,011.3,E*62";

TEST(Rmc, Mp4FormNorthEast) {
  GpsRecord r;
  ParseRmcMp4(kNorthEast, &r);
  EXPECT_EQ(r.valid, 'A');
  EXPECT_EQ(r.isRmc, 1);
  EXPECT_EQ(r.latHemisphere, 'N');
  EXPECT_EQ(r.lonHemisphere, 'E');
  EXPECT_DOUBLE_EQ(r.latitude, 48.0 + 7.038 / 60.0);
  EXPECT_DOUBLE_EQ(r.longitude, 11.0 + 31.0 / 60.0);
  EXPECT_DOUBLE_EQ(r.speed, 22.4 * 1.852);
  EXPECT_DOUBLE_EQ(r.course, 84.4);
  EXPECT_TRUE(r.Usable());
}

TEST(Rmc, Mp4FormSouthWest) {
  GpsRecord r;
  ParseRmcMp4(kSouthWest, &r);
  EXPECT_EQ(r.latHemisphere, 'S');
  EXPECT_EQ(r.lonHemisphere, 'W');
  // 37 + 23.2475/60 = 37.387458..., negated for S; W negates the longitude the same way.
  EXPECT_NEAR(r.latitude, -37.387458, 1e-6);
  EXPECT_NEAR(r.longitude, -121.97236, 1e-5);
  EXPECT_DOUBLE_EQ(r.course, 360.0);
}

TEST(Rmc, VoidSentenceWithEmptyFieldsShiftsFields) {
  // Empty fields are skipped: "V" becomes field 1 and "N" field 2.
  GpsRecord r;
  ParseRmcMp4("$GPRMC,,V,,,,,,,,,,N", &r);
  EXPECT_EQ(r.valid, 'N');
  EXPECT_EQ(r.isRmc, 1);
  EXPECT_FALSE(r.Usable());
  GpsRecord a;
  // The Amba form also takes 'N' as valid and leaves the latitude at 0.
  ParseRmcAmba("$GPRMC,,V,,,,,,,,,,N", &a);
  EXPECT_EQ(a.valid, 'N');
  EXPECT_EQ(a.latitude, 0.0);
}

TEST(Rmc, GgaInMp4TextKeepsRmcPositions) {
  GpsRecord r;
  ParseRmcMp4("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", &r);
  // isRmc is 0, yet the fields are still read at RMC positions.
  EXPECT_EQ(r.isRmc, 0);
  EXPECT_FALSE(r.Usable());
  // Fields 2.. are read at the RMC positions: 2 = "4807.038", 3 = "N", 4 = "01131.000" ...
  EXPECT_EQ(r.valid, '4');
  EXPECT_EQ(r.latHemisphere, '0');
  EXPECT_EQ(r.longitude, 0.0);                // field 5 "E"
  EXPECT_EQ(r.lonHemisphere, '1');            // field 6 "1"
  EXPECT_DOUBLE_EQ(r.speed, 8.0 * 1.852);     // field 7 "08"
  EXPECT_DOUBLE_EQ(r.course, 0.9);            // field 8 "0.9"
}

TEST(Rmc, AmbaFormStopsEarlyAndStoresNoHemispheresOrCourse) {
  GpsRecord r;
  ParseRmcAmba(kSouthWest, &r);
  EXPECT_EQ(r.valid, 'A');
  EXPECT_EQ(r.isRmc, 1);
  // Hemispheres and course stay 0 even though the S and W signs are applied to the coordinates.
  EXPECT_EQ(r.latHemisphere, 0);
  EXPECT_EQ(r.lonHemisphere, 0);
  EXPECT_NEAR(r.latitude, -37.387458, 1e-6);
  EXPECT_NEAR(r.longitude, -121.97236, 1e-5);
  EXPECT_EQ(r.course, 0.0);

  GpsRecord gga;
  ParseRmcAmba("$GPGGA,123519,4807.038,N", &gga);
  EXPECT_EQ(gga.isRmc, 0);
  // A non-RMC sentence leaves valid at 0 in the Amba form, unlike the MP4 form above.
  EXPECT_EQ(gga.valid, 0);

  GpsRecord v;
  ParseRmcAmba("$GPRMC,123519,V,4807.038,N,01131.000,E,022.4,084.4", &v);
  EXPECT_EQ(v.valid, 'V');
  EXPECT_EQ(v.latitude, 0.0);
  EXPECT_EQ(v.speed, 0.0);
}

// Compared bit for bit with strtod_l in the C locale, so even the sign of -0, overflow to
// infinity, subnormals, hex, leading blanks and partial exponents must match; memcmp catches -0
// against 0, and NaN is checked only with isnan.
TEST(Rmc, NumbersReadExactlyAsStrtodInTheCLocale) {
  // A fixed C locale keeps a locale that uses "," as decimal point from changing the reference
  // values.
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const char* texts[] = {"4807.038",  "01131.000", "022.4",   "-0",       "-.5",      ".",       "-",
                         "5e",        "5e+",       "1e400",   "-1e400",   "1e-400",   "0x1p3",   " 5",
                         "+5",        "\t-7.25",   "nan",     "-inf",     "infinity", "007.50,N", "1.7976931348623157e308",
                         "4.9e-324",  "2.2250738585072011e-308", "123456789012345678901234567890", "0.1E2x",
                         "12..5",     "--5",       "-x",
                         // Around the limits of exact digits (2^53) and exact powers of ten (10^22).
                         "9007199254740992", "9007199254740993", "-9007199254740993.5", "900719925474099.3",
                         "0.1234567890123456789", "1.0000000000000000000001", "1.000000000000000000001",
                         "0.0000000000000000000000123", "000000000000000000000000000012.5", "7.", "8.e3"};
  for (const char* t : texts) {
    const double want = strtod_l(t, nullptr, c);
    const double got = ReadLeadingNumber(t);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << t;
    } else {
      EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << t << " " << want << " " << got;
    }
  }
  freelocale(c);
}

TEST(Rmc, RandomDecimalsReadExactlyAsStrtod) {
  // Digit strings of every length and point position, as camera text and worse would hold them.
  locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  std::mt19937 rng(7);
  // Up to 26 digits, more than a double holds exactly, so the result must be correctly rounded,
  // not just close.
  for (int i = 0; i < 20000; ++i) {
    std::string t = rng() % 4 == 0 ? "-" : "";
    const int length = 1 + int(rng() % 26);
    // A point of 0 gives a leading ".", and a point of length or length + 1 is never reached by k,
    // so the text has no point.
    const int point = int(rng() % (length + 2));  // past the end: no point
    for (int k = 0; k < length; ++k) {
      if (k == point) t += '.';
      t += char('0' + rng() % 10);
    }
    // One text in eight gets a trailing ",N", so the read must stop at the comma.
    if (rng() % 8 == 0) t += ",N";
    const double want = strtod_l(t.c_str(), nullptr, c);
    const double got = ReadLeadingNumber(t.c_str());
    ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << t;
  }
  freelocale(c);
}

TEST(Rmc, NumbersReadLikeTheCLibrary) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"12.5xyz", 12.5}, {"abc", 0.0}, {"", 0.0}, {"  -3", -3.0}, {"1e2", 100.0}};
  for (const auto& c : cases) EXPECT_EQ(ReadLeadingNumber(c.text), c.value) << c.text;
  // Whole degrees by truncation; a short field gives no minutes and reads nothing past its end.
  GpsRecord r;
  // Fields shorter than the degree digits give no minutes, so "5" and "7" read 0, and the
  // non-numeric speed "x" reads 0.
  ParseRmcMp4("$GPRMC,1,A,5,N,7,E,x", &r);
  EXPECT_EQ(r.latitude, 0.0);
  EXPECT_EQ(r.longitude, 0.0);
  EXPECT_EQ(r.speed, 0.0);
  // As expected here, "123" gives 1 whole degree (123/100 truncated) plus 3/60, and the longitude
  // "12345" gives 123 degrees plus 45/60.
  ParseRmcMp4("$GPRMC,1,A,123,N,12345,E", &r);
  EXPECT_DOUBLE_EQ(r.latitude, 1.0 + 3.0 / 60.0);
  EXPECT_DOUBLE_EQ(r.longitude, 123.0 + 45.0 / 60.0);
}

}  // namespace
