// The facade with the real engine, OpenGL renderers and channel windows, on the small sample card.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "MovieWndDlg.h"
#include "UserMessages.h"
#include "ffplay/D3D9RenderImpl.h"
#include "ffplay/KFFMpegPlayer.h"

namespace {

const std::string kCard = OVRANO_TEST_CARD_DIR;
// Front and rear camera in one file, 2 s, 320 x 180 and 160 x 90.
const std::string kTwoStreams = kCard + "/NOML/NOML0001_20240501_101500_f.mp4";

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qSleep(2);
  }
  return true;
}

// The main window's stand-in: parent of the channel windows and receiver of the messages.
class Host : public QWidget {
 public:
  std::vector<WindowMessage> messages;
  KFFMpegPlayer* player = nullptr;
  int resets = 0;

  int Count(UINT msg) const {
    int n = 0;
    for (const auto& m : messages) n += m.msg == msg;
    return n;
  }
  const WindowMessage* Last(UINT msg) const {
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
      if (it->msg == msg) return &*it;
    return nullptr;
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() != WindowMessage::EventType()) return QWidget::event(e);
    const auto* m = static_cast<WindowMessage*>(e);
    messages.emplace_back(m->msg, m->wParam, m->lParam);
    if (m->msg == WM_USER_RESET_RENDERER && player) {
      ++resets;
      player->ResetRenderers();
    }
    return true;
  }
};

class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QFile::exists(QString::fromStdString(kTwoStreams))) << "sample card missing: " << kTwoStreams;
    host = std::make_unique<Host>();
    host->resize(400, 400);
    player = std::make_unique<KFFMpegPlayer>();
    host->player = player.get();
    player->Create(host.get());
    player->SetWindowPlacement(0, 0, 0, 320, 180);
    player->SetWindowPlacement(1, 0, 180, 320, 180);
    player->SetWindowPlacement(2, 0, 360, 40, 40);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    set_notification_receiver(host.get());
  }
  void TearDown() override {
    player.reset();
    set_notification_receiver(nullptr);
    host.reset();
  }
  // The main window's play sequence.
  bool OpenClip(const std::string& file0, const std::string& file1) {
    if (player->CountVideoStreams(file0) < 1) return false;
    player->CloseAll();
    if (!player->Init()) return false;
    player->m_strFolder = kCard;
    player->m_strFile[0] = file0;
    player->m_strFile[1] = file1;
    if (!player->Open(screen_width, screen_height)) return false;
    player->SetChannelOffset(0);
    for (int ch = 0; ch < 4; ++ch) player->Play(ch);
    return true;
  }
  QImage Window(int ch) { return player->GetMovieWnd(ch)->grabFramebuffer(); }
  static bool ShowsPicture(const QImage& img) {
    // The card's pictures are a lit scene: far from all black.
    int lit = 0;
    for (int y = 0; y < img.height(); y += 8)
      for (int x = 0; x < img.width(); x += 8) lit += qGray(img.pixel(x, y)) > 40;
    return lit > 10;
  }

  std::unique_ptr<Host> host;
  std::unique_ptr<KFFMpegPlayer> player;
};

TEST_F(FacadeTest, TwoStreamClipPlaysOnBothChannels) {
  ASSERT_TRUE(OpenClip(kTwoStreams, kTwoStreams));
  EXPECT_EQ(player->CountOpen(), 2);
  EXPECT_TRUE(player->GetMovieWnd(0)->isVisible());
  EXPECT_TRUE(player->GetMovieWnd(1)->isVisible());
  int w = 0, h = 0;
  player->GetVideoSize(0, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 180);
  player->GetVideoSize(1, &w, &h);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 90);
  player->GetWindowSize(1, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 180);
  EXPECT_EQ(player->GetDuration(0), 2.0);
  ASSERT_TRUE(WaitFor([&] { return ShowsPicture(Window(0)) && ShowsPicture(Window(1)); }));
  // A channel window without a player stays black.
  player->ShowWindow(2, 1);
  EXPECT_FALSE(ShowsPicture(Window(2)));
  // Read-back through the facade: the picture at its size, the magnifier's block.
  std::vector<BYTE> buf(320 * 180 * 4, 0);
  int cw = 320, chh = 180, stride = 0;
  ASSERT_EQ(player->CaptureFrame(0, buf.data(), &cw, &chh, &stride), 0);
  EXPECT_EQ(stride, 320 * 4);
  int gw = 100, gh = 100;
  ASSERT_EQ(player->GrabRegion(1, buf.data(), -20, -20, &gw, &gh, &stride), 0);
  EXPECT_EQ(gw, 100);
  EXPECT_EQ(gh, 90);  // the rear picture is only 90 high
  EXPECT_EQ(player->CaptureFrame(4, buf.data(), &cw, &chh, &stride), -1);
  EXPECT_EQ(player->GrabRegion(2, buf.data(), 0, 0, &gw, &gh, &stride), -1);
  EXPECT_EQ(player->GetPlayer(4), nullptr);
  player->CloseAll();
  EXPECT_EQ(player->CountOpen(), 0);
  EXPECT_EQ(player->IsEnded(0), 1);
}

TEST_F(FacadeTest, AnEmptySecondFileOpensChannelZeroOnly) {
  ASSERT_TRUE(OpenClip(kTwoStreams, std::string()));
  EXPECT_EQ(player->CountOpen(), 1);
  EXPECT_NE(player->GetPlayer(0), nullptr);
  EXPECT_EQ(player->GetPlayer(1), nullptr);
  EXPECT_FALSE(player->GetMovieWnd(1)->isVisible());
  int w = -1, h = -1;
  player->GetVideoSize(1, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  player->GetWindowSize(1, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(player->GetProgress(1), -1.0);
  EXPECT_EQ(player->GetPosition(1), 0.0);
}

TEST_F(FacadeTest, AFailedOpenStopsTheSystemAndReportsIt) {
  ASSERT_TRUE(player->Init());
  player->m_strFolder = kCard;
  player->m_strFile[0] = kCard + "/card-info.txt";
  EXPECT_EQ(player->Open(screen_width, screen_height), 0);
  EXPECT_EQ(player->CountOpen(), 0);
  EXPECT_FALSE(player_system_running());
  // Init again is needed, and works.
  ASSERT_TRUE(OpenClip(kTwoStreams, std::string()));
  EXPECT_EQ(player->CountOpen(), 1);
}

TEST_F(FacadeTest, SeekBeyondTheEndStaysInsideTheClip) {
  ASSERT_TRUE(OpenClip(kTwoStreams, std::string()));
  ASSERT_TRUE(WaitFor([&] { return player->GetPosition(0) > 0.1; }));
  player->Pause(0);
  // 2.2 on a 2-second clip: whole seconds come off until it is below the end, so 1.2, and the
  // clip plays on from there. Without the rule the target would be the end itself (2.0): the
  // channel would end at once and report duration + 0.1.
  // Paused, the sought picture stays, however slowly this thread looks (it would miss the last
  // half second of a playing clip under a sanitizer).
  player->Seek(0, 2.2);
  double first = 0;
  ASSERT_TRUE(WaitFor([&] { return (first = player->GetPosition(0)) >= 0.95; }, 3000));
  EXPECT_LT(first, 2.0);
  EXPECT_EQ(player->IsEnded(0), 0);
  player->Play(0);
  EXPECT_TRUE(WaitFor([&] { return player->GetPosition(0) > first; }, 3000));
  // Without a player nothing happens (and nothing breaks).
  player->Seek(1, 1.0);
  player->Seek(7, 1.0);
}

TEST_F(FacadeTest, AfterTheEndPositionAndProgressFollowTheEndRules) {
  ASSERT_TRUE(OpenClip(kTwoStreams, std::string()));
  ASSERT_TRUE(WaitFor([&] { return player->IsEnded(0) == 1; }, 8000));
  const double d = player->GetDuration(0);
  const double p1 = player->GetPosition(0);
  const double p2 = player->GetPosition(0);
  EXPECT_GE(p1, d);
  // Either still duration + 0.1, or one second more per call once the input is closed.
  EXPECT_TRUE(std::abs(p2 - p1) < 1e-9 || std::abs(p2 - p1 - 1.0) < 1e-9) << p1 << " " << p2;
  EXPECT_EQ(host->Count(WM_USER_PLAY_NEXT) > 0 || WaitFor([&] { return host->Count(WM_USER_PLAY_NEXT) > 0; }), true);
  // Once the end event was handled the progress is -1, while the position still answers.
  ASSERT_TRUE(WaitFor([&] { return channel_stopped[0].load() == 1; }));
  EXPECT_EQ(player->GetProgress(0), -1.0);
  EXPECT_GT(player->GetPosition(0), 0.0);
}

// A reset first waits for every channel to stay away from its renderer (up to 8 s by design).
constexpr int kResetWaitMs = 15000;

TEST_F(FacadeTest, ALostDeviceOnChannelZeroResetsAllRenderers) {
  ASSERT_TRUE(OpenClip(kTwoStreams, kTwoStreams));
  // Pause only once a picture is up: a pause that wins the race with the first picture leaves black.
  ASSERT_TRUE(WaitFor([&] { return ShowsPicture(Window(0)); }, kResetWaitMs));
  player->Pause(0);
  player->Pause(1);
  IRenderable* before = renderer_peek(0);
  ASSERT_NE(before, nullptr);
  player->GetMovieWnd(0)->SimulateContextLoss();
  // The event thread's device watch notices it and asks the main window to reset.
  player->Step(0);
  ASSERT_TRUE(WaitFor([&] { return host->resets > 0; }, kResetWaitMs));
  // A new renderer, unlocked and not lost (its address may well be the old one's: compare no pointers).
  ASSERT_TRUE(WaitFor([&] { return renderer_lock[0].load() == 0 && renderer_peek(0) && !renderer_peek(0)->IsDeviceLost(); },
                      kResetWaitMs));
  // The new renderers present again, the picture filling the window as before.
  player->Play(0);
  player->Play(1);
  EXPECT_TRUE(WaitFor([&] { return ShowsPicture(Window(0)) && ShowsPicture(Window(1)); }, kResetWaitMs));
  EXPECT_EQ(host->resets, 1);
}

TEST_F(FacadeTest, ChannelWindowsForwardTheMouseToTheMainWindow) {
  MovieWndDlg* wnd = player->GetMovieWnd(1);
  wnd->show();
  QTest::mouseMove(wnd, QPoint(30, 40));
  ASSERT_TRUE(WaitFor([&] { return host->Count(WM_USER_VIDEO_MOUSEMOVE) > 0; }));
  EXPECT_EQ(static_cast<int>(host->Last(WM_USER_VIDEO_MOUSEMOVE)->wParam), -1);  // magnifier off
  wnd->SetReportChannel(true);
  QTest::mouseMove(wnd, QPoint(50, 60));
  ASSERT_TRUE(WaitFor([&] {
    const WindowMessage* m = host->Last(WM_USER_VIDEO_MOUSEMOVE);
    return m && PointParamX(m->lParam) == 50;
  }));
  EXPECT_EQ(static_cast<int>(host->Last(WM_USER_VIDEO_MOUSEMOVE)->wParam), 1);
  EXPECT_EQ(PointParamY(host->Last(WM_USER_VIDEO_MOUSEMOVE)->lParam), 60);

  QTest::mousePress(wnd, Qt::LeftButton, {}, QPoint(11, 12));
  QTest::mouseRelease(wnd, Qt::LeftButton, {}, QPoint(13, 14));
  QTest::mousePress(wnd, Qt::RightButton, {}, QPoint(5, 6));
  ASSERT_TRUE(WaitFor([&] { return host->Count(WM_USER_SHOW_POPUP) > 0; }));
  const WindowMessage* down = host->Last(WM_USER_VIDEO_LBUTTONDOWN);
  const WindowMessage* up = host->Last(WM_USER_VIDEO_LBUTTONUP);
  ASSERT_TRUE(down && up);
  EXPECT_EQ(down->wParam, 1u);
  EXPECT_EQ(PointParamX(down->lParam), 11);
  EXPECT_EQ(PointParamY(down->lParam), 12);
  EXPECT_EQ(PointParamX(up->lParam), 13);
  const QPoint global = wnd->mapToGlobal(QPoint(5, 6));
  EXPECT_EQ(static_cast<int>(host->Last(WM_USER_SHOW_POPUP)->wParam), global.x());
  EXPECT_EQ(static_cast<int>(host->Last(WM_USER_SHOW_POPUP)->lParam), global.y());

  // The picture's own window shows the cursor: it follows the flag too.
  QWindow* native = wnd->SurfaceWindow();
  EXPECT_EQ(wnd->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(native->cursor().shape(), Qt::ArrowCursor);
  wnd->SetHandCursor(true);
  EXPECT_EQ(wnd->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(native->cursor().shape(), Qt::PointingHandCursor);
  wnd->SetHandCursor(false);
  EXPECT_EQ(wnd->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(native->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(FacadeTest, ClicksOnThePictureReachTheMainWindowWithTheWindowsCoordinates) {
  // A user's clicks land on the channel's native window, not on the widget: they must arrive as
  // the same messages, and must not take the keyboard focus from the main window.
  MovieWndDlg* wnd = player->GetMovieWnd(0);
  wnd->show();
  QWindow* native = wnd->SurfaceWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(native));
  host->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == host->windowHandle(); }));

  QTest::mousePress(native, Qt::LeftButton, {}, QPoint(21, 22));
  QTest::mouseRelease(native, Qt::LeftButton, {}, QPoint(23, 24));
  QTest::mousePress(native, Qt::RightButton, {}, QPoint(7, 8));
  QTest::mouseRelease(native, Qt::RightButton, {}, QPoint(7, 8));
  ASSERT_TRUE(WaitFor([&] { return host->Count(WM_USER_SHOW_POPUP) > 0; }));
  const WindowMessage* down = host->Last(WM_USER_VIDEO_LBUTTONDOWN);
  const WindowMessage* up = host->Last(WM_USER_VIDEO_LBUTTONUP);
  ASSERT_TRUE(down && up);
  EXPECT_EQ(down->wParam, 0u);
  EXPECT_EQ(PointParamX(down->lParam), 21);
  EXPECT_EQ(PointParamY(down->lParam), 22);
  EXPECT_EQ(PointParamX(up->lParam), 23);
  EXPECT_EQ(PointParamY(up->lParam), 24);
  const QPoint global = wnd->mapToGlobal(QPoint(7, 8));
  EXPECT_EQ(static_cast<int>(host->Last(WM_USER_SHOW_POPUP)->wParam), global.x());
  EXPECT_EQ(static_cast<int>(host->Last(WM_USER_SHOW_POPUP)->lParam), global.y());
  EXPECT_EQ(host->Count(WM_USER_VIDEO_LBUTTONDOWN), 1);
  // A press on a window normally activates it (the X platform asks for that); the picture's window
  // declines, so the keys still reach the main window.
  native->requestActivate();
  QTest::qWait(100);
  EXPECT_EQ(QGuiApplication::focusWindow(), host->windowHandle());
}

}  // namespace
