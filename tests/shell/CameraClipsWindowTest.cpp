// Other cameras' clips in the real main window: a Novatek-style clip (freeGPS blocks behind a moov
// `gps ` index) and a GoPro-style clip (a `gpmd` track), each made from an ffmpeg clip, open the
// map window with a moving marker and draw the speed graph.
#include <QElapsedTimer>
#include <QSet>
#include <filesystem>
#include <fstream>

#include "../map/TileServer.h"
#include "../cameras/CameraFixtures.h"
#include "CardWindowFixture.h"
#include "GoProClipWriter.h"
#include "Google_map.h"
#include "EventWnd.h"
#include "MapDlg.h"
#include "MapPageProbe.h"
#include "TelemetryGraph.h"
#include "platform/Connectivity.h"

namespace {

using camfix::Bytes;

using clipwriter::PadTo32k;
using clipwriter::WithMoovExtra;

class CameraClipsWindowTest : public CardWindowTest {
 protected:
  static constexpr const char* kNovatek = "NOML0001_20230514_093000_f.mp4";
  static constexpr const char* kGoPro = "NOML0002_20230514_093100_f.mp4";
  static constexpr const char* kJolt = "NOML0003_20230514_093200_f.mp4";  // GoPro, one hard jolt at 4 s

  void SetUp() override {
    CardWindowTest::SetUp();
    const fs::path card = dir_ / "card";
    fs::create_directories(card / "NOML");
    const std::string video = (dir_ / "video.mp4").string();
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=15:duration=8 -c:v libx264 "
                            "-pix_fmt yuv420p '" + video + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(video, std::ios::binary);
    const Bytes clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto drive = camfix::Drive(8, 48.1173, 11.5167);

    // Novatek: blocks on 32 KiB boundaries of the file after the clip, listed by a `gps ` index.
    uint32_t dataAt = 0;
    const Bytes novatek = WithMoovExtra(clip, [&](uint32_t at) {
      Bytes entries;
      for (size_t i = 0; i < drive.size(); ++i) entries += camfix::BE32(at + PadTo32k(at) + uint32_t(0x8000 * i)) + camfix::BE32(0x8000);
      return camfix::Atom("gps ", camfix::BE32(0x101) + camfix::BE32(uint32_t(drive.size())) + entries);
    }, &dataAt);
    ASSERT_FALSE(novatek.empty());
    Bytes blocks(PadTo32k(dataAt), '\0');
    for (const auto& f : drive) blocks += camfix::FreeGpsBlock(camfix::Novatek::Common, f);
    std::ofstream(card / "NOML" / kNovatek, std::ios::binary) << novatek + camfix::Atom("mdat", blocks);

    // GoPro: a `gpmd` track of one payload a second, 6 fixes each.
    std::vector<camfix::Fix> fixes;
    for (int i = 0; i < 48; ++i) {
      camfix::Fix f = drive[size_t(i / 6)];
      f.lat += 0.00005 * (i % 6);
      fixes.push_back(f);
    }
    auto writeGoPro = [&](const char* name, const std::vector<camfix::Fix>& fx) {
      const Bytes gopro = clipwriter::GoProClip(clip, fx);
      ASSERT_FALSE(gopro.empty());
      std::ofstream(card / "NOML" / name, std::ios::binary) << gopro;
    };
    writeGoPro(kGoPro, fixes);
    fixes[24].gx = 2.5;  // 4 s into the clip
    writeGoPro(kJolt, fixes);

    SetProfile("Theme", "LastPlayFolder", card.string());
    SetProfile("Map", "TileUrl", tiles_.Template().toStdString());
    ovrano::Connectivity::SetForced(true);
  }
  void TearDown() override {
    CardWindowTest::TearDown();
    ovrano::Connectivity::SetForced(std::nullopt);
  }

  // Plays `name` at half speed and collects the map marker's positions until it has moved.
  void ExpectMovingMarkerAndSpeedGraph(const char* name, const char* layout) {
    CVelaPlayerDlg2& dlg = *dlg_;
    Play(name);
    EXPECT_STREQ(dlg.m_GpsData->LayoutName(), layout);
    ASSERT_TRUE(WaitFor([&] { return dlg.MapDlg() != nullptr; }, 5000)) << "the track opens the map";
    CMapDlg* map = dlg.MapDlg();
    MapPageProbe page(map);
    ASSERT_TRUE(page.Ready());
    auto js = [&](const QString& expr) { return page.Ask(expr); };
    ASSERT_TRUE(WaitFor([&] { return js("typeof g_isMapLoaded !== 'undefined' && g_isMapLoaded") == "true"; }, 15000));
    dlg.m_nRatePos = 20;
    ASSERT_TRUE(dlg.MoviePlay(Row(name)));
    const QString where =
        "g_marker ? g_marker.getLatLng().lat.toFixed(6) + ',' + g_marker.getLatLng().lng.toFixed(6) : ''";
    QSet<QString> seen;
    WaitFor([&] {
      const QString s = js(where);
      if (!s.isEmpty()) seen.insert(s);
      return seen.size() >= 2;
    }, 10000);
    EXPECT_GE(seen.size(), 2) << "the marker moves with the play position";
    // The graph has the clip's speed at the records' own times.
    ASSERT_NE(dlg.m_pTelemetryGraph, nullptr);
    const telemetry::Series& s = dlg.m_pTelemetryGraph->Data();
    EXPECT_GE(s.speed.size(), 8u);
    bool fast = false;
    for (const auto& p : s.speed) fast |= p.kmh > 30;
    EXPECT_TRUE(fast);
    EXPECT_GT(s.speed.back().t, 6.0);
  }

  maptest::TileServer tiles_;
};

TEST_F(CameraClipsWindowTest, NovatekAndGoProClipsMoveTheMapMarkerAndDrawTheSpeedGraph) {
  if (std::system("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264") != 0) GTEST_SKIP() << "no libx264";
  Open();
  ExpectMovingMarkerAndSpeedGraph(kNovatek, "novatek-freegps");
  ExpectMovingMarkerAndSpeedGraph(kGoPro, "gopro-gpmf");
}

// A jolt in the acceleration records reaches the seek bar as an impact marker once play passes it.
TEST_F(CameraClipsWindowTest, AJoltInTheRecordsMarksTheSeekBarWhenPlayPassesIt) {
  if (std::system("ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx264") != 0) GTEST_SKIP() << "no libx264";
  Open();
  CVelaPlayerDlg2& dlg = *dlg_;
  auto markers = [&] {
    int n = 0;
    for (CEventWnd* w : dlg.Markers().ImpactMarkers()) n += w != nullptr;
    return n;
  };
  Play(kGoPro);
  ASSERT_TRUE(WaitFor([&] { return dlg.PlayState() != 0 || dlg.Player().GetPosition(0) > 6.0; }, 15000));
  EXPECT_EQ(markers(), 0) << "a drive without a jolt";
  Play(kJolt);
  ASSERT_TRUE(WaitFor([&] { return dlg.Player().GetPosition(0) > 2.0; }, 10000));
  EXPECT_EQ(markers(), 0) << "not before play reaches it";
  ASSERT_TRUE(WaitFor([&] { return markers() == 1; }, 10000));
  EXPECT_GE(dlg.Player().GetPosition(0), 3.5);
  // Back over it (the Left key) and past it again: no second marker.
  const double at = dlg.Player().GetPosition(0);
  dlg.SeekBy(-5);
  ASSERT_TRUE(WaitFor([&] { return dlg.Player().GetPosition(0) < at - 2; }, 5000));
  ASSERT_TRUE(WaitFor([&] { return dlg.Player().GetPosition(0) > 4.5; }, 10000));
  EXPECT_EQ(markers(), 1);
}

}  // namespace
