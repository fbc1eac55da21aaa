// A renderer without a window, for tests and the command-line tool. It keeps the two surfaces in
// memory like the real one and records, per channel, what it was given: uploads, and for every
// Present the slot, the picture size, a checksum of the planes and the time.
//
// Renderers come and go (a reset recreates all four); the log they write into outlives them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ffplay/IRenderable.h"

struct HeadlessPresent {
  int slot = 0;
  int width = 0, height = 0;
  uint64_t checksum = 0;
  int64_t time_us = 0;  // monotonic clock
  int generation = 0;   // which renderer of the channel (1 = first, +1 per recreation)
};

class HeadlessLog {
 public:
  // Behaviour of renderers made from now on.
  std::atomic<bool> refuse_yuv{false};
  std::atomic<bool> fail_initialize[4] = {false, false, false, false};
  std::atomic<int> call_delay_us{0};  // every upload and present takes this long (hand-shake tests)
  // The first upload on each channel takes this long (a picture that is slow to come, as a large
  // key picture).
  std::atomic<int> first_upload_delay_us{0};
  // Keep a copy of every uploaded picture (for LastPicture, capture and grab); off, only the
  // checksum is taken, as a tool measuring the engine's own cost wants it.
  std::atomic<bool> keep_pictures{true};

  std::vector<HeadlessPresent> Presents(int channel) const;
  int PresentCount(int channel) const;
  int UploadCount(int channel) const;
  int Created(int channel) const;
  int Destroyed(int channel) const;
  // Calls that were still running on a renderer while it was being deleted (must stay 0).
  int CallsDuringDestroy() const { return calls_during_destroy_.load(); }
  // Last presented picture of a channel as planes (YV12: y, u, v; RGB: packed in y).
  bool LastPicture(int channel, std::vector<uint8_t>* y, std::vector<uint8_t>* u, std::vector<uint8_t>* v,
                   int* width, int* height) const;
  // Marks the current renderer of the channel as having lost its device.
  void SetDeviceLost(int channel, bool lost);
  D3DFORMAT Format(int channel) const;

 private:
  friend class HeadlessRenderer;
  mutable std::mutex mutex_;
  std::vector<HeadlessPresent> presents_[4];
  int uploads_[4] = {};
  int created_[4] = {};
  int destroyed_[4] = {};
  class HeadlessRenderer* current_[4] = {};
  std::atomic<int> calls_during_destroy_{0};
};

class HeadlessRenderer : public IRenderable {
 public:
  HeadlessRenderer(int channel, std::shared_ptr<HeadlessLog> log);
  ~HeadlessRenderer() override;

  HRESULT Initialize(HWND hDisplayWindow, BOOL bWindowed) override;
  HRESULT CreateVideoSurface(int width, int height, D3DFORMAT format) override;
  HRESULT CaptureVideoFrame(BYTE* buf, int* w, int* h, int* stride) override;
  void SetStretch(BOOL stretch) override { stretch_ = stretch; }
  HRESULT Present(int slot) override;
  HRESULT UploadPlanes(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height) override;
  HRESULT UploadFrame(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height,
                      const int* linesizes) override;
  HRESULT GrabRegion(BYTE* buf, int x, int y, int* w, int* h, int* stride) override;
  void SetSourceRect(int x, int y, int w, int h) override;
  HRESULT Redraw() override;
  void ClearSurfaces() override;
  void DrawOverlay(int slot, PictureOverlay& overlay, double seconds) override;
  HRESULT TestDevice() override { return device_lost_.load() ? D3DERR_DEVICELOST : S_OK; }
  bool IsDeviceLost() const override { return device_lost_.load(); }
  void PrepareSurfaces() override;

 private:
  friend class HeadlessLog;
  struct Slot {
    std::vector<uint8_t> y, u, v;  // surface-sized planes
    int width = 0, height = 0;
    uint64_t checksum = 0;
  };
  struct CallScope {
    explicit CallScope(HeadlessRenderer* r);
    ~CallScope();
    HeadlessRenderer* r;
  };
  HRESULT Upload(int slot, const BYTE* y, const BYTE* u, const BYTE* v, int width, int height, int ly, int lu,
                 int lv);
  int BytesPerPixel() const;
  void EnsureSurfaces();  // under mutex_

  const int channel_;
  const std::shared_ptr<HeadlessLog> log_;
  int generation_ = 0;
  std::mutex mutex_;
  std::atomic<int> in_call_{0};
  std::atomic<bool> device_lost_{false};
  D3DFORMAT format_ = D3DFMT_UNKNOWN;
  int surface_w_ = 0, surface_h_ = 0;
  int source_w_ = 0, source_h_ = 0;
  int stretch_ = 0;
  int last_slot_ = -1;
  Slot slots_[2];
};

// The factory the player system installs: one headless renderer per channel, all writing into log.
RendererFactory MakeHeadlessFactory(std::shared_ptr<HeadlessLog> log);
