// The GPS and G-sensor records read from other cameras' layouts, each with its time in the clip, and
// what the reading found wrong. Qt-free.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "bytes/Limits.h"
#include "cameras/CivilDate.h"
#include "ffplay/ISimpleParser.h"

namespace cameras {

constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

struct TimedFix {
  GpsRecord record;     // valid 'A', isRmc 1, degrees, km/h
  double t = 0;         // seconds from the clip's start
  int64_t clockMs = kNoTime;  // the fix's own date and time, ms since 1970 (kNoTime: none)
  bool clockUtc = false;      // clockMs is GPS UTC (else the camera's local clock)
  double altitude = std::numeric_limits<double>::quiet_NaN();  // metres
};

struct TimedG {
  GSensorSample sample;  // g
  double t = 0;
};

// What Tesla's SEI records carry beside speed, heading and acceleration.
struct DriveState {
  double t = 0;
  int gear = -1;           // 0 P, 1 D, 2 R, 3 N, -1 unknown
  float pedal = 0;         // accelerator, as recorded (0..1 or percent)
  float steering = 0;      // steering wheel angle, degrees
  bool blinkLeft = false, blinkRight = false, brake = false;
  int autopilot = 0;       // 0 none, 1 self-driving, 2 autosteer, 3 TACC
  float speedMps = 0;
};

// What a read found wrong, for the user whose camera "shows no GPS": a sample running off the file,
// a block failing its check, a layout recognised but empty, fixes dropped. At most kMax
// texts; later ones are only counted.
struct Warnings {
  static constexpr size_t kMax = 16;
  std::vector<std::string> list;
  size_t more = 0;

  void Add(std::string text);
  void Append(const Warnings& other);
  bool Empty() const { return list.empty(); }
  void Clear() {
    list.clear();
    more = 0;
  }
};

// Records a reader left out, counted as they go and told as warnings once the read is over.
struct Dropped {
  size_t offEarth = 0;   // fixes not on the earth or not numbers
  size_t zeroFix = 0;    // fixes at 0,0: a camera without a fix yet
  size_t overCap = 0;    // records past the record caps
  size_t badG = 0;       // G samples not numbers or beyond 16 g
  size_t badChecks = 0;  // NMEA sentences whose checksum does not match
  size_t noLock = 0;     // GPS payloads the camera wrote without a lock

  Dropped& operator+=(const Dropped& o) {
    offEarth += o.offEarth;
    zeroFix += o.zeroFix;
    overCap += o.overCap;
    badG += o.badG;
    badChecks += o.badChecks;
    noLock += o.noLock;
    return *this;
  }
};

struct CameraTrack {
  const char* layout = "";  // the layout's name ("" while none was found)
  std::vector<TimedFix> fixes;  // in clip-time order
  std::vector<TimedG> g;
  std::vector<DriveState> drive;
  Warnings warnings;
  Dropped dropped;

  void Clear() {
    layout = "";
    fixes.clear();
    g.clear();
    drive.clear();
    warnings.Clear();
    dropped = Dropped();
  }
  bool Empty() const { return fixes.empty() && g.empty() && drive.empty(); }
  // The counts of `dropped` as warnings (once, at the end of a read).
  void WarnDropped();
};

// Most records a reader keeps of one clip.
constexpr size_t kMaxFixes = ovrano::kMaxCameraFixes;
constexpr size_t kMaxG = ovrano::kMaxCameraG;

// Appends a fix at clip time t when it is a position on the earth with finite values; a speed that
// is not finite or negative becomes 0. False when the fix was dropped.
bool AddFix(CameraTrack* track, double t, double latitude, double longitude, double speedKmh, double course,
            int64_t clockMs = kNoTime, bool clockUtc = false, double altitude = std::numeric_limits<double>::quiet_NaN());
// Appends a G sample (in g) when finite and within 16 g.
bool AddG(CameraTrack* track, double t, double x, double y, double z);

// Units.
constexpr double kKnotsToKmh = 1.852;
constexpr double kMpsToKmh = 3.6;
constexpr double kMphToKmh = 1.609344;
constexpr double kStandardGravity = 9.80665;
// DDMM.MMMM (degrees x 100 + minutes) to degrees, keeping the sign.
double DdmmToDegrees(double ddmm);
// Semicircles (2^31 = 180 degrees) to degrees.
inline double SemicirclesToDegrees(int32_t v) { return double(v) * (180.0 / 2147483648.0); }
// ms since 1970 of a date and time; kNoTime when a field is out of range.
int64_t ClockMs(int year, int month, int day, int hour, int minute, double second);

}  // namespace cameras
