// Moments worth finding on a card: impacts, hard braking and acceleration, sharp turns and the
// camera's own events, found from the records the readers give (no picture is decoded). Pure
// functions over plain values; Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cameras/Track.h"
#include "ffplay/ISimpleParser.h"

namespace events {

enum class Kind : int { Impact = 0, HardBraking, HardAcceleration, SharpTurn, CameraEvent };
constexpr int kKindCount = 5;

// "impact", "hard_braking", "hard_acceleration", "sharp_turn", "camera_event".
const char* KindName(Kind kind);
std::optional<Kind> KindFromName(std::string_view name);

// What trips a detection. Every value is kept within its bounds (see Clamp).
struct Thresholds {
  double impactG = 1.5;           // other cameras: G peak with gravity removed; an action camera carried on
                                  // foot or a bike shakes well past the seek bar's 0.35 g
  double brakingKmhPerS = 10.0;   // speed lost over the window, per second
  double accelerationKmhPerS = 10.0;
  double turnG = 0.4;             // lateral acceleration from heading change x speed
  double turnMinKmh = 20.0;       // slower, the GPS heading wanders
  double windowS = 3.0;           // speed changes are measured over this window
  double mergeS = 5.0;            // detections of one kind this close are one event
};
struct Bounds {
  Thresholds min, max;
};
const Bounds& ThresholdBounds();
Thresholds Clamp(Thresholds t);

struct Event {
  Kind kind = Kind::Impact;
  double t = 0;         // seconds in the clip
  double strength = 0;  // g (impact, sharp turn), km/h per second (braking, acceleration), 1 (camera event)
  bool hasFix = false;
  double lat = 0, lon = 0;
};

// ---- the rules ---------------------------------------------------------------------------------------

struct SpeedSample {
  double t = 0;    // seconds
  double kmh = 0;
};
// Hard braking and hard acceleration: each sample's speed change over the window before it, from the
// speeds with single-sample spikes (a GPS glitch) taken out by a median of three, beyond the
// thresholds. Samples must be in time order; gaps over 2 s are not bridged. The detection's moment is
// the window's middle. Unmerged.
std::vector<Event> SpeedChanges(std::span<const SpeedSample> speed, const Thresholds& th);

struct HeadingSample {
  double t = 0;
  double kmh = 0;
  double course = 0;  // degrees
};
// Sharp turns: heading change per second x speed (lateral acceleration, in g) beyond the threshold,
// at speeds from turnMinKmh. Unmerged.
std::vector<Event> Turns(std::span<const HeadingSample> heading, const Thresholds& th);

// Other cameras' impacts: a G reading less the clip's mean reading (gravity) whose magnitude reaches
// the threshold. Unmerged.
std::vector<Event> Impacts(const std::vector<cameras::TimedG>& g, const Thresholds& th);

// The card's own camera: the seek bar's impact rule unchanged (record i at i x length / n, n the frame
// count or the longer array), one event per marker run. Unmerged.
std::vector<Event> OwnImpacts(const GSensorSample* g, int gCount, int gpsCount, int frameCount, double length);

// Detections of one kind within mergeS of the one before are one event, at the strongest detection.
// Returns events in time order (kinds interleaved).
std::vector<Event> Merge(std::vector<Event> detections, double mergeS);

// ---- a clip ------------------------------------------------------------------------------------------

struct ClipFacts {
  std::string_view kind;    // catalogue kind: "NOML", "EVGS", "EVSW", "Normal", "Event", "Parking", "Manual"
  double eventOffset = -1;  // the camera's event moment in the clip, seconds (-1: none)
  std::string_view eventReason;  // Tesla event.json's reason
  double length = 0;        // seconds; 0 when unknown
};
// True for a clip the camera itself kept: EVGS, EVSW, Event, Parking or Manual, or one with a reason.
bool IsCameraEventClip(const ClipFacts& clip);

// Every event of an other camera's clip, merged, in time order, each with its position where a fix
// lies within 2 s.
std::vector<Event> DetectCameraTrack(const cameras::CameraTrack& track, const ClipFacts& clip, const Thresholds& th);

// Every event of a clip of the card's own camera (records per frame).
std::vector<Event> DetectOwnCamera(const GpsRecord* gps, int gpsCount, const GSensorSample* g, int gCount,
                                   int frameCount, const ClipFacts& clip, const Thresholds& th);

}  // namespace events
