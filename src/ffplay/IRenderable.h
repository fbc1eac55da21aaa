// The renderer of one channel window, as the player system and the players use it.
//
// Two picture surfaces per renderer, one per slot of the two-slot picture queue. The video
// thread uploads into a slot, the event thread presents it, the main window redraws and captures,
// the magnifier grabs regions. Results are HRESULTs: negative means failure.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/WinTypes.h"

// Surface formats (the Direct3D names the engine was designed around).
enum D3DFORMAT : uint32_t {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_YV12 = 0x32315659,  // 'YV12'
  D3DFMT_NV12 = 0x3231564E,  // 'NV12'
  D3DFMT_YUY2 = 0x32595559,  // 'YUY2'
  D3DFMT_UYVY = 0x59565955,  // 'UYVY'
};

// Something drawn on a channel's pictures (the read-outs), by the renderer into its own copy of
// each picture as it is uploaded, so it shows, and is captured, with the picture it belongs to.
// Called on the channel's video thread only.
struct OverlayPlanes {
  uint8_t* plane[3] = {};  // Y, U, V; interleaved chroma: V is U + 1 and chromaStep is 2
  int stride[3] = {};
  int chromaStep = 1;
  int width = 0, height = 0;
};
class PictureOverlay {
 public:
  virtual ~PictureOverlay() = default;
  // seconds: the picture's time on the channel's timeline (the trip's, when one plays).
  virtual void Draw(const OverlayPlanes& planes, double seconds) = 0;
};

class IRenderable {
 public:
  // Binds the renderer to its window; negative when it cannot work here.
  virtual HRESULT Initialize(HWND hDisplayWindow, BOOL bWindowed) = 0;
  // One surface per slot, of this size and format, both black; negative when the format is refused.
  virtual HRESULT CreateVideoSurface(int width, int height, D3DFORMAT format) = 0;
  // Still capture of the last presented picture: the caller sets *w, *h; BGRA rows of *stride bytes.
  virtual HRESULT CaptureVideoFrame(BYTE* buf, int* w, int* h, int* stride) = 0;
  virtual void SetStretch(BOOL stretch) = 0;
  virtual ~IRenderable() = default;
  virtual HRESULT Present(int slot) = 0;
  // Packed planes (luma step width, chroma step width/2).
  virtual HRESULT UploadPlanes(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height) = 0;
  // Planes with their line sizes (linesizes[0] luma, [1] for u, [2] for v).
  virtual HRESULT UploadFrame(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                              const int* linesizes) = 0;
  // Magnifier read-back: a *w x *h block of packed BGR rows around (x, y), kept inside the picture.
  // 1 when nothing was presented yet.
  virtual HRESULT GrabRegion(BYTE* buf, int x, int y, int* w, int* h, int* stride) = 0;

  virtual void SetSourceRect(int x, int y, int w, int h) = 0;
  // The last presented picture again; 0 and nothing drawn before the first Present.
  virtual HRESULT Redraw() = 0;
  // Both surfaces black; no slot counts as presented.
  virtual void ClearSurfaces() = 0;
  virtual HRESULT TestDevice() = 0;
  // Set (from any thread's view) once the device is lost or could not be tested.
  virtual bool IsDeviceLost() const = 0;
  // Makes the surfaces now (a channel opens) rather than with its first picture, which would wait
  // for them. Renderers of channels that never open keep none.
  virtual void PrepareSurfaces() {}
  // Draws `overlay` on the picture just uploaded into `slot` (YUV surfaces only; RGB ones show none).
  virtual void DrawOverlay(int slot, PictureOverlay& overlay, double seconds) {
    (void)slot, (void)overlay, (void)seconds;
  }
};

// Makes the renderer for channel 0..3. The viewer installs the OpenGL renderer; tests and the
// command-line tool install a headless one.
using RendererFactory = std::function<IRenderable*(int channel)>;
