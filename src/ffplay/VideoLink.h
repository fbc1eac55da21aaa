// The bond between one channel window and the renderer currently drawing into it.
//
// Either side may go away first (the facade destroys its windows before the player system deletes
// the renderers, and a renderer reset replaces renderers under a living window), so both hold the
// link and clear their own pointer under its mutexes when they die.
#pragma once

#include <atomic>
#include <mutex>

class VideoWidget;
class D3D9RenderImpl;

// Y'CbCr to R'G'B' matrices the presentation knows; the stream's colour tags choose one.
enum class YuvMatrix : int { kBT601 = 0, kBT709 = 1, kBT2020 = 2, kSMPTE240M = 3 };

struct YuvCoefficients {
  float rv, gu, gv, bu;  // R = Y + rv*V; G = Y - gu*U - gv*V; B = Y + bu*U
};
YuvCoefficients CoefficientsFor(YuvMatrix m);

struct VideoLink {
  // Guards `widget` for posting repaint requests (held only for a moment).
  std::mutex postMutex;
  VideoWidget* widget = nullptr;
  // Held by the window while it paints from the renderer's buffers, and by a renderer that
  // attaches or detaches itself, so a renderer never disappears in the middle of a paint.
  std::mutex rendererMutex;
  D3D9RenderImpl* renderer = nullptr;

  std::atomic<bool> repaintPosted{false};
  // Counts GL contexts of the window that were destroyed (or reported lost).
  std::atomic<int> contextLosses{0};
  // Colour tags of the channel's stream; set by whoever opens the channel.
  std::atomic<int> matrix{static_cast<int>(YuvMatrix::kBT601)};
  std::atomic<bool> fullRange{false};
  // The window's client size, for threads that may not ask the widget.
  std::atomic<int> clientWidth{0};
  std::atomic<int> clientHeight{0};
};
