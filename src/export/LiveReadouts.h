// The read-outs over the playing picture: the same painter as the export's burned-in read-outs
// (Readouts.h), drawn by the renderer into each picture of a channel as it is uploaded, so that
// what plays, what is captured and what is exported agree. Qt-free.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/Readouts.h"
#include "ffplay/IRenderable.h"

namespace clipexport {

// What a channel plays, file after file on its timeline (a lone clip is one file at 0).
struct TimelineFile {
  std::string path;  // empty: the channel has no file for this stretch
  double offset = 0, length = 0;
};

// A channel's timeline as the read-outs see it: the camera clock of each file, and (channel 0)
// the records of the files. Built once, off the window's thread, and then only read.
struct LiveTimeline {
  struct Part {
    double offset = 0;
    int64_t clockStartMs = kNoClock;
  };
  std::vector<Part> parts;  // by offset
  Telemetry telemetry;

  // The camera clock of timeline time t, as the export reckons it; kNoClock when unknown.
  int64_t ClockAt(double t) const;
};

// Reads the files' clocks and, with `records`, their records. Stops early (returning what it has)
// when `cancel` is set.
std::shared_ptr<const LiveTimeline> ReadLiveTimeline(const std::vector<TimelineFile>& files, bool records,
                                                     const std::atomic<bool>* cancel = nullptr);

// The read-outs shown over the playing picture.
constexpr unsigned kLiveOverlays = kClock | kSpeed | kHeading | kGForce;

// One channel's read-outs. Channel 0 (`own` null) shows the clock, speed, heading and G; another
// channel shows only its own clock, and only where it differs from channel 0's by a second or more.
class LiveReadouts : public PictureOverlay {
 public:
  LiveReadouts(std::shared_ptr<const LiveTimeline> front, std::shared_ptr<const LiveTimeline> own, Units units);
  void Draw(const OverlayPlanes& planes, double seconds) override;

 private:
  std::shared_ptr<const LiveTimeline> front_, own_;
  Units units_;
  // Made for a picture size; made again only when the size changes.
  std::unique_ptr<ReadoutPainter> painter_;
  int width_ = 0, height_ = 0;
};

}  // namespace clipexport
