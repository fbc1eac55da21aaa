// Cards put in while the viewer runs: the watch over a mount table the test writes, with folders
// it made standing in for volumes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/CardWatch.h"

namespace fs = std::filesystem;

namespace {

TEST(CardWatchRulesTest, AddedVolumesAreThoseTheOldTableLacked) {
  struct Case {
    std::vector<std::string> before, now, added;
  };
  const Case cases[] = {
      {{}, {"/media/a"}, {"/media/a"}},
      {{"/media/a"}, {"/media/a"}, {}},
      {{"/media/a"}, {"/media/b", "/media/a"}, {"/media/b"}},
      {{"/media/a", "/media/b"}, {"/media/b"}, {}},  // one taken out: nothing new
      {{"/media/a"}, {"/media/a/b"}, {"/media/a/b"}},  // a mount below another is its own volume
  };
  for (const Case& c : cases) EXPECT_EQ(drives::AddedVolumes(c.before, c.now), c.added);
}

// A mount table the test edits while the watch reads it; each read is counted, so the test knows
// when the watch has seen an edit.
class Table {
 public:
  void Set(std::string text) {
    std::lock_guard<std::mutex> lock(m_);
    text_ = std::move(text);
    readsSinceSet_ = 0;
  }
  std::string Read() {
    std::lock_guard<std::mutex> lock(m_);
    ++readsSinceSet_;
    cv_.notify_all();
    return text_;
  }
  // Two reads after the last edit: one whole look at it has finished.
  bool WaitSeen() {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return readsSinceSet_ >= 2; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::string text_;
  int readsSinceSet_ = 0;
};

class Reports {
 public:
  void Add(const std::string& v) {
    std::lock_guard<std::mutex> lock(m_);
    list_.push_back(v);
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> lock(m_);
    return list_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> list_;
};

TEST(CardWatchRulesTest, EachNewRemovableVolumeWithRecordingsIsReportedOnce) {
  const fs::path dir = fs::temp_directory_path() / ("ovrano-cardwatch-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  for (const char* card : {"old/NOML", "fixed/NOML", "empty", "card/EVGS", "second/NOML"})
    fs::create_directories(dir / card);
  const std::string d = dir.string();
  const std::string root = "/dev/sda1 / ext4 rw 0 0\n";
  const std::string old = "/dev/sdb1 " + d + "/old vfat rw 0 0\n";              // in before the start
  const std::string fixed = "/dev/sda2 " + d + "/fixed ext4 rw 0 0\n";          // not removable
  const std::string empty = "/dev/sdc1 " + d + "/empty vfat rw 0 0\n";          // removable, no recordings
  const std::string card = "/dev/sdd1 " + d + "/card vfat rw 0 0\n";
  const std::string second = "/dev/sde1 " + d + "/second vfat rw 0 0\n";
  const std::string other = "tmpfs /run/user tmpfs rw 0 0\n";

  Table table;
  table.Set(root + old);
  Reports reports;
  drives::CardWatch::Sources sources{
      [&] { return table.Read(); },
      [](const drives::MountEntry& e) { return e.device != "/dev/sda1" && e.device != "/dev/sda2" && e.device != "tmpfs"; },
      [](const std::string& volume) {
        for (const auto& e : fs::directory_iterator(volume))
          if (drives::IsCameraFolderName(e.path().filename().string())) return true;
        return false;
      }};
  {
    drives::CardWatch watch(sources, std::chrono::milliseconds(20), [&](const std::string& v) { reports.Add(v); });
    table.Set(root + old + fixed + empty + card);
    ASSERT_TRUE(table.WaitSeen());
    EXPECT_EQ(reports.Get(), std::vector<std::string>{d + "/card"});
    // Other lines change; the card stays in: not news again. A second card is.
    table.Set(root + old + fixed + empty + card + other + second);
    ASSERT_TRUE(table.WaitSeen());
    EXPECT_EQ(reports.Get(), (std::vector<std::string>{d + "/card", d + "/second"}));
    // Taken out and put in again: news again.
    table.Set(root + old + second);
    ASSERT_TRUE(table.WaitSeen());
    table.Set(root + old + second + card);
    ASSERT_TRUE(table.WaitSeen());
    EXPECT_EQ(reports.Get(), (std::vector<std::string>{d + "/card", d + "/second", d + "/card"}));
  }
  fs::remove_all(dir);
}

}  // namespace
