// Text tracks: Thinkware's "gsensori,...;GNRMC,...;CAR,..." samples and Garmin's binary PNDM samples.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cameras/CameraTrack.h"
#include "ffplay/ParserCommon.h"

namespace cameras {

namespace {

// 64 KiB, the most read from any one sample.
constexpr size_t kMaxSample = 64u << 10;

// Thinkware's accelerometer: "gsensori,<n>,<counts per g>,x,y,z".
void ThinkwareG(const std::string& text, double t, CameraTrack* out) {
  // Five integers follow the tag, up to the next ';'. The second is the divisor, and the last
  // three are the axes. For example, "gsensori,1,256,128,-256,0" gives 0.5, -1 and 0 g. A missing
  // number or comma gives no record.
  const size_t at = text.find("gsensori,");
  if (at == std::string::npos) return;
  const size_t end = text.find(';', at);
  const std::string f = text.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
  long v[5];
  const char* p = f.c_str();
  for (int i = 0; i < 5; ++i) {
    char* next = nullptr;
    v[i] = std::strtol(p, &next, 10);
    if (next == p || (i < 4 && *next != ',')) return;
    p = next + (i < 4 ? 1 : 0);
  }
  // A divisor of zero or below gives no record, which avoids dividing by zero and flipping signs.
  if (v[1] <= 0) return;
  AddG(out, t, double(v[2]) / double(v[1]), double(v[3]) / double(v[1]), double(v[4]) / double(v[1]));
}

// The RMC sentence inside a sample, with or without its '$'.
bool ThinkwareRmc(const std::string& text, double t, CameraTrack* out) {
  // Two talker characters, such as "GN", must come before "RMC,". The sentence begins at a '$'
  // three characters back if there is one, and ends at ';', CR, LF or the end. A '$' is added when
  // it is missing.
  const size_t rmc = text.find("RMC,");
  if (rmc == std::string::npos || rmc < 2) return false;
  const size_t begin = rmc >= 3 && text[rmc - 3] == '$' ? rmc - 3 : rmc - 2;
  size_t end = text.find_first_of(";\r\n", begin);
  if (end == std::string::npos) end = text.size();
  std::string sentence = text.substr(begin, end - begin);
  if (sentence[0] != '$') sentence.insert(0, 1, '$');
  return ParseRmcSentence(sentence.data(), sentence.size(), t, out);
}

}  // namespace

// Only text and sbtl tracks are tried. The first track where any sample is taken as Garmin or
// Thinkware wins, and the layout is the kind of the last such sample.
bool ReadTextTrackGps(Mp4File& mp4, CameraTrack* out) {
  for (const Mp4Track& track : mp4.Tracks()) {
    if (std::memcmp(track.handler, "text", 4) != 0 && std::memcmp(track.handler, "sbtl", 4) != 0) continue;
    const std::vector<Sample> samples = mp4.Samples(track, kMaxFixes);
    Layout layout = Layout::None;
    const int64_t created = mp4.CreationSeconds();
    mp4.ReadSpans(SpansOf(samples), kMaxSample, [&](size_t i, const uint8_t* bytes, size_t n) {
      const Sample& s = samples[i];
      std::string data(reinterpret_cast<const char*>(bytes), n);
      const auto* p = reinterpret_cast<const uint8_t*>(data.data());
      // Garmin: "PNDM" after an optional 4-byte size; speed (mph) at +8, semicircles at +12 and +16.
      const size_t pndm = data.size() >= 4 && !std::memcmp(p, "PNDM", 4) ? 0
                          : data.size() >= 8 && p[0] == 0 && !std::memcmp(p + 4, "PNDM", 4) ? 4
                                                                                             : SIZE_MAX;
      if (pndm != SIZE_MAX) {
        if (data.size() < pndm + 20) return;
        layout = Layout::Garmin;
        const double speed = uint16_t(p[pndm + 8] << 8 | p[pndm + 9]) * kMphToKmh;
        const double lat = SemicirclesToDegrees(int32_t(ovrano::ReadBE32(p + pndm + 12)));
        const double lon = SemicirclesToDegrees(int32_t(ovrano::ReadBE32(p + pndm + 16)));
        // Milliseconds are the creation seconds times 1000 plus the sample's time, rounded.
        const int64_t clock = created == kNoTime ? kNoTime : created * 1000 + int64_t(std::llround(s.time * 1000));
        AddFix(out, s.time, lat, lon, speed, 0, clock, true);
        return;
      }
      // A 2-byte length before the text.
      if (data.size() >= 2 && size_t(p[0] << 8 | p[1]) == data.size() - 2) data.erase(0, 2);
      const size_t nul = data.find('\0');
      if (nul != std::string::npos) data.resize(nul);
      const bool rmc = ThinkwareRmc(data, s.time, out);
      // A sample with an RMC sentence but no gsensori field still marks the layout; ThinkwareG
      // then adds nothing.
      if (rmc || data.find("gsensori,") != std::string::npos) {
        layout = Layout::Thinkware;
        ThinkwareG(data, s.time, out);
      }
    });
    if (layout != Layout::None) {
      out->layout = layout;
      return true;
    }
  }
  return false;
}

}  // namespace cameras
