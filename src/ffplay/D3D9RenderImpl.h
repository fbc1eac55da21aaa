// The renderer of one channel window: OpenGL presentation behind the engine's renderer interface.
//
// The "video surfaces" are CPU buffers of the surface size in the surface format (YV12 / NV12
// planes, or BGRA / RGB565 in RGB mode). The video thread uploads into the buffer of a queue slot,
// the event thread presents a slot, and the channel window (a VideoWidget) turns the presented
// buffer into textures and converts YUV to RGB in a shader while it paints on the GUI thread.
//
// Presenting is asynchronous (the window paints later), so a slot's picture must survive until the
// window has taken it even when the video thread reuses the slot at once. The renderer therefore
// keeps four equal buffers: one per slot, plus the presented one and the one the window is reading.
// An upload into a slot whose buffer is still being shown moves the slot to a free buffer instead of
// copying. The buffers are allocated with the first picture (a window whose channel never plays
// holds none), and nothing after that.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ffplay/IRenderable.h"
#include "ffplay/VideoLink.h"

struct RenderRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

// Where a picture of pw x ph lands in a client area of cw x ch: the whole area when stretching,
// otherwise the largest centred rectangle of the picture's aspect ratio.
RenderRect FitPictureRect(int cw, int ch, int pw, int ph, bool stretch);

class D3D9RenderImpl : public IRenderable {
 public:
  D3D9RenderImpl();
  ~D3D9RenderImpl() override;
  D3D9RenderImpl(const D3D9RenderImpl&) = delete;
  D3D9RenderImpl& operator=(const D3D9RenderImpl&) = delete;

  HRESULT Initialize(HWND hDisplayWindow, BOOL bWindowed) override;
  HRESULT CreateVideoSurface(int width, int height, D3DFORMAT format) override;
  HRESULT CaptureVideoFrame(BYTE* buf, int* w, int* h, int* stride) override;
  void SetStretch(BOOL stretch) override;
  HRESULT Present(int slot) override;
  HRESULT UploadPlanes(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height) override;
  HRESULT UploadFrame(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                      const int* linesizes) override;
  HRESULT GrabRegion(BYTE* buf, int x, int y, int* w, int* h, int* stride) override;
  void SetSourceRect(int x, int y, int w, int h) override;
  HRESULT Redraw() override;
  void ClearSurfaces() override;
  HRESULT TestDevice() override;
  bool IsDeviceLost() const override { return m_bDeviceLost.load(); }
  void PrepareSurfaces() override;
  void DrawOverlay(int slot, PictureOverlay& overlay, double seconds) override;

  // YUV surfaces are refused when the GL shader or textures cannot work here (checked once per
  // process on the GUI thread); tests and the RGB benchmark force the refusal.
  static void ForceYuvRefusal(bool refuse);
  static bool YuvRefused(int width, int height);

  int LastSlot() const;
  D3DFORMAT Format() const { return m_format; }
  int SurfaceWidth() const { return m_nWidth; }
  int SurfaceHeight() const { return m_nHeight; }
  RenderRect SourceRect() const;
  bool Stretch() const { return m_bStretch.load(); }

  // What the window needs to paint: taken under the renderer's lock on the GUI thread. `pixels`
  // stays valid and unchanged until the next TakeFrame (nobody writes the buffer being shown).
  struct FrameView {
    bool presented = false;  // false: nothing to show (black)
    bool changed = false;    // a new picture since the last TakeFrame
    const uint8_t* pixels = nullptr;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    int surfaceWidth = 0, surfaceHeight = 0, pitch = 0;
    int surfaceId = 0;  // changes whenever the surfaces are recreated
    RenderRect source;
    bool stretch = true;
    bool rawFrame = false;  // uploaded as decoded (the stream's range applies), not scaled
  };
  FrameView TakeFrame();

  // Byte layout of a surface buffer (public for the window and the tests).
  static int PitchFor(int width, D3DFORMAT format);
  static size_t BufferSizeFor(int width, int height, D3DFORMAT format);

 private:
  static constexpr int kBuffers = 4;

  HRESULT Upload(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height, const int* steps,
                 bool raw);
  uint8_t* WritableSlotBuffer(int slot);  // under m_mutex
  bool EnsureBuffers();                   // under m_mutex; false when they cannot be had
  void FillBlack(uint8_t* buf) const;
  void RequestRepaint();
  // BGRA of one picture pixel of the shown buffer, under m_mutex.
  void PixelRowToBgra(const uint8_t* buf, bool raw, int x0, int row, int count, uint8_t* out, int bytesPerPixel) const;

  mutable std::mutex m_mutex;  // guards everything below that the threads share
  int m_nLastSlot = -1;
  std::shared_ptr<VideoLink> m_link;
  int m_contextLossesAtInit = 0;
  RenderRect m_rcSource;
  RenderRect m_rcSurface;
  HWND m_hWnd = nullptr;
  D3DFORMAT m_format = D3DFMT_UNKNOWN;
  std::atomic<BOOL> m_bStretch{1};
  int m_nWidth = 0, m_nHeight = 0, m_nPitch = 0;
  std::atomic<bool> m_bDeviceLost{false};

  std::vector<uint8_t> m_buffers[kBuffers];
  bool m_bufferRaw[kBuffers] = {};
  int m_slotBuffer[2] = {0, 1};
  int m_slotWidth[2] = {}, m_slotHeight[2] = {};  // the part of the surface the slot's picture covers
  int m_frontBuffer = -1;    // the last presented picture; -1 = none
  int m_displayBuffer = -1;  // the buffer the window took last (it may still be reading it)
  uint64_t m_presentCount = 0, m_takenCount = 0;
  int m_surfaceId = 0;
};
