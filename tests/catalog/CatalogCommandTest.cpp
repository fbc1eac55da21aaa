// The ovrano catalog command, run as a program.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TempDir.h"

namespace {

// status stays -1 when the command could not be started or was ended by a signal.
struct CommandRun {
  int status = -1;
  std::vector<nlohmann::json> lines;
};

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// With json false, parsing is skipped; this is for output such as --help that is not one JSON
// object per line. Otherwise each line that fails to parse fails the test at the point where it is
// read.
CommandRun Catalog(const std::vector<std::string>& args, bool json = true) {
  std::string cmd = Quote(OVRANO_BIN) + " catalog";
  for (const std::string& a : args) {
    cmd += ' ';
    cmd += Quote(a);
  }
  cmd += " 2>/dev/null";
  CommandRun run;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return run;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = ::pclose(p);
  run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  size_t pos = 0;
  while (json && pos < out.size()) {
    const size_t end = out.find('\n', pos);
    const std::string line = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    run.lines.push_back(nlohmann::json::parse(line, nullptr, false));
    EXPECT_FALSE(run.lines.back().is_discarded()) << line;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return run;
}

// An absent key reads as "<missing>", so a record that lacks a field shows up in the comparison
// instead of being skipped.
std::vector<std::string> Field(const CommandRun& run, const char* key) {
  std::vector<std::string> out;
  for (const auto& j : run.lines) out.push_back(j.value(key, std::string("<missing>")));
  return out;
}

using Strings = std::vector<std::string>;

class CatalogCommand : public ::testing::Test {
 protected:
  // Five clips: the front and rear of one NOML moment, a second NOML clip, an EVGS clip, and one
  // NOML clip in a folder named other. A scan of the root does not catalogue that last clip (four
  // records below), but a scan naming other/ itself does.
  void SetUp() override {
    dir.Touch("NOML/NOML0001_20200101_120000_f.mp4");
    dir.Touch("NOML/NOML0001_20200101_120000_r.mp4");
    dir.Touch("NOML/NOML0002_20191231_235959_f.mp4");
    dir.Touch("evgs/EVGS0003_20200102_080000_f.MOV");
    dir.Touch("other/NOML0004_20200103_000000_f.mp4");
  }
  std::string P(const std::string& rel) const { return dir.path() + "/" + rel; }
  TempDir dir;
};

TEST_F(CatalogCommand, PrintsEveryRecordWithItsFieldsInCatalogueOrder) {
  const CommandRun run = Catalog({dir.path()});
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 4u);
  // Descending lower-cased file name order: noml0002 before noml0001_..._r, then noml0001_..._f,
  // then evgs0003.
  EXPECT_EQ(Field(run, "path"), (Strings{P("NOML/NOML0002_20191231_235959_f.mp4"), P("NOML/NOML0001_20200101_120000_r.mp4"),
                                         P("NOML/NOML0001_20200101_120000_f.mp4"), P("evgs/EVGS0003_20200102_080000_f.MOV")}));
  // Both sides are dumped from parsed JSON, whose keys nlohmann::json keeps sorted, so this
  // compares every field and value but not the printed key order. The file name comes out
  // lower-cased, and the camera code keeps the extension's dot (f.).
  const nlohmann::json& j = run.lines[3];
  EXPECT_EQ(j.dump(), nlohmann::json::parse(R"({"path":")" + P("evgs/EVGS0003_20200102_080000_f.MOV") +
                                            R"(","kind":"EVGS","date":"2020.01.02","timeLabel":"08:00:00_0003_f",)"
                                            R"("fileName":"evgs0003_20200102_080000_f.mov","cameraCode":"f.",)"
                                            R"("groupKey":"evgs0003_20200102_080000"})")
                          .dump());
}

TEST_F(CatalogCommand, SortRequestsFlipLikeTheListHeader) {
  struct Case {
    Strings sorts;
    Strings dates;
  };
  // Each --sort request toggles its key's direction, like clicking a list header. date once gives
  // newest first and twice gives oldest first. name orders by time label (08:00 first on the first
  // request) and flips on a second request. name then date leaves the date toggle at its first
  // state.
  const Case cases[] = {
      {{"date"}, {"2020.01.02", "2020.01.01", "2020.01.01", "2019.12.31"}},
      {{"date", "date"}, {"2019.12.31", "2020.01.01", "2020.01.01", "2020.01.02"}},
      {{"name"}, {"2020.01.02", "2020.01.01", "2020.01.01", "2019.12.31"}},  // 08:00 < 12:00 < 23:59
      {{"name", "name"}, {"2019.12.31", "2020.01.01", "2020.01.01", "2020.01.02"}},
      {{"name", "date"}, {"2020.01.02", "2020.01.01", "2020.01.01", "2019.12.31"}},
  };
  for (const Case& c : cases) {
    Strings args{dir.path()};
    for (const std::string& s : c.sorts) args.insert(args.end(), {"--sort", s});
    const CommandRun run = Catalog(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Field(run, "date"), c.dates) << testing::PrintToString(c.sorts);
  }
}

TEST_F(CatalogCommand, GroupPrintsThePathsAndTheirCount) {
  // Front and rear of one moment come back together, front first, whichever is asked for.
  const nlohmann::json pair = nlohmann::json::parse(R"({"paths":[")" + P("NOML/NOML0001_20200101_120000_f.mp4") +
                                                    R"(",")" + P("NOML/NOML0001_20200101_120000_r.mp4") +
                                                    R"("],"count":2})");
  for (const char* asked : {"NOML/NOML0001_20200101_120000_r.mp4", "NOML/NOML0001_20200101_120000_f.mp4"}) {
    CommandRun run = Catalog({dir.path(), "--group", P(asked)});
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    EXPECT_EQ(run.lines[0].dump(), pair.dump()) << asked;
  }

  // A clip that is not in the scanned catalogue has no group, and the command exits with 1.
  EXPECT_EQ(Catalog({dir.path(), "--group", P("other/NOML0004_20200103_000000_f.mp4")}).status, 1);
}

TEST_F(CatalogCommand, SeveralFoldersMakeOneCatalogueAndMissingOnesAreSkipped) {
  // other/ gives one record, the missing folder none and the root four.
  const CommandRun run = Catalog({P("other"), dir.path() + "/missing", dir.path()});
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(run.lines.size(), 5u);
}

TEST_F(CatalogCommand, BytesThatAreNotUtf8AreEscapedNeverDropped) {
  TempDir odd;
  odd.Touch("NOML/NOML0005_20200101_120000_\xff.mp4");
  odd.Touch("a\\b/NOML/NOML0006_20200101_120000_\xc3\xa9.mp4");
  const CommandRun run = Catalog({odd.path(), odd.path() + "/a\\b"});
  ASSERT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 2u);
  // The folder name's backslash is escaped as \x5C, so an escape in the output cannot be mistaken
  // for a literal backslash. é is valid UTF-8 and passes through unchanged.
  EXPECT_EQ(run.lines[0]["path"], odd.path() + "/a\\x5Cb/NOML/NOML0006_20200101_120000_\xc3\xa9.mp4");
  EXPECT_EQ(run.lines[0]["cameraCode"], "\xc3\xa9");
  // The time label takes only the first byte of the camera code, which splits é, and that lone
  // byte is escaped.
  EXPECT_EQ(run.lines[0]["timeLabel"], "12:00:00_0006_\\xC3");
  EXPECT_EQ(run.lines[1]["path"], odd.path() + "/NOML/NOML0005_20200101_120000_\\xFF.mp4");
  // The invalid byte 0xFF is written as \xFF, and the camera code still carries the extension's
  // dot.
  EXPECT_EQ(run.lines[1]["cameraCode"], "\\xFF.");
}

TEST(CatalogCommandArgs, BadUsageExitsWithTwo) {
  // Exits with 2 for no folder, --sort without a key, an unknown sort key and an unknown option;
  // --help exits with 0, and its text is not parsed as JSON.
  EXPECT_EQ(Catalog({}).status, 2);
  EXPECT_EQ(Catalog({"/tmp", "--sort"}).status, 2);
  EXPECT_EQ(Catalog({"/tmp", "--sort", "size"}).status, 2);
  EXPECT_EQ(Catalog({"/tmp", "--frobnicate"}).status, 2);
  EXPECT_EQ(Catalog({"--help"}, false).status, 0);
}

}  // namespace
