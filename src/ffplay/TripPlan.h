// A trip's timeline: the moments of one camera set laid end to end, each camera's file of a moment
// placed at the moment's start. The length of a moment is its front file's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ffplay/FFMpegPlayer.h"

struct TripPlan {
  std::array<std::vector<TripPart>, kMaxChannels> channels;  // one part per kept moment on every
                                                             // channel that has a file in any
  std::vector<size_t> moments;      // which input moment each part is
  std::vector<std::string> passed;  // front files left out: no length could be read
  int64_t duration_us = 0;
};

// moments[i][ch]: the file camera ch recorded in moment i (empty: none). `length_us` gives a file's
// length in µs, 0 or less when it cannot be read.
TripPlan PlanTrip(const std::vector<std::array<std::string, kMaxChannels>>& moments,
                  const std::function<int64_t(const std::string&)>& length_us);

// A file's length from its container (µs); 0 when it cannot be opened or tells none.
int64_t probe_length_us(const std::string& path);
