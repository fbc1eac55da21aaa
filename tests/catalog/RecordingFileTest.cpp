#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "FileManage.h"

namespace {

struct NameCase {
  const char* path;
  bool accepted;
  const char* kind = "";
  const char* date = "";
  const char* timeLabel = "";
  const char* fileName = "";
  const char* cameraCode = "";
  const char* groupKey = "";
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.path; }

class RecordingFileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(RecordingFileNames, FieldsFollowTheName) {
  const NameCase& c = GetParam();
  const std::optional<RecordingFile> rec = MakeRecordingFile(c.path);
  ASSERT_EQ(rec.has_value(), c.accepted);
  if (!rec) return;
  EXPECT_EQ(rec->path, c.path);
  EXPECT_EQ(rec->kind, c.kind);
  EXPECT_EQ(rec->date, c.date);
  EXPECT_EQ(rec->timeLabel, c.timeLabel);
  EXPECT_EQ(rec->fileName, c.fileName);
  EXPECT_EQ(rec->cameraCode, c.cameraCode);
  EXPECT_EQ(rec->groupKey, c.groupKey);
  EXPECT_EQ(rec->reserved, 0);
}

const NameCase kNames[] = {
    {"/card/NOML/NOML0012_20200131_235959_f.mp4", true, "NOML", "2020.01.31", "23:59:59_0012_f",
     "noml0012_20200131_235959_f.mp4", "f.", "noml0012_20200131_235959"},
    // An upper-case camera letter is not in the lower-cased name: no group key.
    {"/card/NOML/NOML0012_20200131_235959_F.MP4", true, "NOML", "2020.01.31", "23:59:59_0012_F",
     "noml0012_20200131_235959_f.mp4", "f.", ""},
    {"NOML0001_20200101_120000_1.avi", true, "NOML", "2020.01.01", "12:00:00_0001_1",
     "noml0001_20200101_120000_1.avi", "1.", "noml0001_20200101_120000"},
    {"NOML0001_20200101_120000_fr.mp4", true, "NOML", "2020.01.01", "12:00:00_0001_fr",
     "noml0001_20200101_120000_fr.mp4", "fr", "noml0001_20200101_120000"},
    // Only a lower-case 'r' joins the camera text.
    {"EVGS0001_20200101_120000_FR.mov", true, "EVGS", "2020.01.01", "12:00:00_0001_F",
     "evgs0001_20200101_120000_fr.mov", "fr", ""},
    {"EVSW0001_20200101_120000_fX.avi", true, "EVSW", "2020.01.01", "12:00:00_0001_f",
     "evsw0001_20200101_120000_fx.avi", "fx", "evsw0001_20200101_120000"},
    // The "4" of "mp4" is the extension's, not the camera's.
    {"NOML0001_20200101_120000_4.mp4", true, "NOML", "2020.01.01", "12:00:00_0001_4",
     "noml0001_20200101_120000_4.mp4", "4.", "noml0001_20200101_120000"},
    {"NOML0001_20200101_120000_2.mp4", true, "NOML", "2020.01.01", "12:00:00_0001_2",
     "noml0001_20200101_120000_2.mp4", "2.", "noml0001_20200101_120000"},
    // Kind: any four characters, upper-cased.
    {"noml0001_20200101_120000_r.mp4", true, "NOML", "2020.01.01", "12:00:00_0001_r",
     "noml0001_20200101_120000_r.mp4", "r.", "noml0001_20200101_120000"},
    {"a b!0001_20200101_120000_r.mp4", true, "A B!", "2020.01.01", "12:00:00_0001_r",
     "a b!0001_20200101_120000_r.mp4", "r.", "a b!0001_20200101_120000"},
    // Numbers are not range-tested.
    {"NOML0001_20201340_256199_f.mp4", true, "NOML", "2020.13.40", "25:61:99_0001_f",
     "noml0001_20201340_256199_f.mp4", "f.", "noml0001_20201340_256199"},
    // Formatted-input rules: leading blanks, a sign, fewer digits.
    {"NOML  12_20200131_235959_f.mp4", true, "NOML", "2020.01.31", "23:59:59_0012_f",
     "noml  12_20200131_235959_f.mp4", "f.", "noml  12_20200131_235959"},
    {"NOML-012_20200131_235959_f.mp4", true, "NOML", "2020.01.31", "23:59:59_-012_f",
     "noml-012_20200131_235959_f.mp4", "f.", "noml-012_20200131_235959"},
    {"NOML+7_20200131_235959_f.mp4", true, "NOML", "2020.01.31", "23:59:59_0007_f",
     "noml+7_20200131_235959_f.mp4", "f.", "noml+7_20200131_235959"},
    // Both separators split; the path itself stays as offered.
    {"C:\\DCIM\\NOML\\NOML0003_20200101_120000_f.MP4", true, "NOML", "2020.01.01", "12:00:00_0003_f",
     "noml0003_20200101_120000_f.mp4", "f.", "noml0003_20200101_120000"},
    {"/media/a\\b/c/NOML0003_20200101_120000_r.mp4", true, "NOML", "2020.01.01", "12:00:00_0003_r",
     "noml0003_20200101_120000_r.mp4", "r.", "noml0003_20200101_120000"},
    // Non-ASCII bytes pass through unchanged.
    {"NOML0001_20200101_120000_\xc3\xa9.mp4", true, "NOML", "2020.01.01", "12:00:00_0001_\xc3",
     "noml0001_20200101_120000_\xc3\xa9.mp4", "\xc3\xa9", "noml0001_20200101_120000"},

    {"NOML0001_20200101_1200_F.MP4", false},
    {"2020-01-01-12h-00m-00s_F_normal.mp4", false},
    {"NOML00123_20200131_235959_f.mp4", false},
    {"NOML0012_20200131_235959_", false},
    // The C library counts a two-character conversion that found only one character.
    {"NOML0012_20200131_235959_f", true, "NOML", "2020.01.31", "23:59:59_0012_f", "noml0012_20200131_235959_f",
     "f", "noml0012_20200131_235959"},
    {"NOML0012-20200131_235959_f.mp4", false},
    {"/card/NOML/", false},
    {"", false},
    // The name is what follows the last backslash, so this one is just "f.mp4".
    {"/card/NOML0001_20200101_120000_\\f.mp4", false},
};

INSTANTIATE_TEST_SUITE_P(Names, RecordingFileNames, ::testing::ValuesIn(kNames));

// Every value the number fields can hold prints as the C library prints it with "%04d" / "%02d".
TEST(RecordingFileNumbers, PrintLikeTheCLibraryForEveryValueTheFieldsHold) {
  char name[64], want[64];
  for (int seq = -999; seq <= 9999; ++seq) {
    std::snprintf(name, sizeof name, "NOML%4d_20200101_120000_f.mp4", seq);
    const auto rec = MakeRecordingFile(name);
    ASSERT_TRUE(rec) << name;
    std::snprintf(want, sizeof want, "12:00:00_%04d_f", seq);
    ASSERT_EQ(rec->timeLabel, want) << name;
  }
  for (int v = -9; v <= 99; ++v) {
    // Day and second sit before an underscore, so a blank or sign stays inside their field.
    std::snprintf(name, sizeof name, "NOML0001_202001%2d_1200%2d_f.mp4", v, v);
    const auto rec = MakeRecordingFile(name);
    ASSERT_TRUE(rec) << name;
    std::snprintf(want, sizeof want, "2020.01.%02d", v);
    ASSERT_EQ(rec->date, want) << name;
    std::snprintf(want, sizeof want, "12:00:%02d_0001_f", v);
    ASSERT_EQ(rec->timeLabel, want) << name;
  }
}

TEST(FileNamePart, SplitsAtTheLastSeparatorOfEitherKind) {
  EXPECT_EQ(FileNamePart("a/b\\c/d.mp4"), "d.mp4");
  EXPECT_EQ(FileNamePart("a/b\\d.mp4"), "d.mp4");
  EXPECT_EQ(FileNamePart("d.mp4"), "d.mp4");
  EXPECT_EQ(FileNamePart("dir/"), "");
}

TEST(AddRecordingFile, RefusedNamesLeaveNoTrace) {
  CFileManage catalogue;
  AddRecordingFile(catalogue, "/card/NOML/NOML0001_20200101_1200_F.MP4");
  AddRecordingFile(catalogue, "/card/NOML/readme.mp4");
  EXPECT_EQ(catalogue.GetCount(), 0);
  AddRecordingFile(catalogue, "/card/NOML/NOML0001_20200101_120000_f.mp4");
  AddRecordingFile(catalogue, "/card/NOML/NOML0001_20200101_120000_f.mp4");
  ASSERT_EQ(catalogue.GetCount(), 1);
  EXPECT_EQ(catalogue.begin()->fileName, "noml0001_20200101_120000_f.mp4");
}

}  // namespace
