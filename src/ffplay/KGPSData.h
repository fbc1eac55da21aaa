// KGPSData2: owns the four metadata parsers, picks the one that understands a recording, and answers
// look-ups by record index. Also the NMEA "$GPRMC" rule the MP4 parsers share.
#pragma once

#include <string>
#include <vector>

#include "ffplay/CameraGpsParser.h"
#include "ffplay/ISimpleParser.h"

// Reads a leading decimal number the way the C library does (C locale, trailing characters ignored,
// no number = 0).
double ReadLeadingNumber(const char* text);

// The RMC rule as the MP4 atom parser applies it: every field up to the course is taken, a sentence
// that is not "$GPRMC" only gets isRmc = 0, a void status is stored. text is zero-terminated.
void ParseRmcMp4(const char* text, GpsRecord* record);
// The metadata-track form: stops at a sentence that is not "$GPRMC" and at a status other than 'A';
// hemispheres and course are not stored.
void ParseRmcAmba(const char* text, GpsRecord* record);

class KGPSData2 {
 public:
  static constexpr int kParserCount = 4;
  // Other cameras' layouts, tried when the four parsers found no GPS and no G-sensor records.
  static constexpr int kCameraParser = 4;

  KGPSData2();
  virtual ~KGPSData2();
  KGPSData2(const KGPSData2&) = delete;
  KGPSData2& operator=(const KGPSData2&) = delete;

  // Clears every parser, then runs them in order until one finds anything; returns its index or -1.
  int Load(std::string path);
  int GetFrameCount() const;
  bool GetGSensor(int index, GSensorSample* out) const;
  bool GetGps(int index, GpsRecord* out) const;
  const GSensorSample* GetSensorArray(int* count) const;
  const GpsRecord* GetGpsArray(int* count) const;
  int Clear();

  int ActiveParser() const { return activeParser; }
  static const char* ParserName(int index);
  // The parser in slot i (0 MovieSimpleParser, 1 CAVISimpleParser, 2 CAVIUserDataParser, 3 AmbaParser,
  // 4 the other cameras' layouts).
  const ISimpleParser* Parser(int i) const {
    return i >= 0 && i < kParserCount ? parsers[i] : i == kCameraParser ? &camera : nullptr;
  }

  // Records with a time in the clip (other cameras' layouts): looked up by play time, not by index.
  bool HasRecordTimes() const { return activeParser == kCameraParser; }
  // The layout read ("novatek-freegps", "gopro-gpmf", ...), "" for the four parsers' own formats.
  const char* LayoutName() const;
  // The track with times, or null when the active parser is one of the four.
  const cameras::CameraTrack* CameraTrack() const { return HasRecordTimes() ? &camera.Track() : nullptr; }
  // What the other cameras' readers found wrong when they were asked (none of the four parsers found
  // records): why a clip of another camera shows no GPS.
  const cameras::Warnings& ReadWarnings() const { return camera.Track().warnings; }
  // Index of the last GPS record at or before `seconds` into the clip (the first when the clip starts
  // before any); -1 when the records have no times or there are none.
  int GpsIndexAt(double seconds) const;
  // The same for the G-sensor samples.
  int GSensorIndexAt(double seconds) const;
  // Each GPS record's UTC time in ms since 1970, INT64_MIN where the layout gives none (or gives the
  // camera's local clock). Empty when the records have no times.
  std::vector<int64_t> GpsUtcTimes() const;

 private:
  const ISimpleParser* Active() const { return activeParser == kCameraParser ? &camera : parsers[activeParser]; }

  ISimpleParser* parsers[kParserCount];
  CameraGpsParser camera;
  int activeParser = -1;
};
