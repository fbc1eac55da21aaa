/*
 * Checks, with fixed inputs, how ParseViewerCommandLine sorts arguments into run, help, version,
 * dev-mode or error results, and two small rules: the GPS popup profile value and the
 * trailing-separator helper. The parser is handed its existence check as a function, so Exists
 * alone decides which paths count as present.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rules/ShellRules.h"
#include "rules/ViewerCommandLine.h"

using shell::ParseViewerCommandLine;
using shell::ViewerCommandLine;

namespace {

bool Exists(const std::string& p) {
  // Only these four strings exist; "/missing", "/gone…" and a path named "--help" do not, so cases
  // naming them must end in kError.
  static const std::set<std::string> on{"/card", "/card/NOML/a.mp4", "-odd-name", "with\nnewline"};
  return on.count(p) > 0;
}

TEST(ViewerCommandLineTest, Table) {
  struct Case {
    std::vector<std::string> args;
    ViewerCommandLine::Kind kind;
    std::vector<std::string> paths;
  };
  // A version request wins even after a valid path, and after "--" every argument is a path, so
  // "--help" there is looked up as a file rather than taken as an option.
  const Case cases[] = {
      {{}, ViewerCommandLine::kRun, {}},
      {{"/card"}, ViewerCommandLine::kRun, {"/card"}},
      {{"/card", "/card/NOML/a.mp4"}, ViewerCommandLine::kRun, {"/card", "/card/NOML/a.mp4"}},
      {{"--help"}, ViewerCommandLine::kHelp, {}},
      {{"/card", "--version"}, ViewerCommandLine::kVersion, {}},
      {{"--bogus"}, ViewerCommandLine::kError, {}},
      {{"/card", "/missing"}, ViewerCommandLine::kError, {}},
      {{""}, ViewerCommandLine::kError, {}},
      {{"--", "-odd-name"}, ViewerCommandLine::kRun, {"-odd-name"}},
      {{"--", "--help"}, ViewerCommandLine::kError, {}},  // a path named --help, and there is none
      {{"--play", "x.mp4"}, ViewerCommandLine::kDevMode, {}},
      {{"--theme-gallery"}, ViewerCommandLine::kDevMode, {}},
  };
  for (const Case& c : cases) {
    const ViewerCommandLine cl = ParseViewerCommandLine(c.args, &Exists);
    // The first argument labels a failing case; an empty argument list has none, hence the
    // placeholder.
    EXPECT_EQ(cl.kind, c.kind) << (c.args.empty() ? std::string("(none)") : c.args[0]);
    // Paths are compared only for kRun, and for kError only a non-empty message is required.
    if (c.kind == ViewerCommandLine::kRun) EXPECT_EQ(cl.paths, c.paths);
    if (c.kind == ViewerCommandLine::kError) EXPECT_FALSE(cl.error.empty());
  }
}

TEST(ViewerCommandLineTest, ErrorIsOneLineEvenForANameWithANewline) {
  const ViewerCommandLine cl = ParseViewerCommandLine({"/gone\nrm -rf"}, &Exists);
  ASSERT_EQ(cl.kind, ViewerCommandLine::kError);
  EXPECT_EQ(cl.error.find('\n'), std::string::npos);
  // The newline in the name comes back as '?', keeping the message on one line.
  EXPECT_NE(cl.error.find("/gone?rm -rf"), std::string::npos);
}

TEST(ShellRulesTest, GpsPopupFromProfile) {
  // Only an empty value or exactly "1" turns the popup on; "yes" and "11" do not.
  EXPECT_TRUE(shell::GpsPopupFromProfile(""));
  EXPECT_TRUE(shell::GpsPopupFromProfile("1"));
  EXPECT_FALSE(shell::GpsPopupFromProfile("0"));
  EXPECT_FALSE(shell::GpsPopupFromProfile("yes"));
  EXPECT_FALSE(shell::GpsPopupFromProfile("11"));
}

TEST(ShellRulesTest, TrailingSeparator) {
  EXPECT_EQ(shell::WithTrailingSeparator("/media/card"), "/media/card/");
  EXPECT_EQ(shell::WithTrailingSeparator("/media/card/"), "/media/card/");
  EXPECT_EQ(shell::WithTrailingSeparator(""), "");
  // A trailing backslash is not a separator, so '/' still follows it; an empty string stays empty.
  EXPECT_EQ(shell::WithTrailingSeparator("/a\\"), "/a\\/");
}

}  // namespace
