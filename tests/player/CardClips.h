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

// A clip made by the ffmpeg command (ARGS before the output file) into the temporary folder, once
// per test run; an empty path when this ffmpeg cannot make it.
std::string MakeClip(const std::string& name, const std::string& args);
// The moving test picture as ffmpeg input arguments.
std::string Source(int w, int h, int fps, double seconds = 2.0);
