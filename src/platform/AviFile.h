// A small RIFF AVI reader standing in for the AVIFile interface: stream headers from hdrl, samples
// through the legacy idx1 index. Offsets are 64-bit, so files past 2 GiB read like any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/RandomAccessFile.h"

namespace ovrano {

// The fields of an AVI stream header ("strh") that readers use.
struct AviStreamInfo {
  uint32_t fccType = 0;  // four characters as they stand in the file, e.g. AviFourCC("dats")
  uint32_t fccHandler = 0;
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t start = 0;   // first sample number
  uint32_t length = 0;  // stream length in samples
  uint32_t suggestedBufferSize = 0;
  uint32_t sampleSize = 0;
};

// Four characters in file order, read as a little-endian uint32 (as RIFF stores them).
constexpr uint32_t AviFourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) | (uint32_t(uint8_t(s[2])) << 16) |
         (uint32_t(uint8_t(s[3])) << 24);
}

class AviFile {
 public:
  AviFile() = default;
  ~AviFile();
  AviFile(const AviFile&) = delete;
  AviFile& operator=(const AviFile&) = delete;

  // Opens a RIFF "AVI " file (regular files only) and reads its stream headers and index.
  bool Open(const char* path);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  uint64_t FileSize() const { return file_.Size(); }

  int StreamCount() const { return static_cast<int>(streams_.size()); }
  // Index of the first stream of the given type, or -1.
  int FindStream(uint32_t fccType) const;
  const AviStreamInfo* Info(int stream) const;
  // Chunks the index lists for the stream.
  size_t ChunkCount(int stream) const;

  // Reads sample `sample` (counted from the stream's first sample number) into buf. Copies at most
  // cap bytes (the front of a larger sample), fewer when the file ends early; returns the count, or
  // -1 when the stream has no such sample.
  long ReadSample(int stream, int64_t sample, void* buf, size_t cap);
  // The same for samples first .. first + count - 1 in one batch of reads: sample first + k goes to
  // buf + k * stride (cap <= stride), its count or -1 to got[k].
  void ReadSamples(int stream, int64_t first, size_t count, uint8_t* buf, size_t stride, size_t cap, long* got);

 private:
  struct Chunk {
    uint64_t dataPos;  // absolute position of the chunk's data
    uint32_t size;
  };
  struct Stream {
    AviStreamInfo info;
    std::vector<Chunk> chunks;
  };

  // Scattered reads (records, index blocks): no read-ahead window.
  size_t ReadAt(uint64_t off, void* dst, size_t n) const { return file_.ReadDirect(off, dst, n); }
  void ReadHeaderList(uint64_t pos, uint64_t end);
  // The index is read on the first question about samples: a file whose wanted stream is missing
  // never pays for it.
  void EnsureIndex() const;
  void ReadIndex(uint64_t pos, uint64_t size) const;

  RandomAccessFile file_;
  uint64_t moviPos_ = 0;  // position of the "movi" list type, the base of idx1 offsets
  bool haveMovi_ = false;
  bool haveIndex_ = false;
  uint64_t indexPos_ = 0, indexSize_ = 0;
  mutable bool indexRead_ = false;
  mutable std::vector<Stream> streams_;
};

}  // namespace ovrano
