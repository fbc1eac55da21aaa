/*
 * Reads a RIFF AVI file. Open walks the top-level chunks, makes one Stream per strl list inside
 * hdrl, and notes where the first movi list and the first idx1 chunk lie. EnsureIndex parses idx1
 * lazily, on the first ChunkCount or sample read, sorting entries by their two-digit stream number
 * into per-stream lists of absolute data positions. ReadSample and ReadSamples turn a sample
 * number minus the stream's start into one of those chunks and read it. Open calls Close first, so
 * one object can be reopened.
 */
#include "platform/AviFile.h"


#include <cstring>

namespace ovrano {

namespace {

// Little-endian: bytes 01 02 00 00 give 0x0201, which is 513.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// RIFF chunks are padded to an even size.
uint64_t Padded(uint64_t size) { return size + (size & 1); }

// More streams than this is not a camera file; the cap keeps a hostile header list small.
constexpr size_t kMaxStreams = 100;
// Index entries kept, all streams together: an hour at 60 pictures a second with sound and data
// chunks for each is about 650,000; an index claiming more is crafted and is read this far.
constexpr size_t kMaxIndexEntries = 1u << 21;

}  // namespace

AviFile::~AviFile() { Close(); }

void AviFile::Close() {
  file_.Close();
  moviPos_ = 0;
  haveMovi_ = false;
  haveIndex_ = false;
  indexPos_ = indexSize_ = 0;
  indexRead_ = false;
  streams_.clear();
}

bool AviFile::Open(const char* path) {
  Close();
  if (!path) return false;
  if (!file_.Open(path)) return false;

  uint8_t head[12];
  if (ReadAt(0, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0) {
    Close();
    return false;
  }
  // The RIFF size counts from after its own field, so the RIFF data ends at 8 + size. It is
  // clamped to the file so a cut-short file still yields what it holds.
  uint64_t end = 8 + uint64_t(Le32(head + 4));
  if (end > file_.Size()) end = file_.Size();

  // A chunk is looked at only when its whole 8-byte header fits before the end.
  for (uint64_t pos = 12; pos + 8 <= end;) {
    uint8_t h[12];
    if (ReadAt(pos, h, 8) != 8) break;
    const uint64_t size = Le32(h + 4);
    if (std::memcmp(h, "LIST", 4) == 0 && size >= 4 && ReadAt(pos + 8, h + 8, 4) == 4) {
      if (std::memcmp(h + 8, "hdrl", 4) == 0) {
        ReadHeaderList(pos + 12, pos + 8 + size);
      } else if (std::memcmp(h + 8, "movi", 4) == 0 && !haveMovi_) {
        // This points at the "movi" type itself, not the list header. Only the first movi list
        // counts.
        moviPos_ = pos + 8;
        haveMovi_ = true;
      }
    } else if (std::memcmp(h, "idx1", 4) == 0 && !haveIndex_) {
      haveIndex_ = true;
      indexPos_ = pos + 8;
      indexSize_ = size;
    }
    // For example, a chunk of size 5 at 12 puts the next one at 12 + 8 + 6 = 26.
    pos += 8 + Padded(size);
  }
  // A file with no strl list at all is refused and left closed.
  if (streams_.empty()) {
    Close();
    return false;
  }
  return true;
}

void AviFile::ReadHeaderList(uint64_t pos, uint64_t end) {
  if (end > file_.Size()) end = file_.Size();
  while (pos + 8 <= end) {
    uint8_t h[12];
    if (ReadAt(pos, h, 8) != 8) return;
    const uint64_t size = Le32(h + 4);
    if (std::memcmp(h, "LIST", 4) == 0 && size >= 4 && ReadAt(pos + 8, h + 8, 4) == 4 &&
        std::memcmp(h + 8, "strl", 4) == 0 && streams_.size() < kMaxStreams) {
      // The stream header is the first chunk of its strl list.
      uint8_t sh[8];
      Stream stream;
      // Inside a strl list the strh header sits at pos + 12, after the LIST header and the "strl"
      // type.
      if (ReadAt(pos + 12, sh, 8) == 8 && std::memcmp(sh, "strh", 4) == 0) {
        // The body is zeroed, so a short strh leaves the fields it lacks at 0.
        uint8_t body[48] = {};
        const uint32_t bodySize = Le32(sh + 4);
        ReadAt(pos + 20, body, bodySize < sizeof body ? bodySize : sizeof body);
        stream.info.fccType = Le32(body);
        stream.info.fccHandler = Le32(body + 4);
        stream.info.scale = Le32(body + 20);
        stream.info.rate = Le32(body + 24);
        stream.info.start = Le32(body + 28);
        stream.info.length = Le32(body + 32);
        stream.info.suggestedBufferSize = Le32(body + 36);
        stream.info.sampleSize = Le32(body + 44);
      }
      // A strl without a readable strh still adds a stream, with zero info, so stream positions
      // keep matching the digits in idx1 ids.
      streams_.push_back(std::move(stream));
    }
    pos += 8 + Padded(size);
  }
}

void AviFile::EnsureIndex() const {
  if (indexRead_) return;
  // The flag is set before reading, so a file with no index, or an index that fails to read, is
  // not tried again.
  indexRead_ = true;
  if (haveIndex_ && haveMovi_) ReadIndex(indexPos_, indexSize_);
}

void AviFile::ReadIndex(uint64_t pos, uint64_t size) const {
  const uint64_t held = file_.Remaining(pos);
  if (size > held) size = held;
  // Each idx1 entry is 16 bytes: the chunk id, then flags, then the offset at +8 and the size at
  // +12.
  const size_t entries = static_cast<size_t>(size / 16);
  if (entries == 0) return;
  size_t kept = 0;

  // idx1 offsets count from the "movi" list type; a few writers use file offsets instead, which shows
  // in where the first entry's chunk id really is.
  uint64_t base = moviPos_;
  uint8_t first[16], id[4];
  if (ReadAt(pos, first, 16) == 16) {
    const uint64_t off = Le32(first + 8);
    const bool relative = ReadAt(base + off, id, 4) == 4 && std::memcmp(id, first, 4) == 0;
    // The movi-relative guess wins when the id matches there. Failing that, the offset is tried as
    // an absolute position, and base becomes 0 only if the id matches at that spot.
    if (!relative && ReadAt(off, id, 4) == 4 && std::memcmp(id, first, 4) == 0) base = 0;
  }

  constexpr size_t kBlock = 4096;  // entries per read
  std::vector<uint8_t> block(kBlock * 16);
  for (size_t done = 0; done < entries && kept < kMaxIndexEntries;) {
    const size_t want = entries - done < kBlock ? entries - done : kBlock;
    // A short read still keeps the whole entries it got. A read of none ends the loop.
    const size_t got = ReadAt(pos + done * 16, block.data(), want * 16) / 16;
    if (got == 0) break;
    for (size_t k = 0; k < got; ++k) {
      const uint8_t* e = &block[k * 16];
      // Chunk ids start with the stream number in two decimal digits ("01dc", "02mt").
      if (e[0] < '0' || e[0] > '9' || e[1] < '0' || e[1] > '9') continue;
      // For example, "01dc" gives stream 1.
      const size_t stream = size_t(e[0] - '0') * 10 + size_t(e[1] - '0');
      if (stream >= streams_.size() || kept >= kMaxIndexEntries) continue;
      // The + 8 skips the chunk's own header: with moviPos_ 2048 and an offset of 4, the data
      // starts at 2060.
      streams_[stream].chunks.push_back(Chunk{base + Le32(e + 8) + 8, Le32(e + 12)});
      ++kept;
    }
    done += got;
  }
}

int AviFile::FindStream(uint32_t fccType) const {
  for (size_t i = 0; i < streams_.size(); ++i)
    if (streams_[i].info.fccType == fccType) return static_cast<int>(i);
  return -1;
}

const AviStreamInfo* AviFile::Info(int stream) const {
  return stream >= 0 && static_cast<size_t>(stream) < streams_.size() ? &streams_[stream].info : nullptr;
}

size_t AviFile::ChunkCount(int stream) const {
  EnsureIndex();
  return stream >= 0 && static_cast<size_t>(stream) < streams_.size() ? streams_[stream].chunks.size() : 0;
}

long AviFile::ReadSample(int stream, int64_t sample, void* buf, size_t cap) {
  if (stream < 0 || static_cast<size_t>(stream) >= streams_.size() || !buf) return -1;
  EnsureIndex();
  const Stream& s = streams_[stream];
  // With start 10, sample 12 is chunk 2. A sample before start is refused.
  const int64_t k = sample - int64_t(s.info.start);
  if (k < 0 || static_cast<uint64_t>(k) >= s.chunks.size()) return -1;
  const Chunk& c = s.chunks[static_cast<size_t>(k)];
  const size_t want = c.size < cap ? c.size : cap;
  return static_cast<long>(ReadAt(c.dataPos, buf, want));
}

void AviFile::ReadSamples(int stream, int64_t first, size_t count, uint8_t* buf, size_t stride, size_t cap,
                          long* got) {
  if (!got) return;
  for (size_t k = 0; k < count; ++k) got[k] = -1;
  // Every got[k] stays -1 here. A cap larger than stride would let one sample run into the next
  // one's slot.
  if (stream < 0 || static_cast<size_t>(stream) >= streams_.size() || !buf || cap > stride) return;
  EnsureIndex();
  const Stream& s = streams_[stream];
  std::vector<RandomAccessFile::Read> reads;
  std::vector<size_t> which;
  reads.reserve(count);
  which.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    const int64_t at = first + int64_t(k) - int64_t(s.info.start);
    if (at < 0 || static_cast<uint64_t>(at) >= s.chunks.size()) continue;
    const Chunk& c = s.chunks[static_cast<size_t>(at)];
    RandomAccessFile::Read r;
    r.off = c.dataPos;
    // Slot k is fixed by k alone, so samples that are skipped leave their slots untouched.
    r.dst = buf + k * stride;
    r.n = c.size < cap ? c.size : cap;
    reads.push_back(r);
    which.push_back(k);
  }
  file_.ReadBatch(reads.data(), reads.size());
  // which[j] is the k that reads[j] was made for.
  for (size_t j = 0; j < reads.size(); ++j) got[which[j]] = static_cast<long>(reads[j].got);
}

}  // namespace ovrano
