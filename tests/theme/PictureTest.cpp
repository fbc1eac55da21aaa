// GIF frame splitting, frame timing, the animation thread's life, and hostile GIF data.
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QThread>

#include "ThemeClass/GifFrames.h"
#include "ThemeClass/GifWriter.h"
#include "ThemeClass/ThemePicture.h"
#include "ThemeTestUtil.h"

namespace {

// Red, green and blue are all in this palette, so decoded frames come back as exact colours.
const std::vector<QRgb> kPal = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};

// Builds a 20 x 10 GIF whose three frames have different delays and disposals. The second frame is
// a 5 x 4 patch at (7, 3), so each field can be told apart.
QByteArray ThreeFrames() {
  std::vector<GifWriterFrame> frames(3);
  frames[0].image = Solid(20, 10, Qt::red);
  frames[0].delay = 3;
  frames[0].disposal = 2;
  frames[1].image = Solid(5, 4, Qt::green);
  frames[1].left = 7;
  frames[1].top = 3;
  frames[1].delay = 5;
  frames[1].disposal = 3;
  frames[2].image = Solid(20, 10, Qt::blue);
  frames[2].delay = 10;
  frames[2].disposal = 1;
  return WriteGif(20, 10, kPal, frames);
}

QImage Decode(const QByteArray& data) {
  // QBuffer needs a non-const QByteArray pointer, so a copy is taken first.
  QByteArray copy = data;
  QBuffer b(&copy);
  b.open(QIODevice::ReadOnly);
  QImageReader r(&b, "GIF");
  return r.read();
}

TEST(GifSplit, FramesWithPlaceDelayAndDisposal) {
  GifInfo info;
  ASSERT_TRUE(SplitGif(ThreeFrames(), info));
  EXPECT_EQ(info.width, 20);
  EXPECT_EQ(info.height, 10);
  EXPECT_EQ(info.imageCount, 3);
  ASSERT_EQ(info.frames.size(), 3u);
  EXPECT_EQ(info.frames[0].delay, 3);
  EXPECT_EQ(info.frames[0].disposal, 2);
  EXPECT_EQ(info.frames[1].left, 7);
  EXPECT_EQ(info.frames[1].top, 3);
  EXPECT_EQ(info.frames[1].width, 5);
  EXPECT_EQ(info.frames[1].height, 4);
  EXPECT_EQ(info.frames[1].delay, 5);
  EXPECT_EQ(info.frames[1].disposal, 3);
  EXPECT_EQ(info.frames[2].disposal, 1);
  // Each part is a GIF of its own image.
  const QImage second = Decode(info.frames[1].gif);
  ASSERT_FALSE(second.isNull());
  EXPECT_EQ(second.size(), QSize(5, 4));
  EXPECT_EQ(second.pixelColor(2, 2), QColor(Qt::green));
  EXPECT_TRUE(info.frames[1].gif.endsWith(char(0x3B)));
}

TEST(GifSplit, TimingRule) {
  // Delays of 5 and above count as hundredths of a second, so 5 gives 50 ms and 250 gives 2500 ms.
  // Smaller delays, including 0, wait 100 ms.
  EXPECT_EQ(CThemePicture::FrameWaitMs(3), 100);
  EXPECT_EQ(CThemePicture::FrameWaitMs(4), 100);
  EXPECT_EQ(CThemePicture::FrameWaitMs(5), 50);
  EXPECT_EQ(CThemePicture::FrameWaitMs(0), 100);
  EXPECT_EQ(CThemePicture::FrameWaitMs(250), 2500);
}

TEST(GifSplit, HostileData) {
  const QByteArray good = ThreeFrames();
  GifInfo info;
  // Cut anywhere: never more frames than complete images, never a crash.
  for (qsizetype n = 0; n < good.size(); n += 7) {
    const bool ok = SplitGif(good.left(n), info);
    // Prefixes under 13 bytes cannot hold the 6-byte signature plus the 7-byte screen descriptor.
    if (n < 13) {
      EXPECT_FALSE(ok) << n;
    }
    // info is reused across calls without clearing, so only the bound on frames is checked.
    EXPECT_LE(info.frames.size(), 3u);
  }
  // A header that promises a colour table the data does not hold.
  QByteArray lying = good.left(13);
  lying[10] = char(0x87);
  EXPECT_FALSE(SplitGif(lying, info));
  EXPECT_FALSE(SplitGif(QByteArray("GIF"), info));
  EXPECT_FALSE(SplitGif(QByteArray("not a gif"), info));
  // Garbage after a valid header stops the walk quietly.
  QByteArray junk = good.left(13 + 12);
  junk += QByteArray(100, char(0x99));
  EXPECT_TRUE(SplitGif(junk, info));
  EXPECT_TRUE(info.frames.empty());
}

TEST(GifSplit, ThousandsOfFramesAreBounded) {
  std::vector<GifWriterFrame> frames(3000);
  for (auto& f : frames) f.image = Solid(2, 2, Qt::red);
  const QByteArray many = WriteGif(2, 2, kPal, frames);
  GifInfo info;
  // The third argument caps the stored frames, while imageCount still counts every image in the
  // file.
  ASSERT_TRUE(SplitGif(many, info, 1000));
  EXPECT_EQ(info.imageCount, 3000);
  EXPECT_EQ(info.frames.size(), 1000u);
}

class PictureTest : public ThemeFolderTest {};

TEST_F(PictureTest, AnimatedGifRunsItsThreadAndStops) {
  MessageSink parent;
  // Allocated on the heap so that it can be deleted while its animation is still running.
  auto* pic = new CThemePicture(&parent, 1);
  ASSERT_TRUE(pic->LoadFromData(ThreeFrames()));
  EXPECT_TRUE(pic->IsGif());
  EXPECT_EQ(pic->GetFrameCount(), 3u);
  EXPECT_TRUE(pic->IsAnimated());
  EXPECT_EQ(pic->GetPictureSize(), QSize(20, 10));
  QElapsedTimer clock;
  clock.start();
  while (pic->RenderedFrames() < 2 && clock.elapsed() < 5000) QThread::msleep(10);
  EXPECT_GE(pic->RenderedFrames(), 2);
  pic->Stop();
  EXPECT_FALSE(pic->IsAnimated());
  // Reloading and destroying while running are both safe.
  ASSERT_TRUE(pic->LoadFromData(ThreeFrames()));
  EXPECT_TRUE(pic->IsAnimated());
  delete pic;
}

TEST_F(PictureTest, FirstFrameDrawnAndDisposalClears) {
  MessageSink parent;
  CThemePicture pic(&parent, 1);
  pic.SetClearColor(RGB(1, 2, 3));
  ASSERT_TRUE(pic.LoadFromData(ThreeFrames()));
  QElapsedTimer clock;
  clock.start();
  // Frame 0 (red, disposal 2) shows for 100 ms, then its area is cleared and frame 1 (green at 7,3) drawn.
  bool sawRed = false, sawClearedWithGreen = false;
  while (clock.elapsed() < 5000 && !(sawRed && sawClearedWithGreen)) {
    const QImage s = pic.GetSurface();
    if (s.pixelColor(0, 0) == QColor(Qt::red)) sawRed = true;
    // (0, 0) lies outside the second frame's area (x 7..11, y 3..6) and (8, 4) lies inside it.
    // Seeing the clear colour at the first and green at the second shows that frame 0's area was
    // cleared before frame 1 was drawn.
    if (s.pixelColor(0, 0) == QColor(1, 2, 3) && s.pixelColor(8, 4) == QColor(Qt::green)) sawClearedWithGreen = true;
    QThread::msleep(5);
  }
  EXPECT_TRUE(sawRed);
  EXPECT_TRUE(sawClearedWithGreen);
}

TEST_F(PictureTest, StillPicturesStartNoThread) {
  MessageSink parent;
  CThemePicture pic(&parent, 1);
  std::vector<GifWriterFrame> one(1);
  one[0].image = Solid(6, 6, Qt::blue);
  // A one-frame GIF starts no thread, but its image is already on the surface.
  ASSERT_TRUE(pic.LoadFromData(WriteGif(6, 6, kPal, one)));
  EXPECT_FALSE(pic.IsAnimated());
  EXPECT_EQ(pic.GetSurface().pixelColor(3, 3), QColor(Qt::blue));
  ASSERT_TRUE(pic.Load(Picture("still.png", Solid(12, 8, Qt::red))));
  EXPECT_FALSE(pic.IsAnimated());
  EXPECT_FALSE(pic.IsGif());
  EXPECT_EQ(pic.GetPictureSize(), QSize(12, 8));
  EXPECT_FALSE(pic.Load(Theme() + "missing.gif"));
  // Truncated GIF data is refused, and the earlier still picture stays unanimated.
  EXPECT_FALSE(pic.LoadFromData(QByteArray("GIF89a\x10\x00\x10\x00\x00\x00\x00" "garbage", 20)));
  EXPECT_FALSE(pic.IsAnimated());
  // A screen of 60000 x 60000 is refused before any surface is made.
  QByteArray huge = WriteGif(6, 6, kPal, one);
  huge[6] = char(0x60);
  huge[7] = char(0xEA);
  huge[8] = char(0x60);
  huge[9] = char(0xEA);
  EXPECT_FALSE(pic.LoadFromData(huge));
}

}  // namespace
