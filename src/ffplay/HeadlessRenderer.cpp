/*
 * Keeps each channel's video in two memory slots and records what the player did into a shared
 * HeadlessLog. Upload fills a slot and takes its checksum; Present marks that slot as the last one
 * shown and appends an entry to the log. LastPicture, CaptureVideoFrame and GrabRegion read back
 * the last presented slot. The log's mutex guards the per-channel counters, presents and current
 * renderer, and each renderer's mutex guards its slots. Locks are taken log first, then renderer,
 * and renderer methods release their own mutex before taking the log's, so they cannot deadlock
 * with LastPicture.
 */
#include "ffplay/HeadlessRenderer.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

int64_t now_us() {
  using namespace std::chrono;
  // The steady clock is used so present times only move forward, even when the wall clock is
  // changed.
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Checksum of a plane's visible bytes: a plain word sum per row (the compiler vectorises it, so it is
// cheap enough for every picture), folded into the running value row by row.
uint64_t mix_rows(uint64_t h, const uint8_t* p, int row_bytes, int rows, int stride) {
  for (int r = 0; r < rows; ++r, p += stride) {
    uint64_t sum = 0;
    int n = 0;
    // Whole 8-byte words are summed. For row_bytes = 10 there is one word add, and the last two
    // bytes are folded in as sum * 131 + byte.
    for (; n + 8 <= row_bytes; n += 8) {
      uint64_t w;
      std::memcpy(&w, p + n, 8);
      sum += w;
    }
    for (; n < row_bytes; ++n) sum = sum * 131 + p[n];
    // The multiply makes the result depend on row order. Rows are read through the caller's
    // stride, so padding past row_bytes never affects the checksum.
    h = (h ^ sum) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  return h;
}

void copy_rows(uint8_t* dst, int dst_stride, const uint8_t* src, int src_stride, int row_bytes, int rows) {
  // The offsets are computed in size_t so that large planes do not overflow int.
  for (int r = 0; r < rows; ++r) std::memcpy(dst + static_cast<size_t>(r) * dst_stride, src + static_cast<size_t>(r) * src_stride, row_bytes);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::vector<HeadlessPresent> HeadlessLog::Presents(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A channel outside 0..3 gives an empty list, as the counters below give 0.
  return (channel >= 0 && channel < 4) ? presents_[channel] : std::vector<HeadlessPresent>{};
}

int HeadlessLog::PresentCount(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return (channel >= 0 && channel < 4) ? static_cast<int>(presents_[channel].size()) : 0;
}

int HeadlessLog::UploadCount(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return (channel >= 0 && channel < 4) ? uploads_[channel] : 0;
}

int HeadlessLog::Created(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return (channel >= 0 && channel < 4) ? created_[channel] : 0;
}

int HeadlessLog::Destroyed(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return (channel >= 0 && channel < 4) ? destroyed_[channel] : 0;
}

void HeadlessLog::SetDeviceLost(int channel, bool lost) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the renderer now registered for the channel is marked. A renderer made afterwards starts
  // with its device not lost.
  if (channel >= 0 && channel < 4 && current_[channel]) current_[channel]->device_lost_.store(lost);
}

D3DFORMAT HeadlessLog::Format(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel < 0 || channel >= 4 || !current_[channel]) return D3DFMT_UNKNOWN;
  return current_[channel]->format_;
}

bool HeadlessLog::LastPicture(int channel, std::vector<uint8_t>* y, std::vector<uint8_t>* u,
                              std::vector<uint8_t>* v, int* width, int* height) const {
  // Holding the log mutex keeps current_[channel] alive. The renderer's destructor must take this
  // mutex before it unregisters, and its members are destroyed only after that.
  std::lock_guard<std::mutex> lock(mutex_);
  if (channel < 0 || channel >= 4 || !current_[channel]) return false;
  HeadlessRenderer* r = current_[channel];
  std::lock_guard<std::mutex> rlock(r->mutex_);
  // Nothing is presented until the first Present, and again after ClearSurfaces or
  // CreateVideoSurface.
  if (r->last_slot_ < 0) return false;
  const HeadlessRenderer::Slot& s = r->slots_[r->last_slot_];
  *width = s.width;
  *height = s.height;
  const int sw = r->surface_w_;
  y->clear();
  u->clear();
  v->clear();
  if (r->format_ == D3DFMT_YV12) {
    // Rows are stored at the surface width and cut to the picture width. For a 640-wide surface
    // and a 320x240 picture, y gets 76800 bytes and u and v get 160x120 = 19200 each.
    for (int row = 0; row < s.height; ++row) y->insert(y->end(), &s.y[row * sw], &s.y[row * sw] + s.width);
    for (int row = 0; row < s.height / 2; ++row) {
      u->insert(u->end(), &s.u[row * (sw / 2)], &s.u[row * (sw / 2)] + s.width / 2);
      v->insert(v->end(), &s.v[row * (sw / 2)], &s.v[row * (sw / 2)] + s.width / 2);
    }
  } else {
    // For RGB formats every pixel is packed into y at BytesPerPixel bytes.
    const int bpp = r->BytesPerPixel();
    for (int row = 0; row < s.height; ++row)
      y->insert(y->end(), &s.y[row * sw * bpp], &s.y[row * sw * bpp] + s.width * bpp);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

HeadlessRenderer::CallScope::CallScope(HeadlessRenderer* r) : r(r) {
  // The count lets the destructor detect a call still running. The optional delay widens that
  // window for tests.
  r->in_call_.fetch_add(1);
  if (int d = r->log_->call_delay_us.load()) std::this_thread::sleep_for(std::chrono::microseconds(d));
}
HeadlessRenderer::CallScope::~CallScope() { r->in_call_.fetch_sub(1); }

HeadlessRenderer::HeadlessRenderer(int channel, std::shared_ptr<HeadlessLog> log)
    : channel_(channel), log_(std::move(log)) {
  std::lock_guard<std::mutex> lock(log_->mutex_);
  // The channel's creation count doubles as the generation, so the first renderer is 1 and each
  // recreation adds 1.
  generation_ = ++log_->created_[channel_];
  log_->current_[channel_] = this;
}

HeadlessRenderer::~HeadlessRenderer() {
  // This is checked before the log lock, while CallScopes on other threads may still be inside a
  // method.
  if (in_call_.load() != 0) log_->calls_during_destroy_.fetch_add(1);
  std::lock_guard<std::mutex> lock(log_->mutex_);
  ++log_->destroyed_[channel_];
  if (log_->current_[channel_] == this) log_->current_[channel_] = nullptr;
}

int HeadlessRenderer::BytesPerPixel() const {
  switch (format_) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
      return 2;
    default:
      return 1;
  }
}

HRESULT HeadlessRenderer::Initialize(HWND, BOOL) {
  return log_->fail_initialize[channel_].load() ? E_FAIL : S_OK;
}

HRESULT HeadlessRenderer::CreateVideoSurface(int width, int height, D3DFORMAT format) {
  if (width <= 0 || height <= 0) return E_INVALIDARG;
  if (format == D3DFMT_YV12 && log_->refuse_yuv.load()) return E_FAIL;
  std::lock_guard<std::mutex> lock(mutex_);
  format_ = format;
  surface_w_ = width;
  surface_h_ = height;
  source_w_ = width;
  source_h_ = height;
  // Like the real renderer: the surfaces come with the first picture.
  for (Slot& s : slots_) {
    // Swapping with an empty vector releases the memory, which clear would keep. The slots are
    // allocated again by EnsureSurfaces at the first upload or PrepareSurfaces.
    std::vector<uint8_t>().swap(s.y);
    std::vector<uint8_t>().swap(s.u);
    std::vector<uint8_t>().swap(s.v);
    s.width = s.height = 0;
    s.checksum = 0;
  }
  last_slot_ = -1;
  return S_OK;
}

void HeadlessRenderer::PrepareSurfaces() {
  CallScope scope(this);
  std::lock_guard<std::mutex> lock(mutex_);
  EnsureSurfaces();
}

void HeadlessRenderer::EnsureSurfaces() {
  // An allocated luma plane in slot 0 marks both slots as ready.
  if (!slots_[0].y.empty() || surface_w_ <= 0 || surface_h_ <= 0) return;
  const size_t px = static_cast<size_t>(surface_w_) * surface_h_;
  for (Slot& s : slots_) {
    if (format_ == D3DFMT_YV12) {
      // YV12 slots start at luma 16 and chroma 128. For 640x480 that is 307200 luma bytes and
      // 76800 per chroma plane.
      s.y.assign(px, 16);
      s.u.assign(px / 4, 128);
      s.v.assign(px / 4, 128);
    } else {
      s.y.assign(px * BytesPerPixel(), 0);
    }
  }
}

HRESULT HeadlessRenderer::Upload(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                                 int ly, int lu, int lv) {
  CallScope scope(this);
  // Only slots 0 and 1 exist. The u and v pointers are needed only for YV12.
  if (slot < 0 || slot > 1) return E_INVALIDARG;
  if (!y || (format_ == D3DFMT_YV12 && (!u || !v))) return E_POINTER;
  // UploadCount counts every renderer the channel has had, so a recreated renderer does not wait
  // again.
  if (int d = log_->first_upload_delay_us.load(); d > 0 && log_->UploadCount(channel_) == 0)
    std::this_thread::sleep_for(std::chrono::microseconds(d));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A picture larger than the surface is refused before anything is written.
    if (width <= 0 || height <= 0 || width > surface_w_ || height > surface_h_) return E_INVALIDARG;
    EnsureSurfaces();
    Slot& s = slots_[slot];
    uint64_t h = 0xcbf29ce484222325ull;
    const bool keep = log_->keep_pictures.load();
    if (format_ == D3DFMT_YV12) {
      if (keep) {
        copy_rows(s.y.data(), surface_w_, y, ly, width, height);
        copy_rows(s.u.data(), surface_w_ / 2, u, lu, width / 2, height / 2);
        copy_rows(s.v.data(), surface_w_ / 2, v, lv, width / 2, height / 2);
      }
      // The checksum reads the caller's buffers, not the copy, so it is the same whether or not
      // pictures are kept.
      h = mix_rows(h, y, width, height, ly);
      h = mix_rows(h, u, width / 2, height / 2, lu);
      h = mix_rows(h, v, width / 2, height / 2, lv);
    } else {
      const int bpp = BytesPerPixel();
      if (keep) copy_rows(s.y.data(), surface_w_ * bpp, y, ly, width * bpp, height);
      h = mix_rows(h, y, width * bpp, height, ly);
    }
    s.width = width;
    s.height = height;
    s.checksum = h;
  }
  // The renderer mutex is already released here, which keeps the lock order log then renderer.
  std::lock_guard<std::mutex> lock(log_->mutex_);
  ++log_->uploads_[channel_];
  return S_OK;
}

HRESULT HeadlessRenderer::UploadPlanes(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width,
                                       int height) {
  const int bpp = BytesPerPixel();
  // The planes are tightly packed, with strides of width and width/2. For RGB only the y stride is
  // used.
  if (format_ == D3DFMT_YV12) return Upload(slot, y, u, v, width, height, width, width / 2, width / 2);
  return Upload(slot, y, u, v, width, height, width * bpp, 0, 0);
}

HRESULT HeadlessRenderer::UploadFrame(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                                      const int* linesizes) {
  if (!linesizes) return E_POINTER;
  // Three linesize entries are read even for RGB formats.
  return Upload(slot, y, u, v, width, height, linesizes[0], linesizes[1], linesizes[2]);
}

void HeadlessRenderer::DrawOverlay(int slot, PictureOverlay& overlay, double seconds) {
  CallScope scope(this);
  // The overlay draws into the stored YV12 copy, so with keep_pictures off there is nothing to
  // draw on.
  if (slot < 0 || slot > 1 || format_ != D3DFMT_YV12 || !log_->keep_pictures.load()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Slot& s = slots_[slot];
  if (s.y.empty() || s.width <= 0 || s.height <= 0) return;
  OverlayPlanes p;
  p.plane[0] = s.y.data();
  p.plane[1] = s.u.data();
  p.plane[2] = s.v.data();
  p.stride[0] = surface_w_;
  p.stride[1] = p.stride[2] = surface_w_ / 2;
  p.width = s.width;
  p.height = s.height;
  // The overlay changes the stored picture in place, which LastPicture, capture and grab then see.
  // The slot's checksum stays the one taken at upload.
  overlay.Draw(p, seconds);
}

HRESULT HeadlessRenderer::Present(int slot) {
  CallScope scope(this);
  if (slot < 0 || slot > 1) return E_INVALIDARG;
  HeadlessPresent p;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // This makes LastPicture, CaptureVideoFrame and GrabRegion read this slot from now on.
    last_slot_ = slot;
    p.slot = slot;
    // The entry takes the size and checksum from the slot's latest upload. A slot never uploaded
    // logs 0x0 with checksum 0.
    p.width = slots_[slot].width;
    p.height = slots_[slot].height;
    p.checksum = slots_[slot].checksum;
  }
  p.time_us = now_us();
  p.generation = generation_;
  std::lock_guard<std::mutex> lock(log_->mutex_);
  log_->presents_[channel_].push_back(p);
  return S_OK;
}

HRESULT HeadlessRenderer::Redraw() {
  CallScope scope(this);
  std::lock_guard<std::mutex> lock(mutex_);
  return last_slot_ < 0 ? 0 : S_OK;
}

void HeadlessRenderer::ClearSurfaces() {
  CallScope scope(this);
  std::lock_guard<std::mutex> lock(mutex_);
  for (Slot& s : slots_) {
    // The planes are filled with blank levels and keep their allocation. Resetting last_slot_
    // makes capture and grab report nothing presented until the next Present.
    std::fill(s.y.begin(), s.y.end(), format_ == D3DFMT_YV12 ? 16 : 0);
    std::fill(s.u.begin(), s.u.end(), 128);
    std::fill(s.v.begin(), s.v.end(), 128);
    s.checksum = 0;
  }
  last_slot_ = -1;
}

void HeadlessRenderer::SetSourceRect(int, int, int w, int h) {
  CallScope scope(this);
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the size is kept; the offset arguments are ignored.
  source_w_ = w;
  source_h_ = h;
}

HRESULT HeadlessRenderer::CaptureVideoFrame(BYTE* buf, int* w, int* h, int* stride) {
  CallScope scope(this);
  if (!buf || !w || !h || !stride) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *stride = *w * 4;
  if (last_slot_ < 0) return S_FALSE;
  // Grey levels of the luma plane are enough for a headless capture.
  const Slot& s = slots_[last_slot_];
  // Only the overlap of the requested area and the picture is written, as grey BGRA from luma. RGB
  // formats give black.
  for (int r = 0; r < *h && r < s.height; ++r)
    for (int c = 0; c < *w && c < s.width; ++c) {
      uint8_t l = format_ == D3DFMT_YV12 ? s.y[static_cast<size_t>(r) * surface_w_ + c] : 0;
      BYTE* px = buf + static_cast<size_t>(r) * *stride + c * 4;
      px[0] = px[1] = px[2] = l;
      px[3] = 255;
    }
  return S_OK;
}

HRESULT HeadlessRenderer::GrabRegion(BYTE* buf, int x, int y, int* w, int* h, int* stride) {
  CallScope scope(this);
  if (!buf || !w || !h || !stride) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *stride = *w * 4;
  if (last_slot_ < 0) return 1;
  const Slot& s = slots_[last_slot_];
  // The origin is clamped so the region fits inside the picture where it can. For a width of 100,
  // *w = 40 and x = 80, x0 is 60.
  const int x0 = std::max(0, std::min(x, s.width - *w)), y0 = std::max(0, std::min(y, s.height - *h));
  for (int r = 0; r < *h; ++r)
    for (int c = 0; c < *w; ++c) {
      int sx = x0 + c, sy = y0 + r;
      // Pixels outside the picture, or any pixel in an RGB format, come out 0.
      uint8_t l = (format_ == D3DFMT_YV12 && sx < s.width && sy < s.height) ? s.y[static_cast<size_t>(sy) * surface_w_ + sx] : 0;
      // The output is written as packed 3-byte pixels in rows of *w.
      BYTE* px = buf + (static_cast<size_t>(r) * *w + c) * 3;
      px[0] = px[1] = px[2] = l;
    }
  return S_OK;
}

RendererFactory MakeHeadlessFactory(std::shared_ptr<HeadlessLog> log) {
  // Each call allocates a new renderer for the channel that shares log and registers itself as
  // that channel's current renderer.
  return [log](int channel) -> IRenderable* { return new HeadlessRenderer(channel, log); };
}
