#include "ffplay/MovieSimpleParser.h"

#include <cassert>
#include <climits>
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

MovieSimpleParser::MovieSimpleParser() : workBuffer(static_cast<uint8_t*>(std::malloc(kWorkBufferSize))) {}

MovieSimpleParser::~MovieSimpleParser() {
  Clear();
  std::free(workBuffer);
}

int MovieSimpleParser::Clear() {
  ReleaseResults();
  return 0;
}

namespace {

// Largest atom body read (a larger one is crafted; its front is kept).
constexpr uint64_t kMaxBuffer = ovrano::kMaxMetadataBytes;
static_assert(kMaxBuffer <= INT32_MAX);

struct MovieWalk {
  MovieSimpleParser& parser;
  RandomAccessFile& file;
  bool videoTrack = false;

  AtomKind Kind(uint32_t type) const { return ovrano::BaseAtomKind(type); }

  void Container(const Atom& atom) {
    if (atom.type == FourCC("trak")) videoTrack = false;
  }

  void Leaf(const Atom& atom);
};

}  // namespace

int MovieSimpleParser::Parse(const char* path) {
  assert(IsEmpty() && "Parse needs an empty parser");
  if (!IsEmpty()) Clear();
  RandomAccessFile file;
  if (!file.Open(path) || !workBuffer) return 0;
  MovieWalk walk{*this, file};
  ovrano::WalkAtoms(file, walk);
  return 0;
}

void MovieWalk::Leaf(const Atom& atom) {
  switch (atom.type) {
    case FourCC("hdlr"): {
      uint8_t handler[4];
      videoTrack = file.ReadExact(atom.pos + 16, handler, 4) && std::memcmp(handler, "vide", 4) == 0;
      break;
    }
    case FourCC("stsz"): {
      uint8_t count[4];
      if (videoTrack && file.ReadExact(atom.pos + 16, count, 4)) {
        uint32_t n = ovrano::ReadBE32(count);
        parser.frameCount = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
        std::fprintf(ParserMarkerStream(), "frame_count = %d\n", parser.frameCount);
      }
      break;
    }
    case FourCC("GPSR"):
      parser.ReadGpsr(file, atom.BodyPos(), atom.BodySize());
      break;
    case FourCC("SENS"):
      parser.ReadSens(file, atom.BodyPos(), atom.BodySize());
      break;
    case FourCC("TIME"):
      std::fprintf(ParserMarkerStream(), "= TIME_ATOM =\n");
      break;
    case FourCC("ENCY"):
      std::fprintf(ParserMarkerStream(), "= ENCY_ATOM =\n");
      break;
    default:
      break;
  }
}

namespace {

// Payload bytes of an atom that the file really holds, bounded by the int32 size members.
uint64_t BoundedBody(RandomAccessFile& file, uint64_t bodyPos, uint64_t bodySize, bool* truncated) {
  uint64_t size = bodySize;
  const uint64_t held = file.Remaining(bodyPos);
  *truncated = size > held;
  if (size > held) size = held;
  if (size > kMaxBuffer) size = kMaxBuffer;
  return size;
}

}  // namespace

void MovieSimpleParser::ReadGpsr(RandomAccessFile& file, uint64_t bodyPos, uint64_t bodySize) {
  // A later GPSR replaces an earlier one.
  std::free(gpsText);
  std::free(gpsRecords);
  gpsText = nullptr;
  gpsRecords = nullptr;
  gpsTextSize = gpsCount = 0;

  bool truncated = false;
  const uint64_t size = BoundedBody(file, bodyPos, bodySize, &truncated);
  if (truncated) PARSE_TRACE_ERR(MovieSimpleParser, "fread error\n");  // the atom claims more than the file holds: keep what is there
  gpsText = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
  if (!gpsText) return;
  gpsTextSize = static_cast<int32_t>(size);
  if (file.ReadAt(bodyPos, gpsText, size) != size) {
    PARSE_TRACE_ERR(MovieSimpleParser, "fread error\n");
    std::memset(gpsText, 0, size);
  }

  // Entries: 4 unused bytes, a little-endian length N, N bytes of text. An entry that does not fit in
  // what is left ends the list.
  auto forEachEntry = [&](auto&& fn) {
    uint64_t offset = 0;
    int32_t index = 0;
    while (size - offset >= 8 && static_cast<uint32_t>(index) < ovrano::kMaxMetadataRecords) {
      const uint32_t n = ovrano::ReadLE32(gpsText + offset + 4);
      if (n > size - offset - 8) break;
      fn(index++, gpsText + offset + 8, n);
      offset += 8 + uint64_t(n);
    }
    return index;
  };
  const int32_t count = forEachEntry([](int32_t, const uint8_t*, uint32_t) {});
  if (count == 0) return;
  gpsRecords = static_cast<GpsRecord*>(std::calloc(static_cast<size_t>(count), sizeof(GpsRecord)));
  if (!gpsRecords) return;
  gpsCount = count;
  // A camera repeats its last fix until the next one arrives; the same text gives the same record.
  const uint8_t* previous = nullptr;
  uint32_t previousLength = 0;
  forEachEntry([&](int32_t i, const uint8_t* text, uint32_t n) {
    const bool repeat = previous && n == previousLength && std::memcmp(text, previous, n) == 0;
    previous = text;
    previousLength = n;
    if (repeat) {
      gpsRecords[i] = gpsRecords[i - 1];
      return;
    }
    // The text goes through the work buffer as a C string; a text longer than it is cut there.
    const size_t length = n < kWorkBufferSize - 1 ? n : kWorkBufferSize - 1;
    std::memcpy(workBuffer, text, length);
    workBuffer[length] = 0;
    ParseRmcMp4(reinterpret_cast<const char*>(workBuffer), &gpsRecords[i]);
  });
}

void MovieSimpleParser::ReadSens(RandomAccessFile& file, uint64_t bodyPos, uint64_t bodySize) {
  std::free(sensorData);
  sensorData = nullptr;
  sensorDataSize = 0;

  bool truncated = false;
  const uint64_t size = BoundedBody(file, bodyPos, bodySize, &truncated);
  sensorData = static_cast<uint8_t*>(std::calloc(size ? size : 1, 1));
  if (!sensorData) return;
  sensorDataSize = static_cast<int32_t>(size);
  if (file.ReadAt(bodyPos, sensorData, size) != size) std::memset(sensorData, 0, size);
}
