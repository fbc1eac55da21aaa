#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rules/TripSection.h"

namespace {

using section::TripPart;

// Three files of a drive, lengths as containers give them (not whole seconds).
const std::vector<TripPart> kDrive = {{0, 2.02}, {2.02, 1.98}, {4.0, 3.0}};
constexpr double kUnset = -1;

// Marks on the drive with a part on show -> the piece, the files an export takes and its range in them.
TEST(TripSectionTest, MarksGiveThePieceAndItsFiles) {
  struct Case {
    double in, out;
    int shown;
    bool valid;
    double start, end;      // on the drive
    size_t first, last;     // files exported
    double from, to;        // seconds from the first one's start
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      // Nothing marked: the clip on show, one file.
      {kUnset, kUnset, 1, true, 2.02, 4.0, 1, 1, 0, 1.98},
      // I in the first file, O in the second, the third on show.
      {1.5, 3.0, 2, true, 1.5, 3.0, 0, 1, 1.5, 3.0},
      // I and O across all three files.
      {0.5, 6.5, 0, true, 0.5, 6.5, 0, 2, 0.5, 6.5},
      // Both in the last file while the first is on show.
      {4.5, 5.25, 0, true, 4.5, 5.25, 2, 2, 0.5, 1.25},
      // I only: to the end of the clip on show...
      {1.5, kUnset, 2, true, 1.5, 7.0, 0, 2, 1.5, 7.0},
      // ... or of I's own clip when the clip on show lies before it.
      {5.0, kUnset, 0, true, 5.0, 7.0, 2, 2, 1.0, 3.0},
      // O before I counts as none.
      {3.0, 1.0, 1, true, 3.0, 4.0, 1, 1, 0.98, 1.98},
      // O only: from the start of the clip on show.
      {kUnset, 3.5, 1, true, 2.02, 3.5, 1, 1, 0, 1.48},
      // A piece ending on a boundary takes no file after it; one starting on it none before.
      {1.0, 4.0, 0, true, 1.0, 4.0, 0, 1, 1.0, 4.0},
      {4.0, 6.0, 0, true, 4.0, 6.0, 2, 2, 0, 2.0},
      // Kept within the drive.
      {1.0, 99.0, 0, true, 1.0, 7.0, 0, 2, 1.0, 7.0},
      {nan, nan, 0, true, 0, 2.02, 0, 0, 0, 2.02},
      // I at the drive's very end: nothing to export.
      {7.0, kUnset, 2, false, 0, 0, 0, 0, 0, 0},
      {99.0, kUnset, 2, false, 0, 0, 0, 0, 0, 0},
      // No such part on show.
      {1.0, 2.0, 3, false, 0, 0, 0, 0, 0, 0},
      {1.0, 2.0, -1, false, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "I " << c.in << " O " << c.out << " on show " << c.shown);
    const section::Range piece = section::TripPiece(c.in, c.out, kDrive, c.shown);
    const section::TripFiles files = section::FilesOfPiece(piece, kDrive);
    EXPECT_EQ(piece.valid, c.valid);
    EXPECT_EQ(files.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_NEAR(piece.start, c.start, 1e-9);
    EXPECT_NEAR(piece.end, c.end, 1e-9);
    EXPECT_EQ(files.first, c.first);
    EXPECT_EQ(files.last, c.last);
    EXPECT_NEAR(files.from, c.from, 1e-9);
    EXPECT_NEAR(files.to, c.to, 1e-9);
  }
  EXPECT_FALSE(section::TripPiece(1, 2, {}, 0).valid);
}

// Saving a section copies the clip on show: the part of the piece lying in it, in its own seconds.
TEST(TripSectionTest, ThePieceInOneClip) {
  struct Case {
    double start, end;
    size_t part;
    bool valid;
    double inStart, inEnd;
  };
  const Case cases[] = {
      {1.5, 3.0, 0, true, 1.5, 2.02},  // the piece's start in this clip
      {1.5, 3.0, 1, true, 0, 0.98},    // its end in this one
      {1.5, 6.0, 1, true, 0, 1.98},    // the whole clip inside the piece
      {1.5, 3.0, 2, false, 0, 0},      // a clip the piece does not reach
      {4.5, 5.0, 2, true, 0.5, 1.0},   // all in one clip
      {1.0, 2.02, 1, false, 0, 0},     // ends where this clip starts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end << " in part " << c.part);
    section::Range piece;
    piece.valid = true;
    piece.start = c.start;
    piece.end = c.end;
    const section::Range r = section::PieceInPart(piece, kDrive[c.part]);
    EXPECT_EQ(r.valid, c.valid);
    if (!c.valid) continue;
    EXPECT_NEAR(r.start, c.inStart, 1e-9);
    EXPECT_NEAR(r.end, c.inEnd, 1e-9);
  }
  EXPECT_FALSE(section::PieceInPart(section::Range{}, kDrive[0]).valid);
}

}  // namespace
