/*
 * Fills a CameraTrack from readers' raw values. AddFix and AddG check each record against its cap
 * and its range, and count every rejection in the track's Dropped tallies instead of failing.
 * WarnDropped then turns the nonzero tallies into Warnings texts. The last two functions convert
 * DDMM coordinates and civil date-times to milliseconds since 1970.
 */
#include "cameras/Track.h"

#include <cmath>
#include <cstdio>

namespace cameras {

void Warnings::Add(std::string text) {
  if (list.size() < kMax) list.push_back(std::move(text));
  else ++more;
}

// Each text goes through Add, so this object's own kMax cap still holds and the texts past it
// become counts; the other object's extra count is added as it stands.
void Warnings::Append(const Warnings& other) {
  for (const std::string& w : other.list) Add(w);
  more += other.more;
}

void CameraTrack::WarnDropped() {
  auto warn = [this](size_t n, const char* what) {
    if (n) warnings.Add(std::to_string(n) + ' ' + what);
  };
  warn(dropped.offEarth, "fixes left out: not on the earth or not numbers");
  warn(dropped.zeroFix, "fixes left out: at 0,0 (the camera had no fix)");
  warn(dropped.badG, "G-sensor samples left out: not numbers or beyond 16 g");
  warn(dropped.badChecks, "NMEA sentences left out: their checksum does not match");
  warn(dropped.noLock, "GPS payloads left out: the camera had no lock");
  warn(dropped.overCap, "records left out past the most one clip can hold");
  // Resets the tallies, so a later call does not report the same drops again.
  dropped = Dropped();
}

bool AddFix(CameraTrack* track, double t, double latitude, double longitude, double speedKmh, double course,
            int64_t clockMs, bool clockUtc, double altitude) {
  if (!track) return false;
  // The cap is checked before the values, so once the track is full every further fix counts as
  // overCap, whatever its values.
  if (track->fixes.size() >= kMaxFixes) {
    ++track->dropped.overCap;
    return false;
  }
  if (!std::isfinite(t) || !std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90.0 ||
      std::fabs(longitude) > 180.0) {
    ++track->dropped.offEarth;
    return false;
  }
  // 0,0 is where a camera without a fix puts its zeros, not a place anyone drives.
  if (latitude == 0.0 && longitude == 0.0) {
    ++track->dropped.zeroFix;
    return false;
  }
  TimedFix f;
  f.record.valid = 'A';
  f.record.isRmc = 1;
  f.record.latHemisphere = latitude < 0 ? 'S' : 'N';
  f.record.lonHemisphere = longitude < 0 ? 'W' : 'E';
  f.record.latitude = latitude;
  f.record.longitude = longitude;
  f.record.speed = std::isfinite(speedKmh) && speedKmh >= 0 ? speedKmh : 0.0;
  f.record.course = std::isfinite(course) ? course : 0.0;
  f.t = t;
  f.clockMs = clockMs;
  // A clock marked UTC that carries no time is not kept as UTC.
  f.clockUtc = clockUtc && clockMs != kNoTime;
  f.altitude = std::isfinite(altitude) ? altitude : std::numeric_limits<double>::quiet_NaN();
  track->fixes.push_back(f);
  return true;
}

bool AddG(CameraTrack* track, double t, double x, double y, double z) {
  if (!track) return false;
  if (track->g.size() >= kMaxG) {
    ++track->dropped.overCap;
    return false;
  }
  if (!std::isfinite(t) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || std::fabs(x) > 16 ||
      std::fabs(y) > 16 || std::fabs(z) > 16) {
    ++track->dropped.badG;
    return false;
  }
  TimedG g;
  g.sample.x = float(x);
  g.sample.y = float(y);
  g.sample.z = float(z);
  g.t = t;
  track->g.push_back(g);
  return true;
}

double DdmmToDegrees(double ddmm) {
  const double a = std::fabs(ddmm);
  // The whole degrees are the hundreds of the magnitude and the rest is minutes: 4807.038 gives 48
  // + 7.038/60 = 48.1173, and -4807.038 gives -48.1173.
  const double whole = std::trunc(a / 100.0);
  const double deg = whole + (a - whole * 100.0) / 60.0;
  return ddmm < 0 ? -deg : deg;
}

int64_t ClockMs(int year, int month, int day, int hour, int minute, double second) {
  // The bound of 61 seconds admits a leap second, and the negated comparison also rejects a NaN
  // second.
  if (year < 1970 || year > 2200 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || !(second >= 0.0 && second < 61.0))
    return kNoTime;
  const int64_t days = DaysFromCivil(year, unsigned(month), unsigned(day));
  // With DaysFromCivil counting days since 1970-01-01, 1970-01-02 00:00:01.5 gives 1 day, which is
  // 86,400,000 ms, plus 1,500 ms for a total of 86,401,500.
  return ((days * 24 + hour) * 60 + minute) * 60000 + static_cast<int64_t>(std::llround(second * 1000.0));
}

}  // namespace cameras
