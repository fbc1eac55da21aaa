// Novatek "freeGPS" blocks, one a second: a box-like block (big-endian size, "freeGPS ", then the
// fix) that the camera writes into the media data, found through the moov's `gps ` index (pairs of
// big-endian offset and size) or by looking on each 32 KiB step of the media data. The fix follows in
// one of four forms, told apart by where the status 'A' and the hemisphere letters sit:
//   common (Viofo A119 v3/A129/A139, Kenwood): time and date as little-endian int32 from 0x10,
//     'A' N|S E|W at 40, latitude, longitude (DDMM.MMMM), knots, course as float from 0x2c, G at 60
//   double (Vantrue N4, Rove R2-4K Pro): 'A' at 0x1c, doubles from 0x20, date from 0x50, G at 0x5c
//   older (Viofo A119S and others): time from 0x30, 'A' N|S E|W at 0x48, floats from 0x4c
//   XOR (Azdome and others): the bytes from 18 XOR 0xAA are ASCII date, time and position
// Reference: exiftool's QuickTimeStream documentation of the freeGPS variants.
#include <cstring>
#include <string>
#include <vector>

#include "bytes/Bytes.h"
#include "cameras/layouts/Layouts.h"

namespace cameras {

namespace {

using ovrano::AllDigits;
using ovrano::DigitsValue;
using ovrano::ReadBE32;
using ovrano::ReadLE32;
using ovrano::ReadLEDouble;
using ovrano::ReadLEFloat;

constexpr size_t kBlockRead = 0x200;      // every layout read here lies in the first 512 bytes
constexpr uint64_t kScanLimit = 20000000;  // the first blocks sit near the start of the media data
constexpr uint64_t kScanStep = 0x8000;
constexpr uint64_t kScanGapSteps = (64u << 20) / kScanStep;
constexpr uint64_t kMaxScanSteps = (8ull << 30) / kScanStep;
constexpr uint32_t kMaxIndexEntries = 1u << 18;

int32_t LeInt(const uint8_t* p) { return static_cast<int32_t>(ReadLE32(p)); }

bool IsNS(uint8_t c) { return c == 'N' || c == 'S'; }
bool IsEW(uint8_t c) { return c == 'E' || c == 'W'; }

// Year as stored: years since 2000 or the full year.
int FullYear(uint32_t y) { return y < 2000 ? int(y) + 2000 : y > 2200 ? -1 : int(y); }

bool Emit(CameraTrack* out, double t, double latDdmm, uint8_t ns, double lonDdmm, uint8_t ew, double kmh,
          double course, int64_t clock, bool utc) {
  if (!std::isfinite(latDdmm) || !std::isfinite(lonDdmm)) return false;
  double lat = DdmmToDegrees(std::fabs(latDdmm)), lon = DdmmToDegrees(std::fabs(lonDdmm));
  if (ns == 'S') lat = -lat;
  if (ew == 'W') lon = -lon;
  return AddFix(out, t, lat, lon, kmh, course, clock, utc);
}

// Azdome and others: the bytes from 18 on XOR 0xAA hold ASCII text.
bool DecodeXor(const uint8_t* b, size_t size, double t, CameraTrack* out) {
  static const uint8_t kMagic[8] = {0xaa, 0xaa, 0xf2, 0xe1, 0xf0, 0xee, 0x54, 0x54};
  if (size < 92 || std::memcmp(b + 18, kMagic, 8) != 0) return false;
  uint8_t x[0x101] = {};
  const size_t n = std::min<size_t>(size - 18, sizeof x);
  for (size_t i = 0; i < n; ++i) x[i] = b[18 + i] ^ 0xaa;
  // 8 bytes, date and time (14 digits), one byte, 15 bytes of label, N|S + 8 digits, E|W + 9 digits.
  if (n < 8 + 14 + 1 + 15 + 9 + 10 || !AllDigits(x + 8, 14)) return false;
  const uint8_t* p = x + 8 + 14 + 1 + 15;
  if (!IsNS(p[0]) || !AllDigits(p + 1, 8) || !IsEW(p[9]) || !AllDigits(p + 10, 9)) return false;
  const double lat = DigitsValue(p + 1, 8) / 1e4, lon = DigitsValue(p + 10, 9) / 1e4;
  double kmh = 0;
  if (n >= size_t(p - x) + 27 && AllDigits(p + 19, 8)) kmh = DigitsValue(p + 19, 8);
  const uint8_t* d = x + 8;
  const int64_t clock = ClockMs(DigitsValue(d, 4), DigitsValue(d + 4, 2), DigitsValue(d + 6, 2), DigitsValue(d + 8, 2),
                                DigitsValue(d + 10, 2), DigitsValue(d + 12, 2));
  return Emit(out, t, lat, p[0], lon, p[9], kmh, 0, clock, true);
}

// Viofo A119 v3/A129/A139, Kenwood: 'A' at 40 after three zeros, floats from 0x2c.
bool DecodeCommon(const uint8_t* b, size_t size, double t, CameraTrack* out) {
  if (size < 0x48 || b[37] || b[38] || b[39] || b[40] != 'A' || !IsNS(b[41]) || !IsEW(b[42])) return false;
  const uint32_t hour = ReadLE32(b + 0x10), minute = ReadLE32(b + 0x14), second = ReadLE32(b + 0x18);
  const uint32_t year = ReadLE32(b + 0x1c), month = ReadLE32(b + 0x20), day = ReadLE32(b + 0x24);
  // A full year comes with the camera's local time; years since 2000 with GPS UTC.
  const bool utc = year < 2000;
  const int64_t clock = ClockMs(FullYear(year), int(month), int(day), int(hour), int(minute), second);
  const bool ok = Emit(out, t, ReadLEFloat(b + 0x2c), b[41], ReadLEFloat(b + 0x30), b[42], ReadLEFloat(b + 0x34) * kKnotsToKmh,
                       ReadLEFloat(b + 0x38), clock, utc);
  if (ok && size >= 0x48) {
    static const uint8_t kCounting[12] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    static const uint8_t kZero[12] = {};
    if (std::memcmp(b + 60, kZero, 12) && std::memcmp(b + 60, kCounting, 12))
      AddG(out, t, LeInt(b + 60) / 256.0, LeInt(b + 64) / 256.0, LeInt(b + 68) / 256.0);
  }
  return ok;
}

// Vantrue N4, Rove R2-4K Pro: doubles.
bool DecodeDouble(const uint8_t* b, size_t size, double t, CameraTrack* out) {
  if (size < 0x68 || b[0x1c] != 'A' || !IsNS(b[0x28]) || !IsEW(b[0x38])) return false;
  const uint32_t hour = ReadLE32(b + 0x10), minute = ReadLE32(b + 0x14), second = ReadLE32(b + 0x18);
  const uint32_t year = ReadLE32(b + 0x50), month = ReadLE32(b + 0x54), day = ReadLE32(b + 0x58);
  const int64_t clock = ClockMs(FullYear(year), int(month), int(day), int(hour), int(minute), second);
  const bool ok = Emit(out, t, ReadLEDouble(b + 0x20), b[0x28], ReadLEDouble(b + 0x30), b[0x38],
                       ReadLEDouble(b + 0x40) * kKnotsToKmh, ReadLEDouble(b + 0x48), clock, true);
  if (ok) AddG(out, t, LeInt(b + 0x5c) / 1000.0, LeInt(b + 0x60) / 1000.0, LeInt(b + 0x64) / 1000.0);
  return ok;
}

// Vantrue S1: 'A' N|S E|W at 0x40, UTC date and time from 0x44, floats from 0x5c (longitude first).
bool DecodeVantrueS1(const uint8_t* b, size_t size, double t, CameraTrack* out) {
  if (size < 0x70 || b[0x40] != 'A' || !IsNS(b[0x41]) || !IsEW(b[0x42]) || b[0x43]) return false;
  const uint32_t year = ReadLE32(b + 0x44), month = ReadLE32(b + 0x48), day = ReadLE32(b + 0x4c);
  const uint32_t hour = ReadLE32(b + 0x50), minute = ReadLE32(b + 0x54), second = ReadLE32(b + 0x58);
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  const int64_t clock = ClockMs(FullYear(year), int(month), int(day), int(hour), int(minute), second);
  return Emit(out, t, ReadLEFloat(b + 0x60), b[0x41], ReadLEFloat(b + 0x5c), b[0x42], ReadLEFloat(b + 0x64) * kKnotsToKmh,
              ReadLEFloat(b + 0x68), clock, true);
}

// Viofo A119S and others: time at 0x30, 'A' N|S E|W at 0x48, floats from 0x4c.
bool DecodeOlder(const uint8_t* b, size_t size, double t, CameraTrack* out) {
  if (size < 0x5c || b[0x48] != 'A' || !IsNS(b[0x49]) || !IsEW(b[0x4a])) return false;
  const uint32_t hour = ReadLE32(b + 0x30), minute = ReadLE32(b + 0x34), second = ReadLE32(b + 0x38);
  const uint32_t year = ReadLE32(b + 0x3c), month = ReadLE32(b + 0x40), day = ReadLE32(b + 0x44);
  const int64_t clock = ClockMs(FullYear(year), int(month), int(day), int(hour), int(minute), second);
  return Emit(out, t, ReadLEFloat(b + 0x4c), b[0x49], ReadLEFloat(b + 0x50), b[0x4a], ReadLEFloat(b + 0x54) * kKnotsToKmh,
              ReadLEFloat(b + 0x58), clock, true);
}

bool IsFreeGps(const uint8_t* b, size_t n) { return n >= 12 && std::memcmp(b + 4, "freeGPS ", 8) == 0; }

void WarnUndecoded(size_t n, CameraTrack* out) {
  out->warnings.Add(std::to_string(n) + " freeGPS blocks without a fix, or of a form not known here (encrypted?)");
}

}  // namespace

bool DecodeFreeGpsBlock(const uint8_t* block, size_t size, double t, CameraTrack* out) {
  if (!block || !IsFreeGps(block, size)) return false;
  return DecodeXor(block, size, t, out) || DecodeCommon(block, size, t, out) || DecodeDouble(block, size, t, out) ||
         DecodeVantrueS1(block, size, t, out) || DecodeOlder(block, size, t, out);
}

bool ReadNovatekGps(Mp4File& mp4, CameraTrack* out, bool scan) {
  bool found = false;
  if (!scan) {
    const Box* index = mp4.MoovGps();
    if (!index || index->BodySize() < 8) return false;
    const std::string body = mp4.Read(index->Body(), index->BodySize(), 8 + 8 * size_t(kMaxIndexEntries));
    const auto* p = reinterpret_cast<const uint8_t*>(body.data());
    uint64_t count = body.size() >= 8 ? ReadBE32(p + 4) : 0;
    count = std::min<uint64_t>(count, (body.size() - 8) / 8);
    std::vector<Mp4File::Span> spans;
    std::vector<double> times;
    // One block a second: the entry's place in the index is its time in the clip.
    size_t outside = 0, notBlocks = 0, undecoded = 0;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t off = ReadBE32(p + 8 + 8 * i), size = ReadBE32(p + 12 + 8 * i);
      if (size < 12 || off >= mp4.Size() || size > mp4.Size() - off) {
        ++outside;
        continue;
      }
      spans.push_back({off, size});
      times.push_back(double(i));
    }
    mp4.ReadSpans(spans, kBlockRead, [&](size_t i, const uint8_t* b, size_t n) {
      if (!IsFreeGps(b, n)) {
        ++notBlocks;
        return;
      }
      found = true;
      if (!DecodeFreeGpsBlock(b, n, times[i], out)) ++undecoded;
    });
    if (outside) out->warnings.Add("gps index: " + std::to_string(outside) + " entries lie outside the file");
    if (notBlocks) out->warnings.Add("gps index: " + std::to_string(notBlocks) + " entries point at no freeGPS block");
    if (undecoded) WarnUndecoded(undecoded, out);
    return found;
  }
  // No index: look for blocks on each 32 KiB boundary of the file within the media data, the first
  // within its first 20 MB; past the first block the media data is followed while blocks keep coming
  // (one a second, so a gap of 64 MB is the end of them), up to 8 GiB of it. The steps are read in
  // batches, so a card costs a few round trips, not one per step; a file declaring hundreds of GB of
  // media data (a sparse one costs nothing on the card) costs no more than its blocks.
  const Box* mdat = mp4.FindTop("mdat");
  if (!mdat) return false;
  const uint64_t begin = mdat->Body(), end = mdat->offset + mdat->size;
  int second = 0;
  size_t undecoded = 0;
  constexpr uint64_t kStepsPerBatch = 640;  // the first batch covers the first 20 MB
  uint64_t steps = 0, lastBlockStep = 0;
  std::vector<Mp4File::Span> spans;
  for (uint64_t at = (begin + kScanStep - 1) / kScanStep * kScanStep; at + 12 <= end;) {
    if (!found && at - begin >= kScanLimit) break;
    if (found && (steps - lastBlockStep > kScanGapSteps || steps >= kMaxScanSteps)) break;
    spans.clear();
    for (; at + 12 <= end && spans.size() < kStepsPerBatch; at += kScanStep) spans.push_back({at, std::min<uint64_t>(kBlockRead, end - at)});
    const uint64_t first = steps;
    mp4.ReadSpans(spans, kBlockRead, [&](size_t i, const uint8_t* b, size_t n) {
      if (!IsFreeGps(b, n)) return;
      found = true;
      lastBlockStep = first + i;
      if (!DecodeFreeGpsBlock(b, std::min<uint64_t>(n, ReadBE32(b)), double(second++), out)) ++undecoded;
    });
    steps += spans.size();
    if (mp4.Spent()) break;
  }
  if (undecoded) WarnUndecoded(undecoded, out);
  return found;
}

}  // namespace cameras
