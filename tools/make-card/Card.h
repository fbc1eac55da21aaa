// The sample card: which clips it holds, how each one is made, and the ground-truth manifest.
#pragma once

#include <cstdint>
#include <string>

namespace makecard {

struct CardOptions {
  std::string outDir;
  bool small = false;
  uint64_t seed = 1;
  int jobs = 2;
  bool quiet = false;
};

// Writes the card folder and OUTDIR/card.json. Refuses a non-empty folder that is not a card.
bool MakeCard(const CardOptions& options, std::string* error);

}  // namespace makecard
