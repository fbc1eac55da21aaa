// Small decisions of the main window's start-up: profile values and folder texts.
#pragma once

#include <string>

namespace shell {

// [Environment] GpsPopup: missing (empty) or "1" is on; anything else is off.
bool GpsPopupFromProfile(const std::string& value);

// A folder text ending in '/' (a backslash is a name character here, not a separator).
std::string WithTrailingSeparator(const std::string& folder);

}  // namespace shell
