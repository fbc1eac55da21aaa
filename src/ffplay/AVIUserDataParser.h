// AVI parser for recordings with a "meta" stream: walks the RIFF chunks itself and reads the camera's
// UserDataRecords through the idx1 index.
#pragma once

#include <cstdint>

#include "ffplay/ISimpleParser.h"

namespace ovrano {
class RandomAccessFile;
}

class CAVIUserDataParser : public ISimpleParser {
 public:
  static constexpr size_t kWorkBufferSize = 1024;
  // Records sit this far past their idx1 offset: the camera puts the "movi" list type at 1028.
  static constexpr uint64_t kRecordBase = 1036;

  CAVIUserDataParser();
  ~CAVIUserDataParser() override;

  // 1 when the file cannot be opened, else 0.
  int Parse(const char* path) override;
  int Clear() override;

  // Converts one UserDataRecord of n bytes (missing bytes read as zero) into record and sample.
  static void ConvertRecord(const uint8_t* bytes, size_t n, GpsRecord* record, GSensorSample* sample);

  uint8_t* workBuffer = nullptr;

 private:
  // Reads the idx1 body at pos and converts the records of the wanted chunk id.
  void ReadIndex(ovrano::RandomAccessFile& file, uint64_t pos, uint32_t size, const uint8_t* streamHeader,
                 const uint8_t* wanted);
};
