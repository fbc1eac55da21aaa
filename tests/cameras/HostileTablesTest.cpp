// Files whose tables ask for far more work than the file holds: a million samples pointing at the
// same bytes, a media data box declaring 200 GB, and a sidecar that is no file of the card. Each
// reader's work stays within the file's own bytes (counted by the file's read budget).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "CameraFixtures.h"
#include "Fixtures.h"
#include "ffplay/CameraGpsParser.h"
#include "cameras/Camera.h"
#include "cameras/Mp4File.h"
#include "cameras/families/Families.h"
#include "cameras/layouts/Layouts.h"
#include "platform/CardGuard.h"

using namespace camfix;
using cameras::CameraTrack;
using cameras::Mp4File;

namespace {

constexpr uint32_t kMillion = 1u << 20;

Bytes Padded(Bytes b, size_t size) {
  if (b.size() < size) b += Zeros(size - b.size());
  return b;
}

struct RepeatedCase {
  const char* name;
  Track track;    // handler, format and sample description; no samples
  Bytes payload;  // the one sample every chunk points at
  bool (*read)(Mp4File&, CameraTrack*);
};

TEST(HostileTables, AMillionSamplesAtOneOffsetAreReadOnce) {
  const Fix fix = Drive(1)[0];
  const Bytes avcC = Atom("avcC", Bytes{1, 0x64, 0, 0x1f, char(0xff), char(0xe0), 0});
  const Bytes videoEntry = Zeros(16) + BE16(64) + BE16(48) + BE32(0x480000) + BE32(0x480000) + Zeros(4) + BE16(1) +
                           Zeros(32) + BE16(24) + BE16(0xffff) + avcC;
  TeslaFrame frame;
  frame.lat = fix.lat;
  frame.lon = fix.lon;
  frame.speed = 10;
  const RepeatedCase cases[] = {
      {"GoPro GPMF, 4 MiB samples", {"meta", "gpmd", "", 1000, {}, {}}, Padded(GpmfPayload({fix}, false), 4u << 20),
       [](Mp4File& m, CameraTrack* t) { return cameras::ReadGoProGpmf(m, t); }},
      {"Tesla SEI, 64 KB samples", {"vide", "avc1", videoEntry, 1000, {}, {}}, TeslaSample(frame, 0, 64u << 10),
       [](Mp4File& m, CameraTrack* t) { return cameras::ReadTeslaSei(m, t); }},
      {"CAMM, 64 KB samples",
       {"camm", "camm", "", 1000, {}, {}},
       Padded(Bytes(2, '\0') + Bytes{5, 0} + F64(fix.lat) + F64(fix.lon) + F64(512.0), 64u << 10),
       [](Mp4File& m, CameraTrack* t) { return cameras::ReadCammGps(m, t); }},
      {"text track, 64 KB samples", {"text", "text", "", 1000, {}, {}},
       Padded(Bytes("gsensori,4,512,0,0,512;") + Rmc(fix, "GN").substr(1) + ";", 64u << 10),
       [](Mp4File& m, CameraTrack* t) { return cameras::ReadThinkwareText(m, t); }},
  };
  fixtures::ScratchDir dir;
  for (const RepeatedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("crafted.mp4", RepeatedSampleMp4(c.track, c.payload, kMillion));
    Mp4File mp4;
    ASSERT_TRUE(mp4.Open(path.c_str()));
    CameraTrack track;
    EXPECT_TRUE(c.read(mp4, &track));
    // The one sample's fix, once: the other 1,048,575 entries point at the same bytes.
    ASSERT_EQ(track.fixes.size(), 1u);
    EXPECT_NEAR(track.fixes[0].record.latitude, fix.lat, 1e-5);
    // The sample tables once (the chunk table is 4 MiB) and the sample once.
    EXPECT_LE(mp4.BytesRead(), mp4.Size() + 4096);
    EXPECT_LT(mp4.Reads(), 1000u);
    // The whole reader stack gives the same one fix.
    CameraGpsParser parser;
    parser.Parse(path.c_str());
    EXPECT_EQ(parser.gpsCount, 1);
  }
}

TEST(HostileTables, TinySamplesCostReadsByTheFilesSizeNotByTheTables) {
  // Text and subtitle tracks of 2-byte samples, 72 000 each, over the same 144 KB (a fuzzer's find:
  // under the sanitizers it took longer than 5 s, every text reader reading every sample).
  fixtures::ScratchDir dir;
  for (const char* handler : {"text", "sbtl"}) {
    SCOPED_TRACE(handler);
    const std::string path = dir.Write(std::string(handler) + ".mp4",
                                       RepeatedSampleMp4(Track{handler, "text", "", 1000, {}, {}}, Zeros(144000), 72000,
                                                         uint32_t(kMdatBody), 2, 72000));
    Mp4File mp4;
    ASSERT_TRUE(mp4.Open(path.c_str()));
    CameraTrack track;
    for (const cameras::LayoutReader* r : cameras::LayoutReaders()) r->read(mp4, path.c_str(), &track);
    EXPECT_LE(mp4.Reads(), mp4.Size() / Mp4File::kBytesPerRead + Mp4File::kMinReads);
    EXPECT_TRUE(mp4.Spent());
  }
}

TEST(HostileTables, OverlappingSamplesAreReadOnceInTableOrder) {
  using cameras::Sample;
  struct Case {
    const char* name;
    std::vector<Sample> in;
    std::vector<uint64_t> keptOffsets;
  } cases[] = {
      {"rising, apart", {{0, 10, 0}, {10, 5, 1}, {20, 5, 2}}, {0, 10, 20}},
      {"one offset many times", {{8, 4, 0}, {8, 4, 1}, {8, 4, 2}}, {8}},
      {"a later sample inside an earlier one", {{0, 100, 0}, {50, 10, 1}, {100, 1, 2}}, {0, 100}},
      {"out of order, apart: kept in the table's order", {{30, 5, 0}, {0, 5, 1}, {10, 5, 2}}, {30, 0, 10}},
      {"out of order, overlapping", {{30, 10, 0}, {0, 5, 1}, {35, 5, 2}, {2, 1, 3}}, {30, 0}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    cameras::DropOverlapping(&c.in);
    std::vector<uint64_t> got;
    for (const Sample& s : c.in) got.push_back(s.offset);
    EXPECT_EQ(got, c.keptOffsets);
  }
}

TEST(HostileTables, ASparseFileDeclaring200GBOfMediaIsScannedOnlyWhileBlocksCome) {
  fixtures::ScratchDir dir;
  constexpr uint64_t kMedia = 200ull * 1000 * 1000 * 1000;
  // ftyp, then a 64-bit mdat whose first 32 KiB step holds one freeGPS block; the rest is a hole.
  Bytes head = fixtures::Ftyp() + BE32(1) + "mdat" + BE64(16 + kMedia);
  head = Padded(head, 0x8000) + FreeGpsBlock(Novatek::Common, Drive(1)[0], 0x200);
  const std::string path = dir.Write("sparse.mp4", head);
  if (::truncate(path.c_str(), off_t(kFtypSize + 16 + kMedia)) != 0) GTEST_SKIP() << "no sparse files here";
  Mp4File mp4;
  ASSERT_TRUE(mp4.Open(path.c_str()));
  CameraTrack track;
  EXPECT_TRUE(cameras::ReadNovatekGps(mp4, &track, true));
  EXPECT_EQ(track.fixes.size(), 1u);
  // 64 MB of steps past the block at most, not 6 million steps.
  EXPECT_LT(mp4.Reads(), 4000u);
}

TEST(HostileTables, BlackVueSidecarsAreOnlyRegularFilesOfTheClipsFolder) {
  const std::vector<Fix> fixes = Drive(3);
  const Bytes nmea = BlackVueNmea(fixes);
  const Bytes plainClip = fixtures::Ftyp() + Atom("mdat", Zeros(16)) + Atom("moov", Mvhd(Mac1904(2023, 5, 14, 9, 30, 0), 3000));
  enum class Beside { File, LinkOffCard, LinkInFolder, Fifo, Folder };
  struct Case {
    const char* name;
    Beside beside;
    size_t fixes;
  } cases[] = {
      {"a regular file", Beside::File, 3},
      {"a link off the card", Beside::LinkOffCard, 0},
      {"a link to a file of the same folder", Beside::LinkInFolder, 0},
      {"a named pipe", Beside::Fifo, 0},
      {"a folder", Beside::Folder, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::ScratchDir dir;
    ASSERT_EQ(::mkdir((dir.path() + "/card").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir.path() + "/outside").c_str(), 0700), 0);
    const std::string clip = dir.Write("card/20230514_093000_NF.mp4", plainClip);
    const std::string sidecar = dir.path() + "/card/20230514_093000_NF.gps";
    switch (c.beside) {
      case Beside::File: dir.Write("card/20230514_093000_NF.gps", nmea); break;
      case Beside::LinkOffCard:
        dir.Write("outside/secret.gps", nmea);
        ASSERT_EQ(::symlink("../outside/secret.gps", sidecar.c_str()), 0);
        break;
      case Beside::LinkInFolder:
        dir.Write("card/other.gps", nmea);
        ASSERT_EQ(::symlink("other.gps", sidecar.c_str()), 0);
        break;
      case Beside::Fifo: ASSERT_EQ(::mkfifo(sidecar.c_str(), 0600), 0); break;
      case Beside::Folder: ASSERT_EQ(::mkdir(sidecar.c_str(), 0700), 0); break;
    }
    CameraGpsParser parser;
    parser.Parse(clip.c_str());
    EXPECT_EQ(size_t(parser.gpsCount), c.fixes);
  }
}

TEST(HostileTables, OpenBesideTakesOnlyAPlainName) {
  fixtures::ScratchDir dir;
  const std::string clip = dir.Write("clip.mp4", "x");
  dir.Write("clip.gps", "y");
  int error = -1;
  EXPECT_TRUE(cardguard::OpenBeside(clip, "clip.gps", &error));
  EXPECT_EQ(error, 0);
  for (const char* name : {"", ".", "..", "../clip.gps", "sub/clip.gps", "/etc/passwd"}) {
    EXPECT_FALSE(cardguard::OpenBeside(clip, name, &error)) << name;
    EXPECT_EQ(error, EINVAL) << name;
  }
}

}  // namespace
