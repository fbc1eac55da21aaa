/*
 * Reads the GPS and G-sensor samples of an AVI's "dats" stream into the parser's result arrays.
 * Parse finds the stream, caps its sample count, allocates one zeroed GpsRecord and one
 * GSensorSample per sample, then reads the records in batches and hands each to ConvertRecord,
 * which fills both slots.
 */
#include "ffplay/AVISimpleParser.h"

#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ffplay/ParserCommon.h"
#include "platform/AviFile.h"

namespace {

float LeFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

constexpr size_t kRecordBytes = 68;  // the fields read end at byte 68

}  // namespace

// A failed allocation leaves workBuffer null, and Parse then returns without reading anything.
CAVISimpleParser::CAVISimpleParser() : workBuffer(static_cast<uint8_t*>(std::malloc(kWorkBufferSize))) {}

CAVISimpleParser::~CAVISimpleParser() {
  Clear();
  std::free(workBuffer);
}

int CAVISimpleParser::Clear() {
  ReleaseResults();
  return 0;
}

void CAVISimpleParser::ConvertRecord(const uint8_t* b, size_t n, GpsRecord* record, GSensorSample* sample) {
  // Zero padding makes a short record (n below 68) read as zeros past its end.
  uint8_t rec[kRecordBytes] = {};
  std::memcpy(rec, b, n < kRecordBytes ? n : kRecordBytes);
  // A record without the expected signature leaves both outputs untouched, so they keep the zeros
  // from calloc.
  if (ovrano::ReadLE32(rec) != 0x000001FF || (ovrano::ReadLE32(rec + 4) & 0xFFFFFF) != 0x03260A) return;
  const uint32_t flags = ovrano::ReadLE32(rec + 52);
  const float latitude = LeFloat(rec + 60);
  const float longitude = LeFloat(rec + 64);
  // A latitude and longitude of exactly zero mean no fix: the record is cleared and marked 'V'.
  if (latitude == 0.0f && longitude == 0.0f) {
    *record = GpsRecord{};
    record->valid = 'V';
    record->isRmc = 1;
  } else {
    record->valid = 'A';
    record->isRmc = 1;
    // Flags value 1 in bits 0–1 means north and 4 in bits 2–3 means east; otherwise the stored
    // magnitude is negated. For example, flags 0x5 gives N and E, and 0x0 gives S and W.
    const bool north = (flags & 0x3) == 1;
    const bool east = (flags & 0xC) == 4;
    record->latHemisphere = north ? 'N' : 'S';
    record->latitude = north ? latitude : -double(latitude);
    record->lonHemisphere = east ? 'E' : 'W';
    record->longitude = east ? longitude : -double(longitude);
    record->speed = LeFloat(rec + 56);
    record->course = 0.0;
  }
  // The G-sensor values are stored whether or not there is a fix.
  sample->x = LeFloat(rec + 40);
  sample->y = LeFloat(rec + 44);
  sample->z = LeFloat(rec + 48);
}

int CAVISimpleParser::Parse(const char* path) {
  assert(IsEmpty() && "Parse needs an empty parser");
  if (!IsEmpty()) Clear();
  if (!workBuffer) return 0;
  ovrano::AviFile avi;
  if (!avi.Open(path)) return 0;
  const int stream = avi.FindStream(ovrano::AviFourCC("dats"));
  const ovrano::AviStreamInfo* info = avi.Info(stream);
  if (!info) return 0;

  // The header's length is believed only as far as the index and the file can back it: samples past
  // the last indexed one can never be read.
  const uint64_t start = info->start;
  uint64_t length = info->length;
  const uint64_t backed = start + avi.ChunkCount(stream);
  if (length > backed) length = backed;
  // The count is also capped at a sixteenth of the file size.
  if (length > avi.FileSize() / 16) length = avi.FileSize() / 16;
  if (length > ovrano::kMaxMetadataRecords) length = ovrano::kMaxMetadataRecords;
  if (length == 0) return 0;

  gpsRecords = static_cast<GpsRecord*>(std::calloc(length, sizeof(GpsRecord)));
  sensorData = static_cast<uint8_t*>(std::calloc(length, sizeof(GSensorSample)));
  if (!gpsRecords || !sensorData) {
    ReleaseResults();
    return 0;
  }
  // The counts are set only after both allocations succeed.
  gpsCount = static_cast<int32_t>(length);
  sensorDataSize = static_cast<int32_t>(length * sizeof(GSensorSample));
  frameCount = static_cast<int32_t>(length);

  // Records are read in batches, and only the front of each that is converted.
  constexpr size_t kBatch = 256;
  std::vector<uint8_t> batch(kBatch * kRecordBytes);
  long got[kBatch];
  auto* samples = reinterpret_cast<GSensorSample*>(sensorData);
  for (uint64_t first = start; first < length; first += kBatch) {
    const size_t n = length - first < kBatch ? static_cast<size_t>(length - first) : kBatch;
    avi.ReadSamples(stream, static_cast<int64_t>(first), n, batch.data(), kRecordBytes, kRecordBytes, got);
    for (size_t k = 0; k < n; ++k) {
      // A negative count marks a sample whose read failed; its slots stay zeroed.
      if (got[k] < 0) continue;
      const uint64_t i = first + k;
      ConvertRecord(&batch[k * kRecordBytes], static_cast<size_t>(got[k]), &gpsRecords[i], &samples[i]);
    }
  }
  // Returns 0 whether or not any records were read, so callers must check the counts.
  return 0;
}
