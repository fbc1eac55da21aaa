// ovrano: the command-line face of the core libraries (metadata, catalogue, headless playback).
#include <cstdio>
#include <cstring>
#include <string>

#include "Commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* usage;
};

const Command kCommands[] = {
#ifdef OVRANO_HAVE_META_COMMAND
    {"meta", &RunMetaCommand, "meta [--sei] [--gpx|--csv] FILE...   GPS and G-sensor records of clips"},
#endif
#ifdef OVRANO_HAVE_CATALOG_COMMAND
    {"catalog", &RunCatalogCommand, "catalog FOLDER... [--sort date|name]... [--group PATH]   the clips a scan accepts"},
#endif
#ifdef OVRANO_HAVE_PLAY_COMMAND
    {"play", &RunPlayCommand,
     "play [--rear FILE] [--speed R] [--seek S] [--pause-at S] [--step N] [--seconds N] FILE   headless playback"},
#endif
};

int Usage(FILE* out) {
  std::fprintf(out, "usage: ovrano COMMAND ...\n");
  for (const Command& c : kCommands) std::fprintf(out, "  ovrano %s\n", c.usage);
  return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage(stderr);
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) return Usage(stdout);
  for (const Command& c : kCommands)
    if (!std::strcmp(argv[1], c.name)) return c.run(argc - 1, argv + 1);
  std::fprintf(stderr, "ovrano: unknown command '%s'\n", argv[1]);
  return Usage(stderr);
}
