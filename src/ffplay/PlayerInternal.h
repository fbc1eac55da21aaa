// Inside the playback engine: the VideoState of one channel and the state its threads share.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <SDL.h>

#include "ffplay/FFMpegPlayer.h"
#include "ffplay/PacketQueue.h"

// "No value" for a picture time: the 64-bit integer minimum as a double.
constexpr double kNoPts = -9223372036854775808.0;

// Event types of the shared event thread.
enum : Uint32 {
  kEventAllocate = SDL_USEREVENT + 0,
  kEventRefresh = SDL_USEREVENT + 1,
  kEventQuit = SDL_USEREVENT + 2,
  kEventResume = SDL_USEREVENT + 3,
  kEventChannelEnded = SDL_USEREVENT + 4,
};

enum SyncType { kSyncAudio = 0, kSyncVideo = 1, kSyncExternal = 2 };

struct Picture {
  double pts = 0, duration = 0;
  int64_t pos = -1;
  int skip = 0;
  // Planes for converted pictures (scaled, other pixel formats, RGB mode: packed in plane_y).
  uint8_t* plane_y = nullptr;
  uint8_t* plane_u = nullptr;
  uint8_t* plane_v = nullptr;
  int width = 0, height = 0;
  int allocated = 0, reallocate = 0;
  int conv_width = 0, conv_height = 0;  // what the planes hold room for
  bool conv_rgb = false;
  bool ready = false;  // allocated for the pictures it now takes (planes only if they are converted)
  AVPixelFormat pix_fmt = AV_PIX_FMT_NONE;
  // What the buffers were made for.
  int alloc_width = 0, alloc_height = 0;
};

struct AudioFormat {
  AVSampleFormat fmt = AV_SAMPLE_FMT_S16;
  AVChannelLayout layout{};
  int freq = 0;
};

// Lets a pacing thread sleep until its next due time and be woken at once when something it waits
// for changes (a picture arrives, pause, seek, stop). A kick before the wait is not lost.
class Waker {
 public:
  void Kick() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      kicked_ = true;
    }
    cond_.notify_one();
  }
  void Wait(std::chrono::microseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait_for(lock, timeout, [this] { return kicked_; });
    kicked_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cond_;
  bool kicked_ = false;
};

// Keeps a sound device that only pretends to play (SDL's dummy driver) to real time. SDL asks it
// for the next buffer after sleeping whole milliseconds, late by however long the system takes to
// wake it, so its sound runs slower or faster than real time; a real device plays at its sample
// rate. Next() tells, at each request, whether to play the buffer (0), one buffer more (1: the
// device is a whole buffer behind real time) or to hold (-1: a whole buffer ahead; silence, nothing
// taken). Played() reports what the request played.
struct DevicePace {
  bool enabled = false;
  bool last_played = false;
  double debt = 0;          // real time minus sound given, since the sound started (seconds)
  double last_seconds = 0;  // sound given at the last request
  int64_t last_time = 0;    // µs

  int Next(int64_t now_us, double buffer_seconds) {
    const int64_t last = last_time;
    last_time = now_us;
    if (!enabled || !last_played || last == 0 || !(buffer_seconds > 0)) {
      debt = 0;
      return 0;
    }
    // A real device holds about two buffers: a longer stall is lost time (it underruns), not
    // something it catches up on.
    debt = std::clamp(debt + (now_us - last) / 1e6 - last_seconds, -2 * buffer_seconds, 2 * buffer_seconds);
    if (debt >= buffer_seconds) return 1;
    if (debt <= -buffer_seconds) return -1;
    return 0;
  }
  // played: sound of the clip went out (a hold counts as playing).
  void Played(bool played, int decision, double buffer_seconds) {
    last_played = played;
    last_seconds = (decision > 0 ? 2.0 : decision < 0 ? 0.0 : 1.0) * buffer_seconds;
  }
};

// Samples of a device buffer that lasts a whole number of milliseconds, about 10 ms (512 when the
// rate has no such size up to 8192 samples).
int whole_ms_buffer(int rate);

// A clip's sound waits for its first picture (a 4K key picture takes tens of milliseconds to
// decode; sound that ran ahead meanwhile would drop the first pictures as late), but never longer
// than this: a video stream that decodes nothing must not silence the clip.
constexpr int64_t kSoundWaitsForPicture = 500000;  // µs
bool sound_waits_for_picture(bool expects_video, bool first_picture_queued, int64_t since_open_us);

// The input the read thread takes packets from: one file, or one part of a trip.
struct PartInput {
  AVFormatContext* ic = nullptr;
  int part = -1;  // index into VideoState::parts (-1: the single file)
  int video = -1, audio = -1;  // stream indexes in ic (-1: none)
  AVRational video_tb{1, 90000}, audio_tb{1, 48000};
  int64_t origin_us = 0;  // the file's first timestamp, taken off
  int64_t start_us = 0;   // where the part starts on the trip's timeline, added
};

struct VideoState {
  uint64_t uid = 0;  // tells a freed player's stale events from a new one at the same address
  std::atomic<int> visible{0};
  std::thread read_thread, video_thread, refresh_thread;
  std::atomic<int> stop_request{0};
  std::atomic<int> paused{0};
  int last_paused = 0;
  std::atomic<int> seek_request{0};
  std::atomic<int> seek_flags{0};
  std::atomic<int64_t> seek_pos{0};
  std::atomic<int64_t> seek_rel{0};
  // A seek to an exact picture rather than to the key picture before it (stepping back): the time
  // asked for (kNoPts for an ordinary seek), and, under picture_mutex, the one that goes with the
  // newest flush marker.
  std::atomic<double> seek_exact_request{kNoPts};
  double exact_target = kNoPts;
  std::atomic<int> seek_decode_count{0};
  std::atomic<int> read_pause_result{0};
  AVFormatContext* ic = nullptr;
  std::atomic<bool> input_open{false};
  std::atomic<int> audio_stream{-1}, video_stream{-1};

  // Sound and clocks.
  int sync_master = kSyncAudio;
  double ext_clock = 0;
  int64_t ext_clock_time = 0;
  std::atomic<double> audio_clock{0};
  AVStream* audio_st = nullptr;
  AVCodecContext* audio_ctx = nullptr;
  PacketQueue audio_queue;
  int device_buf_size = 0;
  uint8_t convert_buf[4096] = {};
  uint8_t silence_buf[512] = {};
  const uint8_t* play_buf = nullptr;
  int play_size = 0, play_index = 0;
  bool play_silence = false;
  std::atomic<int> play_left{0};
  AVPacket* audio_pkt = nullptr;
  bool audio_pkt_pending = false;
  bool audio_drained = false;
  bool resampler_backlog = false;
  AudioFormat audio_in_fmt, audio_out_fmt;
  SwrContext* resampler = nullptr;
  std::atomic<double> audio_pts{0}, audio_pts_drift{0};
  AVFrame* audio_frame = nullptr;
  int64_t callback_time = 0;
  DevicePace pace;  // audio thread only
  // The sound starts with the first picture: until then, and for at most kSoundWaitsForPicture,
  // the device plays silence and the sound clock stays at the start.
  std::atomic<bool> expects_video{false};
  std::atomic<int64_t> sound_opened_us{0};
  AVRational audio_tb{1, 1};

  // Pictures.
  std::atomic<double> picture_timer{0};
  std::atomic<double> frame_last_pts{kNoPts};
  std::atomic<double> last_duration{0};
  std::atomic<double> dropped_pts{kNoPts};
  std::atomic<int64_t> dropped_pos{-1};
  double last_decode_time = 0, decode_latency = 0;
  std::atomic<double> video_clock{0};
  AVStream* video_st = nullptr;
  AVCodecContext* video_ctx = nullptr;
  PacketQueue video_queue;
  std::atomic<double> video_pts{0}, video_pts_drift{0};
  std::atomic<int64_t> video_pos{-1};
  Picture pictures[2];
  int picture_count = 0, picture_read = 0, picture_write = 0;  // under picture_mutex
  std::mutex picture_mutex;
  std::condition_variable picture_cond;
  SwsContext* scaler = nullptr;
  char filename[1024] = {};
  char folder[2048] = {};
  int width = 0, height = 0;
  std::atomic<int> step{0};
  std::atomic<int> refresh_pending{0};
  int audio_disable = 0;
  int seek_by_bytes = -1;
  int channel = 0;
  std::atomic<double> speed{1.0};
  std::atomic<int> refresh_count{0};
  std::atomic<int> no_wait{0};
  std::atomic<int> refresh_done{0};
  std::atomic<int> early_drops{0}, late_drops{0}, startup_drops{0}, presented{0}, decoded{0};
  std::atomic<int64_t> audio_bytes{0};

  // Seek and step bookkeeping.
  std::atomic<int> flush_pending{0};  // flush markers queued but not yet taken by the video thread
  std::atomic<int> audio_flush_pending{0};  // the same for the sound
  std::atomic<int> show_budget{0};    // pictures to present although paused (seek, step)
  std::atomic<int> step_decode{0};    // pictures the video thread may decode although paused
  std::atomic<bool> read_eof{false};  // the reader is at the end of the file
  std::atomic<double> refresh_due{0};   // when the refresh thread should look again (now_seconds)
  Waker refresh_waker, read_waker;
  std::atomic<int> frames_ahead{0};     // pictures decoded but not yet in the picture queue
  std::atomic<bool> first_queued{false}, first_shown{false};  // a paused clip still shows its first picture
  // Time of the picture on screen; no value until the first one since open or the last seek.
  std::atomic<double> shown_pts{kNoPts};

  // Facts about the file, kept so no other thread touches the format context.
  std::atomic<int64_t> duration_us{0};
  // The file's first timestamp (µs) where it does not start at 0 (MPEG-TS starts anywhere): times
  // in the engine run from the start of the clip.
  int64_t origin_us = 0;
  int n_video_sizes = 0;
  int video_sizes[16][2] = {};
  AVRational video_tb{1, 90000};
  AVRational frame_rate{0, 1};

  // A trip: this camera's files moment after moment on one timeline (empty: one file). Set before
  // the read thread starts and never changed after, so any thread may read it.
  std::vector<TripPart> parts;
  int anchor_part = -1;  // the part `ic` holds: its streams are the ones the decoders were made for
  PartInput cur;         // read thread: where packets come from now
  // The next part, opened ahead on a thread of its own while the current one plays.
  std::thread prefetch_thread;
  PartInput prefetched;  // owned by prefetch_thread until it is joined
  int prefetch_part = -1;
  std::atomic<int> reading_part{-1};  // the part the read thread reads
  std::atomic<AVCodecID> decoder_video_codec{AV_CODEC_ID_NONE}, decoder_audio_codec{AV_CODEC_ID_NONE};
  // Parameter sets that differ from the ones fed last ride on the part's first packet.
  std::vector<uint8_t> fed_video_extradata, fed_audio_extradata;
  bool new_video_extradata = false, new_audio_extradata = false;
  // Longest run of silence the device played for want of sound while the clip's sound ran (µs),
  // since it was last taken.
  std::atomic<int64_t> longest_silence_us{0};
  int64_t silence_run_us = 0;  // audio thread only
  // What the next picture allocation is for (written by the video thread before it asks).
  int alloc_width = 0, alloc_height = 0;
  AVPixelFormat alloc_fmt = AV_PIX_FMT_NONE;
};

// Something the pacing threads wait for changed (pause, play, step, seek, speed, stop).
inline void refresh_now(VideoState* is) {
  is->refresh_due.store(0);
  is->refresh_waker.Kick();
}
inline void wake_player(VideoState* is) {
  refresh_now(is);
  is->read_waker.Kick();
}

// ---- player system (PlayerSystem.cpp) ----
extern std::atomic<VideoState*> players[kMaxChannels];
extern std::atomic<double> channel_time[kMaxChannels];
extern std::atomic<int> volume;
extern std::atomic<int> rgb_bits;
extern std::atomic<int> rgb_pixel_format;  // AVPixelFormat
extern std::atomic<int> scaler_flags;
extern std::atomic<SDL_AudioDeviceID> audio_device;

double now_seconds();
void post_notice(UINT msg);
void push_event(Uint32 type, VideoState* is, int code = 0);
// Takes this player's events of the given type (0 = every type) back out of the event queue. With
// forget set it also makes the event thread ignore the player from now on (close sequence).
void purge_events(VideoState* is, Uint32 type, bool forget);
void register_player(VideoState* is);
void notify_present(int channel, double pts, double av_diff);

// The overlay set for a channel (nullptr: none); the video thread takes it once a picture.
std::shared_ptr<PictureOverlay> channel_overlay(int ch);

// The renderer hand-shake without allocation: fn(IRenderable&) runs unless the renderer is locked.
extern std::atomic<IRenderable*> renderers[kMaxChannels];
extern std::atomic<int> renderer_busy[kMaxChannels];
template <typename F>
bool renderer_use(int ch, F&& fn) {
  if (ch < 0 || ch >= kMaxChannels) return false;
  if (renderer_lock[ch].load()) {
    renderer_idle[ch].store(1);
    return false;
  }
  renderer_busy[ch].fetch_add(1);
  if (renderer_lock[ch].load()) {
    renderer_busy[ch].fetch_sub(1);
    renderer_idle[ch].store(1);
    return false;
  }
  renderer_idle[ch].store(0);
  IRenderable* r = renderers[ch].load();
  if (r) fn(*r);
  renderer_idle[ch].store(renderer_lock[ch].load());
  renderer_busy[ch].fetch_sub(1);
  return r != nullptr;
}

// ---- players (FFMpegPlayer.cpp) ----
bool codec_supported(AVCodecID id);
// Decoder threads for a video stream: one where a core decodes it in time with room to spare (the
// other channel and the sound share the machine), up to `cores` for 4K or H.265-class streams.
int decoder_threads(AVCodecID id, int width, int height, double fps, int cores);
int stream_component_open(VideoState* is, int stream_index);
void stream_component_close(VideoState* is, int stream_index);
int video_refresh(VideoState* is);
void alloc_picture(VideoState* is);
void video_thread_main(VideoState* is);
void sei_dispatch(const uint8_t* data, size_t count);

// ---- sound and clocks (AudioOutput.cpp) ----
// The channel layout asked of the device for a decoder layout (honours SDL_AUDIO_CHANNELS).
void choose_audio_layout(const AVChannelLayout& decoder, AVChannelLayout* wanted);
int audio_component_open(VideoState* is, AVCodecContext* ctx, AVStream* st, int stream_index);
void audio_component_close(VideoState* is);
void audio_output_pause(VideoState* is, int pause_on);
void set_video_clock(VideoState* is, double pts, int64_t pos);
double target_delay(VideoState* is, double delay);
