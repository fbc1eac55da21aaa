/*
 * Implements the four-buffer scheme with two counters and a set of buffer indices. Initialize must
 * come first, because without a link TestDevice reports the device lost and so Upload and Present
 * fail. CreateVideoSurface then fixes the size and format. Upload writes a slot's buffer outside
 * the lock, Present makes that buffer the front one and bumps m_presentCount, and TakeFrame on the
 * GUI thread moves m_displayBuffer only when that count differs from m_takenCount.
 * CaptureVideoFrame and GrabRegion convert the front buffer to BGRA or BGR rows on the CPU.
 */
#include "ffplay/D3D9RenderImpl.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ffplay/VideoWidget.h"
#include "platform/Trace.h"

namespace {

// Returned for formats this renderer does not create and for refused YUV surfaces.
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
// Process-wide flag written by ForceYuvRefusal and read by YuvRefused, possibly from different
// threads, hence atomic.
std::atomic<bool> g_forceYuvRefusal{false};

bool IsYuv(D3DFORMAT f) { return f == D3DFMT_YV12 || f == D3DFMT_NV12; }

// For YV12 and NV12 the default of 1 is the luma byte per pixel.
int BytesPerPixel(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R5G6B5: return 2;
    default: return 1;
  }
}

// Rounds to nearest and saturates; for example 254.6 gives 255, 100.4 gives 100 and -3 gives 0.
uint8_t Clamp255(float v) { return static_cast<uint8_t>(v <= 0.f ? 0 : v >= 255.f ? 255 : static_cast<int>(v + 0.5f)); }

// srcStep is signed, so a negative step walks the source rows upwards.
void CopyRows(uint8_t* dst, int dstPitch, const uint8_t* src, ptrdiff_t srcStep, int rowBytes, int rows) {
  for (int r = 0; r < rows; ++r) std::memcpy(dst + static_cast<ptrdiff_t>(r) * dstPitch, src + r * srcStep, rowBytes);
}

}  // namespace

// Example: a 1920x1080 area and a 640x480 picture give 1920*480 > 1080*640, so w = 1080*640/480 =
// 1440, left 240, right 1680. Zero or negative sizes give the whole area.
RenderRect FitPictureRect(int cw, int ch, int pw, int ph, bool stretch) {
  RenderRect r{0, 0, cw, ch};
  if (stretch || pw <= 0 || ph <= 0 || cw <= 0 || ch <= 0) return r;
  // Compare cw/ch with pw/ph without rounding: a relatively wider window loses width.
  if (static_cast<int64_t>(cw) * ph > static_cast<int64_t>(ch) * pw) {
    const int w = static_cast<int>(static_cast<int64_t>(ch) * pw / ph);
    r.left = (cw - w) / 2;
    r.right = r.left + w;
  } else {
    const int h = static_cast<int>(static_cast<int64_t>(cw) * ph / pw);
    r.top = (ch - h) / 2;
    r.bottom = r.top + h;
  }
  return r;
}

D3D9RenderImpl::D3D9RenderImpl() = default;

// The link is cleared only while it still names this renderer, so a newer renderer on the same
// window keeps its place; the repaint is posted after the lock is released.
D3D9RenderImpl::~D3D9RenderImpl() {
  if (!m_link) return;
  {
    std::lock_guard<std::mutex> lock(m_link->rendererMutex);
    if (m_link->renderer == this) m_link->renderer = nullptr;
  }
  VideoWidget::PostRepaint(*m_link);
}

void D3D9RenderImpl::ForceYuvRefusal(bool refuse) { g_forceYuvRefusal = refuse; }

bool D3D9RenderImpl::YuvRefused(int width, int height) {
  // Read once per process because it is a function-level static; the variable being set at all
  // forces RGB, whatever its value.
  static const bool forcedByEnvironment = std::getenv("OVRANO_RENDER_RGB") != nullptr;
  return g_forceYuvRefusal.load() || forcedByEnvironment || !VideoWidget::ProbeYuv(width, height);
}

int D3D9RenderImpl::PitchFor(int width, D3DFORMAT format) {
  if (IsYuv(format)) return (width + 15) & ~15;
  return width * BytesPerPixel(format);
}

size_t D3D9RenderImpl::BufferSizeFor(int width, int height, D3DFORMAT format) {
  const size_t pitch = static_cast<size_t>(PitchFor(width, format));
  const size_t chromaRows = static_cast<size_t>((height + 1) / 2);
  if (format == D3DFMT_YV12) return pitch * height + 2 * (pitch / 2) * chromaRows;
  if (format == D3DFMT_NV12) return pitch * height + pitch * chromaRows;
  return pitch * height;
}

// Needs a VideoWidget and working OpenGL. It moves this renderer's registration from any earlier
// link to the new one. It records the link's context-loss count so TestDevice can report a loss
// that happens later, and it clears the lost flag.
HRESULT D3D9RenderImpl::Initialize(HWND hDisplayWindow, BOOL /*bWindowed: always a child window here*/) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nLastSlot = -1;
    m_hWnd = hDisplayWindow;
  }
  auto* widget = dynamic_cast<VideoWidget*>(hDisplayWindow);
  if (!widget) {
    TRACE_ERR("the window cannot show video\n");
    return E_FAIL;
  }
  if (!VideoWidget::ProbeOpenGL()) return E_FAIL;
  // The window's lock is never taken while holding ours (the window's paint nests them the other way).
  if (m_link && m_link != widget->Link()) {
    std::lock_guard<std::mutex> rl(m_link->rendererMutex);
    if (m_link->renderer == this) m_link->renderer = nullptr;
  }
  m_link = widget->Link();
  {
    std::lock_guard<std::mutex> rl(m_link->rendererMutex);
    m_link->renderer = this;
  }
  m_contextLossesAtInit = m_link->contextLosses.load();
  m_bDeviceLost = false;
  return S_OK;
}

// Video-range black: luma 16 and neutral chroma 128 for YUV, opaque 0xFF000000 for 32-bit pixels,
// and zero bytes for RGB565.
void D3D9RenderImpl::FillBlack(uint8_t* buf) const {
  const size_t size = BufferSizeFor(m_nWidth, m_nHeight, m_format);
  if (IsYuv(m_format)) {
    const size_t luma = static_cast<size_t>(m_nPitch) * m_nHeight;
    std::memset(buf, 16, luma);
    std::memset(buf + luma, 128, size - luma);
  } else if (m_format == D3DFMT_A8R8G8B8 || m_format == D3DFMT_X8R8G8B8) {
    const uint32_t black = 0xFF000000u;
    for (size_t i = 0; i + 4 <= size; i += 4) std::memcpy(buf + i, &black, 4);
  } else {
    std::memset(buf, 0, size);
  }
}

HRESULT D3D9RenderImpl::CreateVideoSurface(int width, int height, D3DFORMAT format) {
  // Sizes outside 1..16384 in either direction are rejected before any state changes.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return E_INVALIDARG;
  switch (format) {
    case D3DFMT_YV12:
    case D3DFMT_NV12:
      if (YuvRefused(width, height)) {
        TRACE_ERR("YUV surface of %dx%d refused\n", width, height);
        return D3DERR_NOTAVAILABLE;
      }
      break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5: break;
    default: return D3DERR_NOTAVAILABLE;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nWidth = width;
    m_nHeight = height;
    m_format = format;
    m_nPitch = PitchFor(width, format);
    // The buffers come with the first picture: a channel window that never plays holds none.
    for (auto& b : m_buffers) std::vector<uint8_t>().swap(b);
    for (bool& raw : m_bufferRaw) raw = false;
    m_rcSource = m_rcSurface = RenderRect{0, 0, width, height};
    // Both slots go back to buffers 0 and 1, with nothing on screen or taken.
    m_slotBuffer[0] = 0;
    m_slotBuffer[1] = 1;
    m_frontBuffer = m_displayBuffer = -1;
    m_nLastSlot = -1;
    // Tells the window, through FrameView, that its textures no longer match.
    ++m_surfaceId;
    // Makes the next TakeFrame take the cleared front buffer (-1), so the window shows black.
    ++m_presentCount;
  }
  RequestRepaint();
  return S_OK;
}

void D3D9RenderImpl::SetStretch(BOOL stretch) {
  // Atomic, so no lock is taken; TakeFrame reads it.
  m_bStretch = stretch ? 1 : 0;
  RequestRepaint();
}

void D3D9RenderImpl::SetSourceRect(int x, int y, int w, int h) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Kept inside the surface: the picture can never lie outside what was allocated.
  const int left = std::clamp(x, 0, m_nWidth), top = std::clamp(y, 0, m_nHeight);
  // Example: on a surface 40 wide, x=-10 and w=50 give left 0 and right 40; a negative w gives an
  // empty rectangle.
  m_rcSource = RenderRect{left, top, std::clamp(x + std::max(w, 0), left, m_nWidth),
                          std::clamp(y + std::max(h, 0), top, m_nHeight)};
}

RenderRect D3D9RenderImpl::SourceRect() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_rcSource;
}

int D3D9RenderImpl::LastSlot() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_nLastSlot;
}

// Lost when there is no link, when the window is gone (checked under postMutex), or when the
// context-loss count has moved since Initialize. The lost flag stays set until the next
// Initialize, so "device lost" is traced once.
HRESULT D3D9RenderImpl::TestDevice() {
  bool lost = !m_link;
  if (m_link) {
    {
      std::lock_guard<std::mutex> lock(m_link->postMutex);
      if (!m_link->widget) lost = true;
    }
    if (m_link->contextLosses.load() != m_contextLossesAtInit) lost = true;
  }
  if (lost) {
    if (!m_bDeviceLost.exchange(true)) TRACE_ERR("device lost\n");
    return D3DERR_DEVICELOST;
  }
  return S_OK;
}

// Buffer 0 stands for all four, since they are always allocated, sized and released together. If
// any allocation fails, all four are released so no half set is left.
bool D3D9RenderImpl::EnsureBuffers() {
  if (!m_buffers[0].empty()) return true;
  if (m_nWidth <= 0 || m_nHeight <= 0) return false;
  const size_t size = BufferSizeFor(m_nWidth, m_nHeight, m_format);
  try {
    for (auto& b : m_buffers) b.assign(size, 0);
  } catch (const std::bad_alloc&) {
    for (auto& b : m_buffers) std::vector<uint8_t>().swap(b);
    return false;
  }
  for (int i = 0; i < kBuffers; ++i) {
    FillBlack(m_buffers[i].data());
    m_bufferRaw[i] = false;
  }
  return true;
}

void D3D9RenderImpl::PrepareSurfaces() {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureBuffers();
}

// At most three buffers are excluded (the other slot's, the front one and the displayed one), so
// with four buffers the search always finds one.
uint8_t* D3D9RenderImpl::WritableSlotBuffer(int slot) {
  int b = m_slotBuffer[slot];
  if (b == m_frontBuffer || b == m_displayBuffer) {
    // Still on screen (or about to be): write the new picture elsewhere.
    for (int i = 0; i < kBuffers; ++i)
      if (i != m_slotBuffer[1 - slot] && i != m_frontBuffer && i != m_displayBuffer) {
        b = i;
        break;
      }
    m_slotBuffer[slot] = b;
  }
  return m_buffers[b].data();
}

HRESULT D3D9RenderImpl::Upload(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                               const int* steps, bool raw) {
  if (!y) return E_POINTER;
  // NV12 takes its interleaved chroma through v, and YV12 needs both chroma planes.
  if (m_format == D3DFMT_NV12 && !v) return E_POINTER;
  if (m_format == D3DFMT_YV12 && (!u || !v)) return E_POINTER;
  const HRESULT hr = TestDevice();
  if (FAILED(hr)) return hr;
  if (slot < 0 || slot > 1 || width <= 0 || height <= 0) return E_INVALIDARG;

  uint8_t* dst = nullptr;
  int w = 0, h = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // No surface has been created yet.
    if (m_nWidth <= 0) return E_FAIL;
    if (!EnsureBuffers()) return E_OUTOFMEMORY;
    // A picture larger than the surface is cut to it rather than written past its end.
    w = std::min(width, m_nWidth);
    h = std::min(height, m_nHeight);
    dst = WritableSlotBuffer(slot);
    // The raw flag follows the buffer, not the slot, because TakeFrame and capture read it by
    // buffer index.
    m_bufferRaw[m_slotBuffer[slot]] = raw;
    m_slotWidth[slot] = w;
    m_slotHeight[slot] = h;
  }
  // The slot's buffer belongs to this (the video) thread until the slot is presented, so the copy
  // runs without the lock and never holds up presenting or painting.
  const int pitch = m_nPitch;
  // Decoded frames carry chroma rounded up; packed planes from the scaler are exactly w/2 x h/2.
  const int cw = raw ? (w + 1) / 2 : w / 2, chh = raw ? (h + 1) / 2 : h / 2;
  // Chroma offsets come from the surface height, not the picture's, so they match the layout of
  // BufferSizeFor.
  const int chromaRows = (m_nHeight + 1) / 2;
  switch (m_format) {
    case D3DFMT_YV12: {
      // YV12 layout: the luma plane, then V, then U, each chroma plane at half pitch.
      uint8_t* vDst = dst + static_cast<size_t>(pitch) * m_nHeight;
      uint8_t* uDst = vDst + static_cast<size_t>(pitch / 2) * chromaRows;
      CopyRows(dst, pitch, y, steps[0], w, h);
      CopyRows(vDst, pitch / 2, v, steps[2], cw, chh);
      CopyRows(uDst, pitch / 2, u, steps[1], cw, chh);
      break;
    }
    case D3DFMT_NV12:
      CopyRows(dst, pitch, y, steps[0], w, h);
      // NV12 has one interleaved UV plane at full pitch: 2*cw bytes per row, read from v.
      CopyRows(dst + static_cast<size_t>(pitch) * m_nHeight, pitch, v, steps[2], 2 * cw, chh);
      break;
    default:
      // RGB formats have a single plane of w*bpp bytes per row.
      CopyRows(dst, pitch, y, steps[0], w * BytesPerPixel(m_format), h);
      break;
  }
  return S_OK;
}

HRESULT D3D9RenderImpl::UploadPlanes(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height) {
  const int bpp = BytesPerPixel(m_format);
  // Tightly packed planes: steps come from the width alone, and NV12's interleaved chroma rows are
  // a full width long.
  const int steps[3] = {IsYuv(m_format) ? width : width * bpp, width / 2, m_format == D3DFMT_NV12 ? width : width / 2};
  return Upload(slot, y, u, v, width, height, steps, false);
}

HRESULT D3D9RenderImpl::UploadFrame(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                                    const int* linesizes) {
  if (!linesizes) return E_POINTER;
  // NV12 frames carry their interleaved chroma as the second plane; the third argument points at it.
  const int steps[3] = {linesizes[0], linesizes[1], m_format == D3DFMT_NV12 && linesizes[2] == 0 ? linesizes[1] : linesizes[2]};
  return Upload(slot, y, u, v, width, height, steps, true);
}

// Only YUV buffers are drawn on. The plane view covers the part that the slot's last upload
// filled, with NV12 chroma as U at offset 0 and V at offset 1, stepping 2 bytes. The drawing
// itself runs outside the lock.
void D3D9RenderImpl::DrawOverlay(int slot, PictureOverlay& overlay, double seconds) {
  if (slot < 0 || slot > 1) return;
  OverlayPlanes p;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_buffers[0].empty() || (m_format != D3DFMT_YV12 && m_format != D3DFMT_NV12)) return;
    uint8_t* dst = m_buffers[m_slotBuffer[slot]].data();
    const int pitch = m_nPitch;
    p.width = m_slotWidth[slot];
    p.height = m_slotHeight[slot];
    p.plane[0] = dst;
    p.stride[0] = pitch;
    uint8_t* chroma = dst + static_cast<size_t>(pitch) * m_nHeight;
    if (m_format == D3DFMT_YV12) {
      // V comes first in YV12.
      p.plane[2] = chroma;
      p.plane[1] = chroma + static_cast<size_t>(pitch / 2) * ((m_nHeight + 1) / 2);
      p.stride[1] = p.stride[2] = pitch / 2;
    } else {
      p.plane[1] = chroma;
      p.plane[2] = chroma + 1;
      p.stride[1] = p.stride[2] = pitch;
      p.chromaStep = 2;
    }
  }
  if (p.width <= 0 || p.height <= 0) return;
  // The slot's buffer is the video thread's until it is presented (see Upload).
  overlay.Draw(p, seconds);
}

// The presented buffer is picked up by the window in TakeFrame after the repaint request.
HRESULT D3D9RenderImpl::Present(int slot) {
  if (slot < 0 || slot > 1) return E_INVALIDARG;
  const HRESULT hr = TestDevice();
  if (FAILED(hr)) return hr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_nWidth <= 0) return E_FAIL;
    if (!EnsureBuffers()) return E_OUTOFMEMORY;
    // A window without a client area (minimised, zero size) presents nothing.
    if (m_link->clientWidth.load() <= 0 || m_link->clientHeight.load() <= 0) return S_OK;
    m_frontBuffer = m_slotBuffer[slot];
    m_nLastSlot = slot;
    ++m_presentCount;
  }
  RequestRepaint();
  return S_OK;
}

HRESULT D3D9RenderImpl::Redraw() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Nothing has been presented since the surface was created or cleared, so there is nothing to
    // repaint.
    if (m_nLastSlot < 0) return S_OK;
  }
  RequestRepaint();
  return S_OK;
}

// Blacks out every allocated buffer and drops the front picture; capture then returns nothing
// until the next Present.
void D3D9RenderImpl::ClearSurfaces() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nLastSlot = -1;
    m_frontBuffer = -1;
    for (int i = 0; i < kBuffers; ++i)
      if (!m_buffers[i].empty()) {
        FillBlack(m_buffers[i].data());
        m_bufferRaw[i] = false;
      }
    ++m_presentCount;
  }
  RequestRepaint();
}

void D3D9RenderImpl::RequestRepaint() {
  if (m_link) VideoWidget::PostRepaint(*m_link);
}

// m_displayBuffer moves only when a Present or clear has happened since the last call, so a
// repaint without news keeps the buffer it already has.
D3D9RenderImpl::FrameView D3D9RenderImpl::TakeFrame() {
  std::lock_guard<std::mutex> lock(m_mutex);
  FrameView f;
  if (m_takenCount != m_presentCount) {
    m_displayBuffer = m_frontBuffer;
    m_takenCount = m_presentCount;
    f.changed = true;
  }
  f.presented = m_displayBuffer >= 0 && !m_buffers[m_displayBuffer].empty();
  if (!f.presented) return f;
  f.pixels = m_buffers[m_displayBuffer].data();
  f.rawFrame = m_bufferRaw[m_displayBuffer];
  f.format = m_format;
  f.surfaceWidth = m_nWidth;
  f.surfaceHeight = m_nHeight;
  f.pitch = m_nPitch;
  f.surfaceId = m_surfaceId;
  f.source = m_rcSource;
  f.stretch = m_bStretch.load() != 0;
  return f;
}

// YUV goes through the link's matrix. Only raw frames on a full-range stream skip the video-range
// expansion, so scaled uploads are always treated as limited range. Example: limited Y=235 gives
// (235-16)*255/219 = 255. Chroma is read at row/2 and x/2; the output order is B, G, R, plus
// opaque alpha for 4-byte pixels.
void D3D9RenderImpl::PixelRowToBgra(const uint8_t* buf, bool raw, int x0, int row, int count, uint8_t* out,
                                    int bytesPerPixel) const {
  if (IsYuv(m_format)) {
    const YuvCoefficients c = CoefficientsFor(static_cast<YuvMatrix>(m_link ? m_link->matrix.load() : 0));
    const bool full = raw && m_link && m_link->fullRange.load();
    const float yOff = full ? 0.f : 16.f, yScale = full ? 1.f : 255.f / 219.f, cScale = full ? 1.f : 255.f / 224.f;
    const uint8_t* yRow = buf + static_cast<size_t>(row) * m_nPitch;
    const size_t lumaBytes = static_cast<size_t>(m_nPitch) * m_nHeight;
    const int chromaRows = (m_nHeight + 1) / 2;
    for (int i = 0; i < count; ++i) {
      const int x = x0 + i;
      int U, V;
      if (m_format == D3DFMT_YV12) {
        const size_t at = static_cast<size_t>(row / 2) * (m_nPitch / 2) + x / 2;
        V = buf[lumaBytes + at];
        U = buf[lumaBytes + static_cast<size_t>(m_nPitch / 2) * chromaRows + at];
      } else {
        const uint8_t* uv = buf + lumaBytes + static_cast<size_t>(row / 2) * m_nPitch + (x / 2) * 2;
        U = uv[0];
        V = uv[1];
      }
      const float Y = (yRow[x] - yOff) * yScale, Cb = (U - 128) * cScale, Cr = (V - 128) * cScale;
      uint8_t* o = out + static_cast<size_t>(i) * bytesPerPixel;
      o[0] = Clamp255(Y + c.bu * Cb);
      o[1] = Clamp255(Y - c.gu * Cb - c.gv * Cr);
      o[2] = Clamp255(Y + c.rv * Cr);
      if (bytesPerPixel == 4) o[3] = 255;
    }
  } else if (m_format == D3DFMT_R5G6B5) {
    const uint8_t* p = buf + static_cast<size_t>(row) * m_nPitch + static_cast<size_t>(x0) * 2;
    for (int i = 0; i < count; ++i) {
      // Little-endian 16-bit pixels; bit replication widens 5 and 6 bits to 8, so 31 becomes 255
      // and 63 becomes 255.
      const unsigned px = p[2 * i] | (p[2 * i + 1] << 8);
      const unsigned r = (px >> 11) & 31, g = (px >> 5) & 63, b = px & 31;
      uint8_t* o = out + static_cast<size_t>(i) * bytesPerPixel;
      o[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
      o[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
      o[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
      if (bytesPerPixel == 4) o[3] = 255;
    }
  } else {
    // 32-bit pixels are already in B, G, R order; alpha is always written as 255.
    const uint8_t* p = buf + static_cast<size_t>(row) * m_nPitch + static_cast<size_t>(x0) * 4;
    for (int i = 0; i < count; ++i) {
      uint8_t* o = out + static_cast<size_t>(i) * bytesPerPixel;
      o[0] = p[4 * i];
      o[1] = p[4 * i + 1];
      o[2] = p[4 * i + 2];
      if (bytesPerPixel == 4) o[3] = 255;
    }
  }
}

// Returns S_FALSE when nothing is presented, and converts the front buffer rather than the
// window's displayed one. Example: an 800-wide target and a 640-wide source give ox=80; a source
// larger than the target gives a negative offset, which crops it.
HRESULT D3D9RenderImpl::CaptureVideoFrame(BYTE* buf, int* w, int* h, int* stride) {
  if (!buf || !w || !h || !stride) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_nLastSlot < 0 || m_frontBuffer < 0) return S_FALSE;
  const int W = *w, H = *h;
  if (W <= 0 || H <= 0) return E_INVALIDARG;
  *stride = W * 4;
  const RenderRect src = m_rcSource;
  const int ox = (W - src.Width()) / 2, oy = (H - src.Height()) / 2;
  TRACE("OffsetRect %d, %d\n", ox, oy);
  // The picture at its own size, centred; what lies outside the target is cut, the rest is black.
  const uint32_t black = 0xFF000000u;
  for (size_t i = 0; i < static_cast<size_t>(W) * H; ++i) std::memcpy(buf + 4 * i, &black, 4);
  const uint8_t* pic = m_buffers[m_frontBuffer].data();
  const bool raw = m_bufferRaw[m_frontBuffer];
  const int c0 = std::max(0, ox), c1 = std::min(W, ox + src.Width());
  const int r0 = std::max(0, oy), r1 = std::min(H, oy + src.Height());
  // The picture and the target do not overlap horizontally, so the all-black fill is the result.
  if (c1 <= c0) return S_OK;
  for (int r = r0; r < r1; ++r)
    PixelRowToBgra(pic, raw, src.left + c0 - ox, src.top + r - oy, c1 - c0,
                   buf + static_cast<size_t>(r) * W * 4 + static_cast<size_t>(c0) * 4, 4);
  return S_OK;
}

// Returns 1 when nothing is presented, and writes *w, *h and *stride only on success. The region
// is shifted, not cut, to stay inside the source. Example: source 0..640, x=600 and W=100 give end
// 640, so x0=540. Rows are 3-byte BGR.
HRESULT D3D9RenderImpl::GrabRegion(BYTE* buf, int x, int y, int* w, int* h, int* stride) {
  if (!buf || !w || !h || !stride) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_nLastSlot < 0 || m_frontBuffer < 0) return 1;
  if (*w <= 0 || *h <= 0) return E_INVALIDARG;
  const RenderRect src = m_rcSource;
  if (src.Width() <= 0 || src.Height() <= 0) return E_FAIL;
  // A region larger than the picture shrinks to it; the caller works with the returned size.
  const int W = std::min(*w, src.Width()), H = std::min(*h, src.Height());
  auto start = [](int pos, int size, int lo, int hi) {
    if (pos < lo) return lo;
    const int64_t end = std::min<int64_t>(static_cast<int64_t>(pos) + size, hi);
    return static_cast<int>(end - size);
  };
  const int x0 = start(x, W, src.left, src.right), y0 = start(y, H, src.top, src.bottom);
  *w = W;
  *h = H;
  *stride = W * 3;
  const uint8_t* pic = m_buffers[m_frontBuffer].data();
  const bool raw = m_bufferRaw[m_frontBuffer];
  for (int r = 0; r < H; ++r) PixelRowToBgra(pic, raw, x0, y0 + r, W, buf + static_cast<size_t>(r) * W * 3, 3);
  return 0;
}
