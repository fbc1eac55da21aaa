// BlackVue: Record/20240501_101500_NF.mp4, the kind and the camera letters at the end of the name.
// Its records: a top-level `free` box holding `sttm` (the clip's start, big-endian ms since 1970),
// `gps ` (NMEA lines, each after "[ms]") and `3gf ` (10-byte records: big-endian ms, then x, y, z
// int16 in tenths of m/s^2), or the same text and records in the .gps and .3gf files beside the clip.
// Reference: exiftool's QuickTimeStream documentation of BlackVue.
#include <cstdlib>
#include <cstring>
#include <string>

#include "bytes/Bytes.h"
#include "cameras/Names.h"
#include "cameras/families/Families.h"
#include "cameras/layouts/Layouts.h"
#include "platform/CardGuard.h"

namespace cameras {

namespace {

constexpr const char* kGpsFile = ".gps";
constexpr const char* k3gfFile = ".3gf";


const char* KindOf(char letter) {
  switch (letter) {
    case 'N': return kNormal;
    case 'P': return kParking;
    case 'M': return kManual;
    // Impact, parking impact, overspeed, hard acceleration / cornering / braking, geofence,
    // drowsiness and the rest of the alerts are all event recordings.
    case 'E': case 'I': case 'O': case 'A': case 'T': case 'B': case 'R': case 'X': case 'G': case 'D':
      return kEvent;
    default: return nullptr;
  }
}

bool Match(const NameContext& where, Recognised* out) {
  std::string_view stem;
  if (!name::SplitVideoExtension(where.name, &stem) || stem.size() != 18) return false;
  int y, mo, d, h, mi, s;
  if (!name::Digits(stem, 0, 4, &y) || !name::Digits(stem, 4, 2, &mo) || !name::Digits(stem, 6, 2, &d) ||
      stem[8] != '_' || !name::Digits(stem, 9, 2, &h) || !name::Digits(stem, 11, 2, &mi) ||
      !name::Digits(stem, 13, 2, &s) || stem[15] != '_')
    return false;
  if (!name::ValidDateTime(y, mo, d, h, mi, s)) return false;
  const char* kind = KindOf(stem[16]);
  if (!kind) return false;
  switch (stem[17]) {
    case 'F': out->position = kFront; out->channel = 0; break;
    case 'R': out->position = kRear; out->channel = 1; break;
    case 'I': out->position = kInterior; out->channel = 2; break;
    default: return false;
  }
  name::SetDateTime(out, y, mo, d, h, mi, s);
  out->kind = kind;
  out->momentTag = std::string(1, stem[16]);
  out->cameraTag = std::string(1, stem[17]);
  return true;
}

}  // namespace

void DecodeBlackVueNmea(const char* text, size_t size, int64_t startMs, CameraTrack* out) {
  if (!text) return;
  size_t at = 0;
  while (at < size) {
    const char* line = text + at;
    const char* nl = static_cast<const char*>(std::memchr(line, '\n', size - at));
    size_t n = nl ? size_t(nl - line) : size - at;
    at += n + 1;
    while (n && (line[n - 1] == '\r' || line[n - 1] == '\0')) --n;
    // "[1570000000000]$GPRMC,..."
    int64_t ms = -1;
    size_t i = 0;
    if (n && line[0] == '[') {
      int64_t v = 0;
      // At most 15 digits: ms since 1970 need 13.
      for (i = 1; i < n && i < 16 && line[i] >= '0' && line[i] <= '9'; ++i) v = v * 10 + (line[i] - '0');
      if (i < n && line[i] == ']') {
        ms = v;
        ++i;
      } else {
        continue;
      }
    }
    // Without the clip's start, the first time stamp marks it.
    if (ms >= 0 && startMs <= 0) startMs = ms;
    const double t = ms >= 0 ? (ms - startMs) / 1000.0 : 0.0;
    if (t < 0) continue;
    ParseRmcSentence(line + i, n - i, t, out);
  }
}

void DecodeBlackVue3gf(const uint8_t* data, size_t size, int64_t startMs, CameraTrack* out) {
  if (!data) return;
  for (size_t at = 0; at + 10 <= size; at += 10) {
    const uint32_t ms = ovrano::ReadBE32(data + at);
    if (ms == 0xffffffffu) break;
    auto axis = [&](size_t o) { return int16_t(ovrano::ReadBE16(data + at + o)); };
    // Tenths of m/s^2.
    const double t = startMs > 0 && int64_t(ms) >= startMs ? (int64_t(ms) - startMs) / 1000.0 : ms / 1000.0;
    const double k = 1.0 / (10.0 * kStandardGravity);
    AddG(out, t, axis(4) * k, axis(6) * k, axis(8) * k);
  }
}

bool ReadBlackVueGps(Mp4File& mp4, const char* path, CameraTrack* out) {
  int64_t start = 0;
  std::string nmea, accel;
  bool found = false;
  for (const Box& top : mp4.TopLevel()) {
    if (!top.Is("free")) continue;
    for (const Box& b : mp4.Children(top.Body(), top.offset + top.size, 64)) {
      if (b.Is("sttm") && b.BodySize() >= 8) {
        const std::string v = mp4.Read(b.Body(), 8, 8);
        if (v.size() == 8) start = int64_t(ovrano::ReadBE64(reinterpret_cast<const uint8_t*>(v.data())) & INT64_MAX);
        found = true;
      } else if (b.Is("gps ")) {
        nmea = mp4.Read(b.Body(), b.BodySize(), ovrano::kMaxCameraText);
        found = true;
      } else if (b.Is("3gf ")) {
        accel = mp4.Read(b.Body(), b.BodySize(), ovrano::kMaxCameraText);
        found = true;
      }
    }
    if (found) break;
  }
  // The files beside the clip, when the clip holds none.
  if (path && (nmea.empty() || accel.empty())) {
    // Only a regular file of the clip's own folder: a link there may point anywhere off the card.
    const std::string clip(path);
    const size_t slash = clip.rfind('/');
    std::string stem = slash == std::string::npos ? clip : clip.substr(slash + 1);
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
    auto side = [&](const char* ext) {
      ovrano::RandomAccessFile f;
      std::string data;
      if (!f.Adopt(cardguard::OpenBeside(clip, stem + ext, nullptr).release())) return data;
      data.resize(static_cast<size_t>(std::min<uint64_t>(f.Size(), ovrano::kMaxCameraText)));
      data.resize(f.ReadAt(0, data.data(), data.size()));
      return data;
    };
    if (nmea.empty()) nmea = side(kGpsFile);
    if (accel.empty()) accel = side(k3gfFile);
    if (!found && nmea.empty() && accel.empty()) return false;
    // Without the clip's start, the first record of the text marks it.
    if (!start && nmea.size() > 2 && nmea[0] == '[')
      for (size_t i = 1; i < nmea.size() && i < 16 && nmea[i] >= '0' && nmea[i] <= '9'; ++i)
        start = start * 10 + (nmea[i] - '0');
  }
  if (nmea.empty() && accel.empty() && !found) return false;
  DecodeBlackVueNmea(nmea.data(), nmea.size(), start, out);
  DecodeBlackVue3gf(reinterpret_cast<const uint8_t*>(accel.data()), accel.size(), start, out);
  return true;
}

namespace {

constexpr LayoutReader kReaders[] = {
    {"blackvue", 60, [](Mp4File& m, const char* p, CameraTrack* o) { return ReadBlackVueGps(m, p, o); }, true},
};

}  // namespace

extern const CameraFamily kBlackVueFamily = {"BlackVue", Match, kReaders};

}  // namespace cameras
