// ovrano catalog on a card of other cameras: the five common cameras' names are all listed, each
// record says its family, kind, position and set, and --group gives the whole set.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TempDir.h"

namespace {

// Wraps s in single quotes for the shell and turns each embedded quote into '\'' (close the quote,
// add an escaped quote, reopen), so it's becomes 'it'\''s' and reaches the program as one
// argument.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the catalog command with quoted arguments, throws away its error output, and parses each
// output line as JSON; a line that is not JSON becomes a discarded value instead of throwing. If
// popen fails, *status is left unchanged; if the program did not exit normally, it is -1.
std::vector<nlohmann::json> RunCatalog(const std::vector<std::string>& args, int* status) {
  std::string cmd = Quote(OVRANO_BIN) + " catalog";
  for (const std::string& a : args) cmd += ' ' + Quote(a);
  cmd += " 2>/dev/null";
  std::vector<nlohmann::json> lines;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return lines;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = ::pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  // A trailing newline ends the loop with pos equal to out.size(), so no empty line is parsed;
  // output without a final newline still gives its last line through the npos case.
  for (size_t pos = 0; pos < out.size();) {
    const size_t end = out.find('\n', pos);
    lines.push_back(nlohmann::json::parse(out.substr(pos, end - pos), nullptr, false));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return lines;
}

TEST(CameraCatalogCommand, FiveCommonCamerasAreListedWithFamilyKindPositionAndSet) {
  TempDir dir;
  const std::map<std::string, std::string> families = {
      {"Record/20240501_101500_NF.mp4", "BlackVue"},
      {"Normal/Front/NO20191130-120156-000121.MP4", "70mai"},
      {"DCIM/Movie/2024_0501_101500_0001F.MP4", "Viofo"},
      {"TeslaCam/RecentClips/2024-05-01_10-15-00-front.mp4", "Tesla"},
      {"DCIM/100GOPRO/GX010001.MP4", "GoPro"},
  };
  // One clip per family, each in the folder layout its camera uses.
  for (const auto& [rel, family] : families) dir.Touch(rel);
  int status = -1;
  const auto lines = RunCatalog({dir.path()}, &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(lines.size(), families.size());
  for (const auto& j : lines) {
    // Removes the scanned folder and its slash, so each record is matched by its path relative to
    // the card.
    const std::string rel = j.value("path", "").substr(dir.path().size() + 1);
    SCOPED_TRACE(rel);
    ASSERT_TRUE(families.count(rel));
    EXPECT_EQ(j.value("family", ""), families.at(rel));
    EXPECT_EQ(j.value("kind", ""), "Normal");
    EXPECT_EQ(j.value("position", ""), "front");
    EXPECT_FALSE(j.value("set", "").empty());
  }
}

TEST(CameraCatalogCommand, GroupGivesTheWholeSetInChannelOrder) {
  TempDir dir;
  const std::string base = "TeslaCam/SavedClips/2024-05-01_10-16-00/2024-05-01_10-15-00-";
  // The five Tesla cameras are created out of channel order, so the expected group order can only
  // come from the catalogue.
  for (const char* cam : {"right_repeater", "left_pillar", "back", "front", "left_repeater"}) dir.Touch(base + cam + ".mp4");
  dir.Touch("Record/20240501_101500_NR.mp4");
  dir.Touch("Record/20240501_101500_NF.mp4");
  const auto P = [&](const std::string& rel) { return dir.path() + "/" + rel; };
  struct Case {
    std::string selected;
    std::vector<std::string> paths;
  };
  // The back camera's group lists the four channel cameras by channel and leaves the pillar out;
  // the BlackVue rear brings its front first.
  const Case cases[] = {
      {P(base + "back.mp4"),
       {P(base + "front.mp4"), P(base + "back.mp4"), P(base + "left_repeater.mp4"), P(base + "right_repeater.mp4")}},
      {P(base + "left_pillar.mp4"), {P(base + "left_pillar.mp4")}},
      {P("Record/20240501_101500_NR.mp4"), {P("Record/20240501_101500_NF.mp4"), P("Record/20240501_101500_NR.mp4")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    int status = -1;
    const auto lines = RunCatalog({dir.path(), "--group", c.selected}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["paths"].get<std::vector<std::string>>(), c.paths);
    EXPECT_EQ(lines[0]["count"], c.paths.size());
  }
  // Every record of the Tesla set names the same set and its channel; the pillar plays alone (-1).
  int status = -1;
  std::map<std::string, int> channels;
  std::string set;
  for (const auto& j : RunCatalog({dir.path()}, &status)) {
    if (j.value("family", "") != "Tesla") continue;
    // The first Tesla record's set becomes the reference that every other Tesla record must match.
    if (set.empty()) set = j.value("set", "");
    EXPECT_EQ(j.value("set", ""), set);
    EXPECT_EQ(j.value("kind", ""), "Event");
    // A default of 9 marks a record without a channel field, so a missing field fails the map
    // comparison instead of passing as channel 0.
    channels[j.value("position", "")] = j.value("channel", 9);
  }
  EXPECT_EQ(channels, (std::map<std::string, int>{
                          {"front", 0}, {"back", 1}, {"left_repeater", 2}, {"right_repeater", 3}, {"left_pillar", -1}}));
}

TEST(CameraCatalogCommand, DetailsNameTheCardsOwnClipsToo) {
  TempDir dir;
  dir.Touch("NOML/NOML0001_20200101_120000_f.mp4");
  dir.Touch("NOML/NOML0001_20200101_120000_r.mp4");
  int status = -1;
  const auto lines = RunCatalog({dir.path(), "--details"}, &status);
  ASSERT_EQ(status, 0);
  // Records come in descending file name order, so the rear clip (_r) comes before the front clip
  // (_f) of the same moment.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].value("family", ""), "own");
  EXPECT_EQ(lines[0].value("position", ""), "rear");
  EXPECT_EQ(lines[1].value("position", ""), "front");
  EXPECT_EQ(lines[0].value("set", ""), lines[1].value("set", ""));
}

}  // namespace
