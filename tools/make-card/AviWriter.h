// Our own AVI writer: the camera pads its header so that the 'movi' list type sits at file offset
// 1028, and carries its metadata in a stream of its own ("dats" or "meta").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace makecard {

struct AviStream {
  char type[5] = "vids";     // strh fccType
  char handler[5] = "H264";  // strh fccHandler
  char twocc[3] = "dc";      // chunk id suffix: "00dc", "01wb", "02mt" ...
  Bytes format;              // strf body (even length)
  uint32_t scale = 1, rate = 30, length = 0, suggestedBufferSize = 0, sampleSize = 0;
  int16_t frameRight = 0, frameBottom = 0;
  std::vector<Bytes> chunks;  // one per frame period (may be empty for a period)
  std::vector<bool> key;
};

struct AviHeader {
  uint32_t microSecPerFrame = 33333;
  uint32_t totalFrames = 0;
  uint32_t width = 0, height = 0;
};

struct AviResult {
  uint64_t fileSize = 0;
  uint64_t moviTypeOffset = 0;  // where "movi" stands
  uint64_t idx1Offset = 0;
  // per stream, per chunk: offset of the chunk header from the 'movi' type, as idx1 gives it
  std::vector<std::vector<uint32_t>> indexOffsets;
};

constexpr uint64_t kCameraMoviTypeOffset = 1028;

bool WriteAvi(const std::string& path, const AviHeader& header, const std::vector<AviStream>& streams,
              AviResult& result, std::string* error);

}  // namespace makecard
