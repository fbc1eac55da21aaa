// The main window's playback decisions: speed bands, the position read-out, the volume notice,
// the next/previous walk over the file list and what a seek-bar release does.
//
// Pure functions over plain values; the window reads its state, calls these and applies the result.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace playback {

// Play states (m_nPlayState).
constexpr int kPlaying = 0;
constexpr int kPaused = 1;
constexpr int kStopped = 2;

// Sound states (mute member).
constexpr int kSoundOn = 3;
constexpr int kMuted = 4;

constexpr int kRateMin = 0;
constexpr int kRateMax = 60;
constexpr int kRateNormal = 30;  // the slider's resting place: speed 1.0

constexpr int kVolumeMax = 128;
constexpr int kVolumeKeyStep = 8;  // + / - keys and one wheel notch

constexpr double kMaxClipSeconds = 360000.0;  // longer (or negative) lengths are refused
constexpr double kEndSnapSeconds = 0.2;       // a position this near the end shows the end

// A channel's picture size is usable: 80..maxWidth x 60..3072. Channel 0 and the channels of a
// four-channel clip allow 6144 wide; the second channel of a pair 4096.
constexpr int kMaxWidth = 6144;
constexpr int kMaxPairWidth = 4096;
bool PictureSizeUsable(int w, int h, int maxWidth = kMaxWidth);

// One of the seven speed bands of the rate slider.
struct RateBand {
  int snap;            // where the slider is put back
  double speed;        // for SetSpeed
  const char* notice;  // "X1.0 Speed", ...
};
// The band a slider position falls in; positions outside 0..60 take the nearest end band.
RateBand RateBandFor(int position);
// [ and ] keys: the slider position of the next slower (direction < 0) or faster (> 0) band than
// the one `position` falls in; the slowest and fastest stay where they are.
int NeighbourRateSnap(int position, int direction);

// Fast review past the slider's fastest band (3.0): ] goes on to 4, 8 and 16 times, [ comes back
// down a step (to the slider's band from the first). Step 0 is no fast review.
constexpr int kFastSteps = 3;
int NextFastStep(int step, int direction, bool sliderAtFastest);
double FastSpeed(int step);           // 4, 8, 16; 0 for step 0
const char* FastNotice(int step);     // "X4.0 Speed", ...

// The play position as shown: negative (or not a number) is 0, within 0.2 s of the length is the
// length itself.
double SnapPosition(double position, double length);

// "hh:mm:ss  /  hh:mm:ss" of the elapsed time (limited to the length) and the length; whole
// seconds, cut down. Non-finite or negative values show as 0.
std::string PositionText(double elapsed, double length);
// The trip timeline's read-out: the camera's clock at the position and at the trip's end,
// "hh:mm:ss  /  hh:mm:ss", from the clock of the trip's start (seconds; the day's time is shown).
std::string TripClockText(int64_t startClock, double elapsed, double length);
// "00:01:05" for 65.4 seconds (whole seconds; negative or not a number is 0).
std::string ClockText(double seconds);

// Whole seconds for the seek slider (0 for negative or not a number, capped at INT_MAX).
int WholeSeconds(double seconds);

// Volume notice percentage: volume x 100 / 128, 0 when muted; volume clamped to 0..128.
int VolumePercent(int volume, bool muted);
// "Volume : %d" with that percentage.
std::string VolumeNotice(int volume, bool muted);
// A volume moved by `delta` and kept within 0..128.
int StepVolume(int volume, int delta);

// A file-list row as the walks see it.
struct MomentRow {
  std::string_view groupKey;
  std::string_view path;
};

// Two rows are channel files of the same moment when they share a non-empty groupKey and are
// different files. An empty groupKey means the name gave no moment: such a row stands alone.
bool SameMoment(const MomentRow& a, const MomentRow& b);

// Result of a walk: the row to play (-1 when the walk left the list) and the rows skipped on the
// way as files of the same moment (for the trace).
struct Walk {
  int target = -1;
  std::vector<int> skipped;
};

// Next: from the current row (none = -1), the first following row of another moment.
// With no current row the first row is the target.
Walk NextMoment(std::span<const MomentRow> rows, int current);

// Previous: from the current row, back past the rest of its moment, then to the first row of the
// moment before it. The caller handles an empty list and current <= 0 (nothing happens); a walk
// that runs past row 0 gives target -1.
Walk PrevMoment(std::span<const MomentRow> rows, int current);

// What releasing the seek bar at slider position p does.
struct SeekRelease {
  bool seek = false;         // seek every channel to `target`
  double target = 0;         // p + 1 when seeking
  bool setLastShown = false; // the last shown position becomes `lastShown`
  double lastShown = 0;
};
// Nothing is sought when any open channel has ended; the (possibly advanced) p becomes the last
// shown position when it is not beyond the length.
SeekRelease OnSeekRelease(int sliderPosition, bool anyChannelEnded, double length);

// One position update (timer 102, end of clip).
struct PositionUpdate {
  bool changed = false;    // false: the position equals the last shown one, nothing to do
  double position = 0;     // the new last shown position
  bool moveSlider = false; // set the slider to `sliderPosition`; false when the release mark ate it
  int sliderPosition = 0;
  bool clearReleaseMark = false;
  std::string text;        // the position read-out
};
PositionUpdate UpdatePosition(double rawPosition, double length, double lastShown, bool releaseMark);

// Left/Right keys: a jump of `deltaSeconds` from the play position, by the seek bar's rules
// (nothing when a channel has ended); the target is kept within 0..length.
SeekRelease OnSeekJump(double position, double deltaSeconds, bool anyChannelEnded, double length);

// Comma key: the time of the picture before the one on show (`shown`, -1 while none is), from a
// picture's duration; -1 when there is none before (the first picture) or nothing is on show.
double StepBackTarget(double shown, double pictureDuration);

}  // namespace playback
