#include "ffplay/AVIUserDataParser.h"

#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ffplay/ParserCommon.h"
#include "platform/Trace.h"

using ovrano::RandomAccessFile;
using ovrano::ReadLE32;

namespace {

constexpr size_t kProbe = 200;
constexpr size_t kStreamHeader = 140;
constexpr size_t kRecordBytes = 99;  // the fields read end with the status at byte 98

double LeDouble(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}

// NMEA ddmm.mmmm to decimal degrees.
double NmeaDegrees(double raw) {
  const double whole = std::trunc(raw / 100.0);
  return whole + (raw - 100.0 * whole) / 60.0;
}

bool Is(const uint8_t* p, const char (&s)[5]) { return std::memcmp(p, s, 4) == 0; }

}  // namespace

CAVIUserDataParser::CAVIUserDataParser() : workBuffer(static_cast<uint8_t*>(std::malloc(kWorkBufferSize))) {}

CAVIUserDataParser::~CAVIUserDataParser() {
  Clear();
  std::free(workBuffer);
}

int CAVIUserDataParser::Clear() {
  ReleaseResults();
  return 0;
}

void CAVIUserDataParser::ConvertRecord(const uint8_t* b, size_t n, GpsRecord* record, GSensorSample* sample) {
  uint8_t rec[kRecordBytes] = {};
  std::memcpy(rec, b, n < kRecordBytes ? n : kRecordBytes);

  sample->x = static_cast<float>(LeDouble(rec + 4));
  sample->y = static_cast<float>(LeDouble(rec + 12));
  sample->z = static_cast<float>(LeDouble(rec + 20));
  int32_t eventTime;
  std::memcpy(&eventTime, rec + 36, 4);
  sample->eventTime = std::memcmp(rec + 44, "EVENT", 5) == 0 ? eventTime : 0;

  const double rawLat = LeDouble(rec + 52);
  const double rawLon = LeDouble(rec + 60);
  const double knots = LeDouble(rec + 76);
  const char latHemisphere = static_cast<char>(rec[96]);
  const char lonHemisphere = static_cast<char>(rec[97]);
  const char status = static_cast<char>(rec[98]);

  *record = GpsRecord{};
  record->isRmc = 1;
  record->valid = 'V';
  if ((rawLat == 0.0 && rawLon == 0.0) || status == 'V') return;
  if (status != 'A') {
    TRACE("pUserData->stGPS.valid = %c (0x%02X)\n", status >= 0x20 && status < 0x7F ? status : '?',
          static_cast<unsigned>(static_cast<uint8_t>(status)));
    return;
  }
  record->valid = 'A';
  if (latHemisphere == 'N' || latHemisphere == 'S') {
    record->latHemisphere = latHemisphere;
    record->latitude = latHemisphere == 'N' ? NmeaDegrees(rawLat) : -NmeaDegrees(rawLat);
  } else {
    record->valid = 'V';
  }
  if (lonHemisphere == 'E' || lonHemisphere == 'W') {
    record->lonHemisphere = lonHemisphere;
    record->longitude = lonHemisphere == 'E' ? NmeaDegrees(rawLon) : -NmeaDegrees(rawLon);
  } else {
    record->valid = 'V';
  }
  record->speed = knots * 1.852;
  record->course = 0.0;
}

int CAVIUserDataParser::Parse(const char* path) {
  assert(IsEmpty() && "Parse needs an empty parser");
  if (!IsEmpty()) Clear();
  RandomAccessFile file;
  if (!file.Open(path)) return 1;
  if (!workBuffer) return 0;
  uint8_t probe[kProbe];
  if (file.ReadAt(0, probe, kProbe) < kProbe) return 0;
  uint64_t riff = kProbe;
  for (size_t i = 0; i <= 183; ++i) {
    if (Is(probe + i, "RIFF") && Is(probe + i + 8, "AVI ")) {
      riff = i;
      break;
    }
  }
  if (riff == kProbe) return 0;

  uint64_t cur = riff + 12;
  const uint64_t end = riff + 8 + ReadLE32(probe + riff + 4);
  int streamCounter = 0;
  bool metaFound = false;
  uint8_t wanted[4] = {};
  uint8_t header[kStreamHeader];
  uint8_t kept[kStreamHeader] = {};
  uint8_t chunk[8];
  auto readChunk = [&](uint64_t at, uint32_t* size) {
    if (!file.ReadExact(at, chunk, 8)) return false;
    *size = ReadLE32(chunk + 4);
    return true;
  };

  // Every step moves on by at least a chunk header, and a read past the end stops the walk.
  while (cur < end) {
    uint32_t size;
    if (!readChunk(cur, &size)) break;
    cur += 8;
    if (Is(chunk, "LIST")) {
      uint8_t listType[4];
      if (!file.ReadExact(cur, listType, 4)) break;
      cur += 4;
      if (Is(listType, "hdrl")) {
        uint32_t avih;
        if (!readChunk(cur, &avih)) break;
        cur += 8 + uint64_t(avih);
      } else if (Is(listType, "strl")) {
        uint32_t strh;
        if (!readChunk(cur, &strh)) break;
        cur += 8;
        // The header buffer holds 140 bytes; a longer header is read that far and skipped.
        std::memset(header, 0, sizeof header);
        file.ReadAt(cur, header, strh < sizeof header ? strh : sizeof header);
        cur += strh;
        if (Is(header, "meta")) {
          std::memcpy(kept, header, sizeof kept);
          wanted[0] = '0';
          wanted[1] = static_cast<uint8_t>('0' + streamCounter);
          wanted[2] = 'm';
          wanted[3] = 't';
          metaFound = true;
        }
        uint32_t strf;
        if (!readChunk(cur, &strf)) break;
        cur += 8 + uint64_t(strf);
        ++streamCounter;
      } else if (Is(listType, "movi")) {
        if (size >= 4) cur += size - 4;
      }
      // Any other list: its contents are read as chunks.
    } else if (Is(chunk, "idx1") && metaFound) {
      ReadIndex(file, cur, size, kept, wanted);
      break;
    } else {
      // JUNK and every chunk the walk has no use for (stream names, OpenDML headers) are skipped.
      cur += size;
    }
  }
  return 0;
}

void CAVIUserDataParser::ReadIndex(RandomAccessFile& file, uint64_t pos, uint32_t size, const uint8_t* streamHeader,
                                   const uint8_t* wanted) {
  // Only entries the file holds are read, a block at a time (an index can be 4 GB).
  uint64_t bytes = size;
  if (bytes > file.Remaining(pos)) bytes = file.Remaining(pos);
  const size_t entries = static_cast<size_t>(bytes / 16);
  constexpr size_t kIndexBlock = 4096;  // entries
  std::vector<uint8_t> index(kIndexBlock * 16);
  size_t blockFirst = 0, blockCount = 0;
  // Entry e (asked for in increasing order), or nullptr when the file ends before it.
  auto entryAt = [&](size_t e) -> const uint8_t* {
    if (e < blockFirst || e >= blockFirst + blockCount) {
      blockFirst = e;
      const size_t want = entries - e < kIndexBlock ? entries - e : kIndexBlock;
      blockCount = file.ReadAt(pos + uint64_t(e) * 16, index.data(), want * 16) / 16;
      if (blockCount == 0) return nullptr;
    }
    return &index[(e - blockFirst) * 16];
  };

  // Records = stream length / suggested buffer size; no more than the index could ever fill.
  const uint32_t length = ReadLE32(streamHeader + 32);
  const uint32_t bufferSize = ReadLE32(streamHeader + 36);
  uint64_t count = bufferSize ? length / bufferSize : 0;
  if (count > entries) count = entries;
  if (count > ovrano::kMaxMetadataRecords) count = ovrano::kMaxMetadataRecords;
  if (count == 0) return;

  gpsRecords = static_cast<GpsRecord*>(std::calloc(count, sizeof(GpsRecord)));
  sensorData = static_cast<uint8_t*>(std::calloc(count, sizeof(GSensorSample)));
  if (!gpsRecords || !sensorData) {
    ReleaseResults();
    return;
  }
  gpsCount = static_cast<int32_t>(count);
  sensorDataSize = static_cast<int32_t>(count * sizeof(GSensorSample));
  frameCount = static_cast<int32_t>(count);

  // The records of the wanted chunk id, read in batches and only as far as they are converted; a
  // record cut short by the end of the file reads as zeros past that point.
  auto* samples = reinterpret_cast<GSensorSample*>(sensorData);
  constexpr size_t kBatch = 256;
  std::vector<uint8_t> batch(kBatch * kRecordBytes);
  RandomAccessFile::Read reads[kBatch];
  uint64_t j = 0;
  size_t e = 0;
  while (j < count && e < entries) {
    size_t n = 0;
    for (; e < entries && n < kBatch && j + n < count; ++e) {
      const uint8_t* entry = entryAt(e);
      if (!entry) {
        e = entries;
        break;
      }
      if (std::memcmp(entry, wanted, 4) != 0) continue;
      const uint32_t length = ReadLE32(entry + 12);
      reads[n].off = uint64_t(ReadLE32(entry + 8)) + kRecordBase;
      reads[n].dst = &batch[n * kRecordBytes];
      reads[n].n = length < kRecordBytes ? length : kRecordBytes;
      ++n;
    }
    file.ReadBatch(reads, n);
    for (size_t k = 0; k < n; ++k, ++j)
      ConvertRecord(static_cast<const uint8_t*>(reads[k].dst), reads[k].got, &gpsRecords[j], &samples[j]);
  }
}
