#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "FileManage.h"
#include "FolderScan.h"
#include "TempDir.h"

namespace {

struct ExtCase {
  const char* path;
  bool movie;
};

TEST(IsMovieFileName, LastThreeCharactersInAnyCase) {
  const ExtCase cases[] = {
      {"a.mp4", true},  {"a.MP4", true}, {"a.Mov", true}, {"a.AVI", true}, {"/x/y.aVi", true},
      {"a.mpg", false}, {"a.mp4 ", false}, {"a.mp", false}, {"mp4", true}, {"mp", false},
      {"", false},      {"a.m4v", false}, {"a.txt", false},
      // Only the last three characters count, dot or no dot.
      {"clipmov", true}, {"a.xmp4", true},
  };
  for (const ExtCase& c : cases) EXPECT_EQ(IsMovieFileName(c.path), c.movie) << c.path;
}

std::set<std::string> CataloguedPaths(const CFileManage& c) {
  std::set<std::string> out;
  for (const RecordingFile& r : c) out.insert(r.path);
  return out;
}

// A card with camera folders in several letter cases, a foreign folder, nested folders and files
// that are not clips.
class CardScan : public ::testing::Test {
 protected:
  struct Entry {
    const char* rel;
    bool catalogued;
  };
  static constexpr Entry kEntries[] = {
      {"NOML/NOML0001_20200101_120000_f.mp4", true},
      {"NOML/NOML0002_20200101_120100_r.MP4", true},
      {"evgs/EVGS0003_20200101_120200_f.Mov", true},
      {"EvSw/EVSW0004_20200101_120300_f.avi", true},
      {"NOML0006_20200101_120500_f.mp4", true},
      {"NOML/readme.mp4", false},                          // offered, then refused by name
      {"NOML/notes.txt", false},
      {"NOML/deeper/NOML0009_20200101_120900_f.mp4", false},  // one level deep only
      {"Other/NOML0005_20200101_120400_f.mp4", false},
      {"NOMLX/NOML0010_20200101_121000_f.mp4", false},
      {"NOML0007_20200101_120600_f.mpg", false},
  };

  void SetUp() override {
    for (const Entry& e : kEntries) dir.Touch(e.rel);
    dir.Mkdir("NOML/NOML0011_20200101_121100_f.mp4");  // a folder named like a clip
  }
  std::string P(const std::string& rel) const { return dir.path() + "/" + rel; }

  TempDir dir;
  CFileManage catalogue;
};

TEST_F(CardScan, CameraFoldersInAnyCaseThenTheFolderItself) {
  std::vector<std::string> dirs;
  GetDirectoryList(dir.path(), dirs);
  std::sort(dirs.begin(), dirs.end());
  EXPECT_EQ(dirs, (std::vector<std::string>{P("EvSw"), P("NOML"), P("evgs")}));

  const int offered = ScanCardFolder(catalogue, dir.path());
  EXPECT_EQ(offered, 6);  // five clips and readme.mp4
  std::set<std::string> expected;
  for (const Entry& e : kEntries)
    if (e.catalogued) expected.insert(P(e.rel));
  EXPECT_EQ(CataloguedPaths(catalogue), expected);
}

TEST_F(CardScan, CountsPerFolder) {
  EXPECT_EQ(AddMovieFilesInFolder(catalogue, P("NOML")), 3);
  EXPECT_EQ(AddMovieFilesToFileList(catalogue, {P("evgs"), P("EvSw"), P("Other")}), 3);
  EXPECT_EQ(catalogue.GetCount(), 5);
}

TEST_F(CardScan, TrailingSeparatorMakesNoDoubleSlash) {
  ScanCardFolder(catalogue, dir.path() + "/");
  EXPECT_NE(catalogue.GetFileDataNode(P("NOML/NOML0001_20200101_120000_f.mp4")), nullptr);
  EXPECT_NE(catalogue.GetFileDataNode(P("NOML0006_20200101_120500_f.mp4")), nullptr);
}

TEST_F(CardScan, ScanningTwiceAddsNothingNew) {
  ScanCardFolder(catalogue, dir.path());
  const int before = catalogue.GetCount();
  EXPECT_EQ(ScanCardFolder(catalogue, dir.path()), 6);
  EXPECT_EQ(catalogue.GetCount(), before);
}

TEST(FolderScanFailures, MissingOrEmptyFolderGivesNothing) {
  CFileManage catalogue;
  TempDir dir;
  EXPECT_EQ(ScanCardFolder(catalogue, dir.path() + "/does-not-exist"), 0);
  EXPECT_EQ(ScanCardFolder(catalogue, ""), 0);
  EXPECT_EQ(ScanCardFolder(catalogue, dir.path()), 0);
  // A file given as the folder.
  EXPECT_EQ(ScanCardFolder(catalogue, dir.Touch("NOML0001_20200101_120000_f.mp4")), 0);
  EXPECT_EQ(catalogue.GetCount(), 0);
}

TEST(FolderScanFailures, OnlyRegularFilesAreOfferedAndLinksAreFollowed) {
  TempDir dir;
  const std::string d = dir.path();
  const std::string target = dir.Touch("elsewhere/NOML0002_20200101_120100_f.mp4");
  dir.Mkdir("NOML");
  ASSERT_EQ(::mkfifo((d + "/NOML/NOML0001_20200101_120000_f.mp4").c_str(), 0600), 0);
  std::filesystem::create_symlink(d + "/nowhere", d + "/NOML/NOML0003_20200101_120200_f.mp4");
  std::filesystem::create_symlink(target, d + "/NOML/NOML0004_20200101_120300_f.mp4");
  std::filesystem::create_directory_symlink(d + "/elsewhere", d + "/EVGS");
  std::filesystem::create_symlink(d + "/EVSW", d + "/EVSW");  // a loop: cannot be resolved

  CFileManage catalogue;
  EXPECT_EQ(ScanCardFolder(catalogue, d), 2);
  EXPECT_EQ(CataloguedPaths(catalogue), (std::set<std::string>{d + "/NOML/NOML0004_20200101_120300_f.mp4",
                                                               d + "/EVGS/NOML0002_20200101_120100_f.mp4"}));
}

TEST(FolderScanFailures, UnreadableSubFolderIsSkipped) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TempDir dir;
  dir.Touch("NOML/NOML0001_20200101_120000_f.mp4");
  dir.Touch("EVGS/EVGS0001_20200101_120000_f.mp4");
  ASSERT_EQ(::chmod((dir.path() + "/EVGS").c_str(), 0), 0);
  CFileManage catalogue;
  EXPECT_EQ(ScanCardFolder(catalogue, dir.path()), 1);
  ::chmod((dir.path() + "/EVGS").c_str(), 0700);
}

// A link's text is resolved below the opened folder, as the system would resolve it, and followed
// only when it ends inside. The target sits in a hidden folder, so it is read only through the link.
TEST(FolderScanLinks, ResolvedInsideTheCardOrNotFollowed) {
  const std::string clip = "20240501_101600_NF.mp4";
  struct Case {
    const char* what;
    const char* name;  // of the link, in the card's folder "in"
    std::string text;  // "@" stands for the card's resolved path, "^" for its last name
    bool followed;
  } cases[] = {
      {"relative", "L", "../.store/Day", true},
      {"relative with a trailing slash", "L", "../.store/Day/", true},
      {"absolute", "L", "@/.store/Day", true},
      {"above the card and back down its own path", "L", "../../^/.store/Day", true},
      {"through another link inside", "L", "../.store/M", true},
      {"to a clip inside", "20240501_101700_NF.mp4", "../.store/Day/" + clip, true},
      {"to a clip, with a trailing slash", "20240501_101700_NF.mp4", "../.store/Day/" + clip + "/", false},
      {"past a file", "L", "../.store/Day/" + clip + "/..", false},
      {"to the card itself", "L", "..", false},
      {"to the card by its path", "L", "@", false},
      {"off the card", "L", "../../", false},
      {"off the card, absolute", "L", "/", false},
      {"to a sibling named like the card", "L", "../../^x/.store/Day", false},
      {"dangling", "L", "../.store/None", false},
      {"itself", "L", "L", false},
      {"a loop of two", "L", "../.store/Loop", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, sibling;
    const std::string real = std::filesystem::canonical(dir.path()).string();
    const std::string last = std::filesystem::path(real).filename().string();
    dir.Touch(".store/Day/" + clip);
    dir.Mkdir("in");
    std::filesystem::create_directory_symlink("Day", dir.path() + "/.store/M");
    std::filesystem::create_symlink("../in/L", dir.path() + "/.store/Loop");
    // A folder beside the card whose name begins with the card's.
    std::filesystem::create_directory_symlink(sibling.path(), real + "x");
    sibling.Touch(".store/Day/" + clip);
    std::string text;
    for (char ch : c.text) text += ch == '@' ? real : ch == '^' ? last : std::string(1, ch);
    ASSERT_EQ(::symlink(text.c_str(), (dir.path() + "/in/" + c.name).c_str()), 0);

    const ::CardScan scan = ScanCard(dir.path());
    std::set<std::string> paths;
    for (const RecordingFile& r : scan.records) paths.insert(r.path);
    const std::string through = std::string(c.name) == "L" ? dir.path() + "/in/L/" + clip : dir.path() + "/in/" + c.name;
    EXPECT_EQ(paths, c.followed ? std::set<std::string>{through} : std::set<std::string>{});
    std::filesystem::remove(real + "x");
  }
}

// The card opened by a path through a link: a link in it written with that path stays inside.
TEST(FolderScanLinks, AbsoluteLinkByThePathTheCardWasOpenedBy) {
  TempDir dir, elsewhere;
  const std::string clip = "20240501_101600_NF.mp4";
  dir.Touch(".store/Day/" + clip);
  const std::string opened = elsewhere.path() + "/card";
  std::filesystem::create_directory_symlink(dir.path(), opened);
  std::filesystem::create_directory_symlink(opened + "/.store/Day", dir.path() + "/L");
  const ::CardScan scan = ScanCard(opened);
  ASSERT_EQ(scan.records.size(), 1u);
  EXPECT_EQ(scan.records.front().path, opened + "/L/" + clip);
}

// A folder swapped for a link to somewhere off the card after its parent was listed and before it
// is read: nothing from there is listed, and the rest of the card still is.
struct Swap {
  std::string waitFor;  // the folder about to be entered when the swap happens
  std::string swapped;  // the folder replaced by a link off the card
  std::string outside;
  bool done = false;
};
Swap g_swap;

void SwapNow(const std::string& folder) {
  if (g_swap.done || folder != g_swap.waitFor) return;
  g_swap.done = true;
  std::filesystem::rename(g_swap.swapped, g_swap.swapped + ".was");
  std::filesystem::create_directory_symlink(g_swap.outside, g_swap.swapped);
}

TEST(FolderScanLinks, AFolderSwappedForALinkWhileTheWalkRunsLeadsNowhere) {
  struct Case {
    const char* what;
    const char* waitFor;
    const char* swapped;
  } cases[] = {
      {"the folder about to be read", "Trips", "Trips"},
      {"a folder deeper down", "Copy/Day", "Trips/Day"},
      {"the folder above the one about to be read", "Copy/Day", "Trips"},
      {"the target of a link inside the card", "Copy", "Trips"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, outside;
    outside.Touch("20240501_101500_NF.mp4");
    outside.Touch("Day/20240501_101500_NF.mp4");
    dir.Touch("Trips/Day/20240501_101600_NF.mp4");
    dir.Touch("Keep/20240501_101700_NF.mp4");
    std::filesystem::create_directory_symlink("Trips", dir.path() + "/Copy");
    g_swap = {dir.path() + "/" + c.waitFor, dir.path() + "/" + c.swapped, outside.path()};
    g_folderScanBeforeEnter = SwapNow;
    const ::CardScan scan = ScanCard(dir.path());
    g_folderScanBeforeEnter = nullptr;
    EXPECT_TRUE(g_swap.done);
    std::set<std::string> names;
    for (const RecordingFile& r : scan.records) names.insert(std::filesystem::path(r.path).filename().string());
    EXPECT_EQ(names.count("20240501_101500_NF.mp4"), 0u);
    EXPECT_EQ(names.count("20240501_101700_NF.mp4"), 1u);
  }
}

}  // namespace
