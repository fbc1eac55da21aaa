// The process-wide player system: start and stop, the shared event thread, the notifications to the
// main window and the recreation of the renderers after a lost device.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "UserMessages.h"
#include "ffplay/PlayerInternal.h"
#include "platform/Trace.h"
#include "platform/WindowMessage.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/time.h>
}

std::atomic<int> channel_eof[kMaxChannels] = {1, 1, 1, 1};
std::atomic<int> channel_stopped[kMaxChannels] = {0, 0, 0, 0};

namespace {
std::mutex overlay_mutex;
std::shared_ptr<PictureOverlay> overlays[kMaxChannels];
}  // namespace

void set_channel_overlay(int ch, std::shared_ptr<PictureOverlay> overlay) {
  if (ch < 0 || ch >= kMaxChannels) return;
  std::shared_ptr<PictureOverlay> old;
  {
    std::lock_guard<std::mutex> lock(overlay_mutex);
    old = std::exchange(overlays[ch], std::move(overlay));
  }
  // `old` goes here, outside the lock (a video thread drawing with it holds its own reference).
}

std::shared_ptr<PictureOverlay> channel_overlay(int ch) {
  if (ch < 0 || ch >= kMaxChannels) return nullptr;
  std::lock_guard<std::mutex> lock(overlay_mutex);
  return overlays[ch];
}
std::atomic<int> renderer_lock[kMaxChannels] = {0, 0, 0, 0};
std::atomic<int> renderer_idle[kMaxChannels] = {0, 0, 0, 0};
std::atomic<int> renderer_busy[kMaxChannels] = {0, 0, 0, 0};
std::atomic<double> channel_offset{0.0};
std::atomic<double> g_playback_delay_cap{0.1};
std::atomic<int> surface_width{0}, surface_height{0};
std::atomic<int> rgb_mode{0};
std::atomic<int> rgb_bits{16};
std::atomic<int> rgb_pixel_format{AV_PIX_FMT_RGB565LE};
std::atomic<int> scaler_flags{SWS_FAST_BILINEAR};
std::atomic<int> volume{125};
std::atomic<VideoState*> players[kMaxChannels] = {nullptr, nullptr, nullptr, nullptr};
std::atomic<IRenderable*> renderers[kMaxChannels] = {nullptr, nullptr, nullptr, nullptr};
std::atomic<double> channel_time[kMaxChannels] = {0.0, 0.0, 0.0, 0.0};
std::atomic<SDL_AudioDeviceID> audio_device{0};

namespace {

std::atomic<D3DFORMAT> surface_format{D3DFMT_YV12};
std::atomic<int> reset_countdown{0};
std::atomic<int> display_width{0}, display_height{0}, display_bits{32};
HWND video_windows[kMaxChannels] = {};
std::thread event_thread;
std::atomic<bool> system_running{false};

std::mutex config_mutex;  // guards the installers below
RendererFactory renderer_factory;
std::function<void(const char*)> message_box;
QObject* receiver_override = nullptr;
std::function<void(UINT)> notification_tap;
// Shared so that each presentation takes a reference, not a copy of the function (a copy of a
// capturing std::function allocates).
std::shared_ptr<const PresentObserver> present_observer;

// The event thread handles one event at a time under this lock; a closing player takes it to make
// sure no handler is running on it, and drops out of the live list so late events are ignored.
std::mutex event_mutex;
std::vector<std::pair<VideoState*, uint64_t>> live_players;
std::atomic<uint64_t> next_uid{1};

VideoState* live_lookup(void* p, void* uid) {
  for (auto& e : live_players)
    if (e.first == p && e.second == reinterpret_cast<uintptr_t>(uid)) return e.first;
  return nullptr;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

IRenderable* make_renderer(int ch) {
  std::lock_guard<std::mutex> lock(config_mutex);
  return renderer_factory ? renderer_factory(ch) : nullptr;
}

void show_message_box(const char* text) {
  std::function<void(const char*)> box;
  {
    std::lock_guard<std::mutex> lock(config_mutex);
    box = message_box;
  }
  TRACE_ERR("%s\n", text);
  if (box) box(text);
}

// Waits until no thread is inside a call on any renderer (the lock flags are set already).
void wait_renderers_unused() {
  for (;;) {
    bool busy = false;
    for (auto& b : renderer_busy) busy = busy || b.load() != 0;
    if (!busy) return;
    sleep_ms(1);
  }
}

void delete_renderers() {
  for (int i = 0; i < kMaxChannels; ++i) delete renderers[i].exchange(nullptr);
}

void lock_all_renderers() {
  for (auto& l : renderer_lock) l.store(1);
}

void choose_rgb_format() {
  int depth = display_bits.load();
  rgb_bits.store(depth >= 32 ? 32 : 16);
  if (depth >= 32) {
    rgb_pixel_format.store(AV_PIX_FMT_BGRA);
    surface_format.store(D3DFMT_A8R8G8B8);
  } else {
    rgb_pixel_format.store(AV_PIX_FMT_RGB565LE);
    surface_format.store(D3DFMT_R5G6B5);
  }
}

void compute_surface_size() {
  int w = display_width.load() > 0 ? display_width.load() : 1920;
  int h = display_height.load() > 0 ? display_height.load() : 1080;
  int pad = 0;
  if (rgb_mode.load()) {
    int depth = display_bits.load() > 0 ? display_bits.load() : 32;
    if (w % depth) pad = depth - w % depth;
  }
  surface_width.store(w + pad);
  surface_height.store(h);
}

// Lost device on renderer 0, or a failed reset whose countdown ran out: lock all and ask the main
// window for a reset.
void device_watch() {
  int countdown = reset_countdown.load();
  if (countdown <= 0) {
    bool locked = false;
    for (auto& l : renderer_lock) locked = locked || l.load();
    if (locked) return;
    bool lost = false;
    renderer_use(0, [&](IRenderable& r) { lost = r.IsDeviceLost(); });
    if (lost) {
      lock_all_renderers();
      TRACE("device lost, asking for a renderer reset\n");
      post_notice(WM_USER_RESET_RENDERER);
    }
  } else if (countdown == 1) {
    reset_countdown.store(0);
    lock_all_renderers();
    post_notice(WM_USER_RESET_RENDERER);
  } else {
    reset_countdown.store(countdown - 1);
  }
}

// The event queue of the shared thread. The events keep SDL's user-event numbers, but they travel
// here rather than through SDL's queue: without its video subsystem SDL polls that queue every
// millisecond, while this one wakes its reader only when something arrives.
std::mutex queue_mutex;
std::condition_variable queue_cond;
std::deque<SDL_Event> event_queue;

bool wait_event(SDL_Event* ev, int timeout_ms) {
  std::unique_lock<std::mutex> lock(queue_mutex);
  if (!queue_cond.wait_for(lock, std::chrono::milliseconds(timeout_ms), [] { return !event_queue.empty(); }))
    return false;
  *ev = event_queue.front();
  event_queue.pop_front();
  return true;
}

void event_loop() {
  for (;;) {
    SDL_Event ev{};
    bool got = wait_event(&ev, 100);
    device_watch();
    if (!got) continue;
    if (ev.type == SDL_QUIT || ev.type == kEventQuit) break;
    if (ev.type < kEventAllocate || ev.type > kEventChannelEnded) continue;
    std::lock_guard<std::mutex> lock(event_mutex);
    VideoState* is = live_lookup(ev.user.data1, ev.user.data2);
    if (!is) {
      if (ev.type == kEventRefresh && ev.user.data1 == nullptr) {
        TRACE("event_loop :: Force to exit, cur_stream is null\n");
        break;
      }
      continue;  // a player that was closed meanwhile
    }
    switch (ev.type) {
      case kEventAllocate:
        alloc_picture(is);
        break;
      case kEventRefresh:
        if (is->refresh_done.load()) {
          is->refresh_pending.store(0);
        } else if (video_refresh(is) != -1) {
          is->refresh_pending.store(0);
        }
        break;
      case kEventResume:
        is->paused.store(0);
        is->picture_timer.store(now_seconds());
        wake_player(is);
        break;
      case kEventChannelEnded:
        if (ev.user.code >= 0 && ev.user.code < kMaxChannels) channel_stopped[ev.user.code].store(1);
        break;
    }
  }
  TRACE("event thread ends\n");
}

void log_callback(void* avcl, int level, const char* fmt, va_list vl) {
  if (!ovrano::TraceEnabled()) return;
  av_log_default_callback(avcl, level, fmt, vl);
}

}  // namespace

double now_seconds() { return av_gettime_relative() / 1000000.0; }

void register_player(VideoState* is) {
  std::lock_guard<std::mutex> lock(event_mutex);
  is->uid = next_uid.fetch_add(1);
  live_players.emplace_back(is, is->uid);
}

void push_event(Uint32 type, VideoState* is, int code) {
  SDL_Event ev{};
  ev.type = type;
  ev.user.type = type;
  ev.user.code = code;
  ev.user.data1 = is;
  ev.user.data2 = is ? reinterpret_cast<void*>(static_cast<uintptr_t>(is->uid)) : nullptr;
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    event_queue.push_back(ev);
  }
  queue_cond.notify_one();
}

void purge_events(VideoState* is, Uint32 type, bool forget) {
  std::lock_guard<std::mutex> lock(event_mutex);
  if (forget) {
    auto& v = live_players;
    v.erase(std::remove_if(v.begin(), v.end(), [&](auto& e) { return e.first == is; }), v.end());
  }
  std::lock_guard<std::mutex> qlock(queue_mutex);
  auto& q = event_queue;
  q.erase(std::remove_if(q.begin(), q.end(),
                         [&](const SDL_Event& e) { return e.user.data1 == is && (type == 0 || e.type == type); }),
          q.end());
}

void post_notice(UINT msg) {
  QObject* receiver;
  std::function<void(UINT)> tap;
  {
    std::lock_guard<std::mutex> lock(config_mutex);
    receiver = receiver_override;
    tap = notification_tap;
  }
  if (tap) tap(msg);
  if (!receiver) receiver = FindWindowByTitle(QString::fromUtf8(kProductName));
  if (receiver) PostMessage(receiver, msg, 0, 0);
}

void notify_present(int channel, double pts, double av_diff) {
  std::shared_ptr<const PresentObserver> obs;
  {
    std::lock_guard<std::mutex> lock(config_mutex);
    obs = present_observer;
  }
  if (obs && *obs) (*obs)(channel, pts, av_diff);
}

void set_renderer_factory(RendererFactory factory) {
  std::lock_guard<std::mutex> lock(config_mutex);
  renderer_factory = std::move(factory);
}

void set_display_size(int width, int height) {
  display_width.store(width);
  display_height.store(height);
}

void set_display_depth(int bits) { display_bits.store(bits); }

void set_message_box_handler(std::function<void(const char*)> handler) {
  std::lock_guard<std::mutex> lock(config_mutex);
  message_box = std::move(handler);
}

void set_notification_receiver(QObject* receiver) {
  std::lock_guard<std::mutex> lock(config_mutex);
  receiver_override = receiver;
}

void set_notification_tap(std::function<void(UINT)> tap) {
  std::lock_guard<std::mutex> lock(config_mutex);
  notification_tap = std::move(tap);
}

void set_present_observer(PresentObserver observer) {
  std::lock_guard<std::mutex> lock(config_mutex);
  present_observer = observer ? std::make_shared<const PresentObserver>(std::move(observer)) : nullptr;
}

bool renderer_call(int channel, const std::function<void(IRenderable&)>& fn) {
  return renderer_use(channel, [&](IRenderable& r) { fn(r); });
}

IRenderable* renderer_peek(int channel) {
  if (channel < 0 || channel >= kMaxChannels) return nullptr;
  return renderers[channel].load();
}

bool player_system_running() { return system_running.load(); }

int player_system_start(HWND hwnd0, HWND hwnd1, HWND hwnd2, HWND hwnd3) {
  if (system_running.load()) return 1;
  // 1. FFmpeg's log follows the trace switch. Codecs and formats need no registration any more.
  av_log_set_level(ovrano::TraceEnabled() ? AV_LOG_DEBUG : AV_LOG_QUIET);
  av_log_set_flags(AV_LOG_SKIP_REPEATED);
  av_log_set_callback(log_callback);
  // 2. The main window is looked up by title whenever a notification goes out.
  if (!FindWindowByTitle(QString::fromUtf8(kProductName))) TRACE("main window not found yet\n");
  // 3. SDL: sound, timers, the event queue. Qt owns the windows and the signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_TIMER | SDL_INIT_EVENTS) < 0) {
    TRACE_ERR("SDL_Init: %s\n", SDL_GetError());
    // Without a sound device the pictures still play, silently.
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) < 0) return 0;
  }
  static std::once_flag quit_at_exit;
  std::call_once(quit_at_exit, [] { std::atexit(SDL_Quit); });
  SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
  // 4, 5. Surface format and size.
  if (rgb_mode.load())
    choose_rgb_format();
  else
    surface_format.store(D3DFMT_YV12);
  compute_surface_size();
  video_windows[0] = hwnd0;
  video_windows[1] = hwnd1;
  video_windows[2] = hwnd2;
  video_windows[3] = hwnd3;
  for (int i = 0; i < kMaxChannels; ++i) {
    renderer_lock[i].store(0);
    renderer_idle[i].store(0);
  }
  reset_countdown.store(0);
  // 6, 7: FFmpeg 5.1 has no lock manager; the flush marker is a queue node flag.
  // 8. The shared event thread.
  {
    std::lock_guard<std::mutex> lock(queue_mutex);
    event_queue.clear();
  }
  event_thread = std::thread(event_loop);
  system_running.store(true);

  // 9, 10. Renderer 0, with the switch to RGB surfaces when YUV is refused.
  IRenderable* r0 = make_renderer(0);
  if (!r0 || r0->Initialize(hwnd0, 1) < 0) {
    delete r0;
    show_message_box("The DirectX renderer does not support this SYSTEM!");
    player_system_stop();
    return 0;
  }
  HRESULT hr = r0->CreateVideoSurface(surface_width.load(), surface_height.load(), surface_format.load());
  TRACE("[1] hr = 0x%08X\n", static_cast<unsigned>(hr));
  if (hr < 0) {
    rgb_mode.store(1);
    choose_rgb_format();
    compute_surface_size();
    hr = r0->CreateVideoSurface(surface_width.load(), surface_height.load(), surface_format.load());
    TRACE("[2] hr = 0x%08X\n", static_cast<unsigned>(hr));
    if (hr < 0) {
      delete r0;
      player_system_stop();
      return 0;
    }
  }
  r0->SetStretch(1);
  renderers[0].store(r0);
  renderer_idle[0].store(1);
  // 11. Renderers 1..3 the same way, without the fallback.
  for (int i = 1; i < kMaxChannels; ++i) {
    IRenderable* r = make_renderer(i);
    if (!r) continue;
    hr = r->Initialize(video_windows[i], 1);
    if (i == 1) TRACE("[5] hr = 0x%08X\n", static_cast<unsigned>(hr));
    if (hr >= 0) {
      hr = r->CreateVideoSurface(surface_width.load(), surface_height.load(), surface_format.load());
      if (i == 1) TRACE("[6] hr = 0x%08X\n", static_cast<unsigned>(hr));
    }
    if (hr < 0) {
      delete r;
      continue;
    }
    r->SetStretch(1);
    renderers[i].store(r);
  }
  return 1;
}

void player_system_stop() {
  if (event_thread.joinable()) {
    push_event(kEventQuit, nullptr);
    event_thread.join();
  }
  system_running.store(false);
  // Nobody may be inside a renderer while it is deleted.
  lock_all_renderers();
  wait_renderers_unused();
  delete_renderers();
  for (auto& l : renderer_lock) l.store(0);
}

void renderers_reset() {
  lock_all_renderers();
  sleep_ms(200);
  for (int i = 0; i < 400; ++i) {
    bool idle = true;
    for (int c = 0; c < kMaxChannels; ++c) idle = idle && (renderer_idle[c].load() || renderer_busy[c].load() == 0);
    if (idle) break;
    sleep_ms(20);
  }
  wait_renderers_unused();
  delete_renderers();
  bool ok = true;
  for (int i = 0; i < kMaxChannels && ok; ++i) {
    IRenderable* r = make_renderer(i);
    if (!r) {
      ok = false;
      break;
    }
    HRESULT hr = r->Initialize(video_windows[i], 1);
    TRACE("[*1] hr = 0x%08X\n", static_cast<unsigned>(hr));
    if (hr >= 0) {
      hr = r->CreateVideoSurface(surface_width.load(), surface_height.load(), surface_format.load());
      TRACE("[*2] hr = 0x%08X\n", static_cast<unsigned>(hr));
    }
    if (hr < 0) {
      delete r;
      ok = false;
      break;
    }
    r->SetStretch(1);
    TRACE("[*4] hr = 0x%08X\n", 0u);
    if (players[i].load()) r->PrepareSurfaces();  // the channel plays on
    renderers[i].store(r);
    renderer_lock[i].store(0);
  }
  if (ok) {
    reset_countdown.store(0);
    return;
  }
  // Lock the ones already handed out again before they go.
  lock_all_renderers();
  wait_renderers_unused();
  delete_renderers();
  reset_countdown.store(2000);
}

void renderers_clear() {
  for (int i = 0; i < kMaxChannels; ++i) renderer_use(i, [](IRenderable& r) { r.ClearSurfaces(); });
}
