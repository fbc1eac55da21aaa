/*
 * Holds the playback arithmetic the main window applies. It maps the rate slider to seven speed
 * bands and the fast-review steps beyond them, and formats positions and clock times. It also
 * steps the volume, walks the file list by moment and turns seek-bar events into seek and display
 * decisions. The functions take plain values, keep no state and return a value or a small struct.
 * UpdatePosition is built from SnapPosition, WholeSeconds and PositionText, so the read-out and
 * the slider agree.
 */
#include "rules/PlaybackRules.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace playback {

namespace {

// kBands[i] pairs with kBandTop[i]: a position up to kBandTop[i] falls in band i. Example:
// position 35 passes 32 and stops at 43, which is band 4 with speed 1.5, snapped back to 40.
constexpr RateBand kBands[] = {
    {0, 0.1, "X0.1 Speed"},  {10, 0.2, "X0.2 Speed"}, {20, 0.5, "X0.5 Speed"}, {30, 1.0, "X1.0 Speed"},
    {40, 1.5, "X1.5 Speed"}, {50, 2.0, "X2.0 Speed"}, {60, 3.0, "X3.0 Speed"},
};
// Highest slider position of each band.
constexpr int kBandTop[] = {7, 17, 27, 32, 43, 54, 60};

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

bool PictureSizeUsable(int w, int h, int maxWidth) { return w >= 80 && w <= maxWidth && h >= 60 && h <= 3072; }

RateBand RateBandFor(int position) {
  for (size_t i = 0; i < std::size(kBandTop); ++i)
    if (position <= kBandTop[i]) return kBands[i];
  return kBands[std::size(kBands) - 1];
}

int NeighbourRateSnap(int position, int direction) {
  const int snap = RateBandFor(position).snap;
  // The band's index is found by its snap value; the snaps are all different, so the match is
  // unique.
  size_t i = 0;
  while (i + 1 < std::size(kBands) && kBands[i].snap != snap) ++i;
  // Example: position 35 (snap 40) with direction +1 moves from index 4 to index 5, snap 50; at
  // index 6 it stays.
  if (direction > 0 && i + 1 < std::size(kBands)) ++i;
  if (direction < 0 && i > 0) --i;
  return kBands[i].snap;
}

int NextFastStep(int step, int direction, bool sliderAtFastest) {
  step = std::clamp(step, 0, kFastSteps);
  // From step 0, ] starts fast review only when the slider already sits in the fastest band. [ at
  // step 1 returns to 0, which is the slider's band.
  if (direction > 0 && (step > 0 || sliderAtFastest)) return std::min(step + 1, kFastSteps);
  if (direction < 0 && step > 0) return step - 1;
  return step;
}

double FastSpeed(int step) {
  constexpr double kSpeeds[] = {0, 4, 8, 16};
  return kSpeeds[std::clamp(step, 0, kFastSteps)];
}

const char* FastNotice(int step) {
  constexpr const char* kNotices[] = {"", "X4.0 Speed", "X8.0 Speed", "X16.0 Speed"};
  return kNotices[std::clamp(step, 0, kFastSteps)];
}

std::string TripClockText(int64_t startClock, double elapsed, double length) {
  length = std::max(0.0, Finite(length));
  elapsed = std::clamp(Finite(elapsed), 0.0, length);
  auto clock = [startClock](double s) {
    // The double modulo keeps the time of day within 0..86399 even when the sum is negative.
    // Example: start 86390 with 15 s elapsed gives 5, shown as "00:00:05".
    const int64_t t = ((startClock + static_cast<int64_t>(s)) % 86400 + 86400) % 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(t / 3600), static_cast<int>(t / 60 % 60),
                  static_cast<int>(t % 60));
    return std::string(buf);
  };
  return clock(elapsed) + "  /  " + clock(length);
}

double SnapPosition(double position, double length) {
  position = Finite(position);
  length = Finite(length);
  if (position < 0) position = 0;
  // The snap works on both sides of the end: with length 60, both 59.85 and 60.1 show as 60.
  if (std::fabs(length - position) <= kEndSnapSeconds) position = length;
  return position;
}

int WholeSeconds(double seconds) {
  // Written as !(seconds > 0) so that NaN also returns 0.
  if (!(seconds > 0)) return 0;
  if (seconds >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(seconds);
}

std::string ClockText(double seconds) {
  // The cap at ten times the longest accepted clip keeps the cast in range. Example: 3725 s gives
  // "01:02:05".
  const long long s = static_cast<long long>(std::clamp(Finite(seconds), 0.0, kMaxClipSeconds * 10));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

std::string PositionText(double elapsed, double length) {
  length = std::max(0.0, Finite(length));
  elapsed = std::clamp(Finite(elapsed), 0.0, length);
  return ClockText(elapsed) + "  /  " + ClockText(length);
}

int VolumePercent(int volume, bool muted) {
  if (muted) return 0;
  // Integer division rounds down: volume 100 gives 12800 / 128 = 78.
  return std::clamp(volume, 0, kVolumeMax) * 100 / kVolumeMax;
}

std::string VolumeNotice(int volume, bool muted) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Volume : %d", VolumePercent(volume, muted));
  return buf;
}

int StepVolume(int volume, int delta) {
  // The stored volume is clamped first, so one outside 0..128 steps from its nearest bound.
  return std::clamp(std::clamp(volume, 0, kVolumeMax) + delta, 0, kVolumeMax);
}

bool SameMoment(const MomentRow& a, const MomentRow& b) {
  return !a.groupKey.empty() && a.groupKey == b.groupKey && a.path != b.path;
}

Walk NextMoment(std::span<const MomentRow> rows, int current) {
  Walk w;
  const int n = static_cast<int>(rows.size());
  if (n == 0) return w;
  // Any current row outside the list, including -1, starts the walk at row 0.
  if (current < 0 || current >= n) {
    w.target = 0;
    return w;
  }
  // Example: with keys A, A, B and current 0, row 1 is skipped and row 2 is the target. Running
  // off the end leaves the target at -1.
  for (int i = current + 1; i < n; ++i) {
    if (SameMoment(rows[current], rows[i])) {
      w.skipped.push_back(i);
      continue;
    }
    w.target = i;
    break;
  }
  return w;
}

Walk PrevMoment(std::span<const MomentRow> rows, int current) {
  Walk w;
  const int n = static_cast<int>(rows.size());
  if (current <= 0 || current >= n) return w;
  // The second loop below compares each row with the one above it, not with the current row, so
  // the moment before is found by its own key. Example: with keys A, A, B, B and current 3, row 2
  // is skipped, i becomes 1 and the walk stops at row 0.
  int i = current - 1;
  while (i >= 0 && SameMoment(rows[current], rows[i])) w.skipped.push_back(i--);
  if (i < 0) return w;  // ran past row 0
  // i is the last row of the moment before; walk up to its first row.
  while (i > 0 && SameMoment(rows[i], rows[i - 1])) --i;
  w.target = i;
  return w;
}

SeekRelease OnSeekRelease(int sliderPosition, bool anyChannelEnded, double length) {
  SeekRelease r;
  double p = sliderPosition;
  if (!anyChannelEnded) {
    // Example: slider 10 with length 60 seeks to 11 and shows 11. When a channel has ended, p
    // stays at 10 and only the shown position moves.
    p += 1;
    r.seek = true;
    r.target = p;
  }
  // A NaN length counts as 0 here, so only p <= 0 is recorded then.
  if (p <= Finite(length)) {
    r.setLastShown = true;
    r.lastShown = p;
  }
  return r;
}

SeekRelease OnSeekJump(double position, double deltaSeconds, bool anyChannelEnded, double length) {
  SeekRelease r;
  if (anyChannelEnded) return r;
  length = std::max(0.0, Finite(length));
  // Example: position 5 with delta -10 clamps to 0.
  const double p = std::clamp(Finite(position) + Finite(deltaSeconds), 0.0, length);
  r.seek = true;
  r.target = p;
  r.setLastShown = true;
  r.lastShown = p;
  return r;
}

PositionUpdate UpdatePosition(double rawPosition, double length, double lastShown, bool releaseMark) {
  PositionUpdate u;
  const double p = SnapPosition(rawPosition, length);
  // Exact comparison after snapping: a position equal to lastShown, such as repeated updates at
  // the end, changes nothing.
  if (p == lastShown) return u;
  u.changed = true;
  u.position = p;
  // While the release mark is set, the slider stays where the user let it go and the mark is
  // cleared instead.
  if (releaseMark) {
    u.clearReleaseMark = true;
  } else {
    u.moveSlider = true;
    u.sliderPosition = WholeSeconds(p);
  }
  u.text = PositionText(p, length);
  return u;
}

double StepBackTarget(double shown, double pictureDuration) {
  if (!std::isfinite(shown) || shown < 0) return -1;
  // A duration outside 0.001..1 s is not used; 1/30 s is taken in its place.
  const double d = std::isfinite(pictureDuration) && pictureDuration > 0.001 && pictureDuration < 1.0 ? pictureDuration : 1.0 / 30;
  // Example with d = 1/30: shown 1/30 gives t = 0, the first picture. Shown 0 gives t of about
  // -0.033, below -d/2, so -1.
  const double t = shown - d;
  // Within half a picture of the start is the first picture itself.
  if (t < -d / 2) return -1;
  return std::max(t, 0.0);
}

}  // namespace playback
