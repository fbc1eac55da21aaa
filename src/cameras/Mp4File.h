// The bounded reads of an MP4 or QuickTime file the camera readers share: its top-level boxes, the
// movie header's creation time, the `gps ` box, each track's sample tables and samples. Every size
// is checked against its parent and the file, and what one clip's readers may read in all is
// budgeted, whatever the file's tables declare. Qt-free.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cameras/Track.h"
#include "platform/RandomAccessFile.h"

namespace cameras {

struct Box {
  char type[5] = {};
  uint64_t offset = 0;  // of the header
  uint64_t size = 0;    // header included, kept within the file
  uint32_t header = 8;
  uint64_t Body() const { return offset + header; }
  uint64_t BodySize() const { return size - header; }
  bool Is(const char* t) const { return type[0] == t[0] && type[1] == t[1] && type[2] == t[2] && type[3] == t[3]; }
};

struct Sample {
  uint64_t offset = 0;
  uint32_t size = 0;
  double time = 0;  // seconds
};

struct Mp4Track {
  char handler[5] = {};  // hdlr handler type
  char format[5] = {};   // first sample description's format
  uint32_t timescale = 0;
  Box stsd, stsz, stz2, stco, co64, stsc, stts;
};

// The top-level boxes of a file, the moov's `gps ` box and its tracks. Every size is checked
// against its parent and the file; a walk stops at the first box that does not fit.
class Mp4File {
 public:
  bool Open(const char* path);
  ovrano::RandomAccessFile& File() { return file_; }
  uint64_t Size() const { return file_.Size(); }
  bool IsMp4() const { return isMp4_; }

  const std::vector<Box>& TopLevel() const { return top_; }
  const Box* FindTop(const char* type) const;
  const Box* MoovGps() const { return hasMoovGps_ ? &moovGps_ : nullptr; }
  const std::vector<Mp4Track>& Tracks() const { return tracks_; }
  // mvhd creation time, seconds since 1970 (the camera's clock); kNoTime when absent.
  int64_t CreationSeconds() const { return creation_; }

  // The track's samples in order, at most `max`. Samples that do not lie inside the file, hold no
  // bytes, or overlap bytes another sample of the track already covers are left out: a table may
  // point a million samples at the same bytes, and the work a track costs must stay within what the
  // file really holds.
  std::vector<Sample> Samples(const Mp4Track& track, size_t max);
  // Up to `max` bytes of [offset, offset + size) (clamped to the file). Empty once the clip's read
  // budget is spent.
  std::string Read(uint64_t offset, uint64_t size, size_t max);
  // What the readers of one clip may read in all, whatever its tables declare: a few times the file's
  // own bytes (every layout is read once, the tables and text boxes besides) and a bounded number of
  // reads. Spent() is true once a read was refused.
  static constexpr int kBudgetTimesSize = 4;
  static constexpr uint64_t kBudgetSlack = 64u << 20;
  // Reads: one per 16 bytes of the file (no record a camera writes is smaller), at most a million.
  static constexpr uint64_t kBytesPerRead = 16;
  static constexpr uint64_t kMinReads = 8192;
  static constexpr uint64_t kMaxReads = 1u << 20;
  // Sample-table entries listed, by every reader together: a few times the reads.
  static constexpr uint64_t kListedPerRead = 4;
  bool Spent() const { return spent_; }
  // What the walk, the sample tables and the budget found wrong.
  Warnings warnings;
  uint64_t BytesRead() const { return bytesRead_; }
  uint64_t Reads() const { return reads_; }
  // Takes `bytes` in `reads` reads from the budget; false (and nothing taken) when they do not fit.
  bool Take(uint64_t bytes, uint64_t reads = 1);
  // Reads the first `maxEach` bytes of every span in batches handed to the kernel together (scattered
  // records cost one round trip per batch, not per record), calling fn(i, bytes, count) in order.
  struct Span {
    uint64_t offset;
    uint64_t size;
  };
  template <class Fn>
  void ReadSpans(const std::vector<Span>& spans, size_t maxEach, Fn fn);
  // The children of a box body, walked the same bounded way.
  std::vector<Box> Children(uint64_t begin, uint64_t end, size_t maxBoxes = 4096);

 private:
  void WalkMoov(const Box& moov);
  void WalkTrak(const Box& trak);
  bool ReadHeader(uint64_t at, uint64_t end, Box* box);

  ovrano::RandomAccessFile file_;
  std::vector<Box> top_;
  std::vector<Mp4Track> tracks_;
  Box moovGps_;
  bool hasMoovGps_ = false;
  bool isMp4_ = false;
  int64_t creation_ = kNoTime;
  uint64_t bytesLeft_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t reads_ = 0;
  uint64_t maxReads_ = 0;
  uint64_t listLeft_ = 0;
  bool spent_ = false;
};

template <class Fn>
void Mp4File::ReadSpans(const std::vector<Span>& spans, size_t maxEach, Fn fn) {
  constexpr size_t kBatchReads = 256;
  constexpr size_t kBatchBytes = 8u << 20;
  std::vector<uint8_t> buffer;
  std::vector<ovrano::RandomAccessFile::Read> reads;
  for (size_t b = 0; b < spans.size();) {
    reads.clear();
    size_t bytes = 0, e = b;
    for (; e < spans.size() && e - b < kBatchReads; ++e) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(spans[e].size, maxEach));
      if (e > b && bytes + n > kBatchBytes) break;
      bytes += n;
    }
    if (!Take(bytes, e - b)) return;
    buffer.resize(bytes);
    size_t at = 0;
    for (size_t i = b; i < e; ++i) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(spans[i].size, maxEach));
      reads.push_back({spans[i].offset, buffer.data() + at, n, 0});
      at += n;
    }
    file_.ReadBatch(reads.data(), reads.size());
    for (size_t i = b; i < e; ++i) {
      const auto& r = reads[i - b];
      fn(i, static_cast<const uint8_t*>(r.dst), r.got);
    }
    b = e;
  }
}

// Leaves out the samples that overlap bytes an earlier-kept sample covers (of samples at one offset,
// the first of the table), keeping the table's order.
void DropOverlapping(std::vector<Sample>* samples);

// Spans of a track's samples.
inline std::vector<Mp4File::Span> SpansOf(const std::vector<Sample>& samples) {
  std::vector<Mp4File::Span> out;
  out.reserve(samples.size());
  for (const Sample& s : samples) out.push_back({s.offset, s.size});
  return out;
}

}  // namespace cameras
