// AVI parser for recordings with a "dats" data stream: one DataStreamRecord per sample.
#pragma once

#include <cstdint>

#include "ffplay/ISimpleParser.h"

class CAVISimpleParser : public ISimpleParser {
 public:
  static constexpr size_t kWorkBufferSize = 1024;

  CAVISimpleParser();
  ~CAVISimpleParser() override;

  int Parse(const char* path) override;
  int Clear() override;

  // Converts one DataStreamRecord of n bytes into record and sample (left as they are when the
  // signature does not match).
  static void ConvertRecord(const uint8_t* bytes, size_t n, GpsRecord* record, GSensorSample* sample);

  uint8_t* workBuffer = nullptr;
};
