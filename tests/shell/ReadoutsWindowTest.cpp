// H draws the camera's clock, speed, heading and G over the playing picture, in the renderer: they
// follow play and pause, a capture holds them, the choice is remembered, and over the real program
// two screenshots of a still picture differ only in the read-outs' bands.
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "../cameras/CameraFixtures.h"
#include "GoProClipWriter.h"
#include "ListCtrlOp.h"
#include "MainWindowFixture.h"
#include "ViewerProcess.h"
#include "export/Readouts.h"
#include "rules/PlaybackRules.h"

namespace {

using camfix::Bytes;

// The video's one colour (RGB), far from the theme's greys.
constexpr QRgb kPlain = qRgb(32, 96, 160);

class ReadoutsWindowTest : public MainWindowTest, protected ViewerProcess {
 protected:
  void TearDown() override {
    StopViewer();
    MainWindowTest::TearDown();
  }
  // A still picture of one colour, 8 s, with a GoPro track of a drive getting faster (the speed and
  // the clock change, nothing else does).
  std::string MakeCard(const std::vector<std::string>& names = {"NOML0001_20230514_093000_f.mp4"}) {
    const fs::path card = dir_ / "card";
    fs::create_directories(card / "NOML");
    const std::string video = (dir_ / "still.mp4").string();
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i color=c=0x2060a0:s=640x360:r=10:d=8 -c:v libx264 "
                            "-preset ultrafast -g 10 -pix_fmt yuv420p '" + video + "'";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream in(video, std::ios::binary);
    const Bytes clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<camfix::Fix> fixes;
    for (const camfix::Fix& f : camfix::Drive(8))
      for (int i = 0; i < 6; ++i) fixes.push_back(f);
    const Bytes gopro = clipwriter::GoProClip(clip, fixes);
    if (gopro.empty()) return {};
    for (const std::string& name : names) std::ofstream(card / "NOML" / name, std::ios::binary) << gopro;
    return card.string();
  }
  static void DoubleClickRow(CListCtrlOp* list, int row) {
    ASSERT_GE(row, 0);
    const QRect r = list->visualRect(list->model()->index(row, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  }
  // Channel 0's picture as a capture takes it (BGRA at the picture's own size).
  static QImage Capture(CVelaPlayerDlg2& dlg) {
    QImage img(640, 360, QImage::Format_ARGB32);
    int w = 640, h = 360, stride = 0;
    if (dlg.Player().CaptureFrame(0, img.bits(), &w, &h, &stride) != 0) return {};
    return img;
  }
};

bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// White ink of the clock's text at its place in a 640 x 360 picture.
std::vector<bool> ClockInk(const QImage& img, const std::string& text) {
  int x0, y0;
  clipexport::ClockTextOrigin(img.width(), img.height(), &x0, &y0);
  const int s = clipexport::ReadoutScale(img.height());
  std::vector<bool> ink;
  for (int y = y0; y < y0 + clipexport::TextHeight(s); ++y)
    for (int x = x0; x < x0 + clipexport::TextWidth(text, s); ++x) ink.push_back(qGray(img.pixel(x, y)) > 225);
  return ink;
}

std::vector<bool> RenderedClock(const std::string& text) {
  const int w = 640, h = 360;
  std::vector<uint8_t> y(size_t(w) * h, 16), u(size_t(w / 2) * (h / 2), 128), v(u);
  const clipexport::Picture p{{y.data(), u.data(), v.data()}, {w, w / 2, w / 2}, w, h};
  int x0, y0;
  clipexport::ClockTextOrigin(w, h, &x0, &y0);
  clipexport::DrawText(p, x0, y0, text, clipexport::ReadoutScale(h), clipexport::kWhite);
  QImage img(w, h, QImage::Format_RGB32);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) img.setPixel(c, r, y[size_t(r) * w + c] > 200 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  return ClockInk(img, text);
}

TEST_F(ReadoutsWindowTest, HDrawsTheReadoutsIntoThePictureAndTheCapture) {
  const std::string card = MakeCard();
  if (card.empty()) GTEST_SKIP() << "ffmpeg cannot make the clip";
  CVelaPlayerDlg2& dlg = Open();
  dlg.OpenPaths({card});
  CListCtrlOp* list = dlg.FileList();
  ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == 1; }));
  DoubleClickRow(list, 0);
  ASSERT_TRUE(WaitFor([&] { return dlg.PlayState() == playback::kPlaying; }));
  QTest::keyClick(list, Qt::Key_H);
  EXPECT_EQ(Profile("Environment", "Readouts"), "1");
  ASSERT_TRUE(WaitFor([&] { return dlg.PictureReadouts().Drawing(); }));
  QTest::qWait(500);
  dlg.MoviePause();
  ASSERT_EQ(dlg.PlayState(), playback::kPaused);
  QTest::qWait(300);
  const double shown = dlg.Player().GetShownTime(0);
  ASSERT_GT(shown, 0);
  QImage img = Capture(dlg);
  ASSERT_FALSE(img.isNull());
  // The clock reads the picture's own time: the name's 09:30:00 and the time into the clip.
  char expected[40];
  clipexport::FormatClock(cameras::ClockMs(2023, 5, 14, 9, 30, 0) + std::llround(shown * 1000), expected, sizeof expected);
  const std::vector<bool> want = RenderedClock(expected), seen = ClockInk(img, expected);
  size_t ink = 0, wrong = 0;
  for (size_t i = 0; i < want.size(); ++i) ink += want[i], wrong += want[i] != seen[i];
  ASSERT_GT(ink, 100u);
  EXPECT_LT(wrong, ink / 20) << expected;
  // Speed on its band at the bottom left; the middle of the picture is the clip's own.
  int bright = 0;
  for (int y = 300; y < 360; ++y)
    for (int x = 0; x < 320; ++x) bright += qGray(img.pixel(x, y)) > 225;
  EXPECT_GT(bright, 50);
  EXPECT_TRUE(Near(img.pixel(320, 180), kPlain, 12));
  // H again, paused: the picture is drawn again without them.
  QTest::keyClick(list, Qt::Key_H);
  EXPECT_EQ(Profile("Environment", "Readouts"), "0");
  EXPECT_FALSE(dlg.PictureReadouts().Drawing());
  ASSERT_TRUE(WaitFor([&] {
    const QImage again = Capture(dlg);
    return !again.isNull() && Near(again.pixel(8, 8), kPlain, 12) && Near(again.pixel(40, 340), kPlain, 12);
  }, 5000));
}

// A drive played as one: each file's pictures read that file's own clock (the second file starts two
// seconds after the first one ends).
TEST_F(ReadoutsWindowTest, EachFileOfADriveReadsItsOwnClock) {
  const std::string card = MakeCard({"NOML0001_20230514_093000_f.mp4", "NOML0002_20230514_093010_f.mp4"});
  if (card.empty()) GTEST_SKIP() << "ffmpeg cannot make the clips";
  CVelaPlayerDlg2& dlg = Open();
  dlg.OpenPaths({card});
  CListCtrlOp* list = dlg.FileList();
  ASSERT_TRUE(WaitFor([&] { return list->GetItemCount() == 2; }));
  QTest::keyClick(list, Qt::Key_H);
  DoubleClickRow(list, list->FindRowByPath(card + "/NOML/NOML0001_20230514_093000_f.mp4"));
  ASSERT_TRUE(WaitFor([&] { return dlg.PlayState() == playback::kPlaying && dlg.PictureReadouts().Drawing(); }));
  ASSERT_TRUE(dlg.Player().PlaysTrip());
  dlg.MoviePause();
  dlg.Player().SeekExactOnTrip(0, 9.5);
  ASSERT_TRUE(WaitFor([&] { return std::abs(dlg.Player().TripShownTime(0) - 9.5) < 0.01; }));
  QTest::qWait(200);
  const QImage img = Capture(dlg);
  ASSERT_FALSE(img.isNull());
  const std::string expected = "2023-05-14 09:30:11.50";
  const std::vector<bool> want = RenderedClock(expected), seen = ClockInk(img, expected);
  size_t ink = 0, wrong = 0;
  for (size_t i = 0; i < want.size(); ++i) ink += want[i], wrong += want[i] != seen[i];
  ASSERT_GT(ink, 100u);
  EXPECT_LT(wrong, ink / 20) << "not the second file's clock";
}

// The real program under real X events: Space plays, H shows the read-outs, Space pauses, and two
// steps forward change the picture only where the clock and the speed are drawn.
TEST_F(ReadoutsWindowTest, TwoScreenshotsDifferOnlyInTheReadouts) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
  if (Command("sh", {"-c", "command -v xdotool"}).isEmpty()) GTEST_SKIP() << "needs xdotool";
  const std::string card = MakeCard();
  if (card.empty()) GTEST_SKIP() << "ffmpeg cannot make the clip";
  CVelaPlayerDlg2& ref = Open();
  const QSize size = ref.geometry().size();
  dlg_.reset();
  Launch(dir_, card, size);
  if (HasFatalFailure()) return;
  qsizetype from = err_.size();
  Command("xdotool", {"key", "--window", wid_, "space"});
  ASSERT_GE(WaitTrace("clip records in", from, 20000), 0) << err_.mid(from).toStdString();
  from = err_.size();
  Command("xdotool", {"key", "--window", wid_, "h"});
  ASSERT_GE(WaitTrace("read-outs:", from, 20000), 0) << err_.mid(from).toStdString();
  QTest::qWait(1500);
  Command("xdotool", {"key", "--window", wid_, "space"});
  QTest::qWait(800);
  auto shot = [&] { return QGuiApplication::primaryScreen()->grabWindow(0, win_.x(), win_.y(), win_.width(), win_.height()).toImage(); };
  const QImage a = shot();
  for (int i = 0; i < 2; ++i) {
    Command("xdotool", {"key", "--window", wid_, "period"});
    QTest::qWait(400);
  }
  const QImage b = shot();
  ASSERT_EQ(a.size(), b.size());
  // The picture on screen: where the clip's colour is.
  QRect video;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (Near(a.pixel(x, y), kPlain, 14)) video |= QRect(x, y, 1, 1);
  ASSERT_GT(video.width(), 200) << "no picture on screen";
  ASSERT_GT(video.height(), 100);
  // Inside it, what changed lies in the clock's band (top left) or the speed's (bottom left).
  int changed = 0, clock = 0, outside = 0;
  for (int y = video.top(); y <= video.bottom(); ++y)
    for (int x = video.left(); x <= video.right(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      ++changed;
      const double fx = double(x - video.left()) / video.width(), fy = double(y - video.top()) / video.height();
      if (fx < 0.7 && fy < 0.15) ++clock;
      else if (!(fx < 0.7 && fy > 0.7)) ++outside;
    }
  EXPECT_GT(clock, 20) << "the clock did not change";
  EXPECT_EQ(outside, 0) << changed << " pixels changed";
  if (const char* keep = std::getenv("OVRANO_KEEP_SCREENSHOTS")) {
    a.save(QString::fromLocal8Bit(keep) + "/readouts-a.png");
    b.save(QString::fromLocal8Bit(keep) + "/readouts-b.png");
  }
  EXPECT_EQ(proc_.state(), QProcess::Running);
}

}  // namespace
