// The small sample card's clips as its manifest (card.json) describes them.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct CardClip {
  std::string path;  // absolute
  nlohmann::json entry;
};

// The card's folder; empty when it was not made.
std::string CardDir();
// The first clip whose description contains `words` (empty path when there is none).
CardClip FindClip(const std::string& words);
// Copies a file; false on failure.
bool CopyFile(const std::string& from, const std::string& to);
std::string TempPath(const std::string& name);
