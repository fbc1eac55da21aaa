// The generator program itself: same seed, same card; another seed, another drive; foreign folders
// are left alone.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Forks and runs the generator with args, returning its exit status, or -1 if it did not exit
// normally. The child copies args because execv needs writable char pointers. If execv fails, the
// child leaves with 127 through _exit, skipping the parent's exit handlers.
int RunGenerator(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string exe = OVRANO_MAKE_CARD_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates a fresh directory with mkdtemp and removes it with all its contents on destruction. The
// error_code overload keeps the destructor from throwing.
struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/make-card-test-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

TEST(Generator, SameSeedGivesTheSameCardOtherSeedAnotherOne) {
  const fs::path testCard = OVRANO_TEST_CARD_DIR;  // made with the default seed and two jobs
  TempDir t;
  fs::path card = t.path / "card";
  // Seed 8 must give a manifest different from the default seed's.
  ASSERT_EQ(RunGenerator({card.string(), "--small", "--seed", "8", "--quiet"}), 0);
  EXPECT_NE(Slurp(card / "card.json"), Slurp(testCard / "card.json"));

  // made again over the earlier card (stale files go) with one job: the test card, byte for byte
  std::ofstream(card / "stale.mp4") << "left from an older card";
  // Runs again into the same folder. The stale file must go, and one job must reproduce the
  // two-job test card byte for byte.
  ASSERT_EQ(RunGenerator({card.string(), "--small", "--quiet", "--jobs", "1"}), 0);
  EXPECT_FALSE(fs::exists(card / "stale.mp4"));
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(testCard)) {
    if (!e.is_regular_file()) continue;
    fs::path rel = fs::relative(e.path(), testCard);
    EXPECT_EQ(Slurp(e.path()), Slurp(card / rel)) << rel;
    ++files;
  }
  EXPECT_GT(files, 15);
}

TEST(Generator, RefusesAForeignFolder) {
  TempDir t;
  fs::path foreign = t.path / "photos";
  fs::create_directories(foreign);
  std::ofstream(foreign / "holiday.jpg") << "precious";
  // A folder holding files but no card.json is refused and left unchanged.
  EXPECT_NE(RunGenerator({foreign.string(), "--small", "--quiet"}), 0);
  EXPECT_EQ(Slurp(foreign / "holiday.jpg"), "precious");
  EXPECT_FALSE(fs::exists(foreign / "card.json"));
  // a card.json of someone else's does not make the folder ours
  std::ofstream(foreign / "card.json") << "{\"owner\": \"me\"}";
  EXPECT_NE(RunGenerator({foreign.string(), "--small", "--quiet"}), 0);
  EXPECT_EQ(Slurp(foreign / "holiday.jpg"), "precious");
  std::ofstream(t.path / "file") << "x";
  // A path that names a regular file is refused as well.
  EXPECT_NE(RunGenerator({(t.path / "file").string(), "--small", "--quiet"}), 0);
}

TEST(Generator, RejectsBadArguments) {
  TempDir t;
  // Usage errors exit with 2: no folder, --seed without a value, a negative seed, or an unknown
  // option. None of them may create the target folder.
  EXPECT_EQ(RunGenerator({}), 2);
  EXPECT_EQ(RunGenerator({(t.path / "x").string(), "--seed"}), 2);
  EXPECT_EQ(RunGenerator({(t.path / "x").string(), "--seed", "-3"}), 2);
  EXPECT_EQ(RunGenerator({(t.path / "x").string(), "--frobnicate"}), 2);
  EXPECT_FALSE(fs::exists(t.path / "x"));
}
