// MP4 parser for recordings that keep their metadata in a track of its own (null media header): one
// accelerometer text and, optionally, one NMEA sentence per sample.
#pragma once

#include <cstdint>
#include <vector>

#include "ffplay/ISimpleParser.h"

namespace ovrano {
class RandomAccessFile;
struct Atom;
}

class AmbaParser : public ISimpleParser {
 public:
  static constexpr size_t kWorkBufferSize = 1 << 20;
  // The sample parse never looks further than header, two length bytes and two 255-byte texts.
  static constexpr size_t kSampleBytesUsed = 5 + 255 + 2 + 255;

  AmbaParser();
  ~AmbaParser() override;

  int Parse(const char* path) override;
  int Clear() override;

  // Steps of the walk (used by the atom walk).
  void ReadSampleSizes(ovrano::RandomAccessFile& file, const ovrano::Atom& stsz);
  void ReadSamples(ovrano::RandomAccessFile& file, const ovrano::Atom& stco);
  // Parses one metadata sample of n bytes into triplet i and record i.
  void ParseSample(const uint8_t* sample, size_t n, int32_t i);

  uint8_t* workBuffer = nullptr;

 private:
  // Sample table of the metadata track; kept per parser so that parsers never share state.
  uint32_t tableCount = 0;
  std::vector<uint32_t> sampleSizes;
};
