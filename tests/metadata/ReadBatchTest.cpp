// The card-file reader's batches of scattered reads: exactly what one bounded read at a time gives,
// through the kernel's batch interface and without it.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "platform/RandomAccessFile.h"

using namespace fixtures;
using ovrano::RandomAccessFile;

namespace {

// The expected result of each read is worked out from this copy rather than from the Read struct
// that ReadBatch fills.
struct Request {
  uint64_t off;
  size_t n;
};

// SetKernelBatches is static and so shared by every test; TearDown puts back true so later tests
// see the kernel batch path again.
class ReadBatchTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { RandomAccessFile::SetKernelBatches(GetParam()); }
  void TearDown() override { RandomAccessFile::SetKernelBatches(true); }
};

TEST_P(ReadBatchTest, GivesWhatTheFileHoldsAndNothingMore) {
  ScratchDir dir;
  Bytes data(300000, '\0');
  // The pattern changes with position, so a read taken from the wrong offset shows up as a
  // mismatch in the compare below.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char((i * 7 + i / 251) & 0xFF);
  RandomAccessFile file;
  ASSERT_TRUE(file.Open(dir.Write("clip.bin", data).c_str()));
  const uint64_t size = data.size();

  // Edge reads: zero length, the last byte, reads running across the end, at and past the end, and
  // offsets near 2^62 and UINT64_MAX - 3 where off + n would overflow.
  std::vector<Request> requests = {
      {0, 0},           {0, 1},          {size - 1, 1},   {size - 10, 100},         {size, 10},
      {size + 5, 10},   {1ull << 62, 10}, {100, 1024},    {100, 1025},              {5000, 70000},
      {UINT64_MAX - 3, 8}, {123, 517},
  };
  // More reads than one round of the kernel queue holds, of every size around its slot size.
  std::mt19937 rng(11);
  // Random offsets run up to 2000 bytes past the end; lengths run from 0 to 1199.
  for (int i = 0; i < 700; ++i) requests.push_back({rng() % (size + 2000), size_t(rng() % 1200)});

  constexpr char kUntouched = char(0xA5);
  std::vector<Bytes> buffers;
  std::vector<RandomAccessFile::Read> reads;
  // Each buffer has 16 extra bytes of 0xA5, so any write past the bytes the file holds is
  // detected.
  for (const Request& q : requests) buffers.emplace_back(q.n + 16, kUntouched);
  for (size_t i = 0; i < requests.size(); ++i) {
    RandomAccessFile::Read r;
    r.off = requests[i].off;
    r.n = requests[i].n;
    r.dst = buffers[i].data();
    // A read whose got field is left unset keeps 12345 and fails.
    r.got = 12345;  // must be overwritten
    reads.push_back(r);
  }
  file.ReadBatch(reads.data(), reads.size());

  for (size_t i = 0; i < requests.size(); ++i) {
    const Request& q = requests[i];
    // The file holds min(n, size - off) bytes from off and none from off >= size; off = size - 10
    // with n = 100 gives 10.
    const size_t held = q.off < size ? size_t(std::min<uint64_t>(q.n, size - q.off)) : 0;
    ASSERT_EQ(reads[i].got, held) << "read " << i << " at " << q.off << " of " << q.n;
    EXPECT_EQ(buffers[i].compare(0, held, data, size_t(std::min<uint64_t>(q.off, size)), held), 0) << "read " << i;
    EXPECT_EQ(buffers[i].find_first_not_of(kUntouched, held), std::string::npos) << "read " << i;
  }
}

// A null dst gives got 0 while the entries around it still read; after Close every entry gives 0.
TEST_P(ReadBatchTest, ClosedFileOrMissingBufferReadsNothing) {
  ScratchDir dir;
  RandomAccessFile file;
  ASSERT_TRUE(file.Open(dir.Write("clip.bin", Bytes(5000, 'x')).c_str()));
  std::vector<char> buffer(64 * 20, 0);
  std::vector<RandomAccessFile::Read> reads(20);
  for (size_t i = 0; i < reads.size(); ++i) {
    reads[i].off = i * 64;
    reads[i].n = 64;
    reads[i].dst = i == 3 ? nullptr : &buffer[i * 64];
  }
  file.ReadBatch(reads.data(), reads.size());
  EXPECT_EQ(reads[3].got, 0u);
  EXPECT_EQ(reads[4].got, 64u);
  file.Close();
  file.ReadBatch(reads.data(), reads.size());
  for (const auto& r : reads) EXPECT_EQ(r.got, 0u);
}

INSTANTIATE_TEST_SUITE_P(KernelBatchesOnAndOff, ReadBatchTest, ::testing::Bool());

}  // namespace
