#include "VelaPlayerDlg2ConverterLoop.h"

#include <QCoreApplication>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "TaviroDll.h"
#include "ffplay/KFFMpegPlayer.h"
#include "platform/Trace.h"
#include "platform/WindowMessage.h"
#include "rules/ConverterRules.h"

namespace {

// At most one picture message waits at a time (the loop tells the GUI again only after it took
// the last picture), and Qt deletes a delivered one right after its handler: a few slots are
// plenty. Should they ever run out, the ordinary heap serves.
class PictureMessage : public WindowMessage {
 public:
  explicit PictureMessage(UINT msg) : WindowMessage(msg, 0, 0) {}

  static void* operator new(size_t size) {
    if (size <= sizeof(Slot))
      for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (s_used[i].compare_exchange_strong(expected, true)) return s_slots[i].bytes;
      }
    return ::operator new(size);
  }
  static void operator delete(void* p) {
    for (int i = 0; i < kSlots; ++i)
      if (p == s_slots[i].bytes) {
        s_used[i].store(false);
        return;
      }
    ::operator delete(p);
  }

 private:
  static constexpr int kSlots = 4;
  struct Slot {
    alignas(WindowMessage) unsigned char bytes[sizeof(WindowMessage) + 16];
  };
  static Slot s_slots[kSlots];
  static std::atomic<bool> s_used[kSlots];
};
PictureMessage::Slot PictureMessage::s_slots[PictureMessage::kSlots];
std::atomic<bool> PictureMessage::s_used[PictureMessage::kSlots];

}  // namespace

bool PostConverterPicture(QObject* receiver, unsigned msg) {
  if (!receiver) return false;
  QCoreApplication::postEvent(receiver, new PictureMessage(msg));
  return true;
}

void CConverterLoop::Allocate() {
  if (Allocated()) return;
  m_grab.assign(converter::kGrabBytes, 0);
  m_resize.assign(converter::kPictureBytes, 0);
  m_lowLight.assign(converter::kPictureBytes, 0);
  m_slot[0].assign(converter::kPictureBytes, 0);
  m_slot[1].assign(converter::kPictureBytes, 0);
}

bool CConverterLoop::Convert(KFFMpegPlayer& player, int ch, int cx, int cy, int zoomLevel, bool lowLight, int screenW,
                             int screenH) {
  if (!Allocated()) return false;
  if (ch < 0 || ch > 3 || !player.GetPlayer(static_cast<unsigned>(ch))) {
    TRACE_ERR("Invalid convertCH=%d\n", ch);
    return false;
  }
  int w = 0, h = 0, ww = 0, wh = 0;
  player.GetVideoSize(ch, &w, &h);
  player.GetWindowSize(ch, &ww, &wh);
  const converter::Scale scale = converter::ScaleFactors(w, h, screenW, screenH, ww, wh);
  const converter::Origin at = converter::GrabOrigin(scale, cx, cy);
  // A channel that has not shown a picture yet leaves the buffer and the size as they were: the
  // previous content is converted again.
  int gw = converter::kSide, gh = converter::kSide, stride = 0;
  player.GrabRegion(static_cast<unsigned>(ch), m_grab.data(), at.x, at.y, &gw, &gh, &stride);
  if (gw <= 0 || gh <= 0 || gw > converter::kSide || gh > converter::kSide) return false;
  m_grabW = gw;
  m_grabH = gh;
  ResizeImg(m_grab.data(), m_resize.data(), gw, gh, converter::kHalfSide, converter::kHalfSide, zoomLevel,
            TAVIRODLL_RESIZE_BILINEAR);
  const unsigned char* picture = m_resize.data();
  if (lowLight) {
    GetEnhancement(m_resize.data(), m_lowLight.data(), converter::kSide, converter::kSide, converter::kHalfSide,
                   converter::kHalfSide);
    picture = m_lowLight.data();
  }
  // Only this thread moves m_front, so the back slot is ours to write without the lock.
  std::memcpy(m_slot[1 - m_front].data(), picture, converter::kPictureBytes);
  return true;
}

bool CConverterLoop::Publish() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_front = 1 - m_front;
  m_fresh = true;
  m_published.fetch_add(1, std::memory_order_relaxed);
  const bool tell = !m_notified;
  m_notified = true;
  return tell;
}

void CConverterLoop::Run(KFFMpegPlayer& player, const Controls& c, const std::atomic<int>& stop,
                         const std::function<void()>& notify) {
  using clock = std::chrono::steady_clock;
  constexpr auto kInterval = std::chrono::milliseconds(converter::kIntervalMs);
  auto next = clock::now();
  while (!stop.load()) {
    bool tell = false;
    {
      // The state is read under the lock that Quiesce takes: once the window has suspended the
      // loop and quiesced it, no picture touches the players until it is resumed.
      std::lock_guard<std::mutex> lock(m_iterationMutex);
      // The level stays as the last presses left it when zoom is switched off.
      if (!stop.load() && c.state->load() == converter::kConvertPlay)
        tell = Convert(player, c.channel->load(), c.centerX->load(), c.centerY->load(), c.zoomLevel->load(),
                       c.lowLight->load() != 0, screen_width, screen_height) &&
               Publish();
    }
    if (tell && notify) notify();
    // A steady 20 pictures a second: the rest shortens by what the picture took.
    next += kInterval;
    const auto now = clock::now();
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
  }
}

void CConverterLoop::Quiesce() { std::lock_guard<std::mutex> lock(m_iterationMutex); }

bool CConverterLoop::TakePicture(unsigned char* dst) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_notified = false;
  if (!m_fresh || !Allocated()) return false;
  std::memcpy(dst, m_slot[m_front].data(), converter::kPictureBytes);
  m_fresh = false;
  return true;
}
