#include "rules/SectionRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace section {

namespace {
constexpr size_t kMaxStemBytes = 200;
double Finite(double v, double otherwise) { return std::isfinite(v) ? v : otherwise; }
}  // namespace

Range Resolve(double markIn, double markOut, double length) {
  Range r;
  length = std::max(0.0, Finite(length, 0.0));
  const double in = Finite(markIn, -1), out = Finite(markOut, -1);
  r.start = std::clamp(in < 0 ? 0.0 : in, 0.0, length);
  // Example with length 30: marks -1 and 12 give 0..12. Marks 5 and 3 give 5..30, because an end
  // not after the start is ignored.
  r.end = out < 0 || out <= r.start ? length : std::min(out, length);
  r.valid = r.end > r.start;
  return r;
}

std::string Stamp(double seconds) {
  const long long s = static_cast<long long>(std::clamp(Finite(seconds, 0.0), 0.0, 1e9));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%lldm%02llds", s / 60, s % 60);
  return buf;
}

std::string FileName(const std::string& clipFileName, double start, double end) {
  std::string stem = clipFileName;
  const size_t slash = stem.find_last_of('/');
  if (slash != std::string::npos) stem.erase(0, slash + 1);
  const size_t dot = stem.find_last_of('.');
  // dot > 0 keeps a name that begins with its only dot, such as ".mov", whole.
  if (dot != std::string::npos && dot > 0) stem.erase(dot);
  // The clip's name comes from the card: keep the whole name within a file name's 255 bytes,
  // cutting at a character boundary.
  if (stem.size() > kMaxStemBytes) {
    // Steps back over continuation bytes (10xxxxxx) so the cut falls before a lead byte. The whole
    // name then stays near 230 bytes: 200, plus "_", two stamps of at most 12 bytes each, "-" and
    // ".mov".
    size_t cut = kMaxStemBytes;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.erase(cut);
  }
  if (stem.empty()) stem = "Section";
  return stem + "_" + Stamp(start) + "-" + Stamp(end) + ".mov";
}

}  // namespace section
