// Marks on a drive played as one: the piece between them on the drive's timeline, the part of it in
// the clip on show (saving a section copies one file), and the files an export of it needs.
#pragma once

#include <cstddef>
#include <vector>

#include "rules/SectionRules.h"

namespace section {

// A file of the drive on its timeline (seconds from the drive's start).
struct TripPart {
  double start = 0, length = 0;
};

// The piece from marks on the drive's timeline (negative: not set) while part `shown` is on show.
// As for one clip: no start is the start of the clip on show; no end, or one not after the start,
// is the end of the clip on show, or of the start's own clip when that lies later. Kept within the
// drive; in the drive's seconds.
Range TripPiece(double markIn, double markOut, const std::vector<TripPart>& parts, int shown);

// The part of a piece in one clip, in that clip's seconds; not valid when the piece misses it.
Range PieceInPart(const Range& piece, const TripPart& part);

// The files a piece touches, parts first..last, and the piece in seconds from the start of `first`.
struct TripFiles {
  bool valid = false;
  size_t first = 0, last = 0;
  double from = 0, to = 0;
};
TripFiles FilesOfPiece(const Range& piece, const std::vector<TripPart>& parts);

}  // namespace section
