// The generated sample card: a scan must catalogue exactly the clips its manifest names, with the
// fields the manifest gives.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "FileManage.h"
#include "FolderScan.h"

namespace {

// The sample card's folder, fixed at build time; its card.json lists every file, whether the scan
// should offer and catalogue it, and the record it should produce.
const std::string kCard = OVRANO_TEST_CARD_DIR;

std::string CardPath(const nlohmann::json& rel) {
  std::string path = kCard;
  path += '/';
  path += rel.get<std::string>();
  return path;
}

// Parses without exceptions: a missing or broken manifest gives a discarded value, and each test
// asserts against that first.
nlohmann::json Manifest() {
  std::ifstream in(kCard + "/card.json");
  return nlohmann::json::parse(in, nullptr, false);
}

TEST(SampleCard, ScanCataloguesExactlyTheManifestsClips) {
  const nlohmann::json manifest = Manifest();
  ASSERT_FALSE(manifest.is_discarded()) << "no manifest in " << kCard;
  std::map<std::string, nlohmann::json> expected;
  int offered = 0;
  for (const auto& f : manifest["files"]) {
    if (f["offered"].get<bool>()) ++offered;
    // Keyed by full path, as the records are; the value holds the manifest's expected record
    // fields.
    if (f["catalogued"].get<bool>()) expected[CardPath(f["path"])] = f["name"];
  }
  ASSERT_FALSE(expected.empty());

  CFileManage catalogue;
  // The scan's return value is checked against the files the manifest marks as offered, which can
  // be more than the catalogued ones.
  EXPECT_EQ(ScanCardFolder(catalogue, kCard), offered);
  // With the counts equal and every record found in the map below, the catalogue holds exactly the
  // expected paths.
  ASSERT_EQ(catalogue.GetCount(), static_cast<int>(expected.size()));
  for (const RecordingFile& r : catalogue) {
    SCOPED_TRACE(r.path);
    const auto it = expected.find(r.path);
    ASSERT_NE(it, expected.end());
    const nlohmann::json& n = it->second;
    EXPECT_EQ(r.kind, n["kind"]);
    EXPECT_EQ(r.date, n["date"]);
    EXPECT_EQ(r.timeLabel, n["timeLabel"]);
    EXPECT_EQ(r.fileName, n["fileName"]);
    EXPECT_EQ(r.cameraCode, n["cameraCode"]);
    EXPECT_EQ(r.groupKey, n["groupKey"]);
  }
}

TEST(SampleCard, CatalogCommandListsTheSameClips) {
  const nlohmann::json manifest = Manifest();
  ASSERT_FALSE(manifest.is_discarded());
  std::map<std::string, std::string> expected;  // path -> fileName
  for (const auto& f : manifest["files"])
    if (f["catalogued"].get<bool>())
      expected[CardPath(f["path"])] = f["name"]["fileName"].get<std::string>();

  std::string cmd = "'";
  cmd += OVRANO_BIN;
  cmd += "' catalog '";
  cmd += kCard;
  cmd += "'";
  // Standard error is not redirected here; only standard output is read and parsed as JSON lines.
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = ::pclose(p);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);

  std::map<std::string, std::string> listed;
  std::string previousName;
  size_t pos = 0;
  while (pos < out.size()) {
    const size_t end = out.find('\n', pos);
    const auto j = nlohmann::json::parse(out.substr(pos, end - pos), nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    const std::string name = j["fileName"];
    // Descending file names, as the catalogue keeps them after a scan.
    if (!previousName.empty()) {
      EXPECT_GE(previousName, name);
    }
    previousName = name;
    listed[j["path"]] = name;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  // Compares path to file name over the whole set, so an extra, missing or differently named clip
  // fails.
  EXPECT_EQ(listed, expected);
}

}  // namespace
