/*
 * Builds camera-motion metadata and a GPX document from a piece's telemetry, and retags the
 * finished file's metadata track. Put and Header write records field by field into byte vectors,
 * and BuildCammSamples merges fixes and accelerations into one sample per tick. MarkCammTrack runs
 * afterwards on the written file. Child walks ISO box headers with pread, and only the sample
 * entry's type and the handler name are overwritten in place, so no box size or offset changes.
 */
#include "export/CammTrack.h"

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "cameras/Track.h"
#include "ffplay/GpsExport.h"

namespace clipexport {

namespace {

constexpr double kGpsEpochSeconds = 315964800;  // 1980-01-06 in Unix time

template <class T>
void Put(std::vector<uint8_t>* out, T v) {
  // The bytes are copied in host order, so a big-endian build is refused rather than writing
  // swapped fields.
  static_assert(std::endian::native == std::endian::little, "camm records are little-endian");
  uint8_t b[sizeof v];
  std::memcpy(b, &v, sizeof v);
  out->insert(out->end(), b, b + sizeof v);
}

void Header(std::vector<uint8_t>* out, uint16_t type) {
  Put<uint16_t>(out, 0);
  Put<uint16_t>(out, type);
}

bool ReadAt(int fd, uint64_t at, void* buf, size_t n) {
  // A short read counts as failure, as does an error.
  return ::pread(fd, buf, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The child box `type` in [begin, end): its payload's start and its end. Bounded by the parent.
bool Child(int fd, uint64_t begin, uint64_t end, const char* type, uint64_t* payload, uint64_t* boxEnd,
           uint64_t* next = nullptr) {
  // Each box needs an 8-byte header (32-bit size, 4-byte type) that fits inside the parent.
  for (uint64_t at = begin; at + 8 <= end;) {
    uint8_t h[16];
    if (!ReadAt(fd, at, h, 8)) return false;
    uint64_t size = Be32(h);
    uint64_t head = 8;
    // Size 1 means the real size is the 64-bit value after the type, and the header is 16 bytes.
    if (size == 1) {
      if (!ReadAt(fd, at + 8, h + 8, 8)) return false;
      size = uint64_t(Be32(h + 8)) << 32 | Be32(h + 12);
      head = 16;
    } else if (size == 0) {
      // Size 0 means the box runs to the parent's end.
      size = end - at;
    }
    // A size smaller than its header or reaching past the parent ends the search with false
    // instead of stepping on. A box of size 0x20 at offset 100 gives payload 108 and end 132.
    if (size < head || size > end - at) return false;
    if (std::memcmp(h + 4, type, 4) == 0) {
      *payload = at + head;
      *boxEnd = at + size;
      // Lets a caller resume the search right after this box.
      if (next) *next = at + size;
      return true;
    }
    at += size;
  }
  return false;
}

}  // namespace

void AppendCammGps(std::vector<uint8_t>* out, const PieceFix& fix, int64_t unixMs) {
  const size_t start = out->size();
  // The record adds up to kCammGpsSize: 4 header bytes + 8 time + 4 fix type + 16 position + 28
  // for seven floats = 60.
  Header(out, 6);
  Put<double>(out, unixMs == kNoClock ? 0.0 : unixMs / 1000.0 - kGpsEpochSeconds);
  Put<int32_t>(out, 2);  // a 2D fix: the records carry no height the camera vouches for
  Put<double>(out, fix.lat);
  Put<double>(out, fix.lon);
  Put<float>(out, static_cast<float>(fix.altitude));
  Put<float>(out, 0.0f);  // accuracies unknown
  Put<float>(out, 0.0f);
  const double mps = fix.kmh / cameras::kMpsToKmh;
  const double course = fix.course * M_PI / 180;
  // Course is in degrees clockwise from north, so east is speed·sin and north is speed·cos. A
  // course of 90 puts all the speed east and about none north.
  Put<float>(out, static_cast<float>(mps * std::sin(course)));
  Put<float>(out, static_cast<float>(mps * std::cos(course)));
  Put<float>(out, 0.0f);
  Put<float>(out, 0.0f);
  (void)start;
}

void AppendCammAccel(std::vector<uint8_t>* out, const PieceG& g) {
  // 4 header bytes and three floats make kCammAccelSize, 16. g is in units of gravity and is
  // scaled to m/s².
  Header(out, 3);
  Put<float>(out, static_cast<float>(g.x * cameras::kStandardGravity));
  Put<float>(out, static_cast<float>(g.y * cameras::kStandardGravity));
  Put<float>(out, static_cast<float>(g.z * cameras::kStandardGravity));
}

std::vector<CammSample> BuildCammSamples(const Telemetry& telemetry, double from, double to,
                                         const std::function<int64_t(double)>& cameraClock) {
  std::vector<CammSample> out;
  size_t i = 0, j = 0;
  const auto& f = telemetry.fixes;
  const auto& g = telemetry.g;
  while (i < f.size() && f[i].t < from) ++i;
  while (j < g.size() && g[j].t < from) ++j;
  while ((i < f.size() && f[i].t < to) || (j < g.size() && g[j].t < to)) {
    // A list that is used up, or whose next record is past `to`, reads as infinity, so min picks
    // the other list. The loop condition keeps at least one finite.
    const double tf = i < f.size() && f[i].t < to ? f[i].t : INFINITY;
    const double tg = j < g.size() && g[j].t < to ? g[j].t : INFINITY;
    const double t = std::min(tf, tg);
    // One sample a tick: records that fall on the same tick share it.
    const int64_t tick = std::llround((t - from) * kCammTimescale);
    // The stored t is tick / kCammTimescale, so rounding it back gives the same tick.
    if (out.empty() || std::llround(out.back().t * kCammTimescale) != tick)
      out.push_back({tick / double(kCammTimescale), {}});
    std::vector<uint8_t>& bytes = out.back().bytes;
    // On a tie the fix is written before the acceleration.
    if (tf <= tg) {
      const PieceFix& x = f[i++];
      int64_t ms = x.clockMs;
      // A fix with no clock of its own and no cameraClock keeps kNoClock, and its record gets time
      // 0.
      if (ms == kNoClock && cameraClock) ms = cameraClock(x.t);
      AppendCammGps(&bytes, x, ms);
    } else {
      AppendCammAccel(&bytes, g[j++]);
    }
  }
  return out;
}

bool BuildPieceGpx(const Telemetry& telemetry, double from, double to, const std::string& name, std::string* out) {
  std::vector<GpsRecord> records;
  std::vector<int64_t> utc;
  for (const PieceFix& f : telemetry.fixes) {
    if (f.t < from || f.t >= to) continue;
    GpsRecord r;
    r.valid = 'A';
    r.isRmc = 1;
    r.latHemisphere = f.lat < 0 ? 'S' : 'N';
    r.lonHemisphere = f.lon < 0 ? 'W' : 'E';
    r.latitude = f.lat;
    r.longitude = f.lon;
    r.speed = f.kmh;
    r.course = f.course;
    records.push_back(r);
    // Times are given only where the fix's clock is UTC. records and utc stay the same length,
    // index for index.
    utc.push_back(f.clockUtc && f.clockMs != kNoClock ? f.clockMs : gpsexport::kNoUtc);
  }
  if (records.empty()) return false;
  *out =
      gpsexport::Document(gpsexport::Format::Gpx, name, records.data(), static_cast<int>(records.size()), utc.data());
  return true;
}

bool MarkCammTrack(int fd) {
  uint64_t end = static_cast<uint64_t>(::lseek(fd, 0, SEEK_END));
  uint64_t moov, moovEnd;
  if (!Child(fd, 0, end, "moov", &moov, &moovEnd)) return false;
  bool marked = false;
  // Child writes the end of each trak it finds into `at`, so the next pass searches after it. The
  // walk stops at the first trak not found or a damaged box.
  for (uint64_t at = moov, trak, trakEnd; Child(fd, at, moovEnd, "trak", &trak, &trakEnd, &at);) {
    uint64_t mdia, mdiaEnd, minf, minfEnd, stbl, stblEnd, stsd, stsdEnd;
    if (!Child(fd, trak, trakEnd, "mdia", &mdia, &mdiaEnd) || !Child(fd, mdia, mdiaEnd, "minf", &minf, &minfEnd) ||
        !Child(fd, minf, minfEnd, "stbl", &stbl, &stblEnd) || !Child(fd, stbl, stblEnd, "stsd", &stsd, &stsdEnd))
      continue;
    // stsd: version and flags, entry count, then the first entry's size and type.
    uint8_t entry[16];
    // Only the first sample entry is checked: bytes 0–3 are version and flags, 4–7 the count, 8–11
    // the entry size and 12–15 its type.
    if (stsd + 16 > stsdEnd || !ReadAt(fd, stsd, entry, 16) || std::memcmp(entry + 12, "gpmd", 4) != 0) continue;
    // Four bytes for four bytes, so every box size stays valid.
    if (::pwrite(fd, "camm", 4, static_cast<off_t>(stsd + 12)) != 4) return false;
    marked = true;
    uint64_t hdlr, hdlrEnd;
    // The handler's name (after version, pre-defined, type and 12 reserved bytes), same length.
    static const char kOld[] = "GoPro MET", kNew[] = "CAMM data";
    char name[sizeof kOld - 1];
    // The name starts 24 bytes into hdlr's payload: 4 version and flags, 4 pre-defined, 4 type, 12
    // reserved. Both names are 9 bytes, so only those bytes change. A handler with any other name
    // is left as it is.
    if (Child(fd, mdia, mdiaEnd, "hdlr", &hdlr, &hdlrEnd) && hdlr + 24 + sizeof name <= hdlrEnd &&
        ReadAt(fd, hdlr + 24, name, sizeof name) && std::memcmp(name, kOld, sizeof name) == 0)
      if (::pwrite(fd, kNew, sizeof name, static_cast<off_t>(hdlr + 24)) != static_cast<ssize_t>(sizeof name))
        return false;
  }
  // True if at least one track was retagged. A failed write returns false at once, even after
  // earlier tracks were changed.
  return marked;
}

}  // namespace clipexport
