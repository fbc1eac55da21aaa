// Metadata parser family: the records every parser produces and the interface KGPSData2 drives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One accelerometer record as a SENS atom stores it (little-endian, 24 bytes).
struct GSensorSample {
  float x = 0.0f;  // g
  float y = 0.0f;
  float z = 0.0f;
  uint8_t reserved0[4] = {};
  int32_t eventTime = 0;  // seconds from the start of the recording, 0 = no event
  uint8_t reserved1[4] = {};
};
static_assert(sizeof(GSensorSample) == 24);
static_assert(offsetof(GSensorSample, eventTime) == 16);

// One GPS fix as the parsers store it. Usable only when valid == 'A' and isRmc == 1.
struct GpsRecord {
  char valid = 0;  // 'A' fix, 'V' void, 0 when nothing was parsed
  uint8_t isRmc = 0;
  char latHemisphere = 0;  // 'N'/'S' as read, 0 when not stored
  char lonHemisphere = 0;  // 'E'/'W' as read, 0 when not stored
  double latitude = 0.0;   // decimal degrees, negative south
  double longitude = 0.0;  // decimal degrees, negative west
  double speed = 0.0;      // km/h
  double course = 0.0;     // degrees over ground

  bool Usable() const { return valid == 'A' && isRmc == 1; }
};

// Every parser fills the same public result members; KGPSData2 reads them through this base.
class ISimpleParser {
 public:
  virtual ~ISimpleParser() = default;
  // Reads the file at path into the result members. Requires an empty parser (after Clear).
  virtual int Parse(const char* path) = 0;
  // Frees every result buffer and zeroes every count; the work buffer stays.
  virtual int Clear() = 0;

  int32_t frameCount = 0;
  uint8_t* gpsText = nullptr;
  int32_t gpsTextSize = 0;
  int32_t gpsCount = 0;
  GpsRecord* gpsRecords = nullptr;
  uint8_t* sensorData = nullptr;  // GSensorSample records
  int32_t sensorDataSize = 0;     // in bytes; records = size / 24
  GSensorSample* sensorTriplets = nullptr;  // AmbaParser only: x, y, z per record

 protected:
  ISimpleParser() = default;
  ISimpleParser(const ISimpleParser&) = delete;
  ISimpleParser& operator=(const ISimpleParser&) = delete;

  // Frees the result buffers shared by every parser and zeroes the counts.
  void ReleaseResults();
  bool IsEmpty() const { return gpsText == nullptr && sensorData == nullptr && gpsRecords == nullptr; }
};

// Where the parsers print their marker lines ("frame_count = %d", "= TIME_ATOM =" ...): standard
// output unless a tool that owns standard output moves them (nullptr restores standard output).
FILE* ParserMarkerStream();
void SetParserMarkerStream(FILE* stream);
