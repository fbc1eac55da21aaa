/*
 * Reads the argument list into one outcome: a developer mode when the first argument names one,
 * otherwise the first argument that decides wins, so a missing path before --help gives the error;
 * with none deciding, a run on the paths in the order given. After a lone "--", no argument is
 * taken as an option.
 */
#include "rules/ViewerCommandLine.h"

namespace shell {

namespace {

// A path or option as one printable line: control bytes (a newline in a name) become '?'.
std::string Printable(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

}  // namespace

ViewerCommandLine ParseViewerCommandLine(const std::vector<std::string>& args, bool (*exists)(const std::string&)) {
  ViewerCommandLine cl;
  if (!args.empty() && (args[0] == "--play" || args[0] == "--map-demo" || args[0] == "--theme-gallery")) {
    cl.kind = ViewerCommandLine::kDevMode;
    return cl;
  }
  bool optionsEnded = false;
  for (const std::string& a : args) {
    if (!optionsEnded && a == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (a == "--help" || a == "-h")) {
      cl.kind = ViewerCommandLine::kHelp;
      return cl;
    }
    if (!optionsEnded && a == "--version") {
      cl.kind = ViewerCommandLine::kVersion;
      return cl;
    }
    // A lone "-" is not treated as an option: it goes on to the path check like any name.
    if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      cl.kind = ViewerCommandLine::kError;
      cl.error = "unknown option '" + Printable(a) + "' (see --help)";
      return cl;
    }
    if (a.empty() || !exists(a)) {
      cl.kind = ViewerCommandLine::kError;
      cl.error = "'" + Printable(a) + "': no such file or folder";
      return cl;
    }
    cl.paths.push_back(a);
  }
  return cl;
}

}  // namespace shell
