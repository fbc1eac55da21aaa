#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <future>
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
  const BelongsToClip all = [](const std::string&) { return true; };
  for (const Case& c : cases)
    EXPECT_EQ(FilesToBackUp(c.current, c.folder, c.channelFiles, c.channels, all), c.expected) << c.name;
}

// The "_F_" / "_R_" name is only a candidate: a partner the catalogue does not hold under the
// playing clip (a planted link, a stray file) is not copied.
TEST(BackupRules, APartnerOutsideTheCatalogueIsNotCopied) {
  const std::vector<std::string> playing{"/c/NOML/REC_F_0001.mp4"};
  const BelongsToClip none = [](const std::string&) { return false; };
  EXPECT_EQ(FilesToBackUp(playing[0], "/c/NOML", playing, 2, none), playing);
  EXPECT_EQ(FilesToBackUp(playing[0], "/c/NOML", playing, 2, nullptr), playing);
  std::vector<std::string> asked;
  const BelongsToClip record = [&asked](const std::string& p) {
    asked.push_back(p);
    return true;
  };
  FilesToBackUp(playing[0], "/c/NOML", playing, 2, record);
  EXPECT_EQ(asked, std::vector<std::string>{"/c/NOML/REC_R_0001.mp4"});
}

TEST(BackupRules, PartnerAndNames) {
  EXPECT_EQ(FrontRearPartner("/a/X_F_Y_F_.mp4"), "/a/X_R_Y_R_.mp4");
  EXPECT_EQ(FrontRearPartner("/a_F_/x_r.mp4"), "");  // only the file name counts
  EXPECT_EQ(FileNameOf("/a/b/c.mp4"), "c.mp4");
  EXPECT_EQ(FileNameOf("C:\\a\\c.mp4"), "c.mp4");
}

TEST(BackupRules, TheBackupFolderIsNeverTheSystemRootOrASharedFolder) {
  const SharedCheck shared = [](const std::string& f) { return f == "/tmp" || f == "/var/tmp/x"; };
  struct Case {
    const char* mount;
    const char* opened;
    const char* expected;  // "" when refused
  } cases[] = {
      {"/media/card", "/media/card/DCIM", "/media/card/Backup"},
      {"/media/card/", "/media/card", "/media/card/Backup"},
      {"/", "/home/u/card", "/home/u/card/Backup"},       // not /Backup
      {"/tmp", "/tmp/card", "/tmp/card/Backup"},          // a shared /tmp: beside the opened folder
      {"/", "/tmp", ""},                                  // the opened folder is shared itself
      {"/", "", ""},
      {"/", "/", ""},
      {"", "relative/card", ""},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(BackupFolderFor(c.mount, c.opened, shared, &why), c.expected) << c.mount << " " << c.opened;
    if (!*c.expected) {
      EXPECT_FALSE(why.empty());
    }
  }
}

TEST(BackupRules, CopiesAndOverwritesAnOlderCopy) {
  TempFolder t;
  const std::string name = "NOML0001 \xff\xfe_f.mp4";  // a space and bytes that are not UTF-8
  const std::string src = t.path + "/" + name;
  const std::string folder = t.path + "/Backup";
  ASSERT_TRUE(EnsureFolder(folder, nullptr));
  WriteFile(src, std::string(3 << 20, 'a') + "first");
  ASSERT_EQ(SafeCopy(src, folder, t.path).status, CopyResult::kCopied);
  EXPECT_EQ(ReadFile(folder + "/" + name), ReadFile(src));
  WriteFile(src, "second, shorter");
  const CopyResult again = SafeCopy(src, folder, t.path);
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
  ASSERT_EQ(SafeCopy(src, folder, t.path).status, CopyResult::kCopied);
  WriteFile(src, std::string(256 << 10, 'n'));

  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 << 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const CopyResult r = SafeCopy(src, folder, t.path);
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
  const CopyResult r = SafeCopy(t.path + "/gone.mp4", folder, t.path);
  EXPECT_EQ(r.status, CopyResult::kSourceMissing);
  EXPECT_EQ(ReadFile(folder + "/gone.mp4"), "old");
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"gone.mp4"});
  // A folder given as the source is a failure, not a copy.
  EXPECT_EQ(SafeCopy(t.path, folder, t.path).status, CopyResult::kRefused);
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

// A card made hostile: a partner name that links to a file in the user's home, a camera folder
// that links out of the card, a named pipe, a folder, and a Backup folder that is a link. Nothing
// outside the card is read or written, and nothing blocks.
TEST(BackupRules, AHostileCardStaysOnTheCard) {
  TempFolder t;
  const std::string card = t.path + "/card", home = t.path + "/home";
  fs::create_directories(card + "/NOML");
  fs::create_directories(home + "/out");
  WriteFile(card + "/NOML/clip_f.mp4", "front");
  WriteFile(home + "/secret", "the user's own");
  WriteFile(home + "/victim", "keep me");
  fs::create_symlink(home + "/secret", card + "/NOML/clip_r.mp4");
  fs::create_symlink(home, card + "/EVGS");
  ASSERT_EQ(::mkfifo((card + "/NOML/pipe_r.mp4").c_str(), 0600), 0);
  fs::create_directories(card + "/NOML/dir_r.mp4");
  const std::string backupFolder = card + "/Backup";
  ASSERT_TRUE(EnsureFolder(backupFolder, nullptr));
  // A copy of the same name that is a link into the home: replaced as a name, the target untouched.
  fs::create_symlink(home + "/victim", backupFolder + "/clip_f.mp4");

  struct Case {
    const char* source;
    CopyResult::Status expected;
  } cases[] = {
      {"/NOML/clip_r.mp4", CopyResult::kRefused},  // a link to a file in the home
      {"/EVGS/secret", CopyResult::kRefused},       // a file in a linked folder
      {"/NOML/pipe_r.mp4", CopyResult::kRefused},   // a named pipe: refused at once
      {"/NOML/dir_r.mp4", CopyResult::kRefused},
      {"/NOML/../../home/secret", CopyResult::kRefused},
      {"/NOML/none_r.mp4", CopyResult::kSourceMissing},
      {"/NOML/clip_f.mp4", CopyResult::kCopied},
  };
  for (const Case& c : cases) {
    auto copy = std::async(std::launch::async, [&] { return SafeCopy(card + c.source, backupFolder, card); });
    if (copy.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << c.source << " blocked";
      // Let the blocked open go so the test can end.
      const int fd = ::open((card + "/NOML/pipe_r.mp4").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    const CopyResult r = copy.get();
    EXPECT_EQ(r.status, c.expected) << c.source << ": " << r.error;
  }
  EXPECT_EQ(Entries(backupFolder), std::vector<std::string>{"clip_f.mp4"});
  EXPECT_FALSE(fs::is_symlink(backupFolder + "/clip_f.mp4"));
  EXPECT_EQ(ReadFile(backupFolder + "/clip_f.mp4"), "front");
  EXPECT_EQ(ReadFile(home + "/victim"), "keep me");
  EXPECT_EQ(ReadFile(home + "/secret"), "the user's own");

  // A Backup folder that is a link to a folder of the user's: refused, nothing written there.
  const std::string linkedCard = t.path + "/card2";
  fs::create_directories(linkedCard + "/NOML");
  WriteFile(linkedCard + "/NOML/clip_f.mp4", "front");
  fs::create_symlink(home + "/out", linkedCard + "/Backup");
  std::string error;
  EXPECT_FALSE(EnsureFolder(linkedCard + "/Backup", &error));
  EXPECT_NE(error.find("not a real folder"), std::string::npos) << error;
  EXPECT_EQ(SafeCopy(linkedCard + "/NOML/clip_f.mp4", linkedCard + "/Backup", linkedCard).status, CopyResult::kFailed);
  EXPECT_TRUE(fs::is_empty(home + "/out"));
}

}  // namespace
