// A clip whose records take long to read: the reads run beside the window, which keeps answering;
// the records arrive later and a newer read never waits for an older one.
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "BackgroundReads.h"
#include "MainWindowFixture.h"
#include "PlaybackTestUtil.h"
#include "ViewerProcess.h"

namespace {

// A read that is stuck until the test lets it go, and one after it: the second starts and ends while
// the first is still stuck, so Run never waited for the first.
TEST(BackgroundReads, ANewerReadNeverWaitsForAnOlderOne) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto firstSawCancel = std::make_shared<std::atomic<bool>>(false);
  auto secondDone = std::make_shared<std::promise<void>>();
  {
    CBackgroundReads reads;
    CBackgroundReads::CancelFlag first = reads.Run([released, firstSawCancel](const std::atomic<bool>& cancel) {
      released.wait();
      firstSawCancel->store(cancel.load());
    });
    first->store(true);  // the clip changed
    reads.Run([secondDone](const std::atomic<bool>&) { secondDone->set_value(); });
    ASSERT_EQ(secondDone->get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the newer read waited for the older one";
    // The job has returned; its thread marks itself ended a moment later.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reads.Running() > 1u && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(reads.Running(), 1u) << "the ended read is joined, the stuck one left running";
    release->set_value();
    reads.WaitAll();
    EXPECT_EQ(reads.Running(), 0u);
  }
  EXPECT_TRUE(firstSawCancel->load());
}

// Going away tells every read to stop; one that does not (stuck in a read) does not hold the program.
TEST(BackgroundReads, GoingAwayCancelsAndDoesNotWaitForAStuckRead) {
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  auto polite = std::make_shared<std::atomic<bool>>(false);
  auto stuckEnded = std::make_shared<std::promise<void>>();
  std::future<void> stuckEnd = stuckEnded->get_future();
  {
    CBackgroundReads reads;
    reads.Run([polite](const std::atomic<bool>& cancel) {
      while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      polite->store(true);
    });
    reads.Run([released, stuckEnded](const std::atomic<bool>&) {
      released.wait();
      stuckEnded->set_value();
    });
  }  // returns with the stuck read still running
  EXPECT_TRUE(polite->load()) << "a read that looks at its flag was told to stop and waited for";
  EXPECT_NE(stuckEnd.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  release->set_value();
  EXPECT_EQ(stuckEnd.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

// The real program on a card whose clip's records take 8 s to read (a test setting of the reader):
// Space starts the clip at once, a second Space pauses it within a second while the records are still
// being read, and the records come in later and are taken while paused.
class SlowRecordsEndToEndTest : public MainWindowTest, protected ViewerProcess {
 protected:
  void TearDown() override {
    StopViewer();
    MainWindowTest::TearDown();
  }
  static bool HaveTools() { return Command("sh", {"-c", "command -v xdotool"}).count('\n') >= 1; }
};

TEST_F(SlowRecordsEndToEndTest, TheWindowAnswersKeysWhileTheClipsRecordsAreRead) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  if (!HaveTools()) GTEST_SKIP() << "needs xdotool";
  // One clip with a GPS track.
  const fs::path card = dir_ / "card";
  fs::create_directories(card / "NOML");
  fs::copy_file(fs::path(TestCard()) / "NOML" / "NOML0001_20240501_101500_f.mp4",
                card / "NOML" / "NOML0001_20240501_101500_f.mp4");
  CVelaPlayerDlg2& ref = Open();
  const QSize size = ref.geometry().size();
  dlg_.reset();

  qputenv("OVRANO_TEST_RECORDS_DELAY_MS", "8000");
  Launch(dir_, card.string(), size);
  qunsetenv("OVRANO_TEST_RECORDS_DELAY_MS");
  if (HasFatalFailure()) return;

  const qsizetype from = err_.size();
  Command("xdotool", {"key", "--window", wid_, "space"});
  const qsizetype played = WaitTrace("m_fPlayTime=", from, 20000);
  ASSERT_GE(played, 0) << err_.mid(from).toStdString();
  EXPECT_LT(err_.indexOf("clip records in", from), 0) << "playback waited for the records";

  QElapsedTimer answered;
  answered.start();
  Command("xdotool", {"key", "--window", wid_, "space"});
  const qsizetype paused = WaitTrace("> Pause\n", played, 1000);
  EXPECT_GE(paused, 0) << "no answer to a key within a second (" << answered.elapsed() << " ms)\n"
                       << err_.mid(from).toStdString();
  EXPECT_LT(err_.indexOf("clip records in", from), 0) << "the records came too soon to show anything";

  // The records arrive while paused and are the clip's track.
  const qsizetype in = WaitTrace("clip records in: ", from, 30000);
  ASSERT_GE(in, 0) << err_.mid(from).toStdString();
  const int frames = err_.mid(in + 17).section(' ', 0, 0).toInt();
  EXPECT_GT(frames, 0) << err_.mid(in).left(80).toStdString();
  EXPECT_EQ(proc_.state(), QProcess::Running);
}

}  // namespace
