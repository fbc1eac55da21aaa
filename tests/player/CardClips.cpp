/*
 * Helpers for the player tests. They find the sample card folder and its clips by the descriptions
 * in card.json. They copy files, and they make clips with the ffmpeg command into a per-process
 * temporary folder. Each clip is made once per run and looked up by name after that.
 */
#include "CardClips.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

// The environment variable overrides the compiled-in folder; the result is empty when that folder
// has no card.json.
std::string CardDir() {
  std::string dir = OVRANO_TEST_CARD_DIR;
  if (const char* env = std::getenv("OVRANO_TEST_CARD_DIR")) dir = env;
  return std::filesystem::exists(dir + "/card.json") ? dir : std::string();
}

CardClip FindClip(const std::string& words) {
  CardClip clip;
  const std::string dir = CardDir();
  if (dir.empty()) return clip;
  std::ifstream in(dir + "/card.json");
  // Parsing with exceptions off turns a bad manifest into a discarded value instead of a throw, so
  // FindClip returns an empty clip.
  nlohmann::json card = nlohmann::json::parse(in, nullptr, false);
  if (card.is_discarded()) return clip;
  for (const auto& f : card["files"]) {
    if (!f.contains("description") || !f.contains("path")) continue;
    // The first entry whose description contains the words as a substring wins. Its path is taken
    // relative to the card folder.
    if (f["description"].get<std::string>().find(words) == std::string::npos) continue;
    clip.path = dir + "/" + f["path"].get<std::string>();
    clip.entry = f;
    return clip;
  }
  return clip;
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

std::string TempPath(const std::string& name) {
  // The pid in the folder name keeps concurrent test runs apart.
  std::string dir = std::filesystem::temp_directory_path().string() + "/ovrano-player-tests-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

std::string MakeClip(const std::string& name, const std::string& args) {
  // Failures are cached too, as an empty path, so a clip ffmpeg cannot make is not tried again.
  static std::map<std::string, std::string> made;
  if (auto it = made.find(name); it != made.end()) return it->second;
  const std::string path = TempPath(name);
  // The output path is single-quoted for the shell, and stderr is discarded.
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + path + "' 2>/dev/null";
  std::error_code ec;
  // The file_size overload that takes an error code returns -1 on failure, which would pass the >
  // 0 check, so !ec is tested as well.
  const bool ok = std::system(cmd.c_str()) == 0 && std::filesystem::file_size(path, ec) > 0 && !ec;
  return made[name] = ok ? path : std::string();
}

// seconds passes through std::to_string, so the default 2.0 becomes d=2.000000, which ffmpeg
// accepts as a duration.
std::string Source(int w, int h, int fps, double seconds) {
  return "-f lavfi -i testsrc2=d=" + std::to_string(seconds) + ":s=" + std::to_string(w) + "x" + std::to_string(h) +
         ":r=" + std::to_string(fps);
}
