// A main window playing a clip of the small test card, for the magnifier, capture and backup tests.
//
// The clip is opened on the window's own facade the way the window opens one (its folder, the
// file of each channel, Open with the screen size, the channel arrangement, Play) so that these
// tests do not depend on the file list; the window's play state and current file are set as
// MoviePlay sets them.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "MainWindowFixture.h"
#include "ffplay/FFMpegPlayer.h"
#include "platform/Trace.h"

class PlayingWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    KeepVolumesInTheTestFolder();
  }
  void TearDown() override {
    EndWatches();
    if (dlg_) {
      dlg_->StopConverter();
      dlg_->Player().CloseAll();
    }
    MainWindowTest::TearDown();
  }

  // Runs `trigger`; the file dialog it opens gets `fn` (which accepts or rejects it).
  void WithFileDialog(const std::function<void()>& trigger, const std::function<void(QFileDialog*)>& fn) {
    bool seen = false;
    OnNextModal([&](QWidget* w) {
      seen = true;
      auto* d = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(d, nullptr);
      fn(d);
    });
    trigger();
    QApplication::processEvents();
    EXPECT_TRUE(seen);
  }

  // A copy of a test-card file under the test folder (so backups stay inside it).
  std::string CopyClip(const std::string& rel, const std::string& to) {
    const fs::path dst = dir_ / to;
    fs::create_directories(dst.parent_path());
    fs::copy_file(fs::path(OVRANO_TEST_CARD_DIR) / rel, dst, fs::copy_options::overwrite_existing);
    return dst.string();
  }

  // Plays `front` (and `rear` as channel 1: another file, or the same file for its second stream),
  // then pauses once every channel has shown pictures: the test card's clips last two seconds, and
  // their end would play the next clip or stop.
  bool Play(CVelaPlayerDlg2& dlg, const std::string& front, const std::string& rear = {}) {
    KFFMpegPlayer& p = dlg.Player();
    p.CloseAll();
    if (!p.Init()) return false;
    p.m_strFolder = std::filesystem::absolute(front).parent_path().string();
    p.m_strFile[0] = front;
    p.m_strFile[1] = rear;
    if (!p.Open(screen_width, screen_height)) return false;
    dlg.m_nVideoCh = rear.empty() ? 1 : 2;
    dlg.m_strCurFilePath = front;
    dlg.m_nPlayState = 0;
    dlg.LayoutChannels();
    for (int ch = 0; ch < 4; ++ch) p.Play(ch);
    const bool shown = WaitFor([&] {
      for (int ch = 0; ch < dlg.m_nVideoCh; ++ch) {
        VideoState* s = p.GetPlayer(static_cast<UINT>(ch));
        if (!s || player_counters(s).presented < 3) return false;
      }
      return true;
    });
    if (shown) Pause(dlg);
    return shown;
  }
  void Pause(CVelaPlayerDlg2& dlg) {
    for (int ch = 0; ch < 4; ++ch) dlg.Player().Pause(ch);
    dlg.m_nPlayState = 1;
    QTest::qWait(200);
  }

  // Trace lines of the window while `fn` runs.
  static std::string Traced(const std::function<void()>& fn) {
    static std::mutex mutex;  // other threads trace too
    static std::string* sink = nullptr;
    std::string lines;
    sink = &lines;
    ::setenv("OVRANO_TRACE", "1", 1);
    ovrano::TraceReloadSwitch();
    ovrano::SetTraceSink([](const char* text, size_t n) {
      std::lock_guard<std::mutex> lock(mutex);
      if (sink) sink->append(text, n);
    });
    fn();
    ovrano::SetTraceSink(nullptr);
    ::unsetenv("OVRANO_TRACE");
    ovrano::TraceReloadSwitch();
    std::lock_guard<std::mutex> lock(mutex);
    sink = nullptr;
    return lines;
  }
};
