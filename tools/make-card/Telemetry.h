// The simulated drive behind a clip: one GPS fix per second, one G-sensor reading per frame, and the
// values a reader of each camera format is expected to report for them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace makecard {

// One second of the GPS receiver's output.
struct Fix {
  bool valid = true;
  bool blank = false;        // void sentence without even a time ("$GPRMC,,V,,,,,,,,,,N")
  bool courseEmpty = false;  // receivers leave the course out while standing still
  double latitude = 0;       // signed decimal degrees (the truth before NMEA rounding)
  double longitude = 0;
  double speedKmh = 0;
  double course = 0;
  int utcSeconds = 0;  // seconds since midnight
  int day = 1, month = 5, year = 2024;
};

// A GPS record as a metadata reader reports it.
struct GpsExpect {
  char valid = 0;
  int isRmc = 0;
  char latHemisphere = 0;
  char lonHemisphere = 0;
  double latitude = 0;
  double longitude = 0;
  double speed = 0;
  double course = 0;
  bool operator==(const GpsExpect&) const = default;
};

struct Accel {
  double x = 0, y = 0, z = 0;
};

struct DrivePlan {
  double startLat = 35.6812;  // signed degrees
  double startLon = 139.7671;
  double heading = 60;        // degrees
  double startSpeedKmh = 40;
  int startUtcSeconds = 10 * 3600 + 15 * 60;
  int year = 2024, month = 5, day = 1;
  int seconds = 2;
  int fps = 30;
  int voidFrom = -1, voidTo = -1;  // seconds [from, to) without a fix (a tunnel)
  int blankSecond = -1;            // this void second carries no time either
  int stopFrom = -1, stopTo = -1;  // seconds standing still
  int impactFrame = -1;            // -1: no impact
};

struct Drive {
  std::vector<Fix> fixes;     // one per second
  std::vector<Accel> accel;   // one per frame
  int impactFrame = -1;
  const Fix& FixForFrame(int frame, int fps) const;
};

Drive SimulateDrive(const DrivePlan& plan, uint64_t seed);

// "$GPRMC,..." with checksum, as the receiver prints it.
std::string RmcSentence(const Fix& f);

// The reading rule for one RMC text: the MP4 form keeps hemispheres and course and goes on past a
// sentence of another kind; the metadata-track form stops early and keeps neither.
GpsExpect ReadRmcMp4(const std::string& sentence);
GpsExpect ReadRmcTrack(const std::string& sentence);

// NMEA ddmm.mmmm as the camera stores it in the AVI user data (unsigned).
double NmeaDegreesMinutes(double degrees);
// Reading of the AVI user-data GPS fields (raw ddmm.mmmm, hemisphere letters, knots, status).
GpsExpect ReadUserDataGps(double rawLat, double rawLon, double knots, char latHem, char lonHem, char status);

// Accelerometer text of a metadata-track sample and its reading (|v| >= 15 or missing gives 99).
std::string AccelText(const Accel& a);
void ReadAccelText(const std::string& text, float out[3]);

}  // namespace makecard
