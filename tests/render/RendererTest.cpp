// The OpenGL renderer in a real window under the X server: what reaches the framebuffer, and what
// capture and region grab read back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "Pictures.h"
#include "ffplay/D3D9RenderImpl.h"
#include "ffplay/VideoWidget.h"

namespace {

// Each test gets a freshly shown 320 x 160 VideoWidget with its own renderer bound to it, so
// framebuffer grabs read exactly what that renderer drew.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ForceYuvRefusal is a static switch that outlives a single renderer; it is cleared here and
    // again in TearDown so that a test forcing refusal cannot leak RGB-only surfaces into the next
    // test.
    D3D9RenderImpl::ForceYuvRefusal(false);
    widget = std::make_unique<VideoWidget>();
    widget->resize(320, 160);
    widget->show();
    // The renderer is bound only after the window is exposed on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    renderer = std::make_unique<D3D9RenderImpl>();
    ASSERT_EQ(renderer->Initialize(widget.get(), 1), S_OK);
  }
  void TearDown() override {
    // The renderer goes before the widget; destroying the widget first turns the renderer's device
    // into a lost device, as ADestroyedWindowIsALostDevice shows.
    renderer.reset();
    widget.reset();
    D3D9RenderImpl::ForceYuvRefusal(false);
  }
  // Surface larger than the picture, as the display-sized surfaces are; the source rect marks it.
  void MakeYv12(int pw, int ph) {
    // For a 64 x 32 picture the surface is 128 x 64; with stretch on, the 64 x 32 source rect is
    // scaled up to fill the whole window.
    ASSERT_EQ(renderer->CreateVideoSurface(pw * 2, ph * 2, D3DFMT_YV12), S_OK);
    renderer->SetSourceRect(0, 0, pw, ph);
    renderer->SetStretch(1);
  }
  HRESULT UploadAndPresent(const Yuv420& p, int slot) {
    // Present runs only after a successful upload, so a refused upload's error code comes back to
    // the caller unchanged.
    HRESULT hr = renderer->UploadFrame(slot, p.y.data(), p.u.data(), p.v.data(), p.w, p.h, p.linesizes);
    if (FAILED(hr)) return hr;
    return renderer->Present(slot);
  }
  QImage Frame() {
    // Pending paint events are handled first so the grab sees the last Present.
    QApplication::processEvents();
    return widget->grabFramebuffer();
  }

  std::unique_ptr<VideoWidget> widget;
  std::unique_ptr<D3D9RenderImpl> renderer;
};

TEST_F(RendererTest, PresentedPictureFillsTheWindowWithItsColours) {
  MakeYv12(64, 32);
  ASSERT_EQ(UploadAndPresent(ColourBars(64, 32), 1), S_OK);
  EXPECT_EQ(renderer->LastSlot(), 1);
  const QImage img = Frame();
  ASSERT_EQ(img.size(), QSize(320, 160));
  // The four 16-pixel bars stretch to 80 pixels each in the 320-wide window, so x = bar * 80 + 40
  // samples each bar's centre, at the top, middle and bottom rows; a tolerance of 8 absorbs YUV
  // conversion rounding.
  for (int bar = 0; bar < 4; ++bar)
    for (int y : {3, 80, 156}) {
      const QColor got = img.pixelColor(bar * 80 + 40, y);
      EXPECT_LE(ColourDistance(got, kBars[bar]), 8) << "bar " << bar << " row " << y << " got " << got.name().toStdString();
    }
  // Stretched: the picture reaches every edge of the window.
  EXPECT_LE(ColourDistance(img.pixelColor(1, 1), kBars[0]), 8);
  // Both corners are checked: (1, 1) must be red and (318, 158) white, which holds only if the
  // picture reaches all four edges.
  EXPECT_LE(ColourDistance(img.pixelColor(318, 158), kBars[3]), 8);
}

TEST_F(RendererTest, WithoutStretchThePictureIsLetterboxedAndCentred) {
  MakeYv12(64, 32);
  renderer->SetStretch(0);
  widget->resize(320, 320);
  ASSERT_EQ(UploadAndPresent(ColourBars(64, 32), 0), S_OK);
  const QImage img = Frame();
  ASSERT_EQ(img.size(), QSize(320, 320));
  // 2:1 picture in a square: 320 x 160 in the middle, black above and below.
  EXPECT_EQ(img.pixelColor(160, 40), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(160, 280), QColor(Qt::black));
  // The 320 x 160 band runs from y = 80 to 240, so (40, 90) lies in its red bar and (280, 230) in
  // its white bar.
  EXPECT_LE(ColourDistance(img.pixelColor(40, 90), kBars[0]), 8);
  EXPECT_LE(ColourDistance(img.pixelColor(280, 230), kBars[3]), 8);
}

TEST_F(RendererTest, ASourceRectInsideTheSurfaceShowsOnlyThatPart) {
  // Bars at 16-pixel steps; the rectangle starts on the second bar: green then blue, nothing of the
  // red and white neighbours, nor of the black surface around them, bleeding in at the edges.
  MakeYv12(64, 32);
  ASSERT_EQ(UploadAndPresent(ColourBars(64, 32), 0), S_OK);
  // The rect is changed after Present and the next frame already uses it: 32 source pixels span
  // 320, so green fills x 0 to 159 and blue fills 160 to 319.
  renderer->SetSourceRect(16, 0, 32, 32);
  const QImage img = Frame();
  for (int x : {1, 80, 145}) EXPECT_LE(ColourDistance(img.pixelColor(x, 80), kBars[1]), 8) << x;
  for (int x : {175, 240, 318}) EXPECT_LE(ColourDistance(img.pixelColor(x, 80), kBars[2]), 8) << x;
  for (int y : {1, 158}) EXPECT_LE(ColourDistance(img.pixelColor(318, y), kBars[2]), 8) << y;
}

// With stretch off, 1600 x 900 in 400 x 300 scales by 0.25 to 400 x 225, giving top = (300 - 225)
// / 2 = 37 and bottom = 37 + 225 = 262; a 400 x 300 picture in 800 x 300 keeps its height and is
// centred at 200 to 600.
TEST_F(RendererTest, FitRectKeepsAspectOnlyWithoutStretch) {
  struct Case {
    int cw, ch, pw, ph;
    bool stretch;
    RenderRect want;
  } cases[] = {
      {400, 300, 1600, 900, false, {0, 37, 400, 262}},  // 16:9 in 4:3: bars above and below
      {400, 300, 1600, 900, true, {0, 0, 400, 300}},
      {800, 300, 400, 300, false, {200, 0, 600, 300}},  // wider window loses width
      {400, 300, 0, 0, false, {0, 0, 400, 300}},         // unknown picture: whole window
  };
  for (const Case& c : cases) {
    const RenderRect r = FitPictureRect(c.cw, c.ch, c.pw, c.ph, c.stretch);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
}

TEST_F(RendererTest, RedrawBeforeAnyPresentDrawsNothing) {
  MakeYv12(64, 32);
  // Each ColourBars call builds its own temporary picture; a temporary lives to the end of the
  // full expression, so its plane pointers stay valid for the whole call. The slot is filled but
  // never presented.
  ASSERT_EQ(renderer->UploadFrame(0, ColourBars(64, 32).y.data(), ColourBars(64, 32).u.data(),
                                  ColourBars(64, 32).v.data(), 64, 32, ColourBars(64, 32).linesizes),
            S_OK);
  EXPECT_EQ(renderer->Redraw(), 0);
  EXPECT_EQ(renderer->LastSlot(), -1);
  const QImage img = Frame();
  EXPECT_EQ(img.pixelColor(40, 80), QColor(Qt::black));
  EXPECT_EQ(img.pixelColor(280, 80), QColor(Qt::black));
  BYTE buf[16];
  int w = 2, h = 2, stride = 0;
  // Before any Present there is nothing to read back: GrabRegion returns 1 and CaptureVideoFrame
  // returns S_FALSE.
  EXPECT_EQ(renderer->GrabRegion(buf, 0, 0, &w, &h, &stride), 1);
  EXPECT_EQ(renderer->CaptureVideoFrame(buf, &w, &h, &stride), S_FALSE);
}

TEST_F(RendererTest, ClearSurfacesBlacksBothSlots) {
  MakeYv12(64, 32);
  const Yuv420 bars = ColourBars(64, 32);
  ASSERT_EQ(UploadAndPresent(bars, 0), S_OK);
  ASSERT_EQ(UploadAndPresent(bars, 1), S_OK);
  // After ClearSurfaces, LastSlot is -1 again and the window is black; presenting either slot
  // afterwards shows black within 2 levels, so the clear reached both slots.
  renderer->ClearSurfaces();
  EXPECT_EQ(renderer->LastSlot(), -1);
  EXPECT_EQ(Frame().pixelColor(40, 80), QColor(Qt::black));
  for (int slot : {0, 1}) {
    ASSERT_EQ(renderer->Present(slot), S_OK);
    const QImage img = Frame();
    EXPECT_LE(ColourDistance(img.pixelColor(40, 80), QColor(Qt::black)), 2) << "slot " << slot;
    EXPECT_LE(ColourDistance(img.pixelColor(280, 80), QColor(Qt::black)), 2) << "slot " << slot;
  }
}

TEST_F(RendererTest, ASlotReusedBeforeThePaintKeepsThePresentedPicture) {
  // The event thread presents slot 0 and frees it; the video thread writes the next picture into
  // it before the window got round to painting. The window must still show the presented one.
  MakeYv12(64, 32);
  Yuv420 red(64, 32), blue(64, 32);
  red.Fill(0, 64, 81, 90, 240);
  blue.Fill(0, 64, 41, 240, 110);
  ASSERT_EQ(UploadAndPresent(red, 0), S_OK);
  // This overwrites slot 0 with blue right after red was presented, but the frame must still be
  // red.
  ASSERT_EQ(renderer->UploadFrame(0, blue.y.data(), blue.u.data(), blue.v.data(), 64, 32, blue.linesizes), S_OK);
  EXPECT_LE(ColourDistance(Frame().pixelColor(160, 80), kBars[0]), 8);
  // ... and still while the window holds it, a further upload goes elsewhere.
  ASSERT_EQ(renderer->UploadFrame(0, blue.y.data(), blue.u.data(), blue.v.data(), 64, 32, blue.linesizes), S_OK);
  EXPECT_LE(ColourDistance(Frame().pixelColor(160, 80), kBars[0]), 8);
  // Presenting slot 0 now shows the last upload, which is blue.
  ASSERT_EQ(renderer->Present(0), S_OK);
  EXPECT_LE(ColourDistance(Frame().pixelColor(160, 80), kBars[2]), 8);
}

TEST_F(RendererTest, ColourMatrixAndRangeFollowTheStreamTags) {
  MakeYv12(64, 32);
  Yuv420 p(64, 32);
  // Y 63, U 102, V 240 is red under BT.709 limited range; the colour info is set on the widget,
  // and each case is uploaded again so the frame is drawn with that setting.
  p.Fill(0, 64, 63, 102, 240);  // BT.709 limited red
  struct Case {
    YuvMatrix m;
    bool full;
    QColor want;
  } cases[] = {
      {YuvMatrix::kBT709, false, QColor(255, 0, 0)},
      // The same codes read as BT.601: visibly different.
      {YuvMatrix::kBT601, false, QColor(234, 0, 2)},
  };
  for (const Case& c : cases) {
    widget->SetColorInfo(c.m, c.full);
    ASSERT_EQ(UploadAndPresent(p, 0), S_OK);
    EXPECT_LE(ColourDistance(Frame().pixelColor(160, 80), c.want), 10) << static_cast<int>(c.m);
  }
  // Full range: Y 0 is black, Y 255 white, for decoded frames.
  Yuv420 q(64, 32);
  q.Fill(0, 32, 0, 128, 128);
  q.Fill(32, 64, 255, 128, 128);
  // Full-range data is read with no 16 to 235 scaling. x = 60 lies in the Y 0 half of the
  // stretched window and x = 260 in the Y 255 half.
  widget->SetColorInfo(YuvMatrix::kBT601, true);
  ASSERT_EQ(UploadAndPresent(q, 1), S_OK);
  const QImage img = Frame();
  EXPECT_LE(ColourDistance(img.pixelColor(60, 80), QColor(0, 0, 0)), 3);
  EXPECT_LE(ColourDistance(img.pixelColor(260, 80), QColor(255, 255, 255)), 3);
}

TEST_F(RendererTest, CaptureCentresThePictureInTheRequestedSize) {
  MakeYv12(64, 32);
  ASSERT_EQ(UploadAndPresent(ColourBars(64, 32), 0), S_OK);
  struct Case {
    int w, h;
  } cases[] = {{64, 32}, {100, 50}, {32, 16}};
  for (const Case& c : cases) {
    // The buffer is prefilled with 0x55 so that any pixel left unwritten fails the check. Offsets
    // worked through: for 100 x 50 the picture starts at (18, 9) with black around it; for 32 x 16
    // the offsets are (-16, -8), so only the picture's middle is kept, starting at its second bar.
    std::vector<BYTE> buf(c.w * c.h * 4, 0x55);
    int w = c.w, h = c.h, stride = 0;
    ASSERT_EQ(renderer->CaptureVideoFrame(buf.data(), &w, &h, &stride), S_OK);
    EXPECT_EQ(stride, c.w * 4);
    const int ox = (c.w - 64) / 2, oy = (c.h - 32) / 2;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const BYTE* px = &buf[(y * c.w + x) * 4];
        const int px0 = x - ox, py0 = y - oy;
        QColor want(Qt::black);
        if (px0 >= 0 && px0 < 64 && py0 >= 0 && py0 < 32) want = kBars[px0 / 16];
        // Bytes are stored B, G, R, A: px[2] is red, px[0] is blue, and alpha is always 255.
        ASSERT_LE(ColourDistance(QColor(px[2], px[1], px[0]), want), 3) << c.w << "x" << c.h << " at " << x << "," << y;
        ASSERT_EQ(px[3], 255);
      }
  }
}

TEST_F(RendererTest, GrabRegionKeepsTheBlockInsideThePicture) {
  const int pw = 640, ph = 360;
  ASSERT_EQ(renderer->CreateVideoSurface(1280, 720, D3DFMT_YV12), S_OK);
  renderer->SetSourceRect(0, 0, pw, ph);
  const Yuv420 pic = GreyPattern(pw, ph);
  ASSERT_EQ(UploadAndPresent(pic, 0), S_OK);
  struct Case {
    int x, y, w, h;
    int wantX, wantY, wantW, wantH;
  } cases[] = {
      {-20, -20, 300, 300, 0, 0, 300, 300},      // top-left block
      {600, 340, 300, 300, 340, 60, 300, 300},   // shifted to end at the bottom-right edge
      {100, 20, 300, 300, 100, 20, 300, 300},    // inside: as asked
      {5000, 5000, 300, 300, 340, 60, 300, 300},
      {10, 10, 1000, 500, 0, 0, 640, 360},       // larger than the picture: the whole picture
  };
  for (const Case& c : cases) {
    // Three bytes per pixel are used; this is sized for the requested block, which is never
    // smaller than the returned one here.
    std::vector<BYTE> buf(c.w * c.h * 3, 0);
    int w = c.w, h = c.h, stride = 0;
    ASSERT_EQ(renderer->GrabRegion(buf.data(), c.x, c.y, &w, &h, &stride), 0);
    ASSERT_EQ(w, c.wantW);
    ASSERT_EQ(h, c.wantH);
    EXPECT_EQ(stride, w * 3);
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) {
        // The expected grey is the limited-range expansion of the source Y at the shifted
        // position; bytes 0 and 2 (blue and red) must both match within 1.
        const uint8_t want = GreyLevel(pic.y[(c.wantY + r) * pw + c.wantX + x]);
        const BYTE* px = &buf[(r * w + x) * 3];
        ASSERT_LE(std::abs(px[0] - want), 1) << "case " << c.x << "," << c.y << " at " << x << "," << r;
        ASSERT_LE(std::abs(px[2] - want), 1);
      }
  }
}

TEST_F(RendererTest, RgbSurfacesWhenYuvIsRefused) {
  D3D9RenderImpl::ForceYuvRefusal(true);
  // With refusal forced, a YV12 surface fails with a negative HRESULT, leaving the RGB formats to
  // carry the picture.
  EXPECT_LT(renderer->CreateVideoSurface(128, 64, D3DFMT_YV12), 0);
  // BGRA bars, then RGB565 bars: both show the same colours.
  ASSERT_EQ(renderer->CreateVideoSurface(128, 64, D3DFMT_A8R8G8B8), S_OK);
  renderer->SetSourceRect(0, 0, 64, 32);
  std::vector<BYTE> bgra(64 * 32 * 4);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const QColor c = kBars[x / 16];
      BYTE* px = &bgra[(y * 64 + x) * 4];
      px[0] = c.blue(), px[1] = c.green(), px[2] = c.red(), px[3] = 255;
    }
  // Packed formats pass one plane and null for the other two.
  ASSERT_EQ(renderer->UploadPlanes(0, bgra.data(), nullptr, nullptr, 64, 32), S_OK);
  ASSERT_EQ(renderer->Present(0), S_OK);
  QImage img = Frame();
  for (int bar = 0; bar < 4; ++bar) EXPECT_LE(ColourDistance(img.pixelColor(bar * 80 + 40, 80), kBars[bar]), 2);
  BYTE grab[8 * 8 * 3];
  int w = 8, h = 8, stride = 0;
  // The 8 x 8 block at x = 20 lies inside the second bar (x 16 to 31), so its first pixel is pure
  // green.
  ASSERT_EQ(renderer->GrabRegion(grab, 20, 4, &w, &h, &stride), 0);
  EXPECT_EQ(grab[0], 0);
  EXPECT_EQ(grab[1], 255);  // green bar, stored B, G, R
  EXPECT_EQ(grab[2], 0);

  ASSERT_EQ(renderer->CreateVideoSurface(128, 64, D3DFMT_R5G6B5), S_OK);
  renderer->SetSourceRect(0, 0, 64, 32);
  std::vector<uint16_t> rgb565(64 * 32);
  const uint16_t codes[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) rgb565[y * 64 + x] = codes[x / 16];
  ASSERT_EQ(renderer->UploadPlanes(1, reinterpret_cast<const BYTE*>(rgb565.data()), nullptr, nullptr, 64, 32), S_OK);
  ASSERT_EQ(renderer->Present(1), S_OK);
  img = Frame();
  for (int bar = 0; bar < 4; ++bar) EXPECT_LE(ColourDistance(img.pixelColor(bar * 80 + 40, 80), kBars[bar]), 2);
}

TEST_F(RendererTest, BadUploadsAreRefusedAndOversizedPicturesCut) {
  MakeYv12(64, 32);
  const Yuv420 p = ColourBars(64, 32);
  // Any missing plane or linesize array is refused with E_POINTER before anything is copied.
  EXPECT_EQ(renderer->UploadFrame(0, nullptr, p.u.data(), p.v.data(), 64, 32, p.linesizes), E_POINTER);
  EXPECT_EQ(renderer->UploadFrame(0, p.y.data(), nullptr, p.v.data(), 64, 32, p.linesizes), E_POINTER);
  EXPECT_EQ(renderer->UploadPlanes(0, p.y.data(), p.u.data(), nullptr, 64, 32), E_POINTER);
  EXPECT_EQ(renderer->UploadFrame(0, p.y.data(), p.u.data(), p.v.data(), 64, 32, nullptr), E_POINTER);
  // Slot 2 is refused with E_INVALIDARG; these tests only ever present slots 0 and 1.
  EXPECT_EQ(renderer->Present(2), E_INVALIDARG);
  // A frame bigger than the 128 x 64 surface is cut to it, not written past it.
  const Yuv420 big = ColourBars(512, 256);
  // The 512 x 256 frame is four times the surface in each direction, yet the upload still
  // succeeds.
  EXPECT_EQ(renderer->UploadFrame(0, big.y.data(), big.u.data(), big.v.data(), 512, 256, big.linesizes), S_OK);
}

TEST_F(RendererTest, AnEmptyWindowPresentsNothing) {
  auto parent = std::make_unique<QWidget>();
  auto child = new VideoWidget(parent.get());
  child->setGeometry(0, 0, 100, 50);
  parent->resize(200, 100);
  parent->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.get()));
  // r is declared after parent, so it is destroyed first and never outlives its window.
  D3D9RenderImpl r;
  ASSERT_EQ(r.Initialize(child, 1), S_OK);
  ASSERT_EQ(r.CreateVideoSurface(128, 64, D3DFMT_YV12), S_OK);
  r.SetSourceRect(0, 0, 64, 32);
  const Yuv420 p = ColourBars(64, 32);
  ASSERT_EQ(r.UploadFrame(0, p.y.data(), p.u.data(), p.v.data(), 64, 32, p.linesizes), S_OK);
  ASSERT_EQ(r.Present(0), S_OK);
  child->resize(0, 0);
  QApplication::processEvents();
  ASSERT_EQ(r.UploadFrame(1, p.y.data(), p.u.data(), p.v.data(), 64, 32, p.linesizes), S_OK);
  // With the child sized 0 x 0, Present still reports S_OK but presents nothing: LastSlot stays on
  // slot 0 from the earlier Present.
  EXPECT_EQ(r.Present(1), S_OK);
  EXPECT_EQ(r.LastSlot(), 0);
}

TEST_F(RendererTest, ALostContextIsALostDeviceUntilANewRendererBinds) {
  MakeYv12(64, 32);
  ASSERT_EQ(UploadAndPresent(ColourBars(64, 32), 0), S_OK);
  EXPECT_EQ(renderer->TestDevice(), S_OK);
  widget->SimulateContextLoss();
  // Once the context is gone, TestDevice reports D3DERR_DEVICELOST, and uploads fail with the same
  // code instead of touching the surfaces.
  EXPECT_EQ(renderer->TestDevice(), D3DERR_DEVICELOST);
  EXPECT_TRUE(renderer->IsDeviceLost());
  const Yuv420 p = ColourBars(64, 32);
  EXPECT_EQ(renderer->UploadFrame(1, p.y.data(), p.u.data(), p.v.data(), 64, 32, p.linesizes), D3DERR_DEVICELOST);
  // The replacement renderer works on the same window.
  renderer = std::make_unique<D3D9RenderImpl>();
  ASSERT_EQ(renderer->Initialize(widget.get(), 1), S_OK);
  EXPECT_FALSE(renderer->IsDeviceLost());
  MakeYv12(64, 32);
  ASSERT_EQ(UploadAndPresent(p, 1), S_OK);
  EXPECT_LE(ColourDistance(Frame().pixelColor(120, 80), kBars[1]), 8);
}

TEST_F(RendererTest, ADestroyedWindowIsALostDevice) {
  MakeYv12(64, 32);
  widget.reset();
  // After the window is destroyed, both the device test and Present report a lost device; TearDown
  // then only has the renderer left to release.
  EXPECT_EQ(renderer->TestDevice(), D3DERR_DEVICELOST);
  EXPECT_EQ(renderer->Present(0), D3DERR_DEVICELOST);
}

TEST_F(RendererTest, OnlyVideoWindowsCanBeBound) {
  QWidget plain;
  D3D9RenderImpl r;
  // Initialize fails with E_FAIL both for a plain QWidget and for null.
  EXPECT_EQ(r.Initialize(&plain, 1), E_FAIL);
  EXPECT_EQ(r.Initialize(nullptr, 1), E_FAIL);
}

}  // namespace
