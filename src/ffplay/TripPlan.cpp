#include "ffplay/TripPlan.h"

#include "ffplay/CardInput.h"

TripPlan PlanTrip(const std::vector<std::array<std::string, kMaxChannels>>& moments,
                  const std::function<int64_t(const std::string&)>& length_us) {
  TripPlan plan;
  std::array<bool, kMaxChannels> used{};
  for (const auto& m : moments)
    for (int ch = 0; ch < kMaxChannels; ++ch) used[ch] = used[ch] || !m[ch].empty();
  int64_t start = 0;
  for (size_t i = 0; i < moments.size(); ++i) {
    const auto& m = moments[i];
    if (m[0].empty()) continue;  // a moment is timed by its front file
    const int64_t len = length_us(m[0]);
    if (len <= 0) {
      plan.passed.push_back(m[0]);
      continue;
    }
    // Every camera's part lasts as long as the moment.
    for (int ch = 0; ch < kMaxChannels; ++ch)
      if (used[ch]) plan.channels[ch].push_back(TripPart{m[ch], start, len});
    plan.moments.push_back(i);
    start += len;
  }
  plan.duration_us = start;
  return plan;
}

int64_t probe_length_us(const std::string& path) {
  AVFormatContext* ic = nullptr;
  if (OpenCardInput(&ic, path) < 0) return 0;
  // MP4 and AVI tell their length in the header; a stream format needs a look at its packets.
  if (ic->duration <= 0 && avformat_find_stream_info(ic, nullptr) < 0) {
    avformat_close_input(&ic);
    return 0;
  }
  const int64_t d = ic->duration > 0 ? ic->duration : 0;
  avformat_close_input(&ic);
  return d;
}
