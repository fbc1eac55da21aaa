#include "CardClips.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
  nlohmann::json card = nlohmann::json::parse(in, nullptr, false);
  if (card.is_discarded()) return clip;
  for (const auto& f : card["files"]) {
    if (!f.contains("description") || !f.contains("path")) continue;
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
  std::string dir = std::filesystem::temp_directory_path().string() + "/ovrano-player-tests-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}
