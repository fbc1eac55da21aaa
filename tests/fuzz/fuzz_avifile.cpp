// The RIFF reader: open, list the streams, read every indexed sample of each, one at a time and in
// batches, which must agree.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzInput.h"
#include "platform/AviFile.h"

// Opens the fuzz bytes as an AVI through the in-memory file's path and looks up a "dats" stream.
// For each stream it reads every sample index from one before the stream's start to one past its
// last chunk, so both out-of-range ends are tried. It then re-reads that range in batches of at
// most 64 with a 128-byte cap per slot, and traps if any batched length or content differs from a
// single read of the same index with the same cap.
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

    constexpr size_t kBatch = 64, kCap = 128;
    static uint8_t batch[kBatch * kCap];
    long got[kBatch];
    for (int64_t from = first - 1; from <= first + chunks; from += kBatch) {
      const size_t n = static_cast<size_t>(first + chunks + 1 - from < int64_t(kBatch) ? first + chunks + 1 - from
                                                                                          : int64_t(kBatch));
      avi.ReadSamples(s, from, n, batch, kCap, kCap, got);
      for (size_t k = 0; k < n; ++k) {
        const long one = avi.ReadSample(s, from + int64_t(k), buffer, kCap);
        if (one != got[k] || (one > 0 && std::memcmp(buffer, batch + k * kCap, size_t(one)) != 0)) __builtin_trap();
      }
    }
  }
  return 0;
}
