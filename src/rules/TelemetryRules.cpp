/*
 * Turns a clip's GPS and G-sensor data into a Series of timed speed points, G points and impact
 * times, built from whole track arrays by BuildFromTrack or one GpsFixMessage at a time by
 * AddSeiSample. The series is drawn as a speed plot above a G plot in an RGB32 image. RenderPlot
 * draws everything and records the scales and point counts in PlotState. ExtendPlot draws only
 * later points; it returns false when the scales, mode, unit or series changed, and a full
 * RenderPlot is then needed. ComposeFrame copies the plot and adds the position cursor, and the
 * trip helpers group clips and thin map tracks.
 */
#include "rules/TelemetryRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "bytes/Bytes.h"
#include "cameras/CivilDate.h"
#include "rules/GpsRules.h"

namespace telemetry {

// ---- speed unit -------------------------------------------------------------------------------------

SpeedUnit SpeedUnitFromProfile(std::string_view value) { return value == "mph" ? SpeedUnit::Mph : SpeedUnit::Kmh; }

const char* SpeedUnitName(SpeedUnit unit) { return unit == SpeedUnit::Mph ? "mph" : "km/h"; }

SpeedUnit OtherSpeedUnit(SpeedUnit unit) { return unit == SpeedUnit::Mph ? SpeedUnit::Kmh : SpeedUnit::Mph; }

// Record unit 0 is km/h and 1 is mph; any other value gives no speed. Example: 60 mph shown in
// km/h is multiplied by kKmPerMile.
std::optional<double> ConvertSpeed(double speed, int recordUnit, SpeedUnit display) {
  if (recordUnit != 0 && recordUnit != 1) return std::nullopt;
  const bool recordMph = recordUnit == 1;
  const bool displayMph = display == SpeedUnit::Mph;
  if (recordMph == displayMph) return speed;
  return recordMph ? speed * kKmPerMile : speed / kKmPerMile;
}

int WholeSpeed(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(value, -1e6, 1e6));  // (int) of anything larger is undefined
}

// ---- series ------------------------------------------------------------------------------------------

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool PlausibleKmh(double v) { return std::isfinite(v) && v >= 0.0 && v <= kMaxPlausibleKmh; }

bool PlausibleG(double x, double y, double z) {
  return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::fabs(x) < kMaxPlausibleG &&
         std::fabs(y) < kMaxPlausibleG && std::fabs(z) < kMaxPlausibleG;
}

void AddImpact(Series* s, double t) {
  // An impact within kImpactMergeSeconds of the last kept one counts as the same hit; it is
  // compared with the last kept time, not the last detected one.
  if (!s->impacts.empty() && t - s->impacts.back() < kImpactMergeSeconds) return;
  s->impacts.push_back(t);
}

double Magnitude(const GPoint& p) {
  return std::sqrt(static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y + static_cast<double>(p.z) * p.z);
}

}  // namespace

// eventTime -1 means no event.
void Series::Clear() {
  length = 0;
  speed.clear();
  g.clear();
  impacts.clear();
  eventTime = -1;
  fromSei = false;
}

void BuildFromTrack(Series* s, double length, int frameCount, const GpsRecord* gps, int gpsCount,
                    const GSensorSample* g, int gCount, int eventTime) {
  s->Clear();
  s->length = std::isfinite(length) && length > 0 ? length : 0;
  if (!gps) gpsCount = 0;
  if (!g) gCount = 0;
  gpsCount = std::max(gpsCount, 0);
  gCount = std::max(gCount, 0);
  // Without a frame count, the longer of the two record arrays sets the number of steps.
  const int n = frameCount > 0 ? frameCount : std::max(gpsCount, gCount);
  if (n <= 0 || s->length <= 0) return;
  // Record i sits at i * length / n. Example: a length of 60 with 1800 frames puts record 30 at 1
  // s.
  const double step = s->length / n;
  // Records beyond the frame count belong to no play position.
  const int gpsUsed = std::min(gpsCount, n), gUsed = std::min(gCount, n);
  s->speed.reserve(static_cast<size_t>(gpsUsed));
  for (int i = 0; i < gpsUsed; ++i) {
    const GpsRecord& r = gps[i];
    const bool ok = r.Usable() && gpsrules::UsableCoordinates(r.latitude, r.longitude) && PlausibleKmh(r.speed);
    // An unusable record is kept as NaN rather than dropped, so the speed line breaks there and
    // each index stays tied to its time.
    s->speed.push_back({i * step, ok ? r.speed : kNaN});
  }
  s->g.reserve(static_cast<size_t>(gUsed));
  bool joined = true;
  for (int i = 0; i < gUsed; ++i) {
    const GSensorSample& a = g[i];
    // A rejected sample is not stored; instead it marks the next accepted sample as unjoined, so
    // the G lines break over the gap.
    if (!PlausibleG(a.x, a.y, a.z)) {
      joined = false;
      continue;
    }
    // The first stored point is never joined, since nothing comes before it.
    s->g.push_back({i * step, a.x, a.y, a.z, joined && !s->g.empty()});
    joined = true;
    if (gpsrules::IsImpact(a.x, a.y, a.z)) AddImpact(s, i * step);
  }
  // An event time outside 1..length is ignored, and eventTime keeps the -1 set by Clear.
  if (eventTime > 0 && eventTime <= s->length) s->eventTime = eventTime;
}

bool AddSeiSample(Series* s, double t, const GpsFixMessage& block) {
  if (!std::isfinite(t) || t < 0) return false;
  // Times past a known length are pinned to the end.
  if (s->length > 0) t = std::min(t, s->length);
  s->fromSei = true;
  bool changed = false;
  if (block.hasFix == 1 && gpsrules::UsableCoordinates(block.latitude, block.longitude)) {
    const std::optional<double> kmh = ConvertSpeed(block.speed, block.speedUnit, SpeedUnit::Kmh);
    // Only strictly later times are added, so the speed list stays sorted for ReadoutAt's binary
    // search and repeated blocks are ignored. A gap over kSeiJoinSeconds first repeats the last
    // time with NaN, unless the last entry is already a break, so the line stops instead of
    // bridging the gap.
    if (kmh && PlausibleKmh(*kmh) && (s->speed.empty() || t > s->speed.back().t)) {
      if (!s->speed.empty() && t - s->speed.back().t > kSeiJoinSeconds && !std::isnan(s->speed.back().kmh))
        s->speed.push_back({s->speed.back().t, kNaN});  // a break: nothing is known in between
      s->speed.push_back({t, *kmh});
      changed = true;
    }
  }
  if (PlausibleG(block.gx, block.gy, block.gz) && (s->g.empty() || t > s->g.back().t)) {
    // G points mark gaps with the joined flag instead of NaN entries: a gap over kSeiJoinSeconds
    // leaves the new point unjoined.
    const bool joined = !s->g.empty() && t - s->g.back().t <= kSeiJoinSeconds;
    s->g.push_back({t, static_cast<float>(block.gx), static_cast<float>(block.gy), static_cast<float>(block.gz), joined});
    if (gpsrules::IsImpact(block.gx, block.gy, block.gz)) AddImpact(s, t);
    changed = true;
  }
  return changed;
}

Readout ReadoutAt(const Series& s, double t, SpeedUnit unit) {
  Readout r;
  // upper_bound finds the first point after t, so the one before it is the latest at or before t.
  // A NaN there means the speed is not known, and no speed is set.
  auto sp = std::upper_bound(s.speed.begin(), s.speed.end(), t, [](double v, const SpeedPoint& p) { return v < p.t; });
  if (sp != s.speed.begin() && !std::isnan((sp - 1)->kmh)) r.speed = ConvertSpeed((sp - 1)->kmh, 0, unit);
  auto gp = std::upper_bound(s.g.begin(), s.g.end(), t, [](double v, const GPoint& p) { return v < p.t; });
  // G is read out as the length of the vector, whichever plot mode is in use.
  if (gp != s.g.begin()) r.g = Magnitude(*(gp - 1));
  return r;
}

// ---- scales and layout -----------------------------------------------------------------------------------

double SpeedScaleTop(double max) {
  // Example: 123 km/h uses step 20 and rounds up to 140. The 1e-9 keeps an exact 120 at 120
  // despite rounding in the division.
  if (!std::isfinite(max) || max <= 40) return 40;
  const double step = max <= 200 ? 20 : max <= 500 ? 50 : 100;
  return std::ceil(max / step - 1e-9) * step;
}

double GScaleRange(double maxAbs) {
  // Written as !(maxAbs > r) so that NaN picks 1. Example: 2.5 gives 4.
  for (double r : {1.0, 2.0, 4.0, 8.0})
    if (!(maxAbs > r)) return r;
  return 16.0;
}

Scales ScalesFor(const Series& s, SpeedUnit unit, bool magnitude) {
  double maxSpeed = 0;
  for (const SpeedPoint& p : s.speed)
    if (p.kmh > maxSpeed) maxSpeed = p.kmh;  // NaN compares false
  double maxG = 0;
  // Magnitude mode scales to the longest vector; axis mode scales to the largest single axis
  // value.
  for (const GPoint& p : s.g)
    maxG = std::max(maxG, magnitude ? Magnitude(p)
                                    : static_cast<double>(std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)})));
  Scales sc;
  // The top is picked in the unit shown, so mph and km/h plots each get round numbers of their
  // own.
  sc.speedTop = SpeedScaleTop(ConvertSpeed(maxSpeed, 0, unit).value_or(maxSpeed));
  sc.gRange = GScaleRange(maxG);
  return sc;
}

GraphLayout LayoutFor(int width, int height) {
  constexpr int kHeader = 22, kLeft = 30, kRight = 5, kTimeBand = 14, kGap = 12;
  GraphLayout l;
  l.header = QRect(0, 0, width, kHeader);
  const int top = kHeader + 2, bottom = height - kTimeBand;
  const int avail = std::max(0, bottom - top);
  // Example at 300x300: the plots start at row 24 with 262 rows available. The speed plot is 125
  // high, the G plot starts at 161 and is also 125 high, and both are 265 wide from x 30.
  const int speedH = std::max(1, (avail - kGap) / 2);
  const int plotW = std::max(1, width - kLeft - kRight);
  l.speedPlot = QRect(kLeft, top, plotW, speedH);
  l.gPlot = QRect(kLeft, top + speedH + kGap, plotW, std::max(1, avail - kGap - speedH));
  return l;
}

int XForTime(const GraphLayout& l, double t, double length) {
  const QRect& p = l.speedPlot;
  if (!(length > 0) || !std::isfinite(t)) return p.left();
  const double f = std::clamp(t / length, 0.0, 1.0);
  // Multiplying by width - 1 puts t = length on the rightmost column.
  return p.left() + static_cast<int>(std::lround(f * (p.width() - 1)));
}

double TimeForX(const GraphLayout& l, int x, double length) {
  const QRect& p = l.speedPlot;
  if (!(length > 0) || p.width() <= 1) return 0;
  // Inverse of XForTime; columns outside the plot clamp to 0 or to the length.
  const double f = std::clamp(static_cast<double>(x - p.left()) / (p.width() - 1), 0.0, 1.0);
  return f * length;
}

namespace {
int YIn(const QRect& r, double f) {  // f = 0 bottom, 1 top
  f = std::clamp(std::isfinite(f) ? f : 0.0, 0.0, 1.0);
  // bottom() is the last row inside the rectangle, so f = 1 reaches exactly the top row.
  return r.bottom() - static_cast<int>(std::lround(f * (r.height() - 1)));
}
}  // namespace

int YForSpeed(const GraphLayout& l, double v, double top) { return YIn(l.speedPlot, top > 0 ? v / top : 0); }

int YForG(const GraphLayout& l, double g, double range, bool magnitude) {
  if (!(range > 0)) range = 1;
  // Axis mode puts 0 g at mid height and ±range at the edges; magnitude mode runs 0..range up from
  // the bottom.
  return YIn(l.gPlot, magnitude ? g / range : 0.5 + g / (2 * range));
}

// ---- drawing ------------------------------------------------------------------------------------------

namespace {

// Pixels of a Format_RGB32 image, clipped to a rectangle.
class Canvas {
 public:
  // Set writes one QRgb per pixel, so the image must already be Format_RGB32. The clip is cut to
  // the image's rectangle, so no write lands outside it.
  Canvas(QImage* image, const QRect& clip) : m_bits(image->bits()), m_stride(image->bytesPerLine()),
                                             m_clip(clip & image->rect()) {}
  void Set(int x, int y, QRgb c) {
    if (m_clip.contains(x, y)) reinterpret_cast<QRgb*>(m_bits + static_cast<ptrdiff_t>(y) * m_stride)[x] = c;
  }
  void Fill(const QRect& r, QRgb c) {
    const QRect f = r & m_clip;
    for (int y = f.top(); y <= f.bottom(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(m_bits + static_cast<ptrdiff_t>(y) * m_stride);
      // f.right() is inclusive, hence the + 1; an empty intersection skips the loop.
      std::fill(row + f.left(), row + f.right() + 1, c);
    }
  }
  // With dash d, runs of d pixels alternate on and off, counted from x0.
  void HLine(int x0, int x1, int y, QRgb c, int dash = 0) {
    for (int x = x0; x <= x1; ++x)
      if (!dash || ((x - x0) / dash) % 2 == 0) Set(x, y, c);
  }
  void VLine(int x, int y0, int y1, QRgb c, int dash = 0) {
    for (int y = y0; y <= y1; ++y)
      if (!dash || ((y - y0) / dash) % 2 == 0) Set(x, y, c);
  }
  // Bresenham; a thickness of 2 doubles the line across its main direction.
  void Line(int x0, int y0, int x1, int y1, QRgb c, int thickness) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // Flat lines (more across than up) get their second pixel below; steep ones get it to the
    // right.
    const bool flat = dx >= -dy;
    int err = dx + dy;
    // The guard limits the loop to 100000 steps, whatever the end points are.
    for (int guard = 0; guard < 100000; ++guard) {
      Set(x0, y0, c);
      if (thickness > 1) flat ? Set(x0, y0 + 1, c) : Set(x0 + 1, y0, c);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  void Dot(int x, int y, QRgb c) {
    Set(x, y, c);
    Set(x + 1, y, c);
    Set(x, y + 1, c);
    Set(x + 1, y + 1, c);
  }
  // A triangle pointing down with its tip at (x, y), `h` rows high.
  void TriangleDown(int x, int y, int h, QRgb c) {
    // Row k is 2k + 1 pixels wide and k rows above the tip.
    for (int k = 0; k < h; ++k) HLine(x - k, x + k, y - k, c);
  }

 private:
  // Bytes per row, which can be more than width * 4.
  uchar* m_bits;
  qsizetype m_stride;
  QRect m_clip;
};

int TimeGridStep(double length) {
  // Example: a 200 s clip gets grid lines every 30 s.
  if (length <= 90) return 10;
  if (length <= 300) return 30;
  if (length <= 900) return 60;
  if (length <= 3600) return 300;
  return 1800;
}

void DrawSpeed(Canvas& c, const GraphLayout& l, const Series& s, const GraphStyle& st, SpeedUnit unit, double top,
               size_t from) {
  for (size_t i = from; i < s.speed.size(); ++i) {
    const SpeedPoint& p = s.speed[i];
    if (std::isnan(p.kmh)) continue;
    const int x = XForTime(l, p.t, s.length);
    const int y = YForSpeed(l, ConvertSpeed(p.kmh, 0, unit).value_or(p.kmh), top);
    // The first point, or a point after a NaN, has nothing to join and shows as a 2x2 dot. With
    // from > 0, the first new point is joined to the last point already drawn.
    if (i > 0 && !std::isnan(s.speed[i - 1].kmh)) {
      const SpeedPoint& q = s.speed[i - 1];
      c.Line(XForTime(l, q.t, s.length), YForSpeed(l, ConvertSpeed(q.kmh, 0, unit).value_or(q.kmh), top), x, y,
             st.speed, 2);
    } else {
      c.Dot(x, y, st.speed);
    }
  }
}

void DrawG(Canvas& c, const GraphLayout& l, const Series& s, const GraphStyle& st, bool magnitude, double range,
           size_t from) {
  for (size_t i = from; i < s.g.size(); ++i) {
    const GPoint& p = s.g[i];
    const int x = XForTime(l, p.t, s.length);
    // An unjoined point gets a line of zero length, which is a single pixel.
    const bool join = i > 0 && p.joined;
    const int px = join ? XForTime(l, s.g[i - 1].t, s.length) : x;
    if (magnitude) {
      const int y = YForG(l, Magnitude(p), range, true);
      const int py = join ? YForG(l, Magnitude(s.g[i - 1]), range, true) : y;
      c.Line(px, py, x, y, st.gMagnitude, 1);
      continue;
    }
    // Member pointers let one loop draw the x, y and z lines, each in its own colour.
    const float GPoint::*axes[3] = {&GPoint::x, &GPoint::y, &GPoint::z};
    const QRgb colors[3] = {st.gx, st.gy, st.gz};
    for (int a = 0; a < 3; ++a) {
      const int y = YForG(l, p.*axes[a], range, false);
      const int py = join ? YForG(l, s.g[i - 1].*axes[a], range, false) : y;
      c.Line(px, py, x, y, colors[a], 1);
    }
  }
}

constexpr int kImpactHalfWidth = 4;  // the triangle's half width

// Impact markers lie on top of the G lines: every marker reaching column `fromX` or right of it.
void DrawImpacts(Canvas& c, const GraphLayout& l, const Series& s, const GraphStyle& st, int fromX) {
  for (double t : s.impacts) {
    const int x = XForTime(l, t, s.length);
    // A marker whose triangle ends left of fromX was drawn before and is skipped.
    if (x + kImpactHalfWidth < fromX) continue;
    c.VLine(x, l.gPlot.top(), l.gPlot.bottom(), st.impact, 2);
    c.TriangleDown(x, l.gPlot.top() + kImpactHalfWidth, kImpactHalfWidth + 1, st.impact);
  }
}

}  // namespace

void RenderPlot(const Series& s, const GraphStyle& style, SpeedUnit unit, bool magnitude, QImage* image,
                PlotState* state) {
  // A null image is replaced by a 300x300 one, and any other format is converted, because Canvas
  // writes RGB32 pixels.
  if (image->isNull()) *image = QImage(300, 300, QImage::Format_RGB32);
  if (image->format() != QImage::Format_RGB32) *image = image->convertToFormat(QImage::Format_RGB32);
  const GraphLayout l = LayoutFor(image->width(), image->height());
  const Scales sc = ScalesFor(s, unit, magnitude);
  Canvas all(image, image->rect());
  all.Fill(image->rect(), style.back);
  all.Fill(l.speedPlot, style.plotBack);
  all.Fill(l.gPlot, style.plotBack);
  // Time grid, then value grid.
  if (s.length > 0) {
    const int step = TimeGridStep(s.length);
    for (double t = step; t < s.length; t += step) {
      const int x = XForTime(l, t, s.length);
      all.VLine(x, l.speedPlot.top(), l.speedPlot.bottom(), style.grid, 1);
      all.VLine(x, l.gPlot.top(), l.gPlot.bottom(), style.grid, 1);
    }
  }
  for (double f : {0.0, 0.5, 1.0}) all.HLine(l.speedPlot.left(), l.speedPlot.right(), YForSpeed(l, f * sc.speedTop, sc.speedTop), style.grid);
  static constexpr double kMagnitudeLines[3] = {0.0, 0.5, 1.0}, kAxisLines[3] = {-0.5, 0.0, 0.5};
  // In axis mode the zero line is solid and the ±half-range lines are dashed; in magnitude mode
  // all three are dashed.
  for (double f : magnitude ? kMagnitudeLines : kAxisLines)
    all.HLine(l.gPlot.left(), l.gPlot.right(), YForG(l, f * sc.gRange, sc.gRange, magnitude), style.grid, f == 0.0 && !magnitude ? 0 : 2);
  // The event moment across both plots.
  if (s.eventTime >= 0 && s.length > 0) {
    const int x = XForTime(l, s.eventTime, s.length);
    // The event line also spans the gap between the plots, dashed in runs of 3, with a marker near
    // the top.
    all.VLine(x, l.speedPlot.top(), l.gPlot.bottom(), style.event, 3);
    all.TriangleDown(x, l.speedPlot.top() + 5, 6, style.event);
  }
  // Each series is drawn through a canvas clipped to its own plot, so lines stay inside it.
  // Impacts are drawn last so they lie over the G lines.
  Canvas gPlot(image, l.gPlot);
  DrawG(gPlot, l, s, style, magnitude, sc.gRange, 0);
  Canvas speedPlot(image, l.speedPlot);
  DrawSpeed(speedPlot, l, s, style, unit, sc.speedTop, 0);
  DrawImpacts(gPlot, l, s, style, l.gPlot.left());
  *state = PlotState{sc, magnitude, unit, s.speed.size(), s.g.size(), s.impacts.size(), true};
}

bool ExtendPlot(const Series& s, const GraphStyle& style, SpeedUnit unit, bool magnitude, QImage* image,
                PlotState* state) {
  // A change of mode, unit or format would move pixels already drawn, so the caller must redraw
  // with RenderPlot.
  if (!state->valid || state->magnitude != magnitude || state->unit != unit || image->format() != QImage::Format_RGB32)
    return false;
  if (state->speedDrawn > s.speed.size() || state->gDrawn > s.g.size() || state->impactsDrawn > s.impacts.size())
    return false;  // the series was replaced
  // New data can raise the maximum and change a scale, which would leave every old point in the
  // wrong place.
  if (!(ScalesFor(s, unit, magnitude) == state->scales)) return false;
  const GraphLayout l = LayoutFor(image->width(), image->height());
  Canvas gPlot(image, l.gPlot);
  // Drawing starts at the first new index, and DrawG and DrawSpeed join it to the last point
  // already drawn.
  DrawG(gPlot, l, s, style, magnitude, state->scales.gRange, state->gDrawn);
  Canvas speedPlot(image, l.speedPlot);
  DrawSpeed(speedPlot, l, s, style, unit, state->scales.speedTop, state->speedDrawn);
  // New G lines start at the last drawn point's column and may cross older markers there.
  int fromX = l.gPlot.right() + kImpactHalfWidth + 1;
  // fromX starts right of the plot, so no old marker is redrawn when no new G points or impacts
  // came. Otherwise it moves left to the last drawn G point's column, or further to the first new
  // impact's column.
  if (state->gDrawn < s.g.size()) fromX = XForTime(l, s.g[state->gDrawn > 0 ? state->gDrawn - 1 : 0].t, s.length);
  if (state->impactsDrawn < s.impacts.size())
    fromX = std::min(fromX, XForTime(l, s.impacts[state->impactsDrawn], s.length));
  DrawImpacts(gPlot, l, s, style, fromX);
  // The counts are saved only after drawing, so the next call starts after these points.
  state->speedDrawn = s.speed.size();
  state->gDrawn = s.g.size();
  state->impactsDrawn = s.impacts.size();
  return true;
}

void ComposeFrame(const QImage& plot, double position, double length, QRgb color, QImage* frame) {
  if (plot.isNull()) return;
  // The frame buffer is reused when its size, format and stride all match, so the memcpy fits
  // exactly.
  if (frame->size() != plot.size() || frame->format() != plot.format() || frame->bytesPerLine() != plot.bytesPerLine())
    *frame = QImage(plot.size(), plot.format());
  std::memcpy(frame->bits(), plot.constBits(), static_cast<size_t>(plot.sizeInBytes()));
  // Other formats get only the copy, with no cursor.
  if (plot.format() != QImage::Format_RGB32 && plot.format() != QImage::Format_ARGB32) return;
  const GraphLayout l = LayoutFor(plot.width(), plot.height());
  const int x = XForTime(l, position, length);
  // The cursor is two columns wide; at the right edge the second column goes to the left instead.
  const int x2 = x + 1 <= l.speedPlot.right() ? x + 1 : x - 1;
  // The clip runs from the speed plot's top to the G plot's bottom, so the cursor crosses both
  // plots and the gap between them.
  Canvas c(frame, QRect(l.speedPlot.left(), l.speedPlot.top(), l.speedPlot.width(), l.gPlot.bottom() - l.speedPlot.top() + 1));
  c.VLine(x, l.speedPlot.top(), l.gPlot.bottom(), color);
  c.VLine(x2, l.speedPlot.top(), l.gPlot.bottom(), color);
}

// ---- visibility --------------------------------------------------------------------------------------------

bool GraphShown(bool panelExpanded, bool magnifierShown, bool clipOpen, bool hasData) {
  return panelExpanded && !magnifierShown && clipOpen && hasData;
}

// ---- trips -------------------------------------------------------------------------------------------------

std::optional<int64_t> StartSeconds(std::string_view date, std::string_view timeLabel) {
  int y, mo, d, h, mi, s;
  using ovrano::ReadDigitsAt;
  // Expects "YYYY.MM.DD" and then "HH:MM:SS"; any wrong separator or failed digit read gives no
  // time.
  if (!ReadDigitsAt(date, 0, 4, &y) || date.size() < 10 || date[4] != '.' || !ReadDigitsAt(date, 5, 2, &mo) ||
      date[7] != '.' || !ReadDigitsAt(date, 8, 2, &d))
    return std::nullopt;
  if (!ReadDigitsAt(timeLabel, 0, 2, &h) || timeLabel.size() < 8 || timeLabel[2] != ':' ||
      !ReadDigitsAt(timeLabel, 3, 2, &mi) || timeLabel[5] != ':' || !ReadDigitsAt(timeLabel, 6, 2, &s))
    return std::nullopt;
  // A seconds value of 60 is accepted, and the day is not checked against its month.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  // The day count from DaysFromCivil times 86400, plus the time of day in seconds.
  return cameras::DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

std::vector<size_t> TripOf(std::span<const TripClip> clips, size_t current) {
  if (current >= clips.size()) return {};
  const TripClip& me = clips[current];
  // A clip with no start time is a trip of its own.
  if (!me.start) return {current};
  std::vector<size_t> same;
  for (size_t i = 0; i < clips.size(); ++i) {
    const TripClip& c = clips[i];
    // Clips join only when they share the folder, kind and camera and have a known start.
    if (c.start && c.folder == me.folder && c.kind == me.kind && c.camera == me.camera) same.push_back(i);
  }
  // stable_sort keeps list order among clips with equal starts, so the result is the same on every
  // call.
  std::stable_sort(same.begin(), same.end(), [&](size_t a, size_t b) { return *clips[a].start < *clips[b].start; });
  const size_t at = static_cast<size_t>(std::find(same.begin(), same.end(), current) - same.begin());
  // The run grows in both directions while neighbouring clips start within kTripGapSeconds of each
  // other.
  size_t first = at, last = at;
  while (first > 0 && *clips[same[first]].start - *clips[same[first - 1]].start <= kTripGapSeconds) --first;
  while (last + 1 < same.size() && *clips[same[last + 1]].start - *clips[same[last]].start <= kTripGapSeconds) ++last;
  // A very long trip: the clips around the playing one.
  if (last - first + 1 > kMaxTripClips) {
    // Limits the run to kMaxTripClips around `at`. first aims at half the limit before it, last
    // follows from first, and then first is recomputed from last, so a window cut at the run's end
    // still holds kMaxTripClips clips.
    const size_t half = kMaxTripClips / 2;
    first = std::max(first, at >= half ? at - half : 0);
    last = std::min(last, first + kMaxTripClips - 1);
    first = last + 1 - kMaxTripClips;
  }
  return std::vector<size_t>(same.begin() + static_cast<ptrdiff_t>(first), same.begin() + static_cast<ptrdiff_t>(last) + 1);
}

std::pair<size_t, size_t> PlayableRun(std::span<const int64_t> startS, std::span<const double> lengthS, size_t at,
                                      double toleranceS) {
  const size_t n = std::min(startS.size(), lengthS.size());
  // A clip without a positive length is a run of its own.
  if (at >= n || !(lengthS[at] > 0)) return {at, at};
  auto follows = [&](size_t prev, size_t next) {
    // A clip follows another when it starts no later than that clip's end plus toleranceS; a clip
    // without a positive length breaks the run.
    return lengthS[prev] > 0 && lengthS[next] > 0 &&
           static_cast<double>(startS[next]) <= static_cast<double>(startS[prev]) + lengthS[prev] + toleranceS;
  };
  size_t first = at, last = at;
  while (first > 0 && follows(first - 1, first)) --first;
  while (last + 1 < n && follows(last, last + 1)) ++last;
  return {first, last};
}

double DistanceMeters(const GeoPoint& a, const GeoPoint& b) {
  constexpr double kEarthRadius = 6371000.0, kRad = M_PI / 180.0;
  const double dLat = (b.lat - a.lat) * kRad, dLon = (b.lon - a.lon) * kRad;
  // Haversine formula on a sphere of the mean Earth radius; the clamp stops rounding from pushing
  // h out of asin's domain.
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(a.lat * kRad) * std::cos(b.lat * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
  return 2 * kEarthRadius * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

void AppendTrackPoints(std::vector<GeoPoint>* out, const GpsRecord* records, int count) {
  for (int i = 0; records && i < count; ++i) {
    const GpsRecord& r = records[i];
    if (!r.Usable() || !gpsrules::UsableCoordinates(r.latitude, r.longitude)) continue;
    if (r.latitude == 0.0 || r.longitude == 0.0) continue;  // the page draws no such position
    const GeoPoint p{r.latitude, r.longitude};
    // A repeated position adds nothing.
    if (!out->empty() && out->back() == p) continue;
    // A jump longer than kTripBreakMeters first adds a break entry with NaN latitude, so no line
    // is drawn across it; a break never follows another break.
    if (!out->empty() && !out->back().IsBreak() && DistanceMeters(out->back(), p) > kTripBreakMeters)
      out->push_back({std::numeric_limits<double>::quiet_NaN(), 0});
    out->push_back(p);
  }
}

void ThinTrack(std::vector<GeoPoint>* points, size_t maxPoints) {
  if (!points || points->size() <= maxPoints) return;
  // Once the size check has passed, maxPoints is raised to at least 8, so room is at least 2.
  maxPoints = std::max<size_t>(maxPoints, 8);
  // Each kept position may bring one break with it: half as many positions as entries allowed,
  // the last position included.
  const size_t n = points->size();
  const size_t room = maxPoints / 2 - 2;
  // Example: 1000 entries with maxPoints 100 give room 48 and stride 21, so every 21st position is
  // kept, plus the last.
  const size_t stride = (n + room - 1) / room;
  std::vector<GeoPoint> thin;
  thin.reserve(maxPoints);
  bool brokenSince = false;
  size_t lastPosition = n;
  // Finds the last real position, so the end of the track survives thinning.
  for (size_t i = n; i-- > 0;)
    if (!(*points)[i].IsBreak()) {
      lastPosition = i;
      break;
    }
  size_t seen = 0;
  for (size_t i = 0; i < n; ++i) {
    const GeoPoint& p = (*points)[i];
    if (p.IsBreak()) {
      brokenSince = true;
      continue;
    }
    if (seen++ % stride != 0 && i != lastPosition) continue;
    // All breaks met since the last kept position collapse into one, and none is placed before the
    // first kept position.
    if (brokenSince && !thin.empty()) thin.push_back(GeoPoint{std::numeric_limits<double>::quiet_NaN(), 0});
    brokenSince = false;
    thin.push_back(p);
  }
  points->swap(thin);
}

}  // namespace telemetry
