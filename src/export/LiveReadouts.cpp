/*
 * Builds each channel's timeline once (the camera clock of each file and, for channel 0, the
 * files' records sorted by time) and draws the read-outs over the playing picture from it.
 * LiveReadouts::Draw picks which clock to show, from the front channel or its own, makes a
 * ReadoutPainter for the picture size on first use and again whenever the size changes, and wraps
 * the renderer's planes into a Picture for it.
 */
#include "export/LiveReadouts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace clipexport {

namespace {
// Channels whose clocks are this close show one clock (the front's).
constexpr int64_t kSameClockMs = 1000;
}  // namespace

int64_t LiveTimeline::ClockAt(double t) const {
  if (parts.empty()) return kNoClock;
  // The last part starting at or before t; a time before the first part is the first's.
  auto it = std::upper_bound(parts.begin(), parts.end(), t, [](double v, const Part& p) { return v < p.offset; });
  // upper_bound gives the first part starting after t, so the part before it is the one t falls
  // in: with parts at 0 and 60, t = 75 uses the part at 60 and adds 15000 ms to its clock start.
  const Part& p = it == parts.begin() ? parts.front() : *(it - 1);
  // A part with no clock (no file, or an unreadable one) gives none, rather than carrying on the
  // clock of the file before it.
  if (p.clockStartMs == kNoClock) return kNoClock;
  return p.clockStartMs + std::llround((t - p.offset) * 1000);
}

std::shared_ptr<const LiveTimeline> ReadLiveTimeline(const std::vector<TimelineFile>& files, bool records,
                                                     const std::atomic<bool>* cancel) {
  auto tl = std::make_shared<LiveTimeline>();
  for (const TimelineFile& f : files) {
    // Checked between files; the parts read so far are still sorted and returned.
    if (cancel && cancel->load()) break;
    LiveTimeline::Part part{f.offset, kNoClock};
    // A stretch with no file still gets a part, so ClockAt finds kNoClock there instead of running
    // on the previous file's clock.
    if (!f.path.empty()) {
      part.clockStartMs = ClipClockStartMs(f.path);
      if (records) AppendClipTelemetry(f.path, f.length, f.offset, &tl->telemetry);
    }
    tl->parts.push_back(part);
  }
  // Stable, so parts with equal offsets keep the order of `files`.
  std::stable_sort(tl->parts.begin(), tl->parts.end(),
                   [](const LiveTimeline::Part& a, const LiveTimeline::Part& b) { return a.offset < b.offset; });
  // The painter looks records up by time.
  auto byTime = [](const auto& a, const auto& b) { return a.t < b.t; };
  std::stable_sort(tl->telemetry.fixes.begin(), tl->telemetry.fixes.end(), byTime);
  std::stable_sort(tl->telemetry.g.begin(), tl->telemetry.g.end(), byTime);
  std::stable_sort(tl->telemetry.events.begin(), tl->telemetry.events.end(), byTime);
  return tl;
}

LiveReadouts::LiveReadouts(std::shared_ptr<const LiveTimeline> front, std::shared_ptr<const LiveTimeline> own,
                           Units units)
    : front_(std::move(front)), own_(std::move(own)), units_(units) {}

void LiveReadouts::Draw(const OverlayPlanes& planes, double seconds) {
  if (!front_ || planes.width <= 0 || planes.height <= 0) return;
  int64_t clockMs = front_->ClockAt(seconds);
  if (own_) {
    const int64_t mine = own_->ClockAt(seconds);
    // Another channel draws nothing when its clock is unknown or lies within a second of the
    // front's: front 10:00:00.000 and own 10:00:00.600 differ by 600 ms and nothing is drawn. When
    // the front's clock is unknown, the channel's own is shown.
    if (mine == kNoClock || (clockMs != kNoClock && std::llabs(mine - clockMs) < kSameClockMs)) return;
    clockMs = mine;
  }
  // The painter fixes its scale and map layout from the size it is built for, so a new size needs
  // a new painter.
  if (!painter_ || planes.width != width_ || planes.height != height_) {
    width_ = planes.width;
    height_ = planes.height;
    // The painter keeps a reference to its telemetry, so the empty one must outlive it; a static
    // does, and the front's telemetry stays alive through front_.
    static const Telemetry kNone;
    painter_ = std::make_unique<ReadoutPainter>(own_ ? kNone : front_->telemetry, own_ ? unsigned(kClock) : kLiveOverlays,
                                                units_, width_, height_);
  }
  Picture p;
  for (int i = 0; i < 3; ++i) {
    p.plane[i] = planes.plane[i];
    p.stride[i] = planes.stride[i];
  }
  p.chromaStep = planes.chromaStep;
  p.width = planes.width;
  p.height = planes.height;
  painter_->Draw(p, seconds, clockMs);
}

}  // namespace clipexport
