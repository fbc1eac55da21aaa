// Writes small well-formed camera files into a folder as starting points for the fuzzers (the sample
// card's clips are added by run.sh when the card exists).
#include <cstdio>
#include <string>

#include "../cameras/CameraFixtures.h"
#include "../metadata/Fixtures.h"
#include "ffplay/GpsFixMessage.h"

using namespace fixtures;

int main(int argc, char** argv) {
  // Takes exactly one argument, the target folder; any other count prints usage and exits with
  // status 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  // Joins folder and name with a slash and writes the bytes in binary mode, replacing any file of
  // that name.
  auto write = [&](const char* name, const Bytes& b) { std::ofstream(dir + "/" + name, std::ios::binary) << b; };
  // One fix in the north-east and one in the south-west, so seeds cover both signs of latitude and
  // longitude.
  const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A";
  const std::string rmcSW = "$GPRMC,081836,A,3723.2475,S,12158.3416,W,000.0,360.0,130998,011.3,E*62";
  const Bytes moovHead = Atom("mvhd", Zeros(100));
  // The mdat comes before the moov, and the udta holds three RMC sentences (the last one void with
  // empty fields), one sensor record and an all-zero TIME atom.
  write("seed-gpsr.mp4", Ftyp() + Atom("mdat", Zeros(32)) +
                             Atom("moov", moovHead + AudioTrak(10) + VideoTrak(30) +
                                              Atom("udta", Gpsr({rmc, rmcSW, "$GPRMC,,V,,,,,,,,,,N"}) +
                                                               Atom("SENS", SensBody({{0.1f, 0.2f, 0.3f, 5}})) +
                                                               Atom("TIME", Zeros(8)))));
  // Both the mdat and the moov use the 64-bit atom size form.
  write("seed-large.mp4", Ftyp() + Atom64("mdat", Zeros(16)) + Atom64("moov", moovHead + VideoTrak(3)));
  // Three samples: a full triple with an RMC fix, a single value with no GPS text and the flag
  // off, and a triple paired with a GGA sentence instead of RMC.
  write("seed-amba.mp4", AmbaMp4({AmbaSample("0.12,-0.98,20.5", rmc), AmbaSample("0.5", "", false),
                                  AmbaSample("1,2,3", "$GPGGA,1,2")},
                                 30, AudioTrak(5)));
  AviStreamSpec video;
  video.length = 2;
  video.chunks = {Bytes(10, 'v'), Bytes(11, 'w')};
  AviStreamSpec dats;
  dats.type = "dats";
  dats.twocc = "db";
  dats.start = 1;
  // The declared length of 3 is more than the two chunks supplied.
  dats.length = 3;
  dats.chunks = {DatsRecord(0.1f, 0.2f, 0.3f, 5, 50, 35.5f, 139.5f), DatsRecord(0, 0, 1, 10, 0, 0, 0)};
  write("seed-dats.avi", CameraAvi({video, dats}));
  AviStreamSpec meta;
  meta.type = "meta";
  meta.twocc = "mt";
  meta.length = 256;
  meta.suggestedBufferSize = 128;
  // One record carries event text with a northern, eastern fix. The other has empty text and a
  // southern, western fix.
  meta.chunks = {UserDataRecord(0.1, 0.2, 0.3, "EVENT", 4, 4807.038, 1131.0, 10, 'N', 'E', 'A'),
                 UserDataRecord(0, 0, 0, "", 0, 3723.2475, 12158.3416, 0, 'S', 'W', 'A')};
  AviStreamSpec audio;
  audio.type = "auds";
  audio.twocc = "wb";
  audio.chunks = {Bytes(8, 'a')};
  write("seed-meta.avi", CameraAvi({video, audio, meta}, 3));
  GpsFixMessage fix;
  fix.hasFix = 1;
  fix.latitude = 35.5;
  // Builds an SEI unit after a four-byte start code: NAL type 6, payload type 5 (unregistered user
  // data) and a size byte, then a 16-byte identifier, the raw fix struct, and 0x80 as the trailing
  // stop bit.
  Bytes sei = Bytes("\0\0\0\1", 4) + Bytes{0x06, 0x05, 96} + Bytes(16, 'I') + Raw(fix) + Bytes(1, char(0x80));
  // Places the SEI between an SPS header (0x67) and an IDR slice header (0x65), so the scanner
  // sees it among other units.
  write("seed-sei.h264", Bytes("\0\0\0\1\x67\x42", 6) + sei + Bytes("\0\0\0\1\x65\x88", 6));
  // Other cameras' layouts, for the camera reader; their record payloads for the byte decoders (first
  // byte picks the decoder).
  const auto drive = camfix::Drive(3);
  write("seed-novatek.mp4", camfix::NovatekMp4(camfix::Novatek::Common, drive, true));
  write("seed-novatek-scan.mp4", camfix::NovatekMp4(camfix::Novatek::Double, drive, false));
  write("seed-70mai.mp4", camfix::Mai70Mp4(drive));
  write("seed-blackvue.mp4", camfix::BlackVueMp4(drive));
  write("seed-gopro.mp4", camfix::GoProMp4(drive, 3, false));
  write("seed-gopro9.mp4", camfix::GoProMp4(drive, 3, true));
  write("seed-thinkware.mp4", camfix::ThinkwareMp4(drive));
  write("seed-garmin.mp4", camfix::GarminMp4(drive));
  write("seed-camm.mp4", camfix::CammMp4(drive));
  camfix::TeslaFrame tf;
  tf.lat = 37.4;
  tf.lon = -122.1;
  write("seed-tesla.mp4", camfix::TeslaMp4({tf, tf}));
  // The leading byte picks the decoder in the byte fuzzer, which takes it modulo 5: 0 freeGPS, 1
  // GPMF, 2 NMEA, 3 3gf, 4 Tesla. The GPRI payload therefore also goes to the GPMF decoder.
  write("seed-bytes-freegps", Bytes(1, 0) + camfix::FreeGpsBlock(camfix::Novatek::Xor, drive[0], 0x200));
  write("seed-bytes-gpmf", Bytes(1, 1) + camfix::GpmfPayload(drive, true));
  write("seed-bytes-gpri", Bytes(1, 1) + camfix::GpriPayload(drive));
  write("seed-bytes-vantrue-s1", Bytes(1, 0) + camfix::FreeGpsBlock(camfix::Novatek::VantrueS1, drive[0], 0x200));
  write("seed-bytes-nmea", Bytes(1, 2) + camfix::BlackVueNmea(drive));
  write("seed-bytes-3gf", Bytes(1, 3) + camfix::BlackVue3gf(drive));
  write("seed-bytes-tesla", Bytes(1, 4) + Bytes(3, 0x42) + Bytes(1, 0x69) + camfix::TeslaMessage(tf, 1));
  return 0;
}
