// The viewer's command line, read before any window system is touched, so --help, --version and
// mistakes are answered without a display.
#pragma once

#include <string>
#include <vector>

namespace shell {

struct ViewerCommandLine {
  enum Kind {
    kRun,      // the main window, on `paths` (folders and clip files; may be empty)
    kHelp,     // print the usage, exit 0
    kVersion,  // print the version, exit 0
    kDevMode,  // a developer mode (--play, --map-demo, --theme-gallery): its own parsing follows
    kError     // print `error` on one line, exit 2
  };
  Kind kind = kRun;
  std::vector<std::string> paths;  // as given (not made absolute)
  std::string error;
};

// `exists(path)` tells whether a path names something on disk. Arguments after "--" are paths even
// when they start with '-'.
ViewerCommandLine ParseViewerCommandLine(const std::vector<std::string>& args, bool (*exists)(const std::string&));

}  // namespace shell
