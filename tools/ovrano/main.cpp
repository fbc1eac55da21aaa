// ovrano: the command-line face of the core libraries (metadata, catalogue, headless playback).
//
// Built twice: `ovrano` links only the parsers and the catalogue so it starts in a millisecond;
// what needs FFmpeg or SDL (play, meta --sei) runs in its sibling `ovrano-av`, which `ovrano`
// replaces itself with.
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"

namespace {

#ifdef OVRANO_LIGHT_TOOL
// Replaces this process with the sibling program "ovrano-av" from the same folder as the running
// executable, keeping the command and its arguments. A successful execv never returns, so both
// return statements report status 2 for a failed lookup or launch.
int RunInAvTool(int argc, char** argv) {
  (void)argc;
  char self[4096];
  // readlink does not write a terminating zero, so one byte is held back for the terminator set
  // below.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::fprintf(stderr, "ovrano: cannot find my own folder\n");
    return 2;
  }
  self[n] = '\0';
  std::string tool(self);
  // Keeps everything up to and including the last slash, so "/usr/bin/ovrano" becomes
  // "/usr/bin/ovrano-av".
  tool = tool.substr(0, tool.find_last_of('/') + 1) + "ovrano-av";
  // argv[0] is the command's name here; the full argument vector starts one slot earlier.
  char** full = argv - 1;
  // This works because main calls the handler with argv + 1, so argv - 1 is the process's own
  // vector, still null-terminated. The child gets the tool path as argv[0] and the command name as
  // argv[1], and so it dispatches the same command.
  full[0] = tool.data();
  ::execv(tool.c_str(), full);
  std::fprintf(stderr, "ovrano: cannot run %s: %s\n", tool.c_str(), std::strerror(errno));
  return 2;
}

// Only a "--sei" anywhere among meta's arguments needs the AV build; everything else is parsed by
// the meta code linked here.
int RunMetaHere(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (!std::strcmp(argv[i], "--sei")) return RunInAvTool(argc, argv);
  return RunMetaCommand(argc, argv);
}
#endif

#ifdef OVRANO_HAVE_EXPORT_COMMAND
// Both export rows share this text, so the light and AV builds print the same usage line.
constexpr const char kExportLine[] =
    "export -o OUT.mp4 [--layout L] [--overlay LIST] [--from S] [--to S] [--size S] [--quality Q] [--units U]\n"
    "         [--rear F] [--ch2 F] [--ch3 F] [--progress] FILE...   one video of a piece, read-outs burned in";
#endif

// One dispatch row: the name is matched exactly against argv[1], the handler receives the
// command's own argument vector, and usage is printed by Usage.
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

const Command kCommands[] = {
#if defined(OVRANO_HAVE_META_COMMAND) && defined(OVRANO_LIGHT_TOOL)
    {"meta", &RunMetaHere, "meta [--sei] [--gpx|--csv] FILE...   GPS and G-sensor records of clips"},
#elif defined(OVRANO_HAVE_META_COMMAND)
    {"meta", &RunMetaCommand, "meta [--sei] [--gpx|--csv] FILE...   GPS and G-sensor records of clips"},
#endif
#ifdef OVRANO_HAVE_CATALOG_COMMAND
    {"catalog", &RunCatalogCommand,
     "catalog FOLDER... [--sort date|name]... [--group PATH] [--details]   the clips a scan accepts"},
#endif
#ifdef OVRANO_HAVE_EVENTS_COMMAND
    {"events", &RunEventsCommand,
     "events FOLDER [--kind K,...] [--min-strength X] [--no-cache]   impacts, hard braking, turns, camera events"},
    {"trips", &RunTripsCommand, "trips FOLDER [--no-cache]   each trip's times, distance, speeds and events"},
#endif
#if defined(OVRANO_HAVE_PLAY_COMMAND) && defined(OVRANO_LIGHT_TOOL)
    {"play", &RunInAvTool,
     "play [--rear FILE] [--speed R] [--seek S] [--pause-at S] [--step N] [--seconds N] FILE   headless playback"},
#elif defined(OVRANO_HAVE_PLAY_COMMAND)
    {"play", &RunPlayCommand,
     "play [--rear FILE] [--speed R] [--seek S] [--pause-at S] [--step N] [--seconds N] FILE   headless playback"},
#endif
#if defined(OVRANO_HAVE_EXPORT_COMMAND) && defined(OVRANO_LIGHT_TOOL)
    {"export", &RunInAvTool, kExportLine},
#elif defined(OVRANO_HAVE_EXPORT_COMMAND)
    {"export", &RunExportCommand, kExportLine},
#endif
};

// Lists the compiled-in commands in table order. Exit status is 0 when help was asked for on
// stdout and 2 for misuse reported on stderr.
int Usage(FILE* out) {
  std::fprintf(out, "usage: ovrano COMMAND ...\n");
  for (const Command& c : kCommands) std::fprintf(out, "  ovrano %s\n", c.usage);
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) return Usage(stdout);
  // Linear search by exact name. The handler's argv[0] is the command name, which RunInAvTool
  // relies on.
  for (const Command& c : kCommands)
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "ovrano: unknown command '%s'\n", argv[1]);
  return Usage(stderr);
}
