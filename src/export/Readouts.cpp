/*
 * Turns the clips' records into read-outs on the timeline and draws them. ParseOverlays reads the
 * list of wanted read-outs, AppendClipTelemetry moves a clip's fixes, G samples and detected
 * events onto the timeline, and ClipClockStartMs reads the camera clock at a clip's start.
 * ReadoutPainter works out the map's projection once when built; each Draw then puts the clock top
 * left, stacks speed and heading, position and G from the bottom left upwards, shows an event mark
 * at the top centre and draws the map bottom right.
 */
#include "export/Readouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CameraRecord.h"
#include "FileManage.h"
#include "bytes/Bytes.h"
#include "cameras/CivilDate.h"
#include "cameras/Track.h"
#include "ffplay/GpsExport.h"
#include "ffplay/KGPSData.h"

namespace clipexport {

namespace {

// A fix older than this is not shown as the present one (the camera lost its fix).
constexpr double kStaleFixSeconds = 5.0;
// An event's mark shows from a second before it to two after.
constexpr double kMarkBefore = 1.0, kMarkAfter = 2.0;

// Adding 22.5 centres each 45-degree sector on its point: 350 gives 372.5 / 45 = 8, which wraps to
// N; 100 gives 122.5 / 45 = 2, E.
const char* Compass(double course) {
  static const char* const kPoints[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
  double c = std::fmod(course, 360.0);
  if (c < 0) c += 360.0;
  return kPoints[static_cast<int>(std::floor((c + 22.5) / 45.0)) % 8];
}

const char* EventWord(events::Kind kind) {
  switch (kind) {
    case events::Kind::Impact: return "IMPACT";
    case events::Kind::HardBraking: return "HARD BRAKING";
    case events::Kind::HardAcceleration: return "HARD ACCELERATION";
    case events::Kind::SharpTurn: return "SHARP TURN";
    case events::Kind::CameraEvent: return "EVENT";
  }
  // Reached for a kind value outside the named ones.
  return "EVENT";
}

}  // namespace

std::optional<unsigned> ParseOverlays(const std::string& list) {
  // An empty list means no read-outs. "all" and "none" count only as the whole list, so
  // "clock,all" is rejected.
  if (list == "none" || list.empty()) return 0u;
  if (list == "all") return unsigned(kAllOverlays);
  static const struct {
    const char* word;
    unsigned bit;
  } kWords[] = {{"clock", kClock},   {"speed", kSpeed}, {"position", kPosition}, {"heading", kHeading}, {"g", kGForce},
                {"events", kEvents}, {"map", kMap}};
  unsigned bits = 0;
  size_t at = 0;
  // The loop runs once more after the last comma, so a trailing comma yields an empty word, which
  // is unknown and fails the whole list. "clock,g" gives 1 | 16 = 17.
  while (at <= list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    const std::string word = list.substr(at, comma - at);
    bool known = false;
    for (const auto& w : kWords)
      if (word == w.word) {
        bits |= w.bit;
        known = true;
      }
    if (!known) return std::nullopt;
    at = comma + 1;
  }
  return bits;
}

void AppendClipTelemetry(const std::string& path, double length, double offset, Telemetry* out) {
  KGPSData2 data;
  data.Load(path);
  events::ClipFacts facts;
  facts.length = length;
  // The event facts come from the file's recording record, else from another camera's record; with
  // neither, only the length is known.
  std::optional<RecordingFile> record = MakeRecordingFile(path);
  if (!record) record = cameras::MakeOtherRecord(path, nullptr, false);
  if (record) {
    facts.kind = record->kind;
    facts.eventOffset = record->eventOffset;
    facts.eventReason = record->eventReason;
  }
  std::vector<events::Event> found;
  // A camera track carries its own times, which are only shifted by the clip's offset.
  if (const cameras::CameraTrack* track = data.CameraTrack()) {
    for (const cameras::TimedFix& f : track->fixes) {
      if (!gpsexport::OnEarth(f.record)) continue;
      PieceFix p;
      p.t = offset + f.t;
      p.lat = f.record.latitude;
      p.lon = f.record.longitude;
      p.kmh = f.record.speed;
      p.course = f.record.course;
      // A missing altitude is kept as 0.
      p.altitude = std::isfinite(f.altitude) ? f.altitude : 0;
      p.clockMs = f.clockMs == cameras::kNoTime ? kNoClock : f.clockMs;
      p.clockUtc = f.clockUtc;
      out->fixes.push_back(p);
    }
    for (const cameras::TimedG& g : track->g) out->g.push_back({offset + g.t, g.sample.x, g.sample.y, g.sample.z});
    found = events::DetectCameraTrack(*track, facts, events::Thresholds());
  } else {
    int gpsCount = 0, gCount = 0;
    const GpsRecord* gps = data.GetGpsArray(&gpsCount);
    const GSensorSample* g = data.GetSensorArray(&gCount);
    const int frames = data.GetFrameCount();
    found = events::DetectOwnCamera(gps, gpsCount, g, gCount, frames, facts, events::Thresholds());
    // Record i belongs to i x length / n, as on the seek bar.
    const int n = frames > 0 ? frames : std::max(gpsCount, gCount);
    const double step = n > 0 && length > 0 ? length / n : 0;
    // Records past n have no place on the clip and are dropped, as are all of them when length or
    // n is 0.
    for (int i = 0; gps && step > 0 && i < std::min(gpsCount, n); ++i) {
      if (!gpsexport::OnEarth(gps[i])) continue;
      PieceFix p;
      p.t = offset + i * step;
      p.lat = gps[i].latitude;
      p.lon = gps[i].longitude;
      p.kmh = gps[i].speed;
      p.course = gps[i].course;
      out->fixes.push_back(p);
    }
    for (int i = 0; step > 0 && i < std::min(gCount, n); ++i) {
      GSensorSample s;
      // 15 g and more is how the metadata track marks a missing reading.
      if (!data.GetGSensor(i, &s) || !std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z) ||
          std::fabs(s.x) >= 15 || std::fabs(s.y) >= 15 || std::fabs(s.z) >= 15)
        continue;
      out->g.push_back({offset + i * step, s.x, s.y, s.z});
    }
  }
  // Event times are shifted by the clip's offset like the records.
  for (const events::Event& e : found) out->events.push_back({offset + e.t, e.kind});
}

int64_t ClipClockStartMs(const std::string& path) {
  std::optional<RecordingFile> r = MakeRecordingFile(path);
  if (!r) r = cameras::MakeOtherRecord(path);
  if (!r) return kNoClock;
  int y, mo, d, h, mi, s;
  // date "yyyy.mm.dd", time label "hh:mm:ss..."
  using ovrano::ReadDigitsAt;
  // The fields are read at fixed positions; any field that is not digits gives kNoClock.
  if (!ReadDigitsAt(r->date, 0, 4, &y) || !ReadDigitsAt(r->date, 5, 2, &mo) || !ReadDigitsAt(r->date, 8, 2, &d) ||
      !ReadDigitsAt(r->timeLabel, 0, 2, &h) || !ReadDigitsAt(r->timeLabel, 3, 2, &mi) ||
      !ReadDigitsAt(r->timeLabel, 6, 2, &s))
    return kNoClock;
  const int64_t ms = cameras::ClockMs(y, mo, d, h, mi, s);
  return ms == cameras::kNoTime ? kNoClock : ms;
}

void FormatClock(int64_t ms, char* buf, size_t size) {
  // Floor division: times before 1970 keep their calendar.
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t rest = ms - days * 86400000;
  // Civil date from days (the inverse of DaysFromCivil).
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  const int h = static_cast<int>(rest / 3600000), mi = static_cast<int>(rest / 60000 % 60),
            s = static_cast<int>(rest / 1000 % 60), cs = static_cast<int>(rest % 1000 / 10);
  std::snprintf(buf, size, "%04lld-%02u-%02u %02d:%02d:%02d.%02d", static_cast<long long>(y), m, d, h, mi, s, cs);
}

// Height over 270, rounded, at least 1: 1080 gives 4, 720 gives 3, and anything under 405 gives 1.
int ReadoutScale(int height) { return std::max(1, (height + 135) / 270); }

void ClockTextOrigin(int width, int height, int* x, int* y) {
  (void)width;
  const int s = ReadoutScale(height);
  // The band sits 2 dots in from the corner; the text one dot inside the band.
  *x = 3 * s;
  *y = 3 * s;
}

ReadoutPainter::ReadoutPainter(const Telemetry& telemetry, unsigned overlays, Units units, int width, int height)
    : telemetry_(telemetry),
      overlays_(overlays),
      units_(units),
      width_(width),
      height_(height),
      scale_(ReadoutScale(height)) {
  // No map without the map read-out or without fixes; hasMap_ stays false.
  if (!(overlays_ & kMap) || telemetry_.fixes.empty()) return;
  // A quarter of the height, at least 32, with the low bit cleared so the side is even: 720 gives
  // 180.
  const int side = std::max(32, height_ / 4) & ~1;
  mapBox_ = {width_ - side - 2 * scale_, height_ - side - 2 * scale_, side, side};
  double latMin = 90, latMax = -90, lonMin = 180, lonMax = -180;
  for (const PieceFix& f : telemetry_.fixes) {
    latMin = std::min(latMin, f.lat), latMax = std::max(latMax, f.lat);
    lonMin = std::min(lonMin, f.lon), lonMax = std::max(lonMax, f.lon);
  }
  // Metres are about equal both ways near the piece: longitude shrinks with the cosine of latitude.
  const double shrink = std::max(0.01, std::cos((latMin + latMax) / 2 * M_PI / 180));
  const double spanX = (lonMax - lonMin) * shrink, spanY = latMax - latMin;
  // Two dots of margin on each side of the track.
  const double inner = side - 4.0 * scale_;
  // When every fix is at one point, k is 0 and the whole track sits at the centre.
  const double k = std::max(spanX, spanY) > 0 ? inner / std::max(spanX, spanY) : 0;
  kx_ = k * shrink;
  ky_ = k;
  lon0_ = (lonMin + lonMax) / 2;
  lat0_ = (latMin + latMax) / 2;
  mapX_.reserve(telemetry_.fixes.size());
  mapY_.reserve(telemetry_.fixes.size());
  for (const PieceFix& f : telemetry_.fixes) {
    // With side 180, scale 3 and a latitude span of 0.01 degrees (the larger), k is 16800 pixels a
    // degree, so a fix 0.005 degrees north of the centre lands 84 pixels above it.
    mapX_.push_back(mapBox_.x + side / 2 + static_cast<int>(std::lround((f.lon - lon0_) * kx_)));
    // Latitude is subtracted because picture rows grow downwards.
    mapY_.push_back(mapBox_.y + side / 2 - static_cast<int>(std::lround((f.lat - lat0_) * ky_)));
  }
  hasMap_ = true;
}

// Playback moves forward, so the cursor usually only steps on; a time before the cursor's fix is
// searched for again.
const PieceFix* ReadoutPainter::FixAt(double t) {
  const std::vector<PieceFix>& f = telemetry_.fixes;
  if (f.empty()) return nullptr;
  if (fixCursor_ >= f.size() || f[fixCursor_].t > t) {
    // A step back: look it up again.
    auto it = std::upper_bound(f.begin(), f.end(), t, [](double v, const PieceFix& x) { return v < x.t; });
    fixCursor_ = it == f.begin() ? 0 : static_cast<size_t>(it - f.begin()) - 1;
  }
  while (fixCursor_ + 1 < f.size() && f[fixCursor_ + 1].t <= t) ++fixCursor_;
  const PieceFix& at = f[fixCursor_];
  // A time before the first fix, or 5 s or more past the latest, gives no fix: with fixes at 10
  // and 11 s, t = 17 finds the fix at 11, six seconds old, and returns null.
  return at.t <= t && t - at.t <= kStaleFixSeconds ? &at : nullptr;
}

const PieceG* ReadoutPainter::GAt(double t) {
  const std::vector<PieceG>& g = telemetry_.g;
  if (g.empty()) return nullptr;
  if (gCursor_ >= g.size() || g[gCursor_].t > t) {
    auto it = std::upper_bound(g.begin(), g.end(), t, [](double v, const PieceG& x) { return v < x.t; });
    gCursor_ = it == g.begin() ? 0 : static_cast<size_t>(it - g.begin()) - 1;
  }
  while (gCursor_ + 1 < g.size() && g[gCursor_ + 1].t <= t) ++gCursor_;
  const PieceG& at = g[gCursor_];
  // G samples go stale after the same 5 seconds as fixes.
  return at.t <= t && t - at.t <= kStaleFixSeconds ? &at : nullptr;
}

void ReadoutPainter::DrawMap(const Picture& p, const PieceFix* at) {
  // Shading the box twice darkens it more than one read-out band.
  ShadeBox(p, mapBox_);
  ShadeBox(p, mapBox_);
  const int thick = std::max(1, scale_ / 2);
  for (size_t i = 1; i < mapX_.size(); ++i) {
    // Repeated points are skipped; a zero-length line adds nothing.
    if (mapX_[i] == mapX_[i - 1] && mapY_[i] == mapY_[i - 1]) continue;
    DrawLine(p, mapX_[i - 1], mapY_[i - 1], mapX_[i], mapY_[i], thick, kYellow);
  }
  if (at) {
    // The fix points into telemetry_.fixes, whose order mapX_ and mapY_ share, so its offset is
    // its point's index.
    const size_t i = static_cast<size_t>(at - telemetry_.fixes.data());
    // A black square one pixel wider on each side than the red one rings the marker: scale 4 gives
    // r = 9, a 19-pixel black square under a 17-pixel red one.
    const int r = 2 * scale_ + 1;
    FillBox(p, {mapX_[i] - r, mapY_[i] - r, 2 * r + 1, 2 * r + 1}, kBlack);
    FillBox(p, {mapX_[i] - r + 1, mapY_[i] - r + 1, 2 * r - 1, 2 * r - 1}, kRed);
  }
}

void ReadoutPainter::Draw(const Picture& p, double t, int64_t clockMs) {
  char text[64];
  const int s = scale_;
  // A band's height plus one dot of gap between stacked read-outs.
  const int lineH = LabelBox(0, 0, "0", s).h + s;
  if ((overlays_ & kClock) && clockMs != kNoClock) {
    FormatClock(clockMs, text, sizeof text);
    DrawLabel(p, 2 * s, 2 * s, text, s);
  }
  // Fixes are looked up only for a read-out that uses them, so FixAt's cursor does not move
  // otherwise.
  const PieceFix* fix = (overlays_ & (kSpeed | kHeading | kPosition | kMap)) ? FixAt(t) : nullptr;
  // Bottom left, from the bottom line up.
  int y = height_ - 2 * s - lineH + s;
  if (overlays_ & (kSpeed | kHeading)) {
    int n = 0;
    text[0] = '\0';
    if (overlays_ & kSpeed) {
      if (fix) {
        const double v = units_ == Units::kMph ? fix->kmh / cameras::kMphToKmh : fix->kmh;
        // Clamped to 9999 so the number has at most four digits.
        n = std::snprintf(text, sizeof text, "%d %s", static_cast<int>(std::lround(std::min(v, 9999.0))),
                          units_ == Units::kMph ? "MPH" : "KM/H");
      } else {
        // With no fix the speed still shows as dashes, so the lines above keep their place.
        n = std::snprintf(text, sizeof text, "-- %s", units_ == Units::kMph ? "MPH" : "KM/H");
      }
    }
    // Heading is appended only when the speed text fit; the two spaces separate it from the speed.
    if ((overlays_ & kHeading) && fix && n >= 0 && n < static_cast<int>(sizeof text))
      std::snprintf(text + n, sizeof text - n, "%s%03d\xC2\xB0 %s", n ? "  " : "",
                    static_cast<int>(std::lround(std::fmod(std::fmod(fix->course, 360.0) + 360.0, 360.0))) % 360,
                    Compass(fix->course));
    // With heading alone and no fix the text is empty, and no line is used.
    if (text[0]) {
      DrawLabel(p, 2 * s, y, text, s);
      y -= lineH;
    }
  }
  if ((overlays_ & kPosition) && fix) {
    std::snprintf(text, sizeof text, "%.5f%c %.5f%c", std::fabs(fix->lat), fix->lat < 0 ? 'S' : 'N',
                  std::fabs(fix->lon), fix->lon < 0 ? 'W' : 'E');
    DrawLabel(p, 2 * s, y, text, s);
    y -= lineH;
  }
  if (overlays_ & kGForce) {
    if (const PieceG* g = GAt(t)) {
      const double m = std::sqrt(double(g->x) * g->x + double(g->y) * g->y + double(g->z) * g->z);
      std::snprintf(text, sizeof text, "G %.2f", m);
      DrawLabel(p, 2 * s, y, text, s);
      y -= lineH;
    }
  }
  if (overlays_ & kEvents) {
    for (const PieceEvent& e : telemetry_.events) {
      // An event shows from one second before to two after it; only the first event in that window
      // is drawn.
      if (t < e.t - kMarkBefore || t > e.t + kMarkAfter) continue;
      const char* word = EventWord(e.kind);
      const int w = LabelBox(0, 0, word, s).w;
      DrawLabel(p, (width_ - w) / 2, 2 * s, word, s, kRed);
      break;
    }
  }
  // Drawn even without a current fix: the track shows without its marker.
  if (hasMap_) DrawMap(p, fix);
}

}  // namespace clipexport
