// A Tesla Saved/Sentry event folder's event.json: when the event happened and why.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cameras/ContainerTime.h"

namespace cameras {

struct TeslaEvent {
  CivilTime time;      // "timestamp", the car's clock
  std::string reason;  // "reason" (e.g. "sentry_aware_object_detection"), printable ASCII, at most 80 characters
};

// Files larger than this are not read: a real event.json is a few hundred bytes.
constexpr size_t kMaxEventJsonBytes = 64 * 1024;

// Parses an event.json's text; nullopt when it is not JSON, not an object, or has no usable timestamp.
std::optional<TeslaEvent> ParseTeslaEvent(std::string_view text);

// Reads `folder`/event.json (a regular file, not a link, at most kMaxEventJsonBytes).
std::optional<TeslaEvent> ReadTeslaEvent(const std::string& folder);

}  // namespace cameras
