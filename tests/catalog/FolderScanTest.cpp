#include <gtest/gtest.h>

#include <sys/stat.h>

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

}  // namespace
