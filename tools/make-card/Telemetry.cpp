/*
 * Simulates a short drive as one GPS fix per second and one accelerometer sample per frame, and
 * prints fixes as NMEA RMC sentences. It also reproduces how each reader form turns RMC text, AVI
 * user-data numbers or accelerometer text back into values. SimulateDrive draws every random value
 * from one Rng seeded by the caller, in a fixed order, so moving a Range call shifts every value
 * drawn after it. The readers fill a GpsExpect that compares field by field, so skipped fields,
 * early returns and zero defaults all show up in the result.
 */
#include "Telemetry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace makecard {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthMetresPerDegree = 111320.0;

// Empty fields are dropped, so later fields move down. In "$GPRMC,,V,..." the status lands at
// index 1, not 2, and the readers' indexes then point at different fields.
std::vector<std::string> SplitSkippingEmpty(const std::string& s) {
  std::vector<std::string> fields;
  std::string cur;
  for (char c : s) {
    if (c == ',') {
      if (!cur.empty()) fields.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) fields.push_back(cur);
  return fields;
}

// strtod stops at the first character that is not part of a number. It gives 0 for an offset at or
// past the end, or for text with no number.
double LeadingNumber(const std::string& s, size_t from) {
  if (s.size() <= from) return 0.0;
  return std::strtod(s.c_str() + from, nullptr);
}

// The field is ddmm.mmmm, and minutesFrom is 2 for latitude and 3 for longitude. "3540.8720" gives
// trunc(35.4087) = 35 degrees and 40.872 minutes, which is 35.6812.
double NmeaToDegrees(const std::string& field, size_t minutesFrom) {
  double d = std::trunc(LeadingNumber(field, 0) / 100.0);
  double m = LeadingNumber(field, minutesFrom);
  return d + m / 60.0;
}

std::string FormatDegMin(double absDeg, int degDigits) {
  // Rounding to whole 1/10000 minutes, with 600000 per degree, keeps carries exact. 35.6812 gives
  // 21408720, which splits into 35, 40 and 8720, printed as "3540.8720".
  long long total = std::llround(absDeg * 60.0 * 10000.0);  // in 1/10000 minutes
  long long deg = total / 600000;
  long long rest = total % 600000;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%0*lld%02lld.%04lld", degDigits, deg, rest / 10000, rest % 10000);
  return buf;
}

}  // namespace

const Fix& Drive::FixForFrame(int frame, int fps) const {
  // The fix index is the whole second of the frame, clamped to the last fix for frames past the
  // end.
  size_t s = static_cast<size_t>(frame / fps);
  return fixes[s < fixes.size() ? s : fixes.size() - 1];
}

Drive SimulateDrive(const DrivePlan& plan, uint64_t seed) {
  Rng rng(seed);
  Drive d;
  double lat = plan.startLat, lon = plan.startLon, heading = plan.heading, speed = plan.startSpeedKmh;
  double turnRate = rng.Range(-2.0, 2.0);
  for (int s = 0; s < plan.seconds; ++s) {
    Fix f;
    f.year = plan.year;
    f.month = plan.month;
    f.day = plan.day;
    f.utcSeconds = (plan.startUtcSeconds + s) % 86400;
    bool stopped = s >= plan.stopFrom && s < plan.stopTo;
    if (stopped) {
      speed = 0.0;
    } else {
      // The target speed swings between about 10 and 60 km/h. Each second's change is clamped to
      // -8..+6 plus noise, and the speed is floored near 5 km/h.
      double target = 35.0 + 25.0 * std::sin(s * 0.21 + rng.Range(0, 0.3));
      speed += std::clamp(target - speed, -8.0, 6.0) + rng.Range(-0.8, 0.8);
      if (speed < 5.0) speed = 5.0 + rng.Range(0, 2.0);
    }
    if (s % 7 == 0) turnRate = rng.Range(-4.0, 4.0);
    // The heading is frozen while standing still. Adding 360 keeps fmod non-negative for any turn
    // rate in use.
    if (!stopped) heading = std::fmod(heading + turnRate + 360.0, 360.0);
    // The fix records the position before this second's step, so fix s is where the car is at the
    // start of second s.
    f.latitude = lat;
    f.longitude = lon;
    f.speedKmh = speed;
    f.course = heading;
    f.courseEmpty = stopped;
    f.valid = !(s >= plan.voidFrom && s < plan.voidTo);
    // A blank sentence is only ever produced inside a void interval.
    f.blank = !f.valid && s == plan.blankSecond;
    d.fixes.push_back(f);
    // advance one second along the heading
    double metres = speed / 3.6;
    // Flat-earth step: 111320 m per degree of latitude, with longitude scaled by the cosine of the
    // new latitude. At 40 km/h, each step is 11.1 m.
    lat += metres * std::cos(heading * kPi / 180.0) / kEarthMetresPerDegree;
    lon += metres * std::sin(heading * kPi / 180.0) /
           (kEarthMetresPerDegree * std::cos(lat * kPi / 180.0));
  }

  int frames = plan.seconds * plan.fps;
  // An impact outside the recorded frames becomes -1, so no pulse is added.
  d.impactFrame = plan.impactFrame < frames ? plan.impactFrame : -1;
  for (int i = 0; i < frames; ++i) {
    const Fix& f = d.fixes[static_cast<size_t>(i / plan.fps)];
    Accel a;
    // road vibration plus a little longitudinal pull from speed changes; gravity is removed
    a.x = rng.Range(-0.03, 0.03);
    a.y = rng.Range(-0.03, 0.03) + (f.speedKmh < 1.0 ? 0.0 : 0.02 * std::sin(i * 0.05));
    a.z = rng.Range(-0.04, 0.04);
    int k = i - d.impactFrame;
    // The impact adds a pulse that decays over four frames. One frame after the peak, x gains
    // 0.4275 and y loses 0.6075.
    if (d.impactFrame >= 0 && k >= 0 && k < 4) {
      static const double kDecay[4] = {1.0, 0.45, 0.15, 0.05};
      a.x += 0.95 * kDecay[k];
      a.y += -1.35 * kDecay[k];
      a.z += 0.60 * kDecay[k];
    }
    d.accel.push_back(a);
  }
  return d;
}

std::string RmcSentence(const Fix& f) {
  char time[48], date[48];
  int t = f.utcSeconds;
  std::snprintf(time, sizeof time, "%02d%02d%02d.00", t / 3600, (t / 60) % 60, t % 60);
  // The date is ddmmyy, taking the last two digits of the year.
  std::snprintf(date, sizeof date, "%02d%02d%02d", f.day, f.month, f.year % 100);
  std::string body;
  if (f.blank) {
    body = "GPRMC,,V,,,,,,,,,,N";
  } else if (!f.valid) {
    body = std::string("GPRMC,") + time + ",V,,,,,,," + date + ",,,N";
  } else {
    char speed[32], course[32];
    // Converts km/h to knots by dividing by 1.852.
    std::snprintf(speed, sizeof speed, "%.2f", f.speedKmh / 1.852);
    std::snprintf(course, sizeof course, "%.2f", f.course);
    body = std::string("GPRMC,") + time + ",A," + FormatDegMin(std::fabs(f.latitude), 2) + "," +
           (f.latitude < 0 ? "S" : "N") + "," + FormatDegMin(std::fabs(f.longitude), 3) + "," +
           (f.longitude < 0 ? "W" : "E") + "," + speed + "," + (f.courseEmpty ? "" : course) + "," +
           date + ",,,A";
  }
  // The checksum is the XOR of every character between '$' and '*', printed as two upper-case hex
  // digits.
  unsigned sum = 0;
  for (char c : body) sum ^= static_cast<unsigned char>(c);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X", sum);
  return "$" + body + tail;
}

// Only the first nine non-empty fields are read. A sentence of another kind sets isRmc 0 but is
// still read for the remaining fields.
GpsExpect ReadRmcMp4(const std::string& sentence) {
  GpsExpect g;
  auto fields = SplitSkippingEmpty(sentence);
  for (size_t i = 0; i < fields.size() && i <= 8; ++i) {
    const std::string& v = fields[i];
    switch (i) {
      case 0: g.isRmc = v.compare(0, 6, "$GPRMC") == 0 ? 1 : 0; break;
      case 2: g.valid = v[0]; break;
      case 3: g.latitude = NmeaToDegrees(v, 2); break;
      case 4:
        g.latHemisphere = v[0];
        if (v[0] == 'S' || v[0] == 's') g.latitude = -g.latitude;
        break;
      case 5: g.longitude = NmeaToDegrees(v, 3); break;
      case 6:
        g.lonHemisphere = v[0];
        if (v[0] == 'W' || v[0] == 'w') g.longitude = -g.longitude;
        break;
      case 7: g.speed = LeadingNumber(v, 0) * 1.852; break;
      case 8: g.course = LeadingNumber(v, 0); break;
      default: break;
    }
  }
  return g;
}

GpsExpect ReadRmcTrack(const std::string& sentence) {
  GpsExpect g;
  auto fields = SplitSkippingEmpty(sentence);
  // Reading stops after field 7. It returns early, keeping the values read so far, when the
  // sentence is not RMC or the status is not 'A'. Hemisphere letters and course are never stored.
  for (size_t i = 0; i < fields.size() && i <= 7; ++i) {
    const std::string& v = fields[i];
    switch (i) {
      case 0:
        if (v.compare(0, 6, "$GPRMC") != 0) return g;  // isRmc stays 0
        g.isRmc = 1;
        break;
      case 2:
        g.valid = v[0];
        if (v[0] != 'A') return g;
        break;
      case 3: g.latitude = NmeaToDegrees(v, 2); break;
      case 4:
        if (v[0] == 'S' || v[0] == 's') g.latitude = -g.latitude;
        break;
      case 5: g.longitude = NmeaToDegrees(v, 3); break;
      case 6:
        if (v[0] == 'W' || v[0] == 'w') g.longitude = -g.longitude;
        break;
      case 7: g.speed = LeadingNumber(v, 0) * 1.852; break;
      default: break;
    }
  }
  return g;
}

// The sign is dropped, and the hemisphere letter carries it separately. 35.6812 gives 35*100 +
// 0.6812*60 = 3540.872.
double NmeaDegreesMinutes(double degrees) {
  double a = std::fabs(degrees);
  double d = std::floor(a);
  return d * 100.0 + (a - d) * 60.0;
}

GpsExpect ReadUserDataGps(double rawLat, double rawLon, double knots, char latHem, char lonHem,
                          char status) {
  GpsExpect g;
  g.isRmc = 1;
  g.valid = 'V';
  // A zero position or any status other than 'A' gives isRmc 1, valid 'V' and all values zero.
  if ((rawLat == 0.0 && rawLon == 0.0) || status != 'A') return g;  // 'V' or unknown status: zeros
  g.valid = 'A';
  double d = std::trunc(rawLat / 100.0);
  double lat = d + (rawLat - 100.0 * d) / 60.0;
  d = std::trunc(rawLon / 100.0);
  double lon = d + (rawLon - 100.0 * d) / 60.0;
  // Only the upper-case letters are accepted here. Any other letter marks the record void but
  // keeps the values already computed.
  if (latHem == 'N') {
    g.latHemisphere = 'N';
    g.latitude = lat;
  } else if (latHem == 'S') {
    g.latHemisphere = 'S';
    g.latitude = -lat;
  } else {
    g.valid = 'V';
  }
  if (lonHem == 'E') {
    g.lonHemisphere = 'E';
    g.longitude = lon;
  } else if (lonHem == 'W') {
    g.lonHemisphere = 'W';
    g.longitude = -lon;
  } else {
    g.valid = 'V';
  }
  g.speed = knots * 1.852;
  return g;
}

std::string AccelText(const Accel& a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f,%.3f,%.3f", a.x, a.y, a.z);
  return buf;
}

// Each output defaults to 99 and takes the parsed value only when the field exists and |v| < 15.
// NaN also gives 99. "0.950,-1.350" gives 0.95, -1.35 and 99.
void ReadAccelText(const std::string& text, float out[3]) {
  auto fields = SplitSkippingEmpty(text);
  for (size_t i = 0; i < 3; ++i) {
    out[i] = 99.0f;
    if (i < fields.size()) {
      float v = static_cast<float>(std::strtod(fields[i].c_str(), nullptr));
      out[i] = std::fabs(v) < 15.0f ? v : 99.0f;
    }
  }
}

}  // namespace makecard
