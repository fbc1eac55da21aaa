// Recordings past 2 GiB (and an MP4 past 4 GiB): sparse files, so nothing big is written to disk.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "ffplay/AVISimpleParser.h"
#include "ffplay/AVIUserDataParser.h"
#include "ffplay/MovieSimpleParser.h"

using namespace fixtures;

namespace {

struct Piece {
  uint64_t offset;
  Bytes bytes;
};

// Writes the pieces into a sparse file of the given size; false when the file system refuses.
bool WriteSparse(const std::string& path, uint64_t size, const std::vector<Piece>& pieces) {
  int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, off_t(size)) == 0;
  for (const auto& p : pieces)
    ok = ok && ::pwrite(fd, p.bytes.data(), p.bytes.size(), off_t(p.offset)) == ssize_t(p.bytes.size());
  ::close(fd);
  return ok;
}

// A camera AVI whose one metadata record sits 2 GiB into the "movi" list.
bool BigAvi(const std::string& path, const std::string& type, const std::string& twocc, const Bytes& record,
            uint32_t suggested) {
  AviStreamSpec video;
  video.length = 1;
  AviStreamSpec meta;
  meta.type = type;
  meta.length = type == "meta" ? suggested : 1;
  meta.suggestedBufferSize = suggested;
  // Header and JUNK as the camera writes them: "movi" at 1028. Take the first 1028 bytes of a small file.
  const Bytes head = CameraAvi({video, meta}).substr(0, 1020);
  const uint64_t moviType = 1028;
  const uint32_t recordOffset = 0x80000010u;  // from the "movi" type, past 2 GiB
  const Bytes chunk = "01" + twocc + LE32(uint32_t(record.size())) + record;
  const uint64_t idxAt = moviType + recordOffset + chunk.size();
  const Bytes idx = Chunk("idx1", "01" + twocc + LE32(0x10) + LE32(recordOffset) + LE32(uint32_t(record.size())));
  const uint64_t size = idxAt + idx.size();
  Bytes riff = Bytes("RIFF") + LE32(uint32_t(size - 8));
  const Bytes movi = Bytes("LIST") + LE32(uint32_t(idxAt - moviType + 4 - 8 + 4)) + "movi";
  return WriteSparse(path, size,
                     {{0, riff + head.substr(8)}, {1020, movi}, {moviType + recordOffset, chunk}, {idxAt, idx}});
}

TEST(LargeFiles, AviRecordsPast2GiB) {
  ScratchDir dir;
  const std::string dats = dir.path() + "/big-dats.avi";
  if (!BigAvi(dats, "dats", "db", DatsRecord(0.5f, 0, 0, 0x5, 30, 35.25f, 139.5f), 0))
    GTEST_SKIP() << "no sparse files here";
  CAVISimpleParser p;
  p.Parse(dats.c_str());
  ASSERT_EQ(p.gpsCount, 1);
  EXPECT_EQ(p.gpsRecords[0].latitude, 35.25);

  const std::string meta = dir.path() + "/big-meta.avi";
  ASSERT_TRUE(BigAvi(meta, "meta", "mt", UserDataRecord(0.5, 0, 0, "", 0, 3515.0, 13930.0, 1, 'N', 'E', 'A'), 128));
  CAVIUserDataParser q;
  q.Parse(meta.c_str());
  ASSERT_EQ(q.gpsCount, 1);
  EXPECT_DOUBLE_EQ(q.gpsRecords[0].latitude, 35.25);
  EXPECT_DOUBLE_EQ(q.gpsRecords[0].longitude, 139.5);
}

TEST(LargeFiles, Mp4MetadataPast4GiB) {
  ScratchDir dir;
  const std::string path = dir.path() + "/big.mp4";
  const Bytes ftyp = Ftyp();
  const uint64_t mdatSize = (5ull << 30) + 16;  // 64-bit size
  const Bytes mdatHead = BE32(1) + "mdat" + BE64(mdatSize);
  const Bytes moov = Atom("moov", Atom("mvhd", Zeros(100)) + VideoTrak(1800) +
                                      Atom("udta", Gpsr({"$GPRMC,1,A,3515.0,N,13930.0,E,10.0,90.0"})));
  const uint64_t moovAt = ftyp.size() + mdatSize;
  if (!WriteSparse(path, moovAt + moov.size(), {{0, ftyp + mdatHead}, {moovAt, moov}}))
    GTEST_SKIP() << "no sparse files here";
  MovieSimpleParser p;
  p.Parse(path.c_str());
  EXPECT_EQ(p.frameCount, 1800);
  ASSERT_EQ(p.gpsCount, 1);
  EXPECT_DOUBLE_EQ(p.gpsRecords[0].latitude, 35.25);
}

}  // namespace
