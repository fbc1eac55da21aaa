/*
 * Tests for the profile INI reader and writer. ReadIniString matches sections and keys without
 * regard to case, trims blanks, strips quotes, keeps the first match, stops at a NUL or a lone CR,
 * cuts values at 259 bytes, and returns the value's length. The writers keep every other byte of
 * the file, add keys at the end of their section and new sections at the end of the file. The
 * checked writer refuses line breaks, and refuses files over a 16 MiB cap, FIFOs and missing
 * folders. Writes leave no temporary file behind. GetIniFolder and EnsureProfileFolder find the
 * profile under XDG_CONFIG_HOME and seed its info.ini.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Profile.h"

namespace fs = std::filesystem;

namespace {

// The folder name carries the pid and the test name, so parallel runs and different tests never
// share files; a folder left by an earlier run is removed first.
class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ovrano-ini-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path dir_;
};

struct ReadCase {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  const char* expected;
};

TEST_F(IniTest, ReadsLikePrivateProfile) {
  const ReadCase cases[] = {
      {"plain", "[Theme]\nPath=C:/x\n", "Theme", "Path", "C:/x"},
      {"section case", "[theme]\nPath=a\n", "THEME", "Path", "a"},
      {"key case", "[Theme]\nlastplayfolder=b\n", "Theme", "LastPlayFolder", "b"},
      {"blanks trimmed", "  [ Theme ]  \r\n  Path \t=   spaced value  \r\n", "Theme", "Path", "spaced value"},
      {"first key wins", "[S]\nk=1\nk=2\n", "S", "k", "1"},
      {"first section wins", "[S]\nx=1\n[S]\nk=2\n", "S", "k", ""},
      {"other section", "[A]\nk=1\n[B]\nk=2\n", "B", "k", "2"},
      {"missing key", "[S]\nk=1\n", "S", "q", ""},
      {"missing section", "[S]\nk=1\n", "T", "k", ""},
      {"empty value", "[S]\nk=\n", "S", "k", ""},
      {"equals in value", "[S]\nk=a=b\n", "S", "k", "a=b"},
      {"quotes stripped", "[S]\nk=\"quoted text\"\n", "S", "k", "quoted text"},
      {"comment line is no key", "[S]\n;k=1\nk=2\n", "S", "k", "2"},
      {"no final newline", "[S]\nk=tail", "S", "k", "tail"},
      {"key before any section", "k=1\n[S]\n", "S", "k", ""},
      {"line without equals ignored", "[S]\ngarbage\nk=3\n", "S", "k", "3"},
  };
  // Each case overwrites the same t.ini. out starts as "stale" to prove it is replaced even when
  // nothing is found, and the return value always equals the length of out.
  for (const ReadCase& c : cases) {
    std::string path = Write("t.ini", c.file);
    std::string out = "stale";
    int n = ReadIniString(path, c.section, c.key, out);
    EXPECT_EQ(out, c.expected) << c.name;
    EXPECT_EQ(n, static_cast<int>(out.size())) << c.name;
  }
}

TEST_F(IniTest, BinaryFileWithEmbeddedNulReadsUpToNul) {
  // The length 22 is passed explicitly because the literal contains a NUL and would otherwise end
  // there. The binary first line has no '=' and comes before any section, so it is skipped.
  std::string bytes("\x01\x02garbage\n[S]\nk=v\0w\n\xff\xfe", 22);
  std::string path = Write("b.ini", bytes);
  std::string out;
  // The value stops at the NUL, so "v" and a length of 1 come back even though "w" follows on the
  // same line.
  EXPECT_EQ(ReadIniString(path, "S", "k", out), 1);
  EXPECT_EQ(out, "v");
}

TEST_F(IniTest, LongValuesAreCutAt259Bytes) {
  std::string longValue(100000, 'x');
  std::string path = Write("long.ini", "[S]\nk=" + longValue + "\nnext=ok\n");
  std::string out;
  // Of the 100000 x's only 259 are kept. The next line is still found, so the rest of the long
  // line is skipped, not read as further lines.
  EXPECT_EQ(ReadIniString(path, "S", "k", out), 259);
  EXPECT_EQ(out, std::string(259, 'x'));
  EXPECT_EQ(ReadIniString(path, "S", "next", out), 2);
}

TEST_F(IniTest, MissingFileOrFolderGivesDefault) {
  std::string out = "stale";
  EXPECT_EQ(ReadIniString((dir_ / "none.ini").string(), "S", "k", out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(ReadIniString((dir_ / "no/such/folder/x.ini").string(), "S", "k", out), 0);
  // Given a folder path, the call gives the empty default, the same as a missing file.
  EXPECT_EQ(ReadIniString(dir_.string(), "S", "k", out), 0);  // a folder, not a file
}

TEST_F(IniTest, WritingKeepsOtherLinesByteForByte) {
  const std::string before =
      "; comment kept\r\n[Environment]\r\nGpsPopup=1\r\n\r\n[Theme]\r\nPath = old \r\nOther=x\r\n[Tail]\r\nz=9";
  std::string path = Write("info.ini", before);
  // Section and key are found without regard to case. The matched line becomes the key as passed,
  // "PATH=new", with the old spacing dropped; the CRLF, the comment, the blank line and the last
  // line without a newline stay as they were.
  WriteIniString(path, "theme", "PATH", "new");
  std::string after = Slurp(path);
  std::string expected = before;
  expected.replace(expected.find("Path = old "), std::string("Path = old ").size(), "PATH=new");
  EXPECT_EQ(after, expected);
  std::string out;
  ReadIniString(path, "Theme", "Path", out);
  EXPECT_EQ(out, "new");
}

TEST_F(IniTest, WritingAddsKeyAtEndOfItsSection) {
  std::string path = Write("info.ini", "[A]\na=1\n\n[B]\nb=2\n");
  WriteIniString(path, "A", "added", "v");
  // The key goes after the section's last key line, a=1, ahead of the blank line that separates
  // [A] from [B].
  EXPECT_EQ(Slurp(path), "[A]\na=1\nadded=v\n\n[B]\nb=2\n");
}

TEST_F(IniTest, WritingAddsSectionToFileWithoutFinalNewline) {
  std::string path = Write("info.ini", "[A]\na=1");
  WriteIniString(path, "Theme", "LastPlayFolder", "/media/card/");
  // The file had no final newline, so one is added before the new section; otherwise "[Theme]"
  // would join the line a=1.
  EXPECT_EQ(Slurp(path), "[A]\na=1\n[Theme]\nLastPlayFolder=/media/card/\n");
}

TEST_F(IniTest, WritingCreatesFileInExistingFolder) {
  std::string path = (dir_ / "fresh.ini").string();
  WriteIniString(path, "Environment", "GpsPopup", "0");
  std::string out;
  EXPECT_EQ(ReadIniString(path, "Environment", "GpsPopup", out), 1);
  EXPECT_EQ(out, "0");
  // No temporary file is left behind.
  int files = 0;
  // Only fresh.ini may be counted; a second regular file would be a temporary file left behind by
  // the write.
  for (auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// A folder name from a card may hold line breaks; written as it is it would add a section of its own.
TEST_F(IniTest, LineBreaksNeverAddLinesOfTheirOwn) {
  const std::string before = "[Theme]\nLastPlayFolder=/media/card/\n[Map]\nZoom=3\n";
  const std::string path = Write("info.ini", before);
  struct Case {
    const char *section, *key, *value;
  } refused[] = {
      {"Theme", "LastPlayFolder", "/media/x\n[Map]\nGoogleMapsKey=stolen\n/"},
      {"Theme", "LastPlayFolder", "/media/x\r[Map]\rGoogleMapsKey=stolen"},
      {"Theme", "Last\nGoogleMapsKey", "v"},
      {"Map]\n[Theme", "k", "v"},
      {"Map]x", "k", "v"},
      {"Theme", "k=GoogleMapsKey", "v"},
  };
  for (const Case& c : refused) {
    // A refused write returns false and leaves the file byte for byte as it was.
    EXPECT_FALSE(WriteIniStringChecked(path, c.section, c.key, c.value)) << c.value;
    EXPECT_EQ(Slurp(path), before) << c.value;
  }
  std::vector<char> nul = {'a', '\0', 'b'};
  // The vector builds a string with a NUL in the middle; a value like this is refused too.
  EXPECT_FALSE(WriteIniStringChecked(path, "Theme", "LastPlayFolder", std::string(nul.begin(), nul.end())));
  EXPECT_EQ(Slurp(path), before);
  std::string out;
  EXPECT_EQ(ReadIniString(path, "Map", "GoogleMapsKey", out), 0);

  // A file written by someone else with a lone CR inside a line: the value ends there.
  const std::string planted = Write("planted.ini", "[Theme]\nLastPlayFolder=/media/x\r[Map]\rGoogleMapsKey=k\n");
  EXPECT_EQ(ReadIniString(planted, "Theme", "LastPlayFolder", out), 8);
  EXPECT_EQ(out, "/media/x");
  EXPECT_EQ(ReadIniString(planted, "Map", "GoogleMapsKey", out), 0);
}

TEST_F(IniTest, WritingIntoMissingFolderDoesNothing) {
  fs::path missing = dir_ / "absent";
  // Writing into a missing folder creates neither the folder nor the file, and the checked form
  // reports it as false.
  WriteIniString((missing / "info.ini").string(), "S", "k", "v");
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(WriteIniStringChecked((missing / "info.ini").string(), "S", "k", "v"));
}

TEST_F(IniTest, ProfileFolderFollowsXdgConfigHomeAndIsCreatedOnce) {
  // The variable is saved so it can be restored at the end of the test.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", (dir_ / "cfg").c_str(), 1);
  std::string folder = GetIniFolder();
  // The folder is XDG_CONFIG_HOME plus the profile folder name, with a trailing slash, so file
  // names can be appended directly.
  EXPECT_EQ(folder, (dir_ / "cfg" / "Ovrano Viewer Z7").string() + "/");

  // true means a first-start info.ini was written, with the bundled theme path as Theme/Path.
  EXPECT_TRUE(EnsureProfileFolder());
  std::string out;
  EXPECT_GT(ReadIniString(folder + "info.ini", "Theme", "Path", out), 0);
  EXPECT_EQ(out, kBundledThemeRelPath);

  // A second start leaves the user's profile alone.
  WriteIniString(folder + "info.ini", "Theme", "Path", "/my/theme/");
  // An existing info.ini with a theme path is left alone, and the call returns false.
  EXPECT_FALSE(EnsureProfileFolder());
  ReadIniString(folder + "info.ini", "Theme", "Path", out);
  EXPECT_EQ(out, "/my/theme/");

  // A folder whose info.ini was deleted gets the first start's file again; an info.ini without a
  // theme line is the user's and stays.
  fs::remove(folder + "info.ini");
  // With info.ini removed, the first-start file is written again.
  EXPECT_TRUE(EnsureProfileFolder());
  ReadIniString(folder + "info.ini", "Theme", "Path", out);
  EXPECT_EQ(out, kBundledThemeRelPath);
  WriteIniString(folder + "info.ini", "Theme", "Path", "");
  // An info.ini whose Path is empty still counts as the user's: it is not rewritten, and Path
  // still reads as empty.
  EXPECT_FALSE(EnsureProfileFolder());
  EXPECT_EQ(ReadIniString(folder + "info.ini", "Theme", "Path", out), 0);

  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

// A profile over the reader's cap is never cut by a write: the write is refused and every section,
// the last one too, is still there. At the cap exactly (nothing past it) the file is whole.
TEST_F(IniTest, AProfileReadOnlyInPartIsNeverRewritten) {
  // The cap is 16 << 20 = 16777216 bytes. The cases lie at it, one byte past it, and 1 MiB past
  // it.
  const size_t cap = 16u << 20;
  struct Case {
    const char* name;
    size_t size;  // of the whole file
    bool written;
  } cases[] = {
      {"well over the cap", cap + (1u << 20), false},
      {"one byte over", cap + 1, false},
      {"at the cap", cap, true},
  };
  const std::string head = "[Theme]\nPath=/t/\n;";
  const std::string tail = "\n[Map]\nZoom=3\n";
  for (const Case& c : cases) {
    // The filler follows the ';' so it forms one long comment line; its size is chosen so that
    // head, filler and tail add up to exactly c.size.
    const std::string before = head + std::string(c.size - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(before.size(), c.size);
    const std::string path = Write("info.ini", before);
    EXPECT_EQ(WriteIniStringChecked(path, "Environment", "GpsPopup", "0"), c.written) << c.name;
    const std::string after = Slurp(path);
    if (c.written) {
      // [Environment] is missing, so it is appended after the tail's final newline.
      EXPECT_TRUE(after == before + "[Environment]\nGpsPopup=0\n") << c.name;
    } else {
      EXPECT_EQ(after.size(), before.size()) << c.name;
      EXPECT_TRUE(after == before) << c.name;
    }
    // Nothing is left beside it either way.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << c.name;
    // Reading still takes what lies within the cap.
    std::string out;
    // Path=/t/ lies in the head, inside the cap, so its 3 bytes are read even from an over-cap
    // file.
    EXPECT_EQ(ReadIniString(path, "Theme", "Path", out), 3) << c.name;
  }
}

// A FIFO (or anything else that is not a regular file) named like the profile is neither waited on
// nor replaced.
TEST_F(IniTest, AFifoProfileNeitherBlocksNorIsReplaced) {
  const std::string path = (dir_ / "info.ini").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // Both calls run on a worker thread so that a blocking open on the FIFO hangs only the worker,
  // and the main thread can time out after 10 seconds.
  auto run = std::async(std::launch::async, [&] {
    std::string out;
    const int read = ReadIniString(path, "Theme", "Path", out);
    const bool written = WriteIniStringChecked(path, "Theme", "LastPlayFolder", "/media/card/");
    return std::make_pair(read, written);
  });
  if (run.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Let the stuck open go, so that the test ends and says why.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ADD_FAILURE() << "reading or writing the FIFO blocked";
    if (fd >= 0) ::close(fd);
    run.wait();
    return;
  }
  const auto [read, written] = run.get();
  EXPECT_EQ(read, 0);
  EXPECT_FALSE(written);
  struct stat st {};
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // The start leaves it alone too.
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  fs::create_directories(dir_ / "cfg" / "Ovrano Viewer Z7");
  const std::string profile = (dir_ / "cfg" / "Ovrano Viewer Z7" / "info.ini").string();
  ASSERT_EQ(::mkfifo(profile.c_str(), 0600), 0);
  ::setenv("XDG_CONFIG_HOME", (dir_ / "cfg").c_str(), 1);
  // EnsureProfileFolder is run the same way, against a FIFO at the profile's info.ini; it must
  // return false and leave the FIFO in place.
  auto start = std::async(std::launch::async, [] { return EnsureProfileFolder(); });
  const bool ended = start.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!ended) {
    const int fd = ::open(profile.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  EXPECT_TRUE(ended);
  EXPECT_FALSE(start.get());
  ASSERT_EQ(::lstat(profile.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
