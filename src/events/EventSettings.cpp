/*
 * Reads the detection thresholds from the profile's [Events] section, one key at a time over the
 * Thresholds defaults, then passes the whole set through Clamp so that an out-of-range value ends
 * at its bound.
 */
#include "events/EventSettings.h"

#include <charconv>

#include "platform/Profile.h"

namespace events {

namespace {

// Leaves *value untouched when the key is absent or empty (ReadIniString gives 0 or less) or when
// from_chars does not consume the whole text.
void ReadKey(const std::string& file, const char* key, double* value) {
  std::string text;
  if (ReadIniString(file, "Events", key, text) <= 0) return;
  double v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec == std::errc() && r.ptr == end) *value = v;  // "3x" is not a number: the default stays
}

}  // namespace

Thresholds ReadThresholds(const std::string& profileFile) {
  Thresholds t;
  ReadKey(profileFile, "ImpactG", &t.impactG);
  ReadKey(profileFile, "BrakingKmhPerSecond", &t.brakingKmhPerS);
  ReadKey(profileFile, "AccelerationKmhPerSecond", &t.accelerationKmhPerS);
  ReadKey(profileFile, "TurnG", &t.turnG);
  ReadKey(profileFile, "TurnMinKmh", &t.turnMinKmh);
  ReadKey(profileFile, "WindowSeconds", &t.windowS);
  ReadKey(profileFile, "MergeSeconds", &t.mergeS);
  return Clamp(t);
}

}  // namespace events
