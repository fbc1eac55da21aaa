// Writes a card of one-minute clips with GPS and G-sensor records for the events benchmark: half of
// them the card's own camera (GPSR and SENS, 30 records a second, the media data left sparse so the
// files have a real clip's size), half GoPro clips (18 fixes and G readings a second), at consecutive
// minutes, with a jolt and a hard stop now and then.
//   events_bench_card FOLDER COUNT
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CameraFixtures.h"
#include "OneMinute.h"

namespace {

bool OwnMinute(const std::string& path, int clip) {
  using namespace fixtures;
  std::vector<std::string> sentences;
  std::vector<Sample24> samples;
  for (int i = 0; i < oneminute::kFrames; ++i) {
    sentences.push_back(oneminute::Rmc(i));
    const bool jolt = clip % 5 == 0 && i == 600;
    samples.push_back({jolt ? 1.5f : 0.01f * (i % 7), -0.02f, 0.05f, 0});
  }
  oneminute::SparseFile f;
  const Bytes ftyp = Ftyp();
  const uint64_t mdat = uint64_t(oneminute::kFrames) * (oneminute::kVideoBytes + oneminute::kAudioBytes);
  f.Put(0, ftyp + BE32(uint32_t(8 + mdat)) + "mdat");
  f.Put(ftyp.size() + 8 + mdat,
        Atom("moov", camfix::Mvhd(camfix::Mac1904(2023, 5, 14, 0, 0, 0), 60000) +
                         oneminute::VideoTrakTable(oneminute::kFrames) + oneminute::VideoTrakTable(oneminute::kFrames) +
                         Trak(Hdlr("soun"), Stsz(oneminute::kFrames * 800)) +
                         Atom("udta", Gpsr(sentences) + Atom("SENS", SensBody(samples)))));
  return f.Write(path);
}

camfix::Bytes GoProMinute(int clip) {
  std::vector<camfix::Fix> fixes;
  for (int i = 0; i < 60 * 18; ++i) {
    camfix::Fix f;
    const double t = i / 18.0;
    f.kmh = clip % 4 == 0 && t > 30 && t < 33 ? 60 - 18 * (t - 30) : clip % 4 == 0 && t >= 33 ? 6 : 60;
    f.lat = 48.1 + clip * 0.01 + t * 60 / 3.6 / 111195.0;
    f.lon = 11.5;
    f.gz = 1.0;
    f.gx = clip % 3 == 0 && i == 700 ? 3.0 : 0.02 * std::sin(i);
    f.second = int(t);
    fixes.push_back(f);
  }
  camfix::Track t{"meta", "gpmd", camfix::Zeros(0), 1000, {}, {}};
  for (size_t i = 0; i < fixes.size(); i += 18) {
    t.samples.push_back(camfix::GpmfPayload({fixes.begin() + long(i), fixes.begin() + long(i + 18)}, false));
    t.durations.push_back(1000);
  }
  const int minute = 8 * 60 + clip;
  return camfix::Mp4({t}, "", "", "", camfix::Mac1904(2023, 5, 15, minute / 60 % 24, minute % 60, 0));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  std::filesystem::create_directories(dir + "/NOML");
  std::filesystem::create_directories(dir + "/DCIM/100GOPRO");
  for (int i = 0; i < count; ++i) {
    char name[128];
    const int minute = 8 * 60 + i / 2;
    if (i % 2 == 0) {
      std::snprintf(name, sizeof name, "%s/NOML/NOML%04d_20230514_%02d%02d00_f.mp4", dir.c_str(), i / 2 % 10000,
                    minute / 60 % 24, minute % 60);
      if (!OwnMinute(name, i / 2)) return 1;
    } else {
      std::snprintf(name, sizeof name, "%s/DCIM/100GOPRO/GX%02d%04d.MP4", dir.c_str(), 1 + i / 2 / 10000, i / 2 % 10000);
      const camfix::Bytes b = GoProMinute(i / 2);
      std::ofstream(name, std::ios::binary).write(b.data(), std::streamsize(b.size()));
    }
  }
  return 0;
}
