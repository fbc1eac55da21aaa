/*
 * Tests for the TRACE and TRACE_ERR macros. They write only when OVRANO_TRACE is set and
 * TraceReloadSwitch has been called, and they send each line to the function passed to
 * SetTraceSink. A line reads "file (line) : <Class::Function> message", with *ERR* after the name
 * for errors. TraceFunctionName trims a compiler function signature down to its qualified name,
 * and lines from several threads reach the sink whole.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Trace.h"

namespace {

// The mutex guards g_lines because the thread test calls the sink from four threads at once.
std::mutex g_mutex;
std::vector<std::string> g_lines;

// The sink gets a pointer and a length, not a NUL-ended string, and stores a copy of each line.
void Capture(const char* text, size_t length) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.emplace_back(text, length);
}

struct Player {
  void MoviePlay(int n) { TRACE("playing %d\n", n); }
  void Fail() { TRACE_ERR("open failed\n"); }
};

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    ovrano::SetTraceSink(&Capture);
  }
  void TearDown() override {
    ovrano::SetTraceSink(nullptr);
    ::unsetenv("OVRANO_TRACE");
    // The variable is re-read after being unset, so the next test starts with tracing off.
    ovrano::TraceReloadSwitch();
  }
};

TEST_F(TraceTest, SilentUnlessSwitchedOn) {
  ::unsetenv("OVRANO_TRACE");
  ovrano::TraceReloadSwitch();
  Player().MoviePlay(1);
  EXPECT_TRUE(g_lines.empty());

  ::setenv("OVRANO_TRACE", "1", 1);
  ovrano::TraceReloadSwitch();
  Player().MoviePlay(7);
  ASSERT_EQ(g_lines.size(), 1u);
  // "file (line) : <Class::Function> message"
  EXPECT_TRUE(g_lines[0].rfind("TraceTest.cpp (", 0) == 0) << g_lines[0];
  // The class appears inside the anonymous namespace, spelled the way the compiler's function-name
  // string gives it.
  EXPECT_NE(g_lines[0].find(") : <{anonymous}::Player::MoviePlay> playing 7\n"), std::string::npos) << g_lines[0];
}

TEST_F(TraceTest, ErrorLinesCarryTheMarker) {
  ::setenv("OVRANO_TRACE", "1", 1);
  ovrano::TraceReloadSwitch();
  Player().Fail();
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_NE(g_lines[0].find("::Player::Fail>*ERR* open failed\n"), std::string::npos) << g_lines[0];
}

// The return type, any static, the parameters and a trailing const are dropped, and so is the
// ovrano:: prefix. Template arguments inside the name, std:: included, stay, and an empty input
// gives an empty result.
TEST_F(TraceTest, FunctionNamesLoseReturnTypeAndParameters) {
  struct Case {
    const char* pretty;
    const char* expected;
  } cases[] = {
      {"void CVelaPlayerDlg2::MoviePlay(int)", "CVelaPlayerDlg2::MoviePlay"},
      {"int main()", "main"},
      {"static std::vector<int> KGPSData2::Load(const char*)", "KGPSData2::Load"},
      {"bool ovrano::AviFile::Open(const std::string&)", "AviFile::Open"},
      {"auto Foo<std::pair<int, int> >::operator()(int) const", "Foo<std::pair<int, int> >::operator()"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ovrano::TraceFunctionName(c.pretty), c.expected) << c.pretty;
}

TEST_F(TraceTest, LinesFromThreadsNeverInterleave) {
  ::setenv("OVRANO_TRACE", "1", 1);
  ovrano::TraceReloadSwitch();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) TRACE("thread %d line %d end\n", t, i);
    });
  for (auto& th : threads) th.join();
  // 4 threads × 200 lines = 800.
  ASSERT_EQ(g_lines.size(), 800u);
  for (const std::string& l : g_lines) {
    EXPECT_EQ(l.back(), '\n');
    // The only newline is the last character: each TRACE call reached the sink as one whole line,
    // never split or merged with another thread's line.
    EXPECT_EQ(l.find('\n'), l.size() - 1);
    EXPECT_NE(l.find(" end\n"), std::string::npos);
  }
}

}  // namespace
