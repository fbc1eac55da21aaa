// Other cameras' names: what each family reads from a name and its folders, and the names that
// only look like one.
#include <gtest/gtest.h>

#include <string>

#include "FileManage.h"
#include "cameras/Camera.h"
#include "CameraRecord.h"

namespace {

struct NameCase {
  const char* path;
  const char* family;
  const char* kind;
  const char* position;
  const char* date;
  const char* timeLabel;
  int channel;
};

TEST(CameraNames, EachFamilyGivesTimeCameraAndKind) {
  const NameCase cases[] = {
      // BlackVue: kind and camera letters after the time.
      {"/c/BlackVue/Record/20240501_101500_NF.mp4", "BlackVue", "Normal", "front", "2024.05.01", "10:15:00_N_F", 0},
      {"/c/Record/20240501_101500_ER.mp4", "BlackVue", "Event", "rear", "2024.05.01", "10:15:00_E_R", 1},
      {"/c/Record/20231231_235959_PI.mp4", "BlackVue", "Parking", "interior", "2023.12.31", "23:59:59_P_I", 2},
      {"/c/Record/20240229_000000_MF.mp4", "BlackVue", "Manual", "front", "2024.02.29", "00:00:00_M_F", 0},
      {"/c/Record/20240501_101500_IF.mp4", "BlackVue", "Event", "front", "2024.05.01", "10:15:00_I_F", 0},
      // 70mai: kind from the prefix, camera from the folder.
      {"/c/Normal/Front/NO20191130-120156-000121.MP4", "70mai", "Normal", "front", "2019.11.30", "12:01:56_NO_F", 0},
      {"/c/Normal/Back/NO20191130-120156-000122.MP4", "70mai", "Normal", "rear", "2019.11.30", "12:01:56_NO_R", 1},
      {"/c/Event/Front/EV20191130-120156-000001.MP4", "70mai", "Event", "front", "2019.11.30", "12:01:56_EV_F", 0},
      {"/c/Parking/PA20191130-120156-000001.MP4", "70mai", "Parking", "front", "2019.11.30", "12:01:56_PA_F", 0},
      // Viofo / Novatek: kind from the folder; sequence and camera letter optional.
      {"/c/DCIM/Movie/2024_0501_101500_0001F.MP4", "Viofo", "Normal", "front", "2024.05.01", "10:15:00_0001F", 0},
      {"/c/DCIM/Movie/RO/2024_0501_101500_0002R.MP4", "Viofo", "Event", "rear", "2024.05.01", "10:15:00_0002R", 1},
      {"/c/DCIM/Movie/Parking/2024_0501_101500_F.MP4", "Viofo", "Parking", "front", "2024.05.01", "10:15:00_F", 0},
      {"/c/DCIM/Movie/2024_0501_101500_000123.MP4", "Viofo", "Normal", "front", "2024.05.01", "10:15:00_000123", 0},
      // Thinkware: kind from the prefix.
      {"/c/cont_rec/REC_2024_05_01_10_15_00_F.MP4", "Thinkware", "Normal", "front", "2024.05.01", "10:15:00_REC_F", 0},
      {"/c/evt_rec/EVT_2024_05_01_10_15_00_R.MP4", "Thinkware", "Event", "rear", "2024.05.01", "10:15:00_EVT_R", 1},
      {"/c/parking_rec/PAR_2024_05_01_10_15_00_F.MP4", "Thinkware", "Parking", "front", "2024.05.01", "10:15:00_PAR_F", 0},
      {"/c/manual_rec/MAN_2024_05_01_10_15_00_F.MP4", "Thinkware", "Manual", "front", "2024.05.01", "10:15:00_MAN_F", 0},
      // Nextbase: two-digit year; Protected holds events.
      {"/c/DCIM/Video/240501_101500_001_FH.MP4", "Nextbase", "Normal", "front", "2024.05.01", "10:15:00_001_FH", 0},
      {"/c/DCIM/Protected/240501_101500_002_RL.MP4", "Nextbase", "Event", "rear", "2024.05.01", "10:15:00_002_RL", 1},
      // Tesla: four cameras of one minute and the pillars; the folder gives the kind.
      {"/c/TeslaCam/RecentClips/2024-05-01_10-15-00-front.mp4", "Tesla", "Normal", "front", "2024.05.01", "10:15:00_front", 0},
      {"/c/TeslaCam/RecentClips/2024-05-01/2024-05-01_10-15-00-back.mp4", "Tesla", "Normal", "back", "2024.05.01", "10:15:00_back", 1},
      {"/c/TeslaCam/SavedClips/2024-05-01_10-20-00/2024-05-01_10-15-00-left_repeater.mp4", "Tesla", "Event",
       "left_repeater", "2024.05.01", "10:15:00_left_repeater", 2},
      {"/c/TeslaCam/SentryClips/2024-05-01_10-20-00/2024-05-01_10-15-00-right_repeater.mp4", "Tesla", "Event",
       "right_repeater", "2024.05.01", "10:15:00_right_repeater", 3},
      {"/c/TeslaCam/RecentClips/2024-05-01_10-15-00-left_pillar.mp4", "Tesla", "Normal", "left_pillar", "2024.05.01",
       "10:15:00_left_pillar", -1},
      // DJI action cameras: the clock and the file's number.
      {"/c/DCIM/DJI_001/DJI_20240501101500_0007_D.MP4", "DJI", "Normal", "front", "2024.05.01", "10:15:00_0007", 0},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.path);
    const auto rec = cameras::MakeCameraRecord(c.path);
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(rec->family, c.family);
    EXPECT_EQ(rec->kind, c.kind);
    EXPECT_EQ(rec->position, c.position);
    EXPECT_EQ(rec->date, c.date);
    EXPECT_EQ(rec->timeLabel, c.timeLabel);
    EXPECT_EQ(rec->channel, c.channel);
    EXPECT_NE(rec->groupKey.find('/'), std::string::npos);  // never a name-derived key
    // Added through the card's own entry point too, without losing a field.
    CFileManage catalogue;
    AddRecordingFile(catalogue, c.path);
    ASSERT_EQ(catalogue.GetCount(), 1);
    EXPECT_EQ(catalogue.begin()->timeLabel, c.timeLabel);
  }
}

TEST(CameraNames, NearMissesAreNoCamerasName) {
  const std::string longName = std::string(246, 'a') + ".mp4";  // 250 bytes
  const std::string longDated = "20240501_101500_NF" + std::string(228, 'x') + ".mp4";
  const char* cases[] = {
      "/c/Record/20241301_101500_NF.mp4",        // month 13
      "/c/Record/20240532_101500_NF.mp4",        // day 32
      "/c/Record/20230229_101500_NF.mp4",        // no 29 February that year
      "/c/Record/20240501_246000_NF.mp4",        // hour 24
      "/c/Record/240501_101500_NF.mp4",          // two-digit year
      "/c/Record/20240501-101500_NF.mp4",        // hyphen for underscore
      "/c/Record/20240501_101500_NF.gps",        // a sidecar
      "/c/Record/20240501_101500_ZF.mp4",        // no such kind letter
      "/c/Record/20240501_101500_NFX.mp4",       // one letter too many
      "/c/Normal/Front/NO20191330-120156-000121.MP4",
      "/c/Normal/Front/NO20191130_120156_000121.MP4",
      "/c/DCIM/Movie/2024-0501-101500-0001F.MP4",
      "/c/DCIM/Movie/2024_0501_101500_0001X.MP4",
      "/c/DCIM/Movie/2024_0501_101500_.MP4",
      "/c/cont_rec/REC-2024-05-01-10-15-00-F.MP4",
      "/c/cont_rec/ABC_2024_05_01_10_15_00_F.MP4",
      "/c/DCIM/Video/241301_101500_001_FH.MP4",
      "/c/DCIM/Video/240501_101500_001_FX.MP4",
      "/c/TeslaCam/RecentClips/2024-05-01_10-15-00_front.mp4",
      "/c/TeslaCam/RecentClips/2024-05-01_10-15-00-FRONT.mp4",
      "/c/TeslaCam/RecentClips/24-05-01_10-15-00-front.mp4",
      "/c/TeslaCam/RecentClips/2024-05-01_10-15-00-roof.mp4",
      "/c/DCIM/100GOPRO/GX01001.MP4",
      "/c/DCIM/100GOPRO/GZ010001.MP4",
      "/c/DCIM/100EVENT/GRMN001.MP4",
      "/c/DCIM/DJI_001/DJI_20241301101500_0007_D.MP4",   // month 13
      "/c/DCIM/DJI_001/DJI_20240501101500_0007_X.MP4",   // no such mark
      "/c/DCIM/DJI_001/DJI_0007.MP4",                    // an older model's name, no time
      "/c/x/\xff\xfe\x80_101500_NF.mp4",                  // not UTF-8
      "/c/x/2024\xc3\x28" "0501_101500_NF.mp4",           // a broken sequence inside the date
      "NOML0001_20200101_120000_f.mp4",                   // the card's own form is no other camera's
  };
  for (const char* path : cases) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(cameras::MakeCameraRecord(path).has_value());
  }
  EXPECT_FALSE(cameras::MakeCameraRecord("/c/" + longName).has_value());
  EXPECT_FALSE(cameras::MakeCameraRecord("/c/Record/" + longDated).has_value());
}

TEST(CameraNames, TheCardsOwnNamesKeepTheirRules) {
  // A name of the card's own form stays one, whatever else it could be read as; a month 13 is
  // still accepted there, as it always was.
  const auto own = MakeRecordingFile("/c/NOML/NOML0012_20201331_235959_f.mp4");
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->date, "2020.13.31");
  EXPECT_TRUE(own->family.empty());
  EXPECT_EQ(own->groupKey, "noml0012_20201331_235959");
}

}  // namespace
