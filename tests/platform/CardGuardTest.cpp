/*
 * Tests for path guards that keep card operations inside a chosen folder. IsInside compares paths
 * by whole components. UnlinkUnder and OpenRegularUnder act only on entries under a root and never
 * follow links. OpenRealFolder and CreateExclusive make real folders and new private files.
 * EnsurePrivateFolder, IsOwnPrivateFolder and IsSharedWritable judge a folder by its type, owner
 * and mode. Most calls report failure as false or an empty Fd, and write an errno value through an
 * optional pointer.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/CardGuard.h"

namespace fs = std::filesystem;
using namespace cardguard;

namespace {

// Each test gets a fresh unique folder holding card/NOML and home/Videos, so that links from the
// card can point at user files outside it.
class CardGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "cardguard-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in the buffer itself, which is why it gets the writable
    // tmpl.data() and not a copy.
    dir_ = ::mkdtemp(tmpl.data());
    card_ = dir_ + "/card";
    home_ = dir_ + "/home";
    fs::create_directories(card_ + "/NOML");
    fs::create_directories(home_ + "/Videos");
  }
  void TearDown() override {
    std::error_code ec;
    // Owner permissions are added back before removal so that remove_all can still empty the
    // folder if a test took them away; the error_code overloads keep TearDown from throwing.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  static void Write(const std::string& path, const std::string& bytes) { std::ofstream(path) << bytes; }
  std::string dir_, card_, home_;
};

// "/cardx" and "/car" against "/card" show that a shared prefix is not enough, and trailing
// slashes do not matter. "/" holds every absolute path, while a relative path or an empty root is
// never inside.
TEST(CardGuard, InsideComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* root;
    bool inside;
  } cases[] = {
      {"/card", "/card", true},       {"/card/NOML", "/card", true},  {"/card/NOML/", "/card/", true},
      {"/cardx", "/card", false},     {"/car", "/card", false},       {"/home/u", "/card", false},
      {"/anything", "/", true},       {"relative", "/", false},       {"/card", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsInside(c.path, c.root), c.inside) << c.path << " in " << c.root;
}

// "Select all, delete" on a card whose camera folder links to the user's videos removes nothing
// of the user's; a link on the card goes itself, never its target; a folder stays.
TEST_F(CardGuardTest, UnlinkStaysInsideTheOpenedFolder) {
  // EVGS is a card folder that is really a link to the user's videos, and link_f.mp4 links to a
  // file in home; neither target may be touched.
  Write(home_ + "/Videos/NOML0001_20240101_120000_f.mp4", "the user's video");
  Write(home_ + "/target.mp4", "linked to");
  fs::create_symlink(home_ + "/Videos", card_ + "/EVGS");
  fs::create_symlink(home_ + "/target.mp4", card_ + "/NOML/link_f.mp4");
  Write(card_ + "/NOML/real_f.mp4", "card clip");
  fs::create_directories(card_ + "/NOML/folder_f.mp4");

  struct Case {
    std::string path;
    bool removed;
    int error;
  } cases[] = {
      {card_ + "/EVGS/NOML0001_20240101_120000_f.mp4", false, EXDEV},
      {card_ + "/NOML/../../home/target.mp4", false, EXDEV},
      {card_ + "/NOML/folder_f.mp4", false, EISDIR},
      {card_ + "/NOML/missing_f.mp4", false, ENOENT},
      {card_ + "/NOML/link_f.mp4", true, 0},
      {card_ + "/NOML/real_f.mp4", true, 0},
  };
  for (const Case& c : cases) {
    // err starts at -1, so the check also proves that a successful unlink writes 0.
    int err = -1;
    EXPECT_EQ(UnlinkUnder(card_, c.path, &err), c.removed) << c.path;
    EXPECT_EQ(err, c.error) << c.path;
  }
  EXPECT_TRUE(fs::exists(home_ + "/Videos/NOML0001_20240101_120000_f.mp4"));
  EXPECT_TRUE(fs::exists(home_ + "/target.mp4"));
  // symlink_status looks at the link itself; a plain exists would follow it to home/target.mp4,
  // which must still be there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(card_ + "/NOML/link_f.mp4")));
  EXPECT_FALSE(fs::exists(card_ + "/NOML/real_f.mp4"));
  EXPECT_TRUE(fs::is_directory(card_ + "/NOML/folder_f.mp4"));
  // A root given through a link is the folder it names: files inside it still go.
  fs::create_symlink(card_, dir_ + "/card-link");
  Write(card_ + "/NOML/b_f.mp4", "x");
  // The root is given through a link and the error pointer is null: both are accepted, and the
  // file under the linked folder is removed.
  EXPECT_TRUE(UnlinkUnder(dir_ + "/card-link", dir_ + "/card-link/NOML/b_f.mp4", nullptr));
}

TEST_F(CardGuardTest, OpensOnlyRegularFilesAndNeverBlocks) {
  Write(card_ + "/NOML/a_f.mp4", "clip");
  // A FIFO opened for reading without O_NONBLOCK waits for a writer, so following it would hang
  // the test instead of giving EINVAL.
  ASSERT_EQ(::mkfifo((card_ + "/NOML/pipe_r.mp4").c_str(), 0600), 0);
  fs::create_symlink(card_ + "/NOML/a_f.mp4", card_ + "/NOML/same_r.mp4");
  int err = 0;
  Fd fd = OpenRegularUnder(card_, card_ + "/NOML/a_f.mp4", &err);
  ASSERT_TRUE(fd) << err;
  char buf[8] = {};
  // The 4 bytes of "clip" are read through the returned descriptor, which shows it is open on the
  // real file.
  EXPECT_EQ(::read(fd.get(), buf, sizeof buf), 4);
  EXPECT_FALSE(OpenRegularUnder(card_, card_ + "/NOML/pipe_r.mp4", &err));
  EXPECT_EQ(err, EINVAL);
  // Even a link that stays on the card is not followed.
  EXPECT_FALSE(OpenRegularUnder(card_, card_ + "/NOML/same_r.mp4", &err));
  EXPECT_EQ(err, ELOOP);
  EXPECT_FALSE(OpenRegularUnder(card_, card_ + "/NOML", &err));
}

TEST_F(CardGuardTest, RealFoldersAndExclusiveFiles) {
  fs::create_symlink(home_ + "/Videos", card_ + "/Backup");
  int err = 0;
  EXPECT_FALSE(OpenRealFolder(card_ + "/Backup", true, &err));
  EXPECT_EQ(err, ELOOP);
  EXPECT_TRUE(fs::is_empty(home_ + "/Videos"));
  Fd pcsw = OpenRealFolder(card_ + "/PCSW", true, &err);
  ASSERT_TRUE(pcsw) << err;
  // PCSW was missing and has now been made as a real directory, not a link.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(card_ + "/PCSW")));

  std::string a, b;
  // Two calls with the same prefix and suffix give different names. Each name is the prefix, six
  // generated characters and the suffix: ".x.XXXXXX.part" is 14 characters. The file mode is 0600.
  Fd fa = CreateExclusive(pcsw.get(), ".x.", ".part", &a, &err);
  Fd fb = CreateExclusive(pcsw.get(), ".x.", ".part", &b, &err);
  ASSERT_TRUE(fa && fb);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), std::string(".x.XXXXXX.part").size());
  struct stat st {};
  ASSERT_EQ(::fstat(fa.get(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The single-instance folder without XDG_RUNTIME_DIR: made private, and refused when someone made
// it first as a link or left it open to others.
TEST_F(CardGuardTest, PrivateFolderIsRefusedWhenSquatted) {
  int err = 0;
  const std::string mine = dir_ + "/ovrano-1";
  ASSERT_TRUE(EnsurePrivateFolder(mine, &err)) << err;
  struct stat st {};
  ASSERT_EQ(::lstat(mine.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Calling it on a folder that is already private and owned succeeds again.
  EXPECT_TRUE(EnsurePrivateFolder(mine, &err));  // again: still fine
  EXPECT_TRUE(IsOwnPrivateFolder(mine));

  const std::string linked = dir_ + "/ovrano-2";
  fs::create_symlink(mine, linked);
  // A link is refused even when it points at a good private folder.
  EXPECT_FALSE(EnsurePrivateFolder(linked, &err));
  const std::string open = dir_ + "/ovrano-3";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  EXPECT_FALSE(EnsurePrivateFolder(open, &err));
  // A real folder with mode 0777 is refused with EPERM and is not made private.
  EXPECT_EQ(err, EPERM);
  EXPECT_FALSE(IsOwnPrivateFolder(open));
  EXPECT_FALSE(IsSharedWritable(open));  // open to all, but not a shared folder like /tmp
  // With the sticky bit added (01777), the folder counts as shared writable, as /tmp does; 0777
  // alone did not, and the private 0700 folder does not either.
  ASSERT_EQ(::chmod(open.c_str(), 01777), 0);
  EXPECT_TRUE(IsSharedWritable(open));
  EXPECT_FALSE(IsSharedWritable(mine));
  Write(dir_ + "/file", "");
  // A regular file under the name is refused as well.
  EXPECT_FALSE(EnsurePrivateFolder(dir_ + "/file", &err));
}

}  // namespace
