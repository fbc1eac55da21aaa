// MP4/MOV atom parser: the video frame count, the GPSR atom (NMEA text) and the SENS atom (G-sensor).
#pragma once

#include <cstdint>

#include "ffplay/ISimpleParser.h"

namespace ovrano {
class RandomAccessFile;
}

class MovieSimpleParser : public ISimpleParser {
 public:
  static constexpr size_t kWorkBufferSize = 1 << 20;

  MovieSimpleParser();
  ~MovieSimpleParser() override;

  int Parse(const char* path) override;
  int Clear() override;

  // Bodies of the GPSR and SENS atoms, bounded by what the file holds (used by the atom walk).
  void ReadGpsr(ovrano::RandomAccessFile& file, uint64_t bodyPos, uint64_t bodySize);
  void ReadSens(ovrano::RandomAccessFile& file, uint64_t bodyPos, uint64_t bodySize);

  uint8_t* workBuffer = nullptr;
};
