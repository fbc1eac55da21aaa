// The connection test: forced answers, the environment switch, the probe target taken from the
// tile URL, and the TCP probe against local ports.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <cstdlib>

#include "platform/Connectivity.h"

using ovrano::Connectivity;

namespace {

bool WaitForAnswer(bool expected, int timeoutMs = 8000) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    if (Connectivity::IsOnline() == expected) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return false;
}

class ConnectivityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("OVRANO_ONLINE");
    Connectivity::SetForced(std::nullopt);
  }
  void TearDown() override {
    unsetenv("OVRANO_ONLINE");
    Connectivity::SetForced(std::nullopt);
    Connectivity::SetSystemInfoEnabled(true);
  }
};

TEST(OnlineOverride, OnlyOneAndZeroCount) {
  EXPECT_EQ(ovrano::ParseOnlineOverride("1"), std::optional<bool>(true));
  EXPECT_EQ(ovrano::ParseOnlineOverride("0"), std::optional<bool>(false));
  for (const char* other : {"", "yes", "true", "10", " 1", "01"}) EXPECT_FALSE(ovrano::ParseOnlineOverride(other)) << other;
  EXPECT_FALSE(ovrano::ParseOnlineOverride(nullptr));
}

TEST_F(ConnectivityTest, TheEnvironmentForcesTheAnswerAndATestSetterForcesItAgain) {
  setenv("OVRANO_ONLINE", "0", 1);
  EXPECT_FALSE(Connectivity::IsOnline());
  setenv("OVRANO_ONLINE", "1", 1);
  EXPECT_TRUE(Connectivity::IsOnline());
  Connectivity::SetForced(false);
  EXPECT_FALSE(Connectivity::IsOnline());
}

TEST_F(ConnectivityTest, TheProbeTargetComesFromTheTileUrl) {
  struct Case {
    const char* url;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"https://tile.openstreetmap.org/{z}/{x}/{y}.png", "tile.openstreetmap.org", 443},
      {"http://127.0.0.1:8080/{z}/{x}/{y}.png", "127.0.0.1", 8080},
      {"https://{s}.tile.example.org/{z}/{x}/{y}.png", "a.tile.example.org", 443},
      {"http://tiles.example.net/{z}/{x}/{y}.png", "tiles.example.net", 80},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Connectivity::SetProbeTargetFromUrl(c.url)) << c.url;
    EXPECT_EQ(Connectivity::ProbeTarget(), std::make_pair(std::string(c.host), c.port)) << c.url;
  }
  const auto before = Connectivity::ProbeTarget();
  EXPECT_FALSE(Connectivity::SetProbeTargetFromUrl("no url at all"));
  EXPECT_FALSE(Connectivity::SetProbeTargetFromUrl("file:///tmp/x"));
  EXPECT_EQ(Connectivity::ProbeTarget(), before);
}

TEST_F(ConnectivityTest, TheProbeFindsAListeningHostAndMissesAClosedPort) {
  Connectivity::SetSystemInfoEnabled(false);
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  const uint16_t open = server.serverPort();
  // A port that was free a moment ago: nobody listens there.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const uint16_t closed = probe.serverPort();
  probe.close();

  Connectivity::SetProbeTarget("127.0.0.1", closed);
  Connectivity::Prime();
  EXPECT_TRUE(WaitForAnswer(false)) << "nobody answers on the closed port";
  Connectivity::SetProbeTarget("127.0.0.1", open);
  EXPECT_TRUE(WaitForAnswer(true)) << "the listening port answers";
  Connectivity::SetProbeTarget("host.invalid", 443);
  EXPECT_TRUE(WaitForAnswer(false)) << "a name that does not resolve is no connection";
}

}  // namespace
