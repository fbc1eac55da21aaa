// Names that are not UTF-8: what the window shows for them, and the bytes a save dialog's answer
// and a drop stand for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/PathText.h"
#include "rules/SectionRules.h"

namespace {

TEST(PathTextTest, DisplayShowsEveryByteThatIsNotUtf8) {
  struct Case {
    std::string bytes, shown;
  };
  const Case cases[] = {
      {"NOML0001_20240501_101500_f.mp4", "NOML0001_20240501_101500_f.mp4"},
      {"Fahrt_\xc3\xa4\xc3\xb6.mp4", "Fahrt_\xc3\xa4\xc3\xb6.mp4"},         // UTF-8 as it is
      {"Fahrt_\xe4\xf6.mp4", "Fahrt_\\xE4\\xF6.mp4"},                        // Latin-1
      {"\x83\x68\x83\x89\x83\x8c\x83\x52_f.mp4", "\\x83h\\x83\\x89\\x83\\x8C\\x83R_f.mp4"},  // Shift-JIS
      {"\xff\xfe_rear.mp4", "\\xFF\\xFE_rear.mp4"},
      {"a\\b.mp4", "a\\b.mp4"},                       // a valid name keeps its backslash
      {"a\\\xff.mp4", "a\\x5C\\xFF.mp4"},             // beside an escape it is one too
      {"\xc0\xaf.mp4", "\\xC0\\xAF.mp4"},             // overlong '/'
      {"\xed\xa0\x80.mp4", "\\xED\\xA0\\x80.mp4"},    // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},   // above U+10FFFF
      {"cut\xe3\x81", "cut\\xE3\\x81"},               // a sequence cut short at the end
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathtext::Display(c.bytes), c.shown) << c.shown;
    EXPECT_TRUE(pathtext::IsUtf8(pathtext::Display(c.bytes))) << c.shown;
    EXPECT_EQ(pathtext::IsUtf8(c.bytes), c.bytes == c.shown) << c.shown;
  }
  // Two names that differ in bytes never show alike.
  EXPECT_NE(pathtext::Display("x\xff"), pathtext::Display("x\\xFF\xff"));
}

TEST(PathTextTest, ChosenKeepsTheProposedBytesWhereTheAnswerKeptThem) {
  const std::string card = "/media/\xe4u/PCSW";  // a mount folder that is not UTF-8 itself
  struct Case {
    std::string chosen, proposed, bytes;
  };
  const Case cases[] = {
      // The proposal accepted as shown: its own bytes.
      {"/m/Fahrt_\\xE4\\xF6_0m05s-0m12s.mov", "/m/Fahrt_\xe4\xf6_0m05s-0m12s.mov", "/m/Fahrt_\xe4\xf6_0m05s-0m12s.mov"},
      {"/media/\\xE4u/PCSW/Capture.jpg", card + "/Capture.jpg", card + "/Capture.jpg"},
      // A name typed in the proposed folder: the folder's bytes, the name as typed (UTF-8).
      {"/media/\\xE4u/PCSW/Sch\xc3\xb6n.jpg", card + "/Capture.jpg", card + "/Sch\xc3\xb6n.jpg"},
      // Another folder: all as typed, even where it looks like an escape.
      {"/home/u/\\xE4.mov", "/m/\xe4.mov", "/home/u/\\xE4.mov"},
      {"/m/x/Fahrt_\\xE4.mov", "/m/Fahrt_\xe4.mov", "/m/x/Fahrt_\\xE4.mov"},
      // UTF-8 proposals pass through unchanged.
      {"/m/a.mov", "/m/a.mov", "/m/a.mov"},
      {"/m/b.mov", "/m/a.mov", "/m/b.mov"},
      {"/\\xFF", "/\xff", "/\xff"},  // at the root
      {"b", "\xff", "b"},            // bare names
      {"\\xFF", "\xff", "\xff"},
      {"", "/m/\xff", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pathtext::Chosen(c.chosen, c.proposed), c.bytes) << c.chosen;
}

TEST(PathTextTest, SectionNamesCopyTheClipsBytes) {
  // The proposal a section dialog makes, accepted, is the clip's name byte for byte.
  const std::string clip = "\xff\xfe_rear.mp4";
  const std::string name = section::FileName(clip, 5.4, 12.0);
  EXPECT_EQ(name, "\xff\xfe_rear_0m05s-0m12s.mov");
  EXPECT_EQ(pathtext::Chosen("/m/" + pathtext::Display(name), "/m/" + name), "/m/" + name);
}

TEST(PathTextTest, UriListGivesTheExactBytes) {
  struct Case {
    std::string list;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"file:///card/NOML/Fahrt_%E4%F6.mp4\r\n", {"/card/NOML/Fahrt_\xe4\xf6.mp4"}},
      {"file:///a%20b.mp4\r\nfile:///c/%C3%A4.mp4\r\n", {"/a b.mp4", "/c/\xc3\xa4.mp4"}},
      {"# a comment\r\nfile://localhost/x%ff.mp4", {"/x\xff.mp4"}},
      {"FILE:///up.mp4\n", {"/up.mp4"}},
      {"file:/short.mp4", {"/short.mp4"}},
      {"file:///50%.mp4\n", {"/50%.mp4"}},                  // a stray percent sign
      {"file:///h%23ash%3F.mp4\n", {"/h#ash?.mp4"}},
      {"file:///q.mp4?x=1#frag\n", {"/q.mp4"}},
      {"file:///n%00ul.mp4\nfile:///ok.mp4\n", {"/ok.mp4"}},  // a NUL names no file
      {"file://otherhost/x.mp4\nhttp://h/x.mp4\nfile:relative.mp4\nfile://\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(pathtext::LocalFilesFromUriList(c.list), c.files) << c.list;
}

}  // namespace
