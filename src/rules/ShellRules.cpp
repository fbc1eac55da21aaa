/*
 * Reads the GpsPopup profile value and makes folder texts end in '/'.
 */
#include "rules/ShellRules.h"

namespace shell {

bool GpsPopupFromProfile(const std::string& value) { return value.empty() || value == "1"; }

std::string WithTrailingSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + '/';
}

}  // namespace shell
