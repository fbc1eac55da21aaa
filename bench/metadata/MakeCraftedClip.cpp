// Writes a clip whose metadata tables declare far more records than any camera writes, for
// measuring what `ovrano meta` holds in memory on it (bench/metadata/crafted-rss.sh).
//   metadata_crafted_clip OUT.mp4 [SAMPLES]      (default 5,000,000: a file of about 40 MB)
//   metadata_crafted_clip OUT.avi SAMPLES         an AVI whose index lists one record SAMPLES times
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "CraftedClips.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.mp4|OUT.avi [SAMPLES]\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  const unsigned long samples = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 5000000ul;
  const bool avi = out.size() > 4 && out.compare(out.size() - 4, 4, ".avi") == 0;
  const fixtures::Bytes bytes = avi ? fixtures::CraftedDatsAvi(static_cast<uint32_t>(samples), static_cast<uint32_t>(samples))
                                    : fixtures::CraftedAmbaMp4(static_cast<uint32_t>(samples));
  std::ofstream(out, std::ios::binary) << bytes;
  std::printf("%s: %lu samples, %zu bytes\n", out.c_str(), samples, bytes.size());
  return 0;
}
