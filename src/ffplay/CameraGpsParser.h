// The readers of other cameras' GPS and G-sensor layouts behind the parser interface: the first
// layout found fills the usual records, and the track keeps each record's time in the clip.
#pragma once

#include "cameras/Track.h"
#include "ffplay/ISimpleParser.h"

class CameraGpsParser : public ISimpleParser {
 public:
  CameraGpsParser() = default;
  ~CameraGpsParser() override { Clear(); }
  int Parse(const char* path) override;
  int Clear() override;

  const cameras::CameraTrack& Track() const { return track_; }

 private:
  cameras::CameraTrack track_;
};
