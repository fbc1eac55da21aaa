// The telemetry beside the video: speed and G-force of the playing clip as a graph in the panel's
// 300 x 300 area, the speed unit, and the trip a clip belongs to.
//
// Plain data and pure functions. The graph is drawn pixel by pixel into a caller's QImage (no
// painter, no fonts), so the same call gives the same pixels anywhere and tests read them back;
// the window adds the text labels and shows the image.
#pragma once

#include <QImage>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "ffplay/GpsFixMessage.h"
#include "ffplay/ISimpleParser.h"

namespace telemetry {

// ---- speed unit -------------------------------------------------------------------------------------

enum class SpeedUnit : int { Kmh = 0, Mph = 1 };
constexpr double kKmPerMile = 1.609344;

// [Environment] SpeedUnit: "mph" is miles per hour; "km/h", a missing key and anything else km/h.
SpeedUnit SpeedUnitFromProfile(std::string_view value);
// "km/h" or "mph": the profile value and the label.
const char* SpeedUnitName(SpeedUnit unit);
SpeedUnit OtherSpeedUnit(SpeedUnit unit);

// A speed recorded in `recordUnit` (0 km/h, 1 miles per hour, as the camera's block says) in the
// display unit, converted straight from the recorded unit. Nothing for another record unit.
std::optional<double> ConvertSpeed(double speed, int recordUnit, SpeedUnit display);
// Whole units as read-outs show them: cut toward zero; not a number is 0; kept within +-1e6.
int WholeSpeed(double value);

// ---- the clip's series ------------------------------------------------------------------------------

constexpr double kMaxPlausibleKmh = 1000.0;  // faster is a broken record, drawn as a gap
constexpr double kMaxPlausibleG = 15.0;      // the metadata track marks a missing reading with 99
constexpr double kImpactMergeSeconds = 1.0;  // impacts closer than this are one marker
constexpr double kSeiJoinSeconds = 1.5;      // SEI samples further apart (a seek) are not joined

struct SpeedPoint {
  double t = 0;    // seconds into the clip
  double kmh = 0;  // not a number: no fix here (the line breaks)
};
struct GPoint {
  double t = 0;
  float x = 0, y = 0, z = 0;  // g
  bool joined = true;         // connected to the point before it
};

// What the graph shows of one clip.
struct Series {
  double length = 0;            // clip length, seconds (the time axis)
  std::vector<SpeedPoint> speed;  // in time order
  std::vector<GPoint> g;          // in time order
  std::vector<double> impacts;    // times of impact markers
  double eventTime = -1;          // the event moment, seconds; negative: none
  bool fromSei = false;           // grows as the video stream's fixes arrive

  void Clear();
  bool HasData() const { return !speed.empty() || !g.empty(); }
};

// The clip's stored records: record i belongs to i x length / n seconds, n being the frame count
// (or, without one, the longer of the two arrays). Unusable GPS records and implausible speeds
// break the speed line; G readings of 15 g and more (missing) or not finite are left out. Impacts
// are G readings passing the seek bar's impact rule, one marker per second at most. eventTime in
// seconds, 0 or less (or beyond the clip) for none.
void BuildFromTrack(Series* s, double length, int frameCount, const GpsRecord* gps, int gpsCount,
                    const GSensorSample* g, int gCount, int eventTime);

// One SEI block at play position t: a fix adds a speed point (in km/h), the G values a G point and,
// past the impact rule, an impact. Samples not after the last one are dropped (they are drawn
// already; a seek back replays them). True when the series changed.
bool AddSeiSample(Series* s, double t, const GpsFixMessage& block);

// The values at time t: the speed (display unit) and G magnitude of the last points at or before
// t. Nothing where there is none (or the speed line has a gap there).
struct Readout {
  std::optional<double> speed;
  std::optional<double> g;
};
Readout ReadoutAt(const Series& s, double t, SpeedUnit unit);

// ---- scales and layout --------------------------------------------------------------------------------

// The top of the speed axis for a fastest speed `max` (display unit): 40 at least, then steps of
// 20 up to 200, of 50 up to 500, of 100 above.
double SpeedScaleTop(double max);
// The G axis range +-r (magnitude: 0..r): the first of 1, 2, 4, 8, 16 not below `maxAbs`.
double GScaleRange(double maxAbs);

struct Scales {
  double speedTop = 40;
  double gRange = 1;
  bool operator==(const Scales&) const = default;
};
Scales ScalesFor(const Series& s, SpeedUnit unit, bool magnitude);

// Where things go in a width x height graph. The header band holds the read-out and the buttons;
// the speed plot and the G plot share the time axis (same left and right).
struct GraphLayout {
  QRect header;
  QRect speedPlot;
  QRect gPlot;
};
GraphLayout LayoutFor(int width, int height);

// Column of time t (kept within 0..length) in the plots; the left column when length <= 0.
int XForTime(const GraphLayout& l, double t, double length);
// Time of column x (kept inside the plots), 0 when length <= 0.
double TimeForX(const GraphLayout& l, int x, double length);
int YForSpeed(const GraphLayout& l, double v, double top);
int YForG(const GraphLayout& l, double g, double range, bool magnitude);

// ---- drawing ------------------------------------------------------------------------------------------

struct GraphStyle {
  QRgb back = qRgb(16, 17, 21);
  QRgb plotBack = qRgb(22, 24, 29);
  QRgb grid = qRgb(52, 56, 64);
  QRgb text = qRgb(170, 175, 186);
  QRgb speed = qRgb(80, 200, 255);
  QRgb gx = qRgb(255, 96, 96);
  QRgb gy = qRgb(110, 220, 110);
  QRgb gz = qRgb(120, 140, 255);
  QRgb gMagnitude = qRgb(255, 200, 60);
  QRgb position = qRgb(255, 255, 255);
  QRgb event = qRgb(255, 150, 50);
  QRgb impact = qRgb(255, 60, 60);
  int fontSize = 11;
  bool fontBold = false;
};

// What a plot image holds, so that later samples are drawn on top of it instead of anew.
struct PlotState {
  Scales scales;
  bool magnitude = false;
  SpeedUnit unit = SpeedUnit::Kmh;
  size_t speedDrawn = 0, gDrawn = 0, impactsDrawn = 0;
  bool valid = false;
};

// The whole plot into `image` (a width x height Format_RGB32 image the caller owns; it is made so
// when it is not): backgrounds, grid lines (speed 0, top / 2, top; G 0 and +-range / 2), the speed
// line (2 pixels), the G axes x, y, z (or their magnitude), the event moment (a dashed line) and
// impact markers (a triangle on the G plot's top edge and a line). `state` records what was drawn.
void RenderPlot(const Series& s, const GraphStyle& style, SpeedUnit unit, bool magnitude, QImage* image,
                PlotState* state);
// Draws what the series gained since `state` on top of `image`. False (nothing drawn) when the
// scales or the options changed: then the plot needs RenderPlot. Allocates nothing.
bool ExtendPlot(const Series& s, const GraphStyle& style, SpeedUnit unit, bool magnitude, QImage* image,
                PlotState* state);

// The shown picture: `plot` copied into `frame`, and the play-position line (2 pixels, both plots)
// at `position`. Allocates nothing when `frame` already has the plot's size and format.
void ComposeFrame(const QImage& plot, double position, double length, QRgb color, QImage* frame);

// ---- visibility ------------------------------------------------------------------------------------------

// The graph takes the magnifier's place while the magnifier's picture is not shown, the panel is
// spread, and the open clip has data.
bool GraphShown(bool panelExpanded, bool magnifierShown, bool clipOpen, bool hasData);

// ---- trips -----------------------------------------------------------------------------------------------

constexpr int64_t kTripGapSeconds = 120;  // a clip starting within 2 minutes of the one before
constexpr size_t kMaxTripClips = 180;     // around the playing clip

// Seconds of the name's date ("yyyy.mm.dd") and time ("hh:mm:ss..."), counted from 1970-01-01 as
// if it were UTC (only differences matter). Nothing for text of another form.
std::optional<int64_t> StartSeconds(std::string_view date, std::string_view timeLabel);

struct TripClip {
  std::string_view folder;  // the folder the file lies in
  std::string_view kind;    // "NOML", "EVGS", ...
  std::string_view camera;  // camera code
  std::optional<int64_t> start;
};
// The clips of the current clip's trip in start order (the current clip included): the clips of
// the same folder, kind and camera whose start times follow each other by at most 120 s, at most
// 180 around the current one. Just the current clip when it has no start time.
std::vector<size_t> TripOf(std::span<const TripClip> clips, size_t current);

// The moments of a trip that play as one: from the clips TripOf gives (start order), the run around
// `at` in which each clip starts no later than `toleranceS` after the one before ends (its start +
// its length). A clip whose length is unknown (0 or less) ends the run before it. [first, last].
constexpr double kPlayToleranceS = 5.0;
std::pair<size_t, size_t> PlayableRun(std::span<const int64_t> startS, std::span<const double> lengthS, size_t at,
                                      double toleranceS = kPlayToleranceS);

// A position; one whose latitude is not a number is a break in the line.
struct GeoPoint {
  double lat = 0, lon = 0;
  bool IsBreak() const { return lat != lat; }
  bool operator==(const GeoPoint& o) const { return (IsBreak() && o.IsBreak()) || (lat == o.lat && lon == o.lon); }
};
constexpr double kTripBreakMeters = 5000;  // positions further apart are not joined (a jump, a glitch)
// Great-circle distance in metres.
double DistanceMeters(const GeoPoint& a, const GeoPoint& b);
// The positions of a clip's usable records on the earth appended to a track, a repeated position
// once, and a break before a position more than 5 km from the one before it.
void AppendTrackPoints(std::vector<GeoPoint>* out, const GpsRecord* records, int count);

// Most positions a trip's line is drawn with: three hours of a fix a second; a longer track (or a
// crafted one) is thinned to this before it becomes the page's script.
constexpr size_t kMaxTripPoints = 20000;
// Keeps at most `maxPoints` entries (positions and breaks): every n-th position and the last one,
// with a break kept between two kept positions when one lay between them. Shorter tracks stay.
void ThinTrack(std::vector<GeoPoint>* points, size_t maxPoints);

}  // namespace telemetry
