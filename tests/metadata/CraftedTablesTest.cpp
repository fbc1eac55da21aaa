// Metadata tables that declare millions of records: every parser keeps to a realistic number of
// records, so a crafted card cannot exhaust memory (the bench measures the resident size).
#include <gtest/gtest.h>

#include "CraftedClips.h"
#include "ffplay/AVISimpleParser.h"
#include "ffplay/AVIUserDataParser.h"
#include "ffplay/AmbaParser.h"
#include "ffplay/MovieSimpleParser.h"
#include "ffplay/ParserCommon.h"
#include "platform/AviFile.h"

using namespace fixtures;

namespace {

constexpr int32_t kCap = static_cast<int32_t>(ovrano::kMaxMetadataRecords);

TEST(CraftedTables, AMetadataTrackOfFiveMillionSamplesIsReadToTheBound) {
  ScratchDir dir;
  const std::string path = dir.Write("crafted.mp4", CraftedAmbaMp4(5000000));
  AmbaParser p;
  p.Parse(path.c_str());
  EXPECT_EQ(p.frameCount, kCap);
  EXPECT_EQ(p.gpsCount, kCap);
  EXPECT_EQ(p.sensorDataSize, kCap * 24);
  ASSERT_NE(p.gpsRecords, nullptr);
  // The records that are read are read right: the first and the last one kept.
  for (int32_t i : {0, kCap - 1}) {
    EXPECT_TRUE(p.gpsRecords[i].Usable()) << i;
    EXPECT_NEAR(p.gpsRecords[i].latitude, 48.1173, 1e-4) << i;
    EXPECT_NEAR(p.sensorTriplets[i].z, 0.98f, 1e-6) << i;
  }
  // A table within the bound is read whole.
  p.Clear();
  p.Parse(dir.Write("real.mp4", CraftedAmbaMp4(1000)).c_str());
  EXPECT_EQ(p.gpsCount, 1000);
}

TEST(CraftedTables, AGpsAtomOfAMillionSentencesIsReadToTheBound) {
  ScratchDir dir;
  MovieSimpleParser p;
  p.Parse(dir.Write("gpsr.mp4", CraftedGpsrMp4(1000000)).c_str());
  EXPECT_EQ(p.gpsCount, kCap);
  ASSERT_NE(p.gpsRecords, nullptr);
  EXPECT_TRUE(p.gpsRecords[kCap - 1].Usable());
}

TEST(CraftedTables, AnAviIndexListingARecordMillionsOfTimesIsReadToTheBound) {
  ScratchDir dir;
  const std::string path = dir.Write("crafted.avi", CraftedDatsAvi(5000000, 2500000));
  CAVISimpleParser p;
  p.Parse(path.c_str());
  EXPECT_EQ(p.gpsCount, kCap);
  EXPECT_EQ(p.frameCount, kCap);
  // The index itself is kept to its own bound.
  ovrano::AviFile avi;
  ASSERT_TRUE(avi.Open(path.c_str()));
  const int dats = avi.FindStream(ovrano::AviFourCC("dats"));
  EXPECT_GT(avi.ChunkCount(dats), static_cast<size_t>(kCap));
  EXPECT_LE(avi.ChunkCount(dats), size_t(1) << 21);
}

TEST(CraftedTables, AUserDataIndexOfMillionsOfEntriesIsReadInBlocksToTheBound) {
  ScratchDir dir;
  const Bytes record = UserDataRecord(0.1, 0.2, 0.3, "", 0, 4807.038, 1131.0, 10.0, 'N', 'E', 'A');
  CAVIUserDataParser p;
  p.Parse(dir.Write("meta.avi", CraftedMetaAvi(5000000, 2500000, record)).c_str());
  EXPECT_EQ(p.gpsCount, kCap);
  ASSERT_NE(p.gpsRecords, nullptr);
  for (int32_t i : {0, 4095, 4096, kCap - 1}) {  // across the index blocks
    EXPECT_TRUE(p.gpsRecords[i].Usable()) << i;
    EXPECT_NEAR(p.gpsRecords[i].latitude, 48.1173, 1e-4) << i;
  }
}

}  // namespace
