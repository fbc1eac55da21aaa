// The detection thresholds from the profile's [Events] section.
#pragma once

#include <string>

#include "events/Events.h"

namespace events {

// Keys ImpactG, BrakingKmhPerSecond, AccelerationKmhPerSecond, TurnG, TurnMinKmh, WindowSeconds,
// MergeSeconds. A missing key or one that is not a number keeps its default; a value out of its bounds
// is clamped to them.
Thresholds ReadThresholds(const std::string& profileFile);

}  // namespace events
