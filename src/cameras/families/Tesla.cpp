// Tesla: TeslaCam/RecentClips/[YYYY-MM-DD/]2024-05-01_10-15-00-front.mp4, and the event folders
// TeslaCam/SavedClips/<moment>/ and SentryClips/<moment>/ (with event.json, TeslaEvent.cpp). Four
// cameras of one minute play together; the pillar cameras of newer cars are listed with them and play
// alone.
// Its records (firmware from 2025 on): an SEI unit before each picture of the front camera's H.264,
// user data unregistered (payload type 5) whose payload is a run of 0x42 bytes, 0x69, then a protobuf
// message: 1 version, 2 gear, 3 frame number, 4 speed (m/s), 5 accelerator, 6 steering angle,
// 7/8 blinkers, 9 brake, 10 autopilot state (varints and float32), 11 latitude, 12 longitude,
// 13 heading, 14-16 acceleration x, y, z (m/s^2, float64).
// Reference: Tesla's published dashcam SEI description (its protobuf schema).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bytes/Bytes.h"
#include "cameras/Names.h"
#include "cameras/families/Families.h"
#include "ffplay/SeiUserDataKind.h"

namespace cameras {

namespace {

struct TeslaCamera {
  const char* suffix;
  const char* position;
  int channel;
};
constexpr TeslaCamera kCameras[] = {
    {"front", kFront, 0},           {"back", kBack, 1},
    {"left_repeater", kLeftRepeater, 2}, {"right_repeater", kRightRepeater, 3},
    {"left_pillar", kLeftPillar, -1},   {"right_pillar", kRightPillar, -1},
};

bool IsClipsFolder(std::string_view folder, std::string_view which) { return name::EqualsNoCase(folder, which); }

bool Match(const NameContext& where, Recognised* out) {
  std::string_view stem;
  if (!name::SplitVideoExtension(where.name, &stem) || stem.size() < 24 || stem.size() > 34) return false;
  int y, mo, d, h, mi, s;
  if (!name::Digits(stem, 0, 4, &y) || stem[4] != '-' || !name::Digits(stem, 5, 2, &mo) || stem[7] != '-' ||
      !name::Digits(stem, 8, 2, &d) || stem[10] != '_' || !name::Digits(stem, 11, 2, &h) || stem[13] != '-' ||
      !name::Digits(stem, 14, 2, &mi) || stem[16] != '-' || !name::Digits(stem, 17, 2, &s) || stem[19] != '-')
    return false;
  if (!name::ValidDateTime(y, mo, d, h, mi, s)) return false;
  const std::string_view cam = stem.substr(20);
  const TeslaCamera* found = nullptr;
  for (const TeslaCamera& c : kCameras)
    if (cam == c.suffix) found = &c;
  if (!found) return false;
  name::SetDateTime(out, y, mo, d, h, mi, s);
  out->position = found->position;
  out->channel = found->channel;
  out->fourChannel = true;
  out->cameraTag = found->suffix;
  const bool saved = IsClipsFolder(where.grandparent, "SavedClips") || IsClipsFolder(where.parent, "SavedClips");
  const bool sentry = IsClipsFolder(where.grandparent, "SentryClips") || IsClipsFolder(where.parent, "SentryClips");
  if (saved || sentry) {
    out->kind = kEvent;
    // Only an event's own folder holds its event.json.
    out->teslaEventFolder = !IsClipsFolder(where.parent, "SavedClips") && !IsClipsFolder(where.parent, "SentryClips");
  }
  return true;
}


constexpr size_t kSampleHead = ovrano::kMaxCameraSample;  // longest SEI unit read
constexpr size_t kHeadRead = 512;          // SEI units come first in a sample: its first bytes hold them
constexpr size_t kBatch = 256;
constexpr size_t kProbes = 24;

bool Varint(const uint8_t*& p, const uint8_t* end, uint64_t* v) {
  *v = 0;
  for (int shift = 0; shift < 64 && p < end; shift += 7) {
    const uint8_t b = *p++;
    *v |= uint64_t(b & 0x7f) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}


// The unit's bytes with emulation prevention (00 00 03) removed.
std::string Unescape(const uint8_t* p, size_t n) {
  std::string out;
  out.reserve(n);
  int zeros = 0;
  for (size_t i = 0; i < n; ++i) {
    if (zeros >= 2 && p[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = p[i] == 0 ? zeros + 1 : 0;
    out += char(p[i]);
  }
  return out;
}

// The SEI messages of one unit (after its header byte): calls fn for each user-data payload.
template <class Fn>
void ForEachUserData(const std::string& rbsp, Fn fn) {
  const auto* p = reinterpret_cast<const uint8_t*>(rbsp.data());
  const uint8_t* end = p + rbsp.size();
  while (end - p >= 2 && *p != 0x80) {
    uint64_t type = 0, size = 0;
    while (p < end && *p == 0xff) type += *p++;
    if (p >= end) return;
    type += *p++;
    while (p < end && *p == 0xff) size += *p++;
    if (p >= end) return;
    size += *p++;
    if (size > uint64_t(end - p)) return;
    if (type == 5) fn(p, size_t(size));
    p += size;
  }
}

}  // namespace

bool IsTeslaSeiPayload(const uint8_t* data, size_t size) { return data && IsTeslaSeiForm(data, size); }

bool DecodeTeslaPayload(const uint8_t* data, size_t size, double t, CameraTrack* out) {
  if (!data || !IsTeslaSeiPayload(data, size)) return false;
  size_t i = 0;
  while (data[i] == 0x42) ++i;
  const uint8_t* p = data + i + 1;
  const uint8_t* end = data + size;
  DriveState d;
  d.t = t;
  double lat = NAN, lon = NAN, heading = 0, ax = NAN, ay = NAN, az = NAN;
  bool any = false;
  while (p < end) {
    uint64_t key;
    if (!Varint(p, end, &key)) break;
    const uint64_t field = key >> 3;
    const int wire = int(key & 7);
    uint64_t v = 0;
    double dv = 0;
    float fv = 0;
    if (wire == 0) {
      if (!Varint(p, end, &v)) break;
    } else if (wire == 1) {
      if (end - p < 8) break;
      dv = ovrano::ReadLEDouble(p);
      p += 8;
    } else if (wire == 5) {
      if (end - p < 4) break;
      fv = ovrano::ReadLEFloat(p);
      p += 4;
    } else if (wire == 2) {
      uint64_t n;
      if (!Varint(p, end, &n) || n > uint64_t(end - p)) break;
      p += n;
      continue;
    } else {
      break;  // groups and unknown wire types: nothing more can be read safely
    }
    any = true;
    switch (field) {
      case 2: d.gear = v <= 3 ? int(v) : -1; break;
      case 4: d.speedMps = std::isfinite(fv) ? fv : 0.0f; break;
      case 5: d.pedal = std::isfinite(fv) ? fv : 0.0f; break;
      case 6: d.steering = std::isfinite(fv) ? fv : 0.0f; break;
      case 7: d.blinkLeft = v != 0; break;
      case 8: d.blinkRight = v != 0; break;
      case 9: d.brake = v != 0; break;
      case 10: d.autopilot = v <= 3 ? int(v) : 0; break;
      case 11: lat = dv; break;
      case 12: lon = dv; break;
      case 13: heading = dv; break;
      case 14: ax = dv; break;
      case 15: ay = dv; break;
      case 16: az = dv; break;
      default: break;
    }
  }
  if (!any) return true;
  if (out->drive.size() < kMaxFixes) out->drive.push_back(d);
  AddFix(out, t, lat, lon, double(d.speedMps) * kMpsToKmh, heading);
  if (std::isfinite(ax) && std::isfinite(ay) && std::isfinite(az))
    AddG(out, t, ax / kStandardGravity, ay / kStandardGravity, az / kStandardGravity);
  return true;
}

bool ReadTeslaSei(Mp4File& mp4, CameraTrack* out) {
  for (const Mp4Track& track : mp4.Tracks()) {
    if (std::memcmp(track.handler, "vide", 4) != 0) continue;
    // Length-prefixed units; the prefix size is in the avcC box (4 when it cannot be read).
    size_t lengthSize = 4;
    if (track.stsd.size) {
      const std::string stsd = mp4.Read(track.stsd.Body(), track.stsd.BodySize(), 4096);
      const size_t at = stsd.find("avcC");
      if (at != std::string::npos && at + 9 <= stsd.size()) lengthSize = (uint8_t(stsd[at + 8]) & 3) + 1;
    }
    const std::vector<Sample> samples = mp4.Samples(track, 1u << 20);  // hours of pictures
    if (samples.empty()) continue;
    ovrano::RandomAccessFile& file = mp4.File();
    std::string unit;
    // The units of one sample's first bytes `head` (of `got`); an SEI unit longer than them is read whole.
    auto scan = [&](const Sample& s, const uint8_t* head, size_t got, CameraTrack* into) {
      bool tesla = false;
      const size_t have = std::min<size_t>(got, s.size);
      for (size_t at = 0; at + lengthSize < have;) {
        size_t n = 0;
        for (size_t k = 0; k < lengthSize; ++k) n = n << 8 | head[at + k];
        at += lengthSize;
        if (n == 0 || n > s.size - at) break;
        const uint8_t nalType = head[at] & 0x1f;
        if (nalType == 1 || nalType == 5) break;  // the picture: no SEI after it
        if (nalType == 6) {
          const uint8_t* p = head + at;
          if (n > have - at) {
            if (n > kSampleHead) break;
            unit.resize(n);
            if (file.ReadDirect(s.offset + at, unit.data(), n) != n) break;
            p = reinterpret_cast<const uint8_t*>(unit.data());
          }
          ForEachUserData(Unescape(p + 1, n - 1), [&](const uint8_t* d, size_t m) {
            if (DecodeTeslaPayload(d, m, s.time, into)) tesla = true;
          });
        }
        if (n > have - at) break;
        at += n;
      }
      return tesla;
    };
    // A few samples spread over the clip tell whether it is worth reading every one.
    uint8_t one[kHeadRead];
    bool any = false;
    CameraTrack probe;
    for (size_t k = 0; k < kProbes && !any; ++k) {
      const Sample& s = samples[k < 8 ? std::min(k, samples.size() - 1) : (samples.size() - 1) * (k - 8) / (kProbes - 9)];
      any = scan(s, one, file.ReadDirect(s.offset, one, sizeof one), &probe);
    }
    if (!any) continue;
    // The count comes from the file: room for the common case only, growth beyond it as records come.
    const size_t expect = std::min<size_t>(samples.size(), 1u << 16);
    out->fixes.reserve(expect);
    out->g.reserve(expect);
    out->drive.reserve(expect);
    // Every sample's first bytes, read in batches.
    std::vector<uint8_t> heads(kBatch * kHeadRead);
    std::vector<ovrano::RandomAccessFile::Read> reads(kBatch);
    for (size_t b = 0; b < samples.size(); b += kBatch) {
      const size_t n = std::min(kBatch, samples.size() - b);
      size_t bytes = 0;
      for (size_t i = 0; i < n; ++i) bytes += std::min<size_t>(kHeadRead, samples[b + i].size);
      if (!mp4.Take(bytes, n)) break;
      for (size_t i = 0; i < n; ++i) {
        reads[i].off = samples[b + i].offset;
        reads[i].dst = heads.data() + i * kHeadRead;
        reads[i].n = std::min<size_t>(kHeadRead, samples[b + i].size);
        reads[i].got = 0;
      }
      file.ReadBatch(reads.data(), n);
      for (size_t i = 0; i < n; ++i) scan(samples[b + i], heads.data() + i * kHeadRead, reads[i].got, out);
    }
    return true;
  }
  return false;
}

namespace {
constexpr LayoutReader kReaders[] = {
    {"tesla-sei", 70, [](Mp4File& m, const char*, CameraTrack* o) { return ReadTeslaSei(m, o); }},
};
}  // namespace

extern const CameraFamily kTeslaFamily = {"Tesla", Match, kReaders};

}  // namespace cameras
