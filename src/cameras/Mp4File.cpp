/*
 * Opening a file lists its top-level boxes and walks the movie box once, keeping the creation
 * time, the first `gps ` box and each track's table boxes. After that, readers call Read,
 * ReadSpans and Samples, which all charge one shared byte-and-read budget through Take. Once that
 * budget refuses a read, Read returns empty, ReadSpans stops and a warning is logged once. Samples
 * joins a track's size, chunk-offset, sample-to-chunk and time tables into one list of samples.
 * DropOverlapping then removes samples whose bytes another kept sample already covers.
 */
#include "cameras/Mp4File.h"

#include <algorithm>
#include <cstring>

#include "bytes/Boxes.h"

namespace cameras {

using ovrano::ReadBE32;
using ovrano::ReadBE64;
using ovrano::SaturatingAdd;

namespace {
// Caps the stack of containers WalkTrak still has to visit; its loop also stops after kMaxDepth *
// 16 = 128 containers.
constexpr int kMaxDepth = 8;
constexpr size_t kMaxTracks = 64;
// 32 MiB.
constexpr uint64_t kMaxTable = 32u << 20;  // bytes of one sample table read into memory

// Each type byte must be printable ASCII (0x20 to 0x7e); a header that fails this is treated as
// garbage and ends the walk.
bool IsFourCc(const uint8_t* p) {
  for (int i = 0; i < 4; ++i)
    if (p[i] < 0x20 || p[i] > 0x7e) return false;
  return true;
}
}  // namespace

// A size of 1 means a 64-bit size follows, so 16 header bytes must fit. A size smaller than the
// header is rejected, so each walk step moves forward. A box at 100 declaring 500 bytes in a
// parent ending at 400 is kept as 300 bytes.
bool Mp4File::ReadHeader(uint64_t at, uint64_t end, Box* box) {
  if (at + 8 > end) return false;
  auto read = [this](uint64_t off, uint8_t* dst, size_t n) { return file_.ReadExact(off, dst, n); };
  ovrano::BoxHeader h;
  if (!ovrano::ReadBoxHeader(read, at, &h, false)) return false;
  if (h.size == 1 && (at + 16 > end || !ovrano::ReadLargeSize(read, &h))) return false;
  uint64_t size = h.size;
  if (h.ToEnd()) size = end - at;  // to the end of its parent
  if (!IsFourCc(h.typeBytes) || size < h.headerSize) return false;
  // A box running past its parent (a file cut short) keeps what is there.
  if (size > end - at) size = end - at;
  std::memcpy(box->type, h.typeBytes, 4);
  box->type[4] = 0;
  box->offset = at;
  box->size = size;
  box->header = h.headerSize;
  return true;
}

// Each box starts where the one before ends; the walk stops at the first header that fails or
// after maxBoxes boxes.
std::vector<Box> Mp4File::Children(uint64_t begin, uint64_t end, size_t maxBoxes) {
  std::vector<Box> out;
  end = std::min(end, file_.Size());
  uint64_t at = begin;
  Box b;
  while (out.size() < maxBoxes && ReadHeader(at, end, &b)) {
    out.push_back(b);
    at = b.offset + b.size;
  }
  return out;
}

// Every field is reset first, so a reused object keeps nothing from an earlier file. The budget is
// kBudgetSlack plus four times the file size, saturating; a 100 MiB file gets 64 + 400 = 464 MiB.
// Returns true even for a file that is not MP4, so callers check IsMp4.
bool Mp4File::Open(const char* path) {
  top_.clear();
  tracks_.clear();
  hasMoovGps_ = false;
  isMp4_ = false;
  creation_ = kNoTime;
  spent_ = false;
  warnings.Clear();
  if (!file_.Open(path)) return false;
  bytesRead_ = reads_ = 0;
  bytesLeft_ = kBudgetSlack;
  for (int i = 0; i < kBudgetTimesSize; ++i) bytesLeft_ = SaturatingAdd(bytesLeft_, file_.Size());
  top_ = Children(0, file_.Size(), 1024);
  for (const Box& b : top_)
    if (b.Is("ftyp") || b.Is("moov") || b.Is("mdat")) isMp4_ = true;
  if (const Box* moov = FindTop("moov")) WalkMoov(*moov);
  return true;
}

const Box* Mp4File::FindTop(const char* type) const {
  for (const Box& b : top_)
    if (b.Is(type)) return &b;
  return nullptr;
}

// The mvhd body starts with version and flags. Version 1 holds a 64-bit creation time at +4,
// version 0 a 32-bit one. Both count seconds since 1904. Only values strictly inside the 300 years
// after 1970 are converted; for example, 2082844800 + 86400 gives 86400. Any other value leaves
// kNoTime.
void Mp4File::WalkMoov(const Box& moov) {
  for (const Box& b : Children(moov.Body(), moov.offset + moov.size)) {
    if (b.Is("mvhd")) {
      uint8_t v[12];
      if (file_.ReadExact(b.Body(), v, 12)) {
        uint64_t secs1904 = v[0] == 1 ? ReadBE64(v + 4) : ReadBE32(v + 4);
        constexpr uint64_t k1904To1970 = 2082844800u;
        if (secs1904 > k1904To1970 && secs1904 < k1904To1970 + (uint64_t(300) * 365 * 86400))
          creation_ = static_cast<int64_t>(secs1904 - k1904To1970);
      }
    } else if (b.Is("gps ") && !hasMoovGps_) {
      moovGps_ = b;
      hasMoovGps_ = true;
    } else if (b.Is("trak") && tracks_.size() < kMaxTracks) {
      WalkTrak(b);
    }
  }
}

// This is a depth-first walk that uses a stack instead of recursion. The mdhd timescale is at +20
// in version 1 and at +12 in version 0. The hdlr handler type sits after version/flags and a
// 4-byte field. The stsd format sits after version/flags, the entry count and the first entry's
// size. A later box of the same type overwrites an earlier one. A track with no tables is still
// pushed, and Samples then returns nothing for it.
void Mp4File::WalkTrak(const Box& trak) {
  Mp4Track t;
  // trak > mdia > (mdhd, hdlr, minf > stbl > tables)
  std::vector<Box> stack{trak};
  int depth = 0;
  while (!stack.empty() && depth++ < kMaxDepth * 16) {
    Box parent = stack.back();
    stack.pop_back();
    for (const Box& b : Children(parent.Body(), parent.offset + parent.size, 256)) {
      if (b.Is("mdia") || b.Is("minf") || b.Is("stbl")) {
        if (stack.size() < kMaxDepth) stack.push_back(b);
      } else if (b.Is("mdhd")) {
        uint8_t v[24];
        if (file_.ReadExact(b.Body(), v, 24)) t.timescale = v[0] == 1 ? ReadBE32(v + 20) : ReadBE32(v + 12);
      } else if (b.Is("hdlr")) {
        uint8_t v[12];
        if (file_.ReadExact(b.Body(), v, 12)) std::memcpy(t.handler, v + 8, 4);
      } else if (b.Is("stsd")) {
        t.stsd = b;
        uint8_t v[16];
        if (b.BodySize() >= 16 && file_.ReadExact(b.Body(), v, 16)) std::memcpy(t.format, v + 12, 4);
      } else if (b.Is("stsz")) {
        t.stsz = b;
      } else if (b.Is("stz2")) {
        t.stz2 = b;
      } else if (b.Is("stco")) {
        t.stco = b;
      } else if (b.Is("co64")) {
        t.co64 = b;
      } else if (b.Is("stsc")) {
        t.stsc = b;
      } else if (b.Is("stts")) {
        t.stts = b;
      }
    }
  }
  tracks_.push_back(t);
}

// The read check subtracts instead of adding, so reads_ + reads cannot overflow. spent_ makes the
// warning appear once per Open.
bool Mp4File::Take(uint64_t bytes, uint64_t reads) {
  if (bytes > bytesLeft_ || reads > kMaxReads - reads_) {
    if (!spent_)
      warnings.Add("the clip's read budget is spent (" + std::to_string(bytesRead_ >> 20) + " MB in " +
                   std::to_string(reads_) + " reads): the rest of its records are not read");
    spent_ = true;
    return false;
  }
  bytesLeft_ -= bytes;
  bytesRead_ += bytes;
  reads_ += reads;
  return true;
}

// n is the smallest of the requested size, the bytes left in the file and max. The budget is
// charged for n before reading. The result shrinks to the bytes actually read.
std::string Mp4File::Read(uint64_t offset, uint64_t size, size_t max) {
  const uint64_t have = file_.Remaining(offset);
  const size_t n = static_cast<size_t>(std::min<uint64_t>({size, have, max}));
  if (!Take(n)) return {};
  std::string out(n, '\0');
  if (n) out.resize(file_.ReadAt(offset, out.data(), n));
  return out;
}

std::vector<Sample> Mp4File::Samples(const Mp4Track& track, size_t max) {
  std::vector<Sample> out;
  if (!track.stsz.size || !(track.stco.size || track.co64.size) || !track.stsc.size) return out;
  auto table = [&](const Box& b) { return Read(b.Body(), b.BodySize(), kMaxTable); };
  const std::string stsz = table(track.stsz);
  // In stsz, the fixed size is at +4 and the count at +8. When the fixed size is 0, a per-sample
  // size list starts at +12, and the count is clamped to the entries read. A 100-byte body
  // declaring 1000 samples yields (100 - 12) / 4 = 22.
  if (stsz.size() < 12) return out;
  const auto* sz = reinterpret_cast<const uint8_t*>(stsz.data());
  const uint32_t fixedSize = ReadBE32(sz + 4);
  uint64_t count = ReadBE32(sz + 8);
  if (fixedSize == 0) count = std::min<uint64_t>(count, (stsz.size() - 12) / 4);
  count = std::min<uint64_t>(count, max);
  auto sampleSize = [&](uint64_t i) { return fixedSize ? fixedSize : ReadBE32(sz + 12 + 4 * i); };

  // When both are present, stco is used; co64 entries are 8 bytes wide.
  const bool wide = !track.stco.size;
  const std::string co = table(wide ? track.co64 : track.stco);
  if (co.size() < 8) return out;
  const auto* cp = reinterpret_cast<const uint8_t*>(co.data());
  const uint64_t chunks = std::min<uint64_t>(ReadBE32(cp + 4), (co.size() - 8) / (wide ? 8 : 4));
  auto chunkOffset = [&](uint64_t c) { return wide ? ReadBE64(cp + 8 + 8 * c) : ReadBE32(cp + 8 + 4 * c); };

  const std::string sc = table(track.stsc);
  if (sc.size() < 8) return out;
  const auto* sp = reinterpret_cast<const uint8_t*>(sc.data());
  // Each stsc entry is 12 bytes: the first chunk (counted from 1), then the samples per chunk,
  // then a description index.
  const uint64_t runs = std::min<uint64_t>(ReadBE32(sp + 4), (sc.size() - 8) / 12);
  if (runs == 0) return out;

  const std::string ts = track.stts.size ? table(track.stts) : std::string();
  const auto* tp = reinterpret_cast<const uint8_t*>(ts.data());
  // Each stts entry is a count and a tick delta. Without stts, every sample's time stays 0. With a
  // timescale of 0, times are given in ticks.
  const uint64_t timeRuns = ts.size() >= 8 ? std::min<uint64_t>(ReadBE32(tp + 4), (ts.size() - 8) / 8) : 0;
  const double scale = track.timescale ? double(track.timescale) : 1.0;
  uint64_t timeRun = 0, leftInRun = timeRuns ? ReadBE32(tp + 8) : 0;
  uint64_t ticks = 0;

  out.reserve(static_cast<size_t>(std::min<uint64_t>(count, 1u << 16)));
  uint64_t sample = 0;
  uint64_t run = 0;
  uint64_t outside = 0;
  const uint64_t fileSize = file_.Size();
  for (uint64_t c = 0; c < chunks && sample < count; ++c) {
    while (run + 1 < runs && ReadBE32(sp + 8 + 12 * (run + 1)) <= c + 1) ++run;
    const uint32_t perChunk = ReadBE32(sp + 8 + 12 * run + 4);
    uint64_t at = chunkOffset(c);
    for (uint32_t k = 0; k < perChunk && sample < count; ++k, ++sample) {
      const uint32_t size = sampleSize(sample);
      Sample s;
      s.offset = at;
      s.size = size;
      // A sample's time is the ticks before its own delta, so a timescale of 1000 with deltas of
      // 33 gives 0, 0.033, 0.066.
      s.time = double(ticks) / scale;
      while (timeRuns && leftInRun == 0 && timeRun + 1 < timeRuns) leftInRun = ReadBE32(tp + 8 + 8 * ++timeRun);
      if (timeRuns && leftInRun) {
        ticks += ReadBE32(tp + 8 + 8 * timeRun + 4);
        --leftInRun;
      }
      // Samples of size zero are dropped without a count. The bound is written as a subtraction so
      // offset plus size cannot overflow.
      if (size && at <= fileSize && size <= fileSize - at) out.push_back(s);
      else if (size) ++outside;
      // Saturating, so a huge size cannot wrap the next sample's offset back into the file.
      at = SaturatingAdd(at, size);
    }
  }
  std::string format(track.format, 4);
  for (char& c : format)
    if (c < 0x20 || c > 0x7e) c = '?';  // the file's bytes, shown as text
  const std::string name = "track '" + format + "': ";
  if (outside) warnings.Add(name + std::to_string(outside) + " samples run off the end of the file");
  const size_t listed = out.size();
  DropOverlapping(&out);
  if (out.size() < listed)
    warnings.Add(name + std::to_string(listed - out.size()) + " samples overlap bytes of another: read once");
  return out;
}

// Table [off 20 size 5, off 0 size 10, off 5 size 10, off 0 size 4] is out of order. Sorted by
// offset, the walk keeps 0-10, skips the other two under 10, and keeps 20. The result is the table
// order [off 20, off 0].
void DropOverlapping(std::vector<Sample>* samples) {
  std::vector<Sample>& s = *samples;
  // The usual table: offsets rising, each sample after the one before.
  bool ordered = true;
  for (size_t i = 1; i < s.size() && ordered; ++i) ordered = s[i].offset >= s[i - 1].offset + s[i - 1].size;
  if (ordered) return;
  // Otherwise by offset: a sample is kept when it starts past every byte kept so far (of samples at
  // one offset, the first in the table), then back in table order.
  std::vector<uint32_t> byOffset(s.size());
  for (size_t i = 0; i < s.size(); ++i) byOffset[i] = static_cast<uint32_t>(i);
  // The index tie-break makes the unstable std::sort keep the table's first sample at a shared
  // offset.
  std::sort(byOffset.begin(), byOffset.end(), [&](uint32_t a, uint32_t b) {
    return s[a].offset != s[b].offset ? s[a].offset < s[b].offset : a < b;
  });
  std::vector<uint32_t> kept;
  uint64_t end = 0;
  for (uint32_t i : byOffset) {
    if (s[i].offset < end) continue;
    kept.push_back(i);
    end = s[i].offset + s[i].size;
  }
  std::sort(kept.begin(), kept.end());
  std::vector<Sample> out;
  out.reserve(kept.size());
  for (uint32_t i : kept) out.push_back(s[i]);
  s.swap(out);
}

}  // namespace cameras
