#include "rules/TripSection.h"

#include <algorithm>
#include <cmath>

namespace section {

namespace {

double End(const TripPart& p) { return p.start + p.length; }

// The part holding t: the last one starting at or before it (the first for a t before them all).
size_t PartAt(const std::vector<TripPart>& parts, double t) {
  size_t i = 0;
  while (i + 1 < parts.size() && parts[i + 1].start <= t) ++i;
  return i;
}

bool Set(double mark) { return std::isfinite(mark) && mark >= 0; }

}  // namespace

Range TripPiece(double markIn, double markOut, const std::vector<TripPart>& parts, int shown) {
  Range r;
  if (parts.empty() || shown < 0 || static_cast<size_t>(shown) >= parts.size()) return r;
  const double begin = parts.front().start, end = End(parts.back());
  const TripPart& here = parts[static_cast<size_t>(shown)];
  r.start = std::clamp(Set(markIn) ? markIn : here.start, begin, end);
  if (Set(markOut) && markOut > r.start) {
    r.end = std::min(markOut, end);
  } else {
    r.end = End(here) > r.start ? End(here) : End(parts[PartAt(parts, r.start)]);
  }
  r.valid = r.end > r.start;
  return r;
}

Range PieceInPart(const Range& piece, const TripPart& part) {
  Range r;
  if (!piece.valid) return r;
  r.start = std::max(piece.start, part.start) - part.start;
  r.end = std::min(piece.end, End(part)) - part.start;
  r.valid = r.end > r.start;
  return r;
}

TripFiles FilesOfPiece(const Range& piece, const std::vector<TripPart>& parts) {
  TripFiles f;
  if (!piece.valid || parts.empty() || piece.start >= End(parts.back())) return f;
  f.first = PartAt(parts, piece.start);
  // The last part starting before the piece ends: a piece ending on a boundary needs no more files.
  f.last = f.first;
  while (f.last + 1 < parts.size() && parts[f.last + 1].start < piece.end) ++f.last;
  f.from = piece.start - parts[f.first].start;
  f.to = piece.end - parts[f.first].start;
  f.valid = f.to > f.from;
  return f;
}

}  // namespace section
