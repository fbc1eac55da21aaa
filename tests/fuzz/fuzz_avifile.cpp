// The RIFF reader: open, list the streams, read every indexed sample of each.
#include <cstddef>
#include <cstdint>

#include "FuzzInput.h"
#include "platform/AviFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzInput input;
  static uint8_t buffer[1024];
  ovrano::AviFile avi;
  if (!avi.Open(input.Write(data, size))) return 0;
  avi.FindStream(ovrano::AviFourCC("dats"));
  for (int s = 0; s < avi.StreamCount(); ++s) {
    const ovrano::AviStreamInfo* info = avi.Info(s);
    const int64_t first = info->start;
    const int64_t chunks = static_cast<int64_t>(avi.ChunkCount(s));
    for (int64_t i = first - 1; i <= first + chunks; ++i) avi.ReadSample(s, i, buffer, sizeof buffer);
  }
  return 0;
}
