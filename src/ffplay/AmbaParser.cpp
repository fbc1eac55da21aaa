#include "ffplay/AmbaParser.h"

#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ffplay/AtomWalk.h"
#include "ffplay/KGPSData.h"
#include "ffplay/ParserCommon.h"
#include "platform/Trace.h"

using ovrano::Atom;
using ovrano::AtomKind;
using ovrano::FourCC;
using ovrano::RandomAccessFile;

namespace {

// Records per parse (a table declaring more is crafted).
constexpr uint32_t kMaxRecords = ovrano::kMaxMetadataRecords;
static_assert(uint64_t(kMaxRecords) * sizeof(GSensorSample) <= INT32_MAX);
constexpr float kNoAxis = 99.0f;

struct AmbaWalk {
  AmbaParser& parser;
  RandomAccessFile& file;
  bool videoTrack = false;
  bool metaTrack = false;  // set by nmhd, kept for the rest of the parse

  AtomKind Kind(uint32_t type) const {
    switch (type) {
      case FourCC("AMBA"): case FourCC("sdtp"): case FourCC("nmhd"): case FourCC("mp4s"):
        return AtomKind::Leaf;
      default:
        return ovrano::BaseAtomKind(type);
    }
  }

  void Container(const Atom& atom) {
    if (atom.type == FourCC("trak")) videoTrack = false;
  }

  void Leaf(const Atom& atom) {
    switch (atom.type) {
      case FourCC("hdlr"): {
        uint8_t handler[4];
        videoTrack = file.ReadExact(atom.pos + 16, handler, 4) && std::memcmp(handler, "vide", 4) == 0;
        break;
      }
      case FourCC("nmhd"):
        metaTrack = true;
        break;
      case FourCC("stsz"): {
        uint8_t count[4];
        if (videoTrack && file.ReadExact(atom.pos + 16, count, 4)) {
          const uint32_t n = ovrano::ReadBE32(count);
          parser.frameCount = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
        }
        if (metaTrack) parser.ReadSampleSizes(file, atom);
        break;
      }
      case FourCC("stco"):
        if (metaTrack) parser.ReadSamples(file, atom);
        break;
      default:
        break;
    }
  }
};

// Entries of 4 bytes from atom offset `from` that both the atom and the file hold.
uint64_t EntriesHeld(RandomAccessFile& file, const Atom& atom, uint64_t from) {
  const uint64_t inAtom = atom.size > from ? (atom.size - from) / 4 : 0;
  const uint64_t inFile = file.Remaining(atom.pos + from) / 4;
  return inAtom < inFile ? inAtom : inFile;
}

}  // namespace

AmbaParser::AmbaParser() : workBuffer(static_cast<uint8_t*>(std::malloc(kWorkBufferSize))) {}

AmbaParser::~AmbaParser() {
  Clear();
  std::free(workBuffer);
}

int AmbaParser::Clear() {
  ReleaseResults();
  tableCount = 0;
  sampleSizes.clear();
  sampleSizes.shrink_to_fit();
  return 0;
}

int AmbaParser::Parse(const char* path) {
  assert(IsEmpty() && "Parse needs an empty parser");
  if (!IsEmpty() || tableCount) Clear();
  RandomAccessFile file;
  if (!file.Open(path) || !workBuffer) return 0;
  AmbaWalk walk{*this, file};
  ovrano::WalkAtoms(file, walk);
  return 0;
}

void AmbaParser::ReadSampleSizes(RandomAccessFile& file, const Atom& stsz) {
  uint8_t count[4];
  if (!file.ReadExact(stsz.pos + 16, count, 4)) {
    PARSE_TRACE_ERR(AmbaParser, "fseek(%ld) fail\n", static_cast<long>(stsz.pos + 16));
    return;
  }
  // The table cannot be longer than the sizes the atom (and the file) hold.
  uint64_t n = ovrano::ReadBE32(count);
  const uint64_t held = EntriesHeld(file, stsz, 20);
  if (n > held) n = held;
  if (n > kMaxRecords) n = kMaxRecords;
  tableCount = static_cast<uint32_t>(n);
  frameCount = static_cast<int32_t>(n);
  sampleSizes.assign(n, 0);
  if (n == 0) return;
  std::vector<uint8_t> raw(n * 4);
  const size_t got = file.ReadAt(stsz.pos + 20, raw.data(), raw.size()) / 4;
  for (size_t i = 0; i < got; ++i) sampleSizes[i] = ovrano::ReadBE32(&raw[i * 4]);
}

void AmbaParser::ReadSamples(RandomAccessFile& file, const Atom& stco) {
  if (tableCount == 0) return;
  // Chunk offsets: one sample per chunk; at most tableCount of them, and only those the atom holds.
  uint64_t offsets = EntriesHeld(file, stco, 16);
  if (offsets > tableCount) offsets = tableCount;
  std::vector<uint8_t> raw(offsets * 4);
  offsets = file.ReadAt(stco.pos + 16, raw.data(), raw.size()) / 4;

  // A later metadata stco replaces the results of an earlier one.
  ReleaseResults();
  frameCount = static_cast<int32_t>(tableCount);
  const size_t count = tableCount;
  sensorData = static_cast<uint8_t*>(std::calloc(count, sizeof(GSensorSample)));
  sensorTriplets = static_cast<GSensorSample*>(std::calloc(count, sizeof(GSensorSample)));
  gpsText = static_cast<uint8_t*>(std::calloc(count, 1));
  gpsRecords = static_cast<GpsRecord*>(std::calloc(count, sizeof(GpsRecord)));
  if (!sensorData || !sensorTriplets || !gpsText || !gpsRecords) {
    const int32_t frames = frameCount;
    ReleaseResults();
    frameCount = frames;
    return;
  }
  sensorDataSize = static_cast<int32_t>(count * sizeof(GSensorSample));
  gpsTextSize = static_cast<int32_t>(count);
  gpsCount = static_cast<int32_t>(count);

  // The samples are read in batches into the front of the work buffer, one slot each; a sample equal
  // to the one parsed just before it (a fix repeated until the next one) takes its results.
  constexpr size_t kBatch = 256;
  static_assert(kBatch * kSampleBytesUsed <= kWorkBufferSize);
  std::vector<RandomAccessFile::Read> reads(offsets < kBatch ? offsets : kBatch);
  for (size_t first = 0; first < offsets; first += kBatch) {
    const size_t n = offsets - first < kBatch ? offsets - first : kBatch;
    for (size_t k = 0; k < n; ++k) {
      const size_t i = first + k;
      // Only the front of a sample is ever parsed; a sample past the end of the file reads short.
      reads[k].off = ovrano::ReadBE32(&raw[i * 4]);
      reads[k].dst = workBuffer + k * kSampleBytesUsed;
      reads[k].n = sampleSizes[i] < kSampleBytesUsed ? sampleSizes[i] : kSampleBytesUsed;
    }
    file.ReadBatch(reads.data(), n);
    const uint8_t* previous = nullptr;  // bytes of sample i - 1 when it was parsed from this batch
    size_t previousLength = 0;
    for (size_t k = 0; k < n; ++k) {
      const size_t i = first + k;
      const uint8_t* bytes = static_cast<const uint8_t*>(reads[k].dst);
      const size_t got = reads[k].got;
      if (reads[k].n && got == 0) {
        PARSE_TRACE_ERR(AmbaParser, "fseek(%ld) fail\n", static_cast<long>(reads[k].off));
        previous = nullptr;
        continue;
      }
      if (previous && got == previousLength && std::memcmp(bytes, previous, got) == 0) {
        sensorTriplets[i] = sensorTriplets[i - 1];
        gpsRecords[i] = gpsRecords[i - 1];
      } else {
        ParseSample(bytes, got, static_cast<int32_t>(i));
      }
      previous = bytes;
      previousLength = got;
    }
  }
}

void AmbaParser::ParseSample(const uint8_t* s, size_t n, int32_t i) {
  if (n < 4 || s[0] != 0xFD || s[1] != 0x10 || s[3] != 'G') return;
  char text[256];
  auto copyText = [&](size_t from, size_t length) {
    // Bytes past the end of the sample are not there: the text is cut at the end.
    if (from > n) from = n;
    if (length > n - from) length = n - from;
    std::memcpy(text, s + from, length);
    text[length] = 0;
  };

  const size_t l = n > 4 ? s[4] : 0;
  copyText(5, l);
  float axis[3] = {kNoAxis, kNoAxis, kNoAxis};
  const char* p = text;
  for (int k = 0; k < 3; ++k) {
    while (*p == ',') ++p;
    if (!*p) break;
    const double v = ReadLeadingNumber(p);
    // Readings of 15 g and more are not values; neither is anything a float cannot hold.
    if (std::fabs(v) <= FLT_MAX) {
      const float f = static_cast<float>(v);
      if (std::fabs(f) < 15.0f) axis[k] = f;
    }
    while (*p && *p != ',') ++p;
  }
  sensorTriplets[i].x = axis[0];
  sensorTriplets[i].y = axis[1];
  sensorTriplets[i].z = axis[2];

  if (5 + l >= n || s[5 + l] != 'g') return;
  const size_t m = 6 + l < n ? s[6 + l] : 0;
  copyText(7 + l, m);
  ParseRmcAmba(text, &gpsRecords[i]);
}
