// Writes one three-minute clip of each other camera's GPS layout into a folder, with stand-in video
// between or before the records, for cameras-vs-exiftool.sh.
//   metadata_camera_clips FOLDER [MB_OF_VIDEO_PER_CLIP]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "CameraFixtures.h"

using namespace camfix;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [MB_OF_VIDEO_PER_CLIP]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const size_t mb = argc > 2 ? size_t(std::atol(argv[2])) : 64;
  const int seconds = 180;
  auto write = [&](const std::string& name, const Bytes& b) {
    std::ofstream(dir + "/" + name, std::ios::binary) << b;
    std::printf("%s %zu bytes\n", name.c_str(), b.size());
  };
  const auto drive = Drive(seconds);
  const Bytes video(mb << 20, char(0x5a));
  // Novatek: one block a second, the video between them.
  const size_t blocksPerSecond = std::max<size_t>(1, (mb << 20) / seconds / 0x8000);
  write("novatek-indexed.mp4", NovatekMp4(Novatek::Common, drive, true, blocksPerSecond));
  write("novatek-scanned.mp4", NovatekMp4(Novatek::Older, drive, false, blocksPerSecond));
  write("70mai.mp4", Mp4({}, video, "", Atom("GPS ", [&] {
                            Bytes b = Mai70Mp4(drive);
                            const size_t at = b.rfind("GPS ");
                            return b.substr(at + 4);
                          }())));
  {
    Bytes b = BlackVueMp4(drive);
    const size_t mdat = b.find("mdat");
    b.replace(mdat - 4, 24, Atom("mdat", video));
    write("blackvue.mp4", b);
  }
  // GoPro: 18 fixes and 200 accelerometer readings a second.
  std::vector<Fix> gopro;
  for (int i = 0; i < seconds * 18; ++i) {
    Fix f = drive[size_t(i / 18)];
    f.lat += i * 1e-6;
    gopro.push_back(f);
  }
  write("gopro.mp4", GoProMp4(gopro, 18, false, video));
  write("thinkware.mp4", ThinkwareMp4(drive, video));
  write("garmin.mp4", GarminMp4(drive, video));
  write("camm.mp4", CammMp4(drive, video));
  // Tesla: 36 pictures a second, each with its SEI record.
  std::vector<TeslaFrame> frames(size_t(seconds) * 36);
  for (size_t i = 0; i < frames.size(); ++i) {
    frames[i].lat = 37.4 + i * 1e-6;
    frames[i].lon = -122.1;
    frames[i].speed = 20;
  }
  write("tesla.mp4", TeslaMp4(frames, 1000, 36000, (mb << 20) / frames.size()));
  return 0;
}
