// The graph's series and the track look-up for clips whose records carry their own time in the clip
// (other cameras' layouts): points are placed by that time instead of by record index.
#pragma once

#include "cameras/Track.h"
#include "rules/TelemetryRules.h"

namespace telemetry {

// Speed points at each fix's time (a gap where fixes are more than 2 s apart; without fixes, Tesla's
// recorded speed), G points at each
// sample's time, impacts where a reading less the clip's mean reading (gravity) passes the seek bar's
// rule (one a second at most). No event moment.
void BuildFromTimedTrack(Series* s, double length, const cameras::CameraTrack& track);

// Tesla's drive state at play time t (the last record at or before it) as one line of text in `out`
// (n bytes): gear, speed in the display unit, accelerator, brake, steering angle, blinkers, autopilot,
// e.g. "D 42 km/h  pedal 25%  BRAKE  steer -12  <  TACC". False (out empty) when there is none.
bool DriveReadout(const std::vector<cameras::DriveState>& states, double t, SpeedUnit unit, char* out, size_t n);

}  // namespace telemetry
