// What the readers say when they find something wrong: a user whose clip "shows no GPS" can tell a
// missing track from a layout misread. And a clip without any GPS costs a few reads whatever its size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "CameraFixtures.h"
#include "cameras/Camera.h"
#include "cameras/Mp4File.h"
#include "cameras/ReadTrack.h"
#include "cameras/families/Families.h"
#include "cameras/layouts/Layouts.h"

using namespace camfix;

namespace {

std::string Joined(const cameras::Warnings& w) {
  std::string all;
  for (const std::string& s : w.list) all += s + "\n";
  return all;
}

// A GPMF payload whose GPS stream says the camera had no lock.
Bytes NoLockPayload(const Fix& f) {
  Bytes p = GpmfPayload({f}, false);
  const Bytes locked = Klv("GPSF", 'L', 4, 1, BE32(3)), unlocked = Klv("GPSF", 'L', 4, 1, BE32(0));
  p.replace(p.find(locked), locked.size(), unlocked);
  return p;
}

// BlackVue text whose sentences carry a wrong checksum.
Bytes BadChecksumNmea(const std::vector<Fix>& fixes) {
  Bytes text = BlackVueNmea(fixes);
  for (size_t at = text.find('*'); at != Bytes::npos; at = text.find('*', at + 1)) {
    text[at + 1] = text[at + 1] == '0' ? '1' : '0';
  }
  return text;
}

struct Case {
  const char* name;
  const char* file;  // its name: a family's name form or none
  Bytes bytes;
  size_t fixes;
  const char* says;  // a part of one warning
};

TEST(ReadWarnings, EachReaderSaysWhatItFoundWrong) {
  const std::vector<Fix> drive = Drive(3);
  Fix offEarth = drive[0];
  offEarth.lat = 95;
  const Bytes freeBox = Atom("sttm", BE64(kBlackVueStart)) + Atom("gps ", BadChecksumNmea(drive));
  const Case cases[] = {
      {"a GoPro payload without a lock", "GX010001.MP4",
       Mp4({Track{"meta", "gpmd", "", 1000, {NoLockPayload(drive[0]), NoLockPayload(drive[1])}, {1000, 1000}}}), 0,
       "the camera had no lock"},
      {"a gps index pointing past the file", "2024_0501_101500_0001F.MP4",
       Mp4({}, "", Atom("gps ", Zeros(4) + BE32(2) + BE32(0x7fffff00) + BE32(0x8000) + BE32(0x7fffff00) + BE32(0x8000))),
       0, "2 entries lie outside the file"},
      {"NMEA sentences failing their checksum", "20230514_093000_NF.mp4",
       fixtures::Ftyp() + Atom("free", freeBox) + Atom("mdat", Zeros(16)), 0, "checksum does not match"},
      {"a CAMM fix off the earth", "camm.mp4", CammMp4({offEarth, drive[1]}), 1, "not on the earth"},
      {"a Tesla name without SEI records", "2024-05-01_10-15-00-front.mp4", Mp4({}, Zeros(64)), 0,
       "named as a Tesla clip, but no record of its layouts (tesla-sei)"},
      {"samples running off the file", "camm2.mp4",
       RepeatedSampleMp4(Track{"camm", "camm", "", 1000, {}, {}}, Zeros(64), 3, 0x7ffff000), 0,
       "3 samples run off the end of the file"},
      {"a layout recognised but empty", "empty-camm.mp4", Mp4({Track{"camm", "camm", "", 1000, {Zeros(16)}, {1000}}}),
       0, "the camm layout is there, but it holds no records"},
  };
  fixtures::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write(c.file, c.bytes);
    cameras::CameraTrack track;
    cameras::ReadCameraTrack(path.c_str(), &track);
    EXPECT_EQ(track.fixes.size(), c.fixes);
    EXPECT_NE(Joined(track.warnings).find(c.says), std::string::npos) << Joined(track.warnings);
  }
}

TEST(ReadWarnings, AGoodClipAndAClipWithoutGpsSayNothingAndStayCheap) {
  fixtures::ScratchDir dir;
  cameras::CameraTrack track;
  ASSERT_TRUE(cameras::ReadCameraTrack(dir.Write("gopro.mp4", GoProMp4(Drive(5), 1, false)).c_str(), &track));
  EXPECT_TRUE(track.warnings.Empty()) << Joined(track.warnings);

  // 30 MB of media data and no record of any layout (a hole: the bytes cost nothing here).
  const std::string plain = dir.Write("plain.mp4", fixtures::Ftyp() + BE32(1) + "mdat" + BE64(16 + (30u << 20)));
  ASSERT_EQ(::truncate(plain.c_str(), off_t(kFtypSize + 16 + (30u << 20))), 0);
  EXPECT_FALSE(cameras::ReadCameraTrack(plain.c_str(), &track));
  EXPECT_TRUE(track.warnings.Empty()) << Joined(track.warnings);
  // What every reader together reads of it: the scan's 512 bytes on each 32 KiB step of the first 20 MB.
  cameras::Mp4File mp4;
  ASSERT_TRUE(mp4.Open(plain.c_str()));
  for (const cameras::LayoutReader* r : cameras::LayoutReaders()) r->read(mp4, plain.c_str(), &track);
  EXPECT_LT(mp4.BytesRead(), 512u << 10);
}

TEST(ReadWarnings, TheListIsBounded) {
  cameras::Warnings w;
  for (int i = 0; i < 40; ++i) w.Add("warning " + std::to_string(i));
  EXPECT_EQ(w.list.size(), cameras::Warnings::kMax);
  EXPECT_EQ(w.more, 40 - cameras::Warnings::kMax);
  EXPECT_EQ(w.list.front(), "warning 0");
}

TEST(ReadWarnings, OvranoMetaPrintsThem) {
  fixtures::ScratchDir dir;
  const std::string path = dir.Write("2024-05-01_10-15-00-front.mp4", Mp4({}, Zeros(64)));
  FILE* out = ::popen((std::string(OVRANO_BIN) + " meta '" + path + "'").c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string line;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, out)) line.append(buf, n);
  ASSERT_EQ(::pclose(out), 0);
  const auto json = nlohmann::json::parse(line);
  ASSERT_TRUE(json.contains("warnings"));
  ASSERT_EQ(json["warnings"].size(), 1u);
  EXPECT_NE(json["warnings"][0].get<std::string>().find("named as a Tesla clip"), std::string::npos);
}

}  // namespace
