// The read-outs burned into an exported picture (and drawn over the playing picture): the camera
// clock of that picture, speed, position, heading, G, event marks and a small map of the piece's
// track, from the records of the clips. Plain values and our own drawing (Draw.h); Qt-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "events/Events.h"
#include "export/Draw.h"

namespace clipexport {

enum Overlay : unsigned {
  kClock = 1u << 0,
  kSpeed = 1u << 1,
  kPosition = 1u << 2,
  kHeading = 1u << 3,
  kGForce = 1u << 4,
  kEvents = 1u << 5,
  kMap = 1u << 6,
  kAllOverlays = (1u << 7) - 1,
};
// "clock,speed,position,heading,g,events,map" or "none" (or "all"); nothing for an unknown word.
std::optional<unsigned> ParseOverlays(const std::string& list);

enum class Units { kKmh, kMph };

constexpr int64_t kNoClock = INT64_MIN;

// A record with its time on the piece's timeline (seconds).
struct PieceFix {
  double t = 0;
  double lat = 0, lon = 0;
  double kmh = 0;
  double course = 0;
  double altitude = 0;
  int64_t clockMs = kNoClock;  // the fix's own time, ms since 1970
  bool clockUtc = false;
};
struct PieceG {
  double t = 0;
  float x = 0, y = 0, z = 0;  // g
};
struct PieceEvent {
  double t = 0;
  events::Kind kind = events::Kind::Impact;
};

// Everything the read-outs need, in time order.
struct Telemetry {
  std::vector<PieceFix> fixes;
  std::vector<PieceG> g;
  std::vector<PieceEvent> events;
};

// Appends the records of the clip at `path` (`length` seconds long, starting at `offset` on the
// timeline): other cameras' records at their own times, the card's own camera's record i at
// i x length / n. Only fixes on the earth are kept.
void AppendClipTelemetry(const std::string& path, double length, double offset, Telemetry* out);

// The camera clock at the clip's first picture: the time its name carries, else the container's
// creation time, else the file's modification time; kNoClock when none is known. As the camera's
// clock was set (no time zone applied), in ms since 1970.
int64_t ClipClockStartMs(const std::string& path);

// "2024-05-01 10:18:00.03": to the hundredth, so each picture of a 30 or 60 fps clip reads its own.
// buf holds at least 32 bytes.
void FormatClock(int64_t ms, char* buf, size_t size);

// Text scale (pixels a font dot) for an output `height` pixels tall.
int ReadoutScale(int height);
// Where the clock's text is drawn (top left of DrawText) in a width x height picture.
void ClockTextOrigin(int width, int height, int* x, int* y);

// Draws the read-outs of timeline time t. Built once for a piece; Draw keeps cursors into the
// records and allocates nothing.
class ReadoutPainter {
 public:
  ReadoutPainter(const Telemetry& telemetry, unsigned overlays, Units units, int width, int height);
  // clockMs: the camera clock of this picture (kNoClock: none shown).
  void Draw(const Picture& p, double t, int64_t clockMs);

 private:
  const PieceFix* FixAt(double t);
  const PieceG* GAt(double t);
  void DrawMap(const Picture& p, const PieceFix* at);

  const Telemetry& telemetry_;
  unsigned overlays_;
  Units units_;
  int width_, height_, scale_;
  size_t fixCursor_ = 0, gCursor_ = 0;
  // The map's projection: x = (lon - lon0) * kx + x0, y = y0 - (lat - lat0) * ky.
  Box mapBox_;
  double lon0_ = 0, lat0_ = 0, kx_ = 0, ky_ = 0;
  bool hasMap_ = false;
  std::vector<int> mapX_, mapY_;  // each fix's point, worked out once
};

}  // namespace clipexport
