#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rules/Backup.h"

namespace fs = std::filesystem;
using namespace backup;

namespace {

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::temp_directory_path() / "backup-test-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string path;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BackupRules, FilesOfTheClip) {
  struct Case {
    const char* name;
    std::string current, folder;
    std::vector<std::string> channelFiles;
    int channels;
    std::vector<std::string> expected;
  } cases[] = {
      {"one channel", "/card/NOML/NOML0001_20240101_120000_AA_f.mp4", "/card/NOML",
       {"NOML0001_20240101_120000_AA_f.mp4"}, 1, {"/card/NOML/NOML0001_20240101_120000_AA_f.mp4"}},
      {"front and rear files given to the player: both, whatever their names",
       "/card/NOML/NOML0001_20240101_120000_AA_f.mp4",
       "/card/NOML",
       {"NOML0001_20240101_120000_AA_f.mp4", "NOML0001_20240101_120000_AA_r.mp4"},
       2,
       {"/card/NOML/NOML0001_20240101_120000_AA_f.mp4", "/card/NOML/NOML0001_20240101_120000_AA_r.mp4"}},
      {"two streams in one file: once", "/card/EVGS/a_f.mp4", "/card/EVGS", {"a_f.mp4", "a_f.mp4"}, 2,
       {"/card/EVGS/a_f.mp4"}},
      {"the _F_ rule still finds the rear file", "/c/NOML/REC_F_0001.mp4", "/c/NOML", {"REC_F_0001.mp4"}, 2,
       {"/c/NOML/REC_F_0001.mp4", "/c/NOML/REC_R_0001.mp4"}},
      {"and the _R_ rule the front one", "/c/NOML/REC_R_0001.mp4", "/c/NOML", {"/c/NOML/REC_R_0001.mp4"}, 2,
       {"/c/NOML/REC_R_0001.mp4", "/c/NOML/REC_F_0001.mp4"}},
      {"an F in a folder name changes nothing", "/Front/NOML/x_r.mp4", "/Front/NOML", {"x_r.mp4", "x_f.mp4"}, 2,
       {"/Front/NOML/x_r.mp4", "/Front/NOML/x_f.mp4"}},
      {"no rule for one channel", "/c/REC_F_1.mp4", "/c", {"REC_F_1.mp4"}, 1, {"/c/REC_F_1.mp4"}},
      {"empty channels are skipped", "/c/a b.mp4", "/c", {"a b.mp4", "", "", ""}, 4, {"/c/a b.mp4"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FilesToBackUp(c.current, c.folder, c.channelFiles, c.channels), c.expected) << c.name;
}

TEST(BackupRules, PartnerAndNames) {
  EXPECT_EQ(FrontRearPartner("/a/X_F_Y_F_.mp4"), "/a/X_R_Y_R_.mp4");
  EXPECT_EQ(FrontRearPartner("/a_F_/x_r.mp4"), "");  // only the file name counts
  EXPECT_EQ(FileNameOf("/a/b/c.mp4"), "c.mp4");
  EXPECT_EQ(FileNameOf("C:\\a\\c.mp4"), "c.mp4");
  EXPECT_EQ(BackupFolderFor("/media/card"), "/media/card/Backup");
  EXPECT_EQ(BackupFolderFor("/"), "/Backup");
}

TEST(BackupRules, CopiesAndOverwritesAnOlderCopy) {
  TempFolder t;
  const std::string name = "NOML0001 \xff\xfe_f.mp4";  // a space and bytes that are not UTF-8
  const std::string src = t.path + "/" + name;
  const std::string folder = t.path + "/Backup";
  ASSERT_TRUE(EnsureFolder(folder, nullptr));
  WriteFile(src, std::string(3 << 20, 'a') + "first");
  ASSERT_EQ(SafeCopy(src, folder).status, CopyResult::kCopied);
  EXPECT_EQ(ReadFile(folder + "/" + name), ReadFile(src));
  WriteFile(src, "second, shorter");
  const CopyResult again = SafeCopy(src, folder);
  ASSERT_EQ(again.status, CopyResult::kCopied) << again.error;
  EXPECT_EQ(ReadFile(folder + "/" + name), "second, shorter");
  EXPECT_EQ(Entries(folder), std::vector<std::string>{name});  // no temporary file left
}

// A write that fails half way, as on a full disk: the file size limit makes write() fail with
// EFBIG once the temporary file reaches it.
TEST(BackupRules, AFailedCopyKeepsTheOlderCopyAndLeavesNoTemporary) {
  TempFolder t;
  const std::string src = t.path + "/clip_f.mp4";
  const std::string folder = t.path + "/Backup";
  ASSERT_TRUE(EnsureFolder(folder, nullptr));
  WriteFile(src, "good old copy");
  ASSERT_EQ(SafeCopy(src, folder).status, CopyResult::kCopied);
  WriteFile(src, std::string(256 << 10, 'n'));

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 << 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const CopyResult r = SafeCopy(src, folder);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(r.status, CopyResult::kFailed);
  EXPECT_NE(r.error.find("cannot write"), std::string::npos) << r.error;
  EXPECT_EQ(ReadFile(folder + "/clip_f.mp4"), "good old copy");
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"clip_f.mp4"});
}

TEST(BackupRules, SafeWriteReplacesWholeOrNotAtAll) {
  TempFolder t;
  const std::string path = t.path + "/cap ture.jpg";
  WriteFile(path, "older");
  const std::string bytes(8192, 'j');
  std::string error;
  {
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 2048;  // the disk fills after 2 KB
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = SafeWriteFile(path, bytes.data(), bytes.size(), &error);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
  }
  EXPECT_EQ(ReadFile(path), "older");
  EXPECT_EQ(Entries(t.path), std::vector<std::string>{"cap ture.jpg"});
  EXPECT_FALSE(SafeWriteFile(t.path + "/no such folder/x.jpg", "x", 1, &error));
  EXPECT_NE(error.find("no such folder"), std::string::npos) << error;
  ASSERT_TRUE(SafeWriteFile(path, bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(ReadFile(path), bytes);
  EXPECT_EQ(Entries(t.path), std::vector<std::string>{"cap ture.jpg"});
}

TEST(BackupRules, VanishedSourceTouchesNothing) {
  TempFolder t;
  const std::string folder = t.path + "/Backup";
  ASSERT_TRUE(EnsureFolder(folder, nullptr));
  WriteFile(folder + "/gone.mp4", "old");
  const CopyResult r = SafeCopy(t.path + "/gone.mp4", folder);
  EXPECT_EQ(r.status, CopyResult::kSourceMissing);
  EXPECT_EQ(ReadFile(folder + "/gone.mp4"), "old");
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"gone.mp4"});
  // A folder given as the source is a failure, not a copy.
  EXPECT_EQ(SafeCopy(t.path, folder).status, CopyResult::kFailed);
}

TEST(BackupRules, ABackupFolderThatCannotBeMadeIsAnError) {
  TempFolder t;
  // A file where the folder should be: even root cannot make the folder there.
  WriteFile(t.path + "/Backup", "in the way");
  std::string error;
  EXPECT_FALSE(EnsureFolder(t.path + "/Backup", &error));
  EXPECT_NE(error.find(t.path + "/Backup"), std::string::npos) << error;
  EXPECT_FALSE(EnsureFolder(t.path + "/Backup/deeper", &error));
  EXPECT_EQ(ReadFile(t.path + "/Backup"), "in the way");
  EXPECT_TRUE(EnsureFolder(t.path + "/made/here", nullptr));
  EXPECT_TRUE(fs::is_directory(t.path + "/made/here"));
}

}  // namespace
