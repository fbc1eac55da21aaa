// GoPro's GPMF: a `gpmd` metadata track whose samples are trees of key-length-value items, all
// big-endian: a four-character key, a type character (0 for a nest of items), a structure size, a
// 16-bit repeat count, then structure size x repeat bytes padded to 4. A DEVC holds STRM streams;
// each stream's SCAL divides its values and TYPE spells the fields of '?' structures. Read here:
//   GPS5  latitude, longitude, altitude, 2D speed, 3D speed (int32 / SCAL), with GPSU (UTC
//         "yymmddhhmmss.sss") and GPSF (fix: 0 none, 2 2D, 3 3D)
//   GPS9  the same and days since 2000, seconds of the day, DOP, fix, as TYPE says
//   ACCL  x, y, z acceleration (int16 / SCAL, m/s^2)
// A sample's records are spread evenly over its duration. Reference: GoPro's gpmf-parser
// documentation (GPMF format) and exiftool's GoPro tags.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bytes/Bytes.h"
#include "cameras/layouts/Layouts.h"

namespace cameras {

namespace {

using ovrano::ReadBE32;

constexpr size_t kMaxPayload = ovrano::kMaxCameraPayload;
constexpr int kMaxNesting = 8;

struct Item {
  char key[4];
  uint8_t type;
  uint8_t structSize;
  uint32_t repeat;
  const uint8_t* data;
  size_t size;  // structSize x repeat, inside the payload
};

// The items of [p, end); an item whose data would run past the end stops the walk.
template <class Fn>
void ForEachItem(const uint8_t* p, const uint8_t* end, Fn fn) {
  while (end - p >= 8) {
    Item it;
    std::memcpy(it.key, p, 4);
    if (!std::memcmp(it.key, "\0\0\0\0", 4)) return;
    it.type = p[4];
    it.structSize = p[5];
    it.repeat = ovrano::ReadBE16(p + 6);
    it.size = size_t(it.structSize) * it.repeat;  // at most 255 x 65535: no overflow
    it.data = p + 8;
    if (it.size > size_t(end - it.data)) return;
    fn(it);
    const size_t padded = (it.size + 3) & ~size_t(3);
    if (padded > size_t(end - it.data)) return;
    p = it.data + padded;
  }
}

size_t TypeSize(uint8_t type) {
  switch (type) {
    case 'b': case 'B': case 'c': return 1;
    case 's': case 'S': return 2;
    case 'l': case 'L': case 'f': return 4;
    case 'd': case 'j': case 'J': return 8;
    default: return 0;
  }
}

double Value(uint8_t type, const uint8_t* p) {
  switch (type) {
    case 'b': return int8_t(p[0]);
    case 'B': return p[0];
    case 's': return int16_t(ovrano::ReadBE16(p));
    case 'S': return ovrano::ReadBE16(p);
    case 'l': return int32_t(ReadBE32(p));
    case 'L': return ReadBE32(p);
    case 'f': return ovrano::ReadBEFloat(p);
    case 'd': return ovrano::ReadBEDouble(p);
    case 'j': return double(int64_t(ovrano::ReadBE64(p)));
    case 'J': return double(ovrano::ReadBE64(p));
    default: return 0;
  }
}

// "yymmddhhmmss.sss" to ms since 1970.
int64_t GpsuMs(const uint8_t* p, size_t n) {
  if (n < 16) return kNoTime;
  for (int i = 0; i < 12; ++i)
    if (p[i] < '0' || p[i] > '9') return kNoTime;
  auto two = [&](int i) { return (p[i] - '0') * 10 + (p[i + 1] - '0'); };
  double sec = two(10);
  if (p[12] == '.')
    for (int i = 13, scale = 10; i < 16 && p[i] >= '0' && p[i] <= '9'; ++i, scale *= 10) sec += double(p[i] - '0') / scale;
  return ClockMs(2000 + two(0), two(2), two(4), two(6), two(8), sec);
}

struct Stream {
  std::vector<double> scal;
  std::string typeText;  // TYPE: the layout of '?' structures
  int64_t gpsu = kNoTime;
  int fix = -1;  // GPSF
  const Item* gps5 = nullptr;
  const Item* gps9 = nullptr;
  const Item* gpri = nullptr;
  const Item* syst = nullptr;
  const Item* accl = nullptr;
  Item gps5Item, gps9Item, gpriItem, systItem, acclItem;

  double Scale(size_t field) const {
    if (scal.empty()) return 1.0;
    const double s = field < scal.size() ? scal[field] : scal.back();
    return s != 0 && std::isfinite(s) ? s : 1.0;
  }
};

// Where each of the first `count` fields of a structure lies: the item's own type for every field,
// or for a '?' structure the stream's TYPE text (`fallback` without one). False when a type is
// unknown or the fields do not fit the structure.
bool FieldLayout(const Stream& s, const Item& it, const char* fallback, size_t count, std::string* types,
                 size_t* offsets) {
  if (it.type != '?') types->assign(count, char(it.type));
  else *types = s.typeText.size() >= count ? s.typeText.substr(0, count) : std::string(fallback);
  size_t total = 0;
  for (size_t k = 0; k < count; ++k) {
    offsets[k] = total;
    const size_t w = TypeSize(uint8_t((*types)[k]));
    if (!w) return false;
    total += w;
  }
  return total <= it.structSize;
}

// SYST pairs a camera's system clock with UTC (seconds both, after SCAL): the clock GPRI records
// are stamped with. A drone's camera writes them beside its GPS.
using SystemClock = std::vector<std::pair<double, double>>;  // system seconds, UTC seconds since 1970

void ReadSystemClock(const Stream& s, SystemClock* clock) {
  std::string types;
  size_t offsets[2];
  if (!s.syst || !FieldLayout(s, *s.syst, "JJ", 2, &types, offsets)) return;
  const Item& it = *s.syst;
  for (uint32_t i = 0; i < it.repeat && clock->size() < 4096; ++i) {
    const uint8_t* r = it.data + size_t(i) * it.structSize;
    const double sys = Value(uint8_t(types[0]), r + offsets[0]) / s.Scale(0);
    const double utc = Value(uint8_t(types[1]), r + offsets[1]) / s.Scale(1);
    if (std::isfinite(sys) && std::isfinite(utc)) clock->emplace_back(sys, utc);
  }
}

// UTC ms of a system time: along the line through the two pairs around it (or the nearest two),
// by the one pair's offset when there is only one. kNoTime without a pair or outside 2000-2100.
// The pairs are sorted.
int64_t SystemToUtcMs(const SystemClock& clock, double sys) {
  if (clock.empty() || !std::isfinite(sys)) return kNoTime;
  double utc = clock[0].second + (sys - clock[0].first);
  if (clock.size() > 1) {
    size_t j = size_t(std::upper_bound(clock.begin(), clock.end(), std::make_pair(sys, -HUGE_VAL)) - clock.begin());
    j = std::clamp<size_t>(j, 1, clock.size() - 1);
    const auto& [s0, u0] = clock[j - 1];
    const auto& [s1, u1] = clock[j];
    utc = s1 == s0 ? u0 : u0 + (u1 - u0) * (sys - s0) / (s1 - s0);
  }
  constexpr double kFrom = 946684800.0, kTo = 4102444800.0;  // 2000 and 2100
  if (!(utc >= kFrom && utc < kTo)) return kNoTime;
  return int64_t(std::llround(utc * 1000));
}

// One payload's decoding. The same positions may come in several forms: newer cameras write GPS9
// beside GPS5, and a camera on a drone may have GPS of its own beside the drone's GPRI. One form a
// payload is kept, the first of GPS9, GPS5 and GPRI that gave a fix: two would interleave in time.
struct Payload {
  double t = 0, duration = 0;
  bool clockOnly = true;  // the first pass gathers the SYST pairs only
  SystemClock clock;
  CameraTrack* out = nullptr;
  CameraTrack gps9, gps5, drone;
};

void DecodeStream(const Stream& s, Payload& p) {
  const double t = p.t, duration = p.duration;
  CameraTrack* out = p.out;
  if (s.gps5 && (s.fix == 0 || s.fix == 1)) ++out->dropped.noLock;
  if (s.gps5 && s.gps5->type == 'l' && s.gps5->structSize >= 20 && s.fix != 0 && s.fix != 1) {
    const Item& it = *s.gps5;
    const uint32_t n = it.repeat;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* r = it.data + size_t(i) * it.structSize;
      const double lat = int32_t(ReadBE32(r)) / s.Scale(0), lon = int32_t(ReadBE32(r + 4)) / s.Scale(1);
      const double alt = int32_t(ReadBE32(r + 8)) / s.Scale(2), speed = int32_t(ReadBE32(r + 12)) / s.Scale(3);
      const double dt = duration > 0 ? duration * i / n : 0.0;
      const int64_t clock = s.gpsu == kNoTime ? kNoTime : s.gpsu + int64_t(std::llround(dt * 1000));
      AddFix(&p.gps5, t + dt, lat, lon, speed * kMpsToKmh, 0, clock, true, alt);
    }
  }
  if (s.gps9 && s.gps9->structSize >= 32) {
    // lat, lon, alt, 2D, 3D speed, days since 2000, seconds since midnight, DOP, fix; the TYPE text
    // gives the field types (commonly "lllllllSS").
    const Item& it = *s.gps9;
    std::string types = s.typeText.size() >= 9 ? s.typeText.substr(0, 9) : std::string("lllllllSS");
    size_t offsets[9], total = 0;
    bool ok = true;
    for (int k = 0; k < 9 && ok; ++k) {
      offsets[k] = total;
      const size_t w = TypeSize(uint8_t(types[k]));
      ok = w != 0;
      total += w;
    }
    if (ok && total <= it.structSize) {
      const uint32_t n = it.repeat;
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = it.data + size_t(i) * it.structSize;
        double v[9];
        for (int k = 0; k < 9; ++k) v[k] = Value(uint8_t(types[k]), r + offsets[k]) / s.Scale(size_t(k));
        if (v[8] < 2) continue;  // no fix
        int64_t clock = kNoTime;
        constexpr int64_t kDays2000 = 10957;
        if (v[5] >= 0 && v[5] < 200 * 366 && v[6] >= 0 && v[6] < 86401)
          clock = (kDays2000 + int64_t(v[5])) * 86400000 + int64_t(std::llround(v[6] * 1000));
        const double dt = duration > 0 ? duration * i / n : 0.0;
        AddFix(&p.gps9, t + dt, v[0], v[1], v[3] * kMpsToKmh, 0, clock, clock != kNoTime, v[2]);
      }
    }
  }
  if (s.gpri) {
    // A drone's raw GPS: system time, lat, lon, alt, two unknown, speed (m/s), track (degrees),
    // two unknown; commonly TYPE "JlllSSSSBB".
    const Item& it = *s.gpri;
    std::string types;
    size_t offsets[10];
    if (FieldLayout(s, it, "JlllSSSSBB", 10, &types, offsets)) {
      const uint32_t n = it.repeat;
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = it.data + size_t(i) * it.structSize;
        double v[8];
        for (int k = 0; k < 8; ++k) v[k] = Value(uint8_t(types[size_t(k)]), r + offsets[k]) / s.Scale(size_t(k));
        const int64_t utc = SystemToUtcMs(p.clock, v[0]);
        const double dt = duration > 0 ? duration * i / n : 0.0;
        AddFix(&p.drone, t + dt, v[1], v[2], v[6] * kMpsToKmh, v[7], utc, utc != kNoTime, v[3]);
      }
    }
  }
  if (s.accl && s.accl->structSize >= 6 && TypeSize(s.accl->type) == 2) {
    const Item& it = *s.accl;
    const uint32_t n = it.repeat;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* r = it.data + size_t(i) * it.structSize;
      double a[3];
      for (int k = 0; k < 3; ++k) a[k] = Value(it.type, r + 2 * k) / s.Scale(size_t(k)) / kStandardGravity;
      AddG(out, t + (duration > 0 ? duration * i / n : 0.0), a[0], a[1], a[2]);
    }
  }
}

// The payload's streams, each decoded once its items are known.
void Walk(const uint8_t* p, const uint8_t* end, int depth, Payload& payload) {
  if (depth > kMaxNesting) return;
  Stream s;
  bool isStream = false;
  ForEachItem(p, end, [&](const Item& it) {
    if (it.type == 0) {
      Walk(it.data, it.data + it.size, depth + 1, payload);
      return;
    }
    isStream = true;
    if (!std::memcmp(it.key, "SCAL", 4)) {
      s.scal.clear();
      const size_t w = TypeSize(it.type);
      if (w)
        for (size_t o = 0; o + w <= it.size && s.scal.size() < 64; o += w) s.scal.push_back(Value(it.type, it.data + o));
    } else if (!std::memcmp(it.key, "TYPE", 4)) {
      s.typeText.assign(reinterpret_cast<const char*>(it.data), std::min<size_t>(it.size, 64));
    } else if (!std::memcmp(it.key, "GPSU", 4)) {
      s.gpsu = GpsuMs(it.data, it.size);
    } else if (!std::memcmp(it.key, "GPSF", 4) && TypeSize(it.type) && it.size >= TypeSize(it.type)) {
      const double fix = Value(it.type, it.data);
      s.fix = fix >= 0 && fix <= 3 ? int(fix) : 0;  // anything else: no fix known
    } else if (!std::memcmp(it.key, "GPS5", 4)) {
      s.gps5Item = it;
      s.gps5 = &s.gps5Item;
    } else if (!std::memcmp(it.key, "GPS9", 4)) {
      s.gps9Item = it;
      s.gps9 = &s.gps9Item;
    } else if (!std::memcmp(it.key, "GPRI", 4)) {
      s.gpriItem = it;
      s.gpri = &s.gpriItem;
    } else if (!std::memcmp(it.key, "SYST", 4)) {
      s.systItem = it;
      s.syst = &s.systItem;
    } else if (!std::memcmp(it.key, "ACCL", 4)) {
      s.acclItem = it;
      s.accl = &s.acclItem;
    }
  });
  if (!isStream) return;
  if (payload.clockOnly) ReadSystemClock(s, &payload.clock);
  else DecodeStream(s, payload);
}

}  // namespace

void DecodeGpmf(const uint8_t* data, size_t size, double t, double duration, CameraTrack* out) {
  if (!data || !out) return;
  Payload p;
  p.t = t;
  p.duration = duration;
  p.out = out;
  // SYST pairs may follow the GPS they date: gathered first.
  Walk(data, data + size, 0, p);
  std::sort(p.clock.begin(), p.clock.end());
  p.clockOnly = false;
  Walk(data, data + size, 0, p);
  const CameraTrack& kept = !p.gps9.fixes.empty() ? p.gps9 : !p.gps5.fixes.empty() ? p.gps5 : p.drone;
  out->dropped += kept.dropped;
  for (const TimedFix& f : kept.fixes) {
    if (out->fixes.size() >= kMaxFixes) {
      ++out->dropped.overCap;
      break;
    }
    out->fixes.push_back(f);
  }
}

bool ReadGoProGpmf(Mp4File& mp4, CameraTrack* out) {
  for (const Mp4Track& track : mp4.Tracks()) {
    if (std::memcmp(track.format, "gpmd", 4) != 0) continue;
    const std::vector<Sample> samples = mp4.Samples(track, kMaxFixes);
    // Other cameras label a track `gpmd` too: the payload must open with a DEVC container.
    bool gpmf = false;
    mp4.ReadSpans(SpansOf(samples), kMaxPayload, [&](size_t i, const uint8_t* data, size_t n) {
      if (n < 8 || std::memcmp(data, "DEVC", 4) != 0 || data[4] != 0) return;
      gpmf = true;
      const Sample& s = samples[i];
      const double duration =
          i + 1 < samples.size() ? samples[i + 1].time - s.time : (i ? s.time - samples[i - 1].time : 1.0);
      DecodeGpmf(data, n, s.time, duration, out);
    });
    if (gpmf) return true;
  }
  return false;
}

}  // namespace cameras
