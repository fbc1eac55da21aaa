// A main window whose list shows the small test card, for the tests that play the card's clips from
// the list by name, as a user picks them.
#pragma once

#include <cstring>

#include "ListCtrlOp.h"
#include "MainWindowFixture.h"

class CardWindowTest : public MainWindowTest {
 protected:
  // Clips of the test card, by what they hold.
  static constexpr const char* kTrackClip = "NOML0001_20240501_101500_f.mp4";  // GPSR/SENS track, two channels
  static constexpr const char* kSeiClip = "NOML0006_20240501_101900_f.mp4";    // GPS and G only as SEI data
  static constexpr const char* kNoGpsClip = "NOML0007_20240501_101930_f.mp4";  // nothing at all
  static constexpr const char* kEventClip = "EVGS0001_20240501_101645_f.mp4";  // event time 1 s of 2 s

  void SetUp() override {
    MainWindowTest::SetUp();
    SetProfile("Theme", "LastPlayFolder", OVRANO_TEST_CARD_DIR);
    ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
  }

  // The list row of the card file whose path ends in `name`; -1 when it is not listed.
  int Row(const char* name) const {
    CListCtrlOp* list = dlg_->FileList();
    for (int i = 0; i < list->GetItemCount(); ++i)
      if (const RecordingFile* r = list->GetRecord(i); r && r->path.size() >= std::strlen(name) &&
                                                       r->path.compare(r->path.size() - std::strlen(name), std::string::npos, name) == 0)
        return i;
    return -1;
  }
  // Plays a card clip from its row; `slow` plays it at 0.1x so that its two or three seconds
  // outlast the test or the timers under test.
  void Play(const char* name, bool slow = false) {
    const int row = Row(name);
    ASSERT_GE(row, 0) << name << " is not in the list";
    dlg_->m_nRatePos = slow ? 0 : 30;
    ASSERT_TRUE(dlg_->MoviePlay(row)) << name;
    ASSERT_EQ(dlg_->PlayState(), 0);
    // The clip's records are read beside playback; the tests look at what they bring.
    ASSERT_TRUE(WaitFor([&] { return !dlg_->RecordsPending(); }, 10000)) << name << ": records not read";
  }
};
