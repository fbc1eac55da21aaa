// One player per channel: open and close, the read thread, the video thread, the refresh thread,
// the two-slot picture queue and the presentation of pictures at their times.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "UserMessages.h"
#include "ffplay/AvErrorText.h"
#include "ffplay/CardInput.h"
#include "ffplay/KeySeek.h"
#include "ffplay/PlayerInternal.h"
#include "ffplay/SeiUserData.h"
#include "platform/Trace.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
}

namespace {

constexpr int64_t kMaxQueueSize = 15 * 1024 * 1024;
constexpr int64_t kAudioQueueLimit = 327680;
constexpr int kVideoQueueMinPackets = 25;
constexpr int kMaxPictureWidth = 16383;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::mutex sei_mutex;
uint8_t sei_buffer[kSeiUserDataMax];
SeiCallback sei_callback_fn = nullptr;
void* sei_context = nullptr;

int decode_interrupt_cb(void* ctx) { return static_cast<VideoState*>(ctx)->stop_request.load(); }

bool is_absolute(const char* path) { return path[0] == '/'; }

// The folder stands for the current directory while the file is opened; joining the two keeps the
// process's own current directory untouched.
std::string resolve_path(const char* filename, const char* folder) {
  if (is_absolute(filename) || !folder || !*folder) return filename;
  std::string p = folder;
  if (p.back() != '/' && p.back() != '\\') p += '/';
  return p + filename;
}

void free_picture_planes(Picture* vp) {
  av_freep(&vp->plane_y);
  av_freep(&vp->plane_u);
  av_freep(&vp->plane_v);
  vp->alloc_width = vp->alloc_height = 0;
  vp->ready = false;
}

void end_channel_flags(VideoState* is) {
  is->stop_request.store(1);
  channel_eof[is->channel].store(1);
  renderer_idle[is->channel].store(1);
  is->refresh_done.store(1);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Codec filter: whatever this FFmpeg build has a decoder for (cameras record H.264, H.265, MJPEG,
// MPEG-4 Part 2; AAC, MP3, Opus, PCM, ADPCM sound).
bool codec_supported(AVCodecID id) { return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) != nullptr; }

int decoder_threads(AVCodecID id, int width, int height, double fps, int cores) {
  if (width <= 0 || height <= 0 || cores <= 1) return 1;
  if (!(fps > 0 && fps <= 240)) fps = 30;
  // Relative cost of a pixel against H.264 (software decoders on this class of machine).
  double cost = 1.0;
  if (id == AV_CODEC_ID_HEVC || id == AV_CODEC_ID_VP9) cost = 2.0;
  else if (id == AV_CODEC_ID_AV1) cost = 2.5;
  const double load = static_cast<double>(width) * height * fps * cost;
  // 1080p60 H.264 (or 1080p30 H.265) still fits one core beside a second channel.
  constexpr double kOneCore = 1920.0 * 1080 * 60;
  if (load <= kOneCore) return 1;
  return std::min(cores, 4);
}

void sei_dispatch(const uint8_t* data, size_t count) {
  SeiCallback fn;
  void* ctx;
  int n = static_cast<int>(std::min(count, kSeiUserDataMax));
  {
    std::lock_guard<std::mutex> lock(sei_mutex);
    std::memset(sei_buffer, 0, sizeof sei_buffer);
    std::memcpy(sei_buffer, data, n);
    fn = sei_callback_fn;
    ctx = sei_context;
  }
  if (fn) fn(ctx, n);
}

void set_sei_callback(SeiCallback fn, void* ctx) {
  std::lock_guard<std::mutex> lock(sei_mutex);
  sei_callback_fn = fn;
  sei_context = ctx;
}

int sei_copy(int len, BYTE* out) {
  if (!out || len <= 0) return 0;
  int n = std::min<int>(len, kSeiUserDataMax);
  std::lock_guard<std::mutex> lock(sei_mutex);
  std::memcpy(out, sei_buffer, n);
  return n;
}

// ---------------------------------------------------------------------------------------------
// Components.

int stream_component_open(VideoState* is, int stream_index) {
  AVFormatContext* ic = is->ic;
  if (stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams)) return -1;
  AVStream* st = ic->streams[stream_index];
  AVCodecParameters* par = st->codecpar;
  const AVCodec* codec = par->codec_id != AV_CODEC_ID_NONE ? avcodec_find_decoder(par->codec_id) : nullptr;
  if (!codec) {
    TRACE("stream_component_open :: [stream_index:%d] avctx->codec_id = %d\n", stream_index, par->codec_id);
    TRACE("Not Support this kind of Codec\n");
    return -2;
  }
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return AVERROR(ENOMEM);
  int ret = avcodec_parameters_to_context(ctx, par);
  if (ret < 0) {
    avcodec_free_context(&ctx);
    return ret;
  }
  ctx->pkt_timebase = st->time_base;
  ctx->workaround_bugs = 1;
  ctx->error_concealment = 3;
  int lowres = 0;
  if (lowres > codec->max_lowres) {
    TRACE("The maximum value for lowres supported by the decoder is %d\n", codec->max_lowres);
    lowres = codec->max_lowres;
  }
  ctx->lowres = lowres;

  if (par->codec_type == AVMEDIA_TYPE_AUDIO) return audio_component_open(is, ctx, st, stream_index);
  const AVRational fr = av_guess_frame_rate(ic, st, nullptr);
  if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    ctx->thread_count = decoder_threads(par->codec_id, par->width, par->height, fr.num > 0 ? av_q2d(fr) : 0, cores);
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    TRACE("decoder threads %d for %dx%d %s\n", ctx->thread_count, par->width, par->height, codec->name);
  }

  ret = avcodec_open2(ctx, codec, nullptr);
  if (ret < 0) {
    avcodec_free_context(&ctx);
    return ret;
  }
  if (par->codec_type != AVMEDIA_TYPE_VIDEO) {
    avcodec_free_context(&ctx);
    return 0;
  }
  st->discard = AVDISCARD_DEFAULT;
  is->video_ctx = ctx;
  is->video_st = st;
  is->video_tb = st->time_base;
  is->frame_rate = fr;
  is->video_queue.Init();
  is->flush_pending.store(0);
  is->video_stream.store(stream_index);
  TRACE("**find video at %d\r\n", stream_index);
  is->video_thread = std::thread(video_thread_main, is);
  return 0;
}

void stream_component_close(VideoState* is, int stream_index) {
  AVFormatContext* ic = is->ic;
  if (!ic || stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams)) return;
  AVStream* st = ic->streams[stream_index];
  if (stream_index == is->audio_stream.load()) {
    audio_component_close(is);
  } else if (stream_index == is->video_stream.load()) {
    is->video_queue.Abort();
    {
      std::lock_guard<std::mutex> lock(is->picture_mutex);
      is->picture_cond.notify_all();
    }
    if (is->video_thread.joinable()) is->video_thread.join();
    is->video_queue.Flush();
    avcodec_free_context(&is->video_ctx);
    is->video_st = nullptr;
    is->video_stream.store(-1);
  } else {
    return;
  }
  st->discard = AVDISCARD_ALL;
}

// ---------------------------------------------------------------------------------------------
// Video thread.

namespace {

void flush_pictures(VideoState* is) {
  std::unique_lock<std::mutex> lock(is->picture_mutex);
  for (Picture& p : is->pictures) p.skip = 1;
  // The refresh drains the skipped slots (also while paused: a seek shows its first picture).
  while (is->picture_count > 0 && !is->video_queue.Aborted()) is->picture_cond.wait_for(lock, std::chrono::milliseconds(10));
  is->frame_last_pts.store(kNoPts);
  is->video_pos.store(-1);
  is->last_duration.store(0);
  is->picture_timer.store(now_seconds());
  is->dropped_pts.store(kNoPts);
  // A picture at time 0 takes the running clock (for pictures without a time): after a seek that is
  // the sought time, not the time before the seek.
  is->video_clock.store(static_cast<double>(is->seek_pos.load()) / 1e6);
}

struct SeiSink {
  static void Unit(void*, const uint8_t* data, size_t count) { sei_dispatch(data, count); }
};

constexpr int kNoPacketYet = 2;
constexpr int kMaxExactSkip = 600;  // pictures decoded towards an exact seek's target, at most

// 1 with a picture in frame, 0 without, -1 when the queue was stopped, kNoPacketYet when not
// blocking and no packet waits. *flushed tells that a seek's flush marker was taken.
int get_video_frame(VideoState* is, AVFrame* frame, AVPacket* pkt, bool* need_packet, bool block, bool* flushed) {
  AVCodecContext* ctx = is->video_ctx;
  int got = 0;
  if (!*need_packet) {
    int ret = avcodec_receive_frame(ctx, frame);
    if (ret == 0)
      got = 1;
    else
      *need_packet = true;
  }
  if (!got) {
    bool is_flush = false;
    const int got_packet = is->video_queue.Get(pkt, block, &is_flush);
    if (got_packet < 0) return -1;
    if (got_packet == 0) return kNoPacketYet;
    if (is_flush) {
      avcodec_flush_buffers(ctx);
      if (is->flush_pending.load() > 0) is->flush_pending.fetch_sub(1);
      flush_pictures(is);
      *flushed = true;
      return 0;
    }
    int ret = avcodec_send_packet(ctx, pkt->data ? pkt : nullptr);
    if (pkt->data && pkt->size > 0 && is->channel == 0)
      ScanSeiUserData(pkt->data, static_cast<size_t>(pkt->size), &SeiSink::Unit, nullptr);
    av_packet_unref(pkt);
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) return 0;  // bad packet: skip it
    ret = avcodec_receive_frame(ctx, frame);
    if (ret != 0) return 0;
    *need_packet = false;  // more pictures may wait in the decoder
  }
  is->decoded.fetch_add(1);
  int64_t ts = frame->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) {
    TRACE("*pts=0 on AV_NOPTS_VALUE\n");
    frame->best_effort_timestamp = 0;
  }
  is->last_decode_time = now_seconds();
  return 1;
}

// Early drop, decided when a picture is about to enter the queue: behind the sound already, and
// showing it would not catch up.
bool early_drop(VideoState* is, AVFrame* frame) {
  const int64_t ts = frame->best_effort_timestamp;
  // Paused, the sound clock stands where playing stopped: a step after a seek back would pass
  // over every picture up to it as if it were late. A paused channel shows what it is asked for.
  if (is->paused.load()) return false;
  // Right after a seek the sound's clock is still the old one until the sound takes the flush.
  if (is->audio_flush_pending.load() > 0) return false;
  if (is->audio_stream.load() >= 0 && master_type(is) == kSyncAudio) {
    std::lock_guard<std::mutex> lock(is->picture_mutex);
    double last = is->frame_last_pts.load();
    if (last != kNoPts && ts != 0) {
      double clockdiff = clock_video(is) - clock_master(is);
      if (std::fabs(clockdiff) < 10.0) {
        double t = ts * av_q2d(is->video_tb);
        double d = t - last;
        if (d > 0 && d < 10.0 && clockdiff + d - is->decode_latency < 0) {
          is->dropped_pos.store(frame->pkt_pos);
          is->dropped_pts.store(t);
          is->early_drops.fetch_add(1);
          return true;
        }
      }
    }
  }
  return false;
}

bool picture_slot_free(VideoState* is) {
  std::lock_guard<std::mutex> lock(is->picture_mutex);
  return is->picture_count < 2 || is->flush_pending.load() > 0;
}

AVPixelFormat upload_format(AVPixelFormat f) { return f == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUV420P : f; }

int queue_picture(VideoState* is, AVFrame* frame, double pts, int64_t pos) {
  if (pts == 0)
    pts = is->video_clock.load();
  else
    is->video_clock.store(pts);
  double frame_delay = is->frame_rate.num > 0 ? av_q2d(av_inv_q(is->frame_rate)) : 0.04;
  double duration = frame_delay + frame->repeat_pict * (frame_delay * 0.5);
  is->video_clock.store(is->video_clock.load() + duration);

  std::unique_lock<std::mutex> lock(is->picture_mutex);
  while (is->picture_count > 1 && !is->video_queue.Aborted() && is->flush_pending.load() == 0)
    is->picture_cond.wait(lock);
  if (is->video_queue.Aborted()) return -1;
  if (is->flush_pending.load() > 0) return 0;  // a seek made this picture stale

  const int slot = is->picture_write;
  Picture* vp = &is->pictures[slot];
  vp->duration = duration;
  if (!vp->ready || vp->reallocate || vp->alloc_width != frame->width || vp->alloc_height != frame->height ||
      vp->pix_fmt != frame->format) {
    vp->allocated = 0;
    is->alloc_width = frame->width;
    is->alloc_height = frame->height;
    is->alloc_fmt = static_cast<AVPixelFormat>(frame->format);
    push_event(kEventAllocate, is);
    while (!vp->allocated && !is->video_queue.Aborted()) is->picture_cond.wait(lock);
    if (is->video_queue.Aborted()) {
      lock.unlock();
      purge_events(is, kEventAllocate, false);
      return -1;
    }
  }
  lock.unlock();
  if (!vp->ready || frame->pict_type == AV_PICTURE_TYPE_NONE) return 0;

  const int ch = is->channel;
  const int sw = surface_width.load(), sh = surface_height.load();
  const bool rgb = rgb_mode.load() != 0;
  const AVPixelFormat src_fmt = upload_format(static_cast<AVPixelFormat>(frame->format));
  const bool scale = sw < frame->width || sh < frame->height;
  const std::shared_ptr<PictureOverlay> overlay = rgb ? nullptr : channel_overlay(ch);
  renderer_use(ch, [&](IRenderable& r) {
    if (!scale && !rgb && src_fmt == AV_PIX_FMT_YUV420P) {
      vp->width = frame->width;
      vp->height = frame->height;
      if (SUCCEEDED(r.UploadFrame(slot, frame->data[0], frame->data[1], frame->data[2], frame->width,
                                  frame->height, frame->linesize)) &&
          overlay)
        r.DrawOverlay(slot, *overlay, pts);
      return;
    }
    // Larger than the screen, another pixel layout, or RGB surfaces: convert into the slot's planes.
    const int dw = scale ? sw : frame->width, dh = scale ? sh : frame->height;
    const AVPixelFormat dst_fmt = rgb ? static_cast<AVPixelFormat>(rgb_pixel_format.load()) : AV_PIX_FMT_YUV420P;
    is->scaler = sws_getCachedContext(is->scaler, frame->width, frame->height,
                                      static_cast<AVPixelFormat>(frame->format), dw, dh, dst_fmt,
                                      scaler_flags.load(), nullptr, nullptr, nullptr);
    if (!is->scaler) {
      TRACE("Cannot initialize the conversion context\n");
      return;
    }
    if (!vp->plane_y || vp->conv_width < dw || vp->conv_height < dh || vp->conv_rgb != rgb) return;
    uint8_t* dst[4] = {vp->plane_y, vp->plane_u, vp->plane_v, nullptr};
    int dst_lines[4] = {dw, dw / 2, dw / 2, 0};
    if (rgb) {
      dst[1] = dst[2] = nullptr;
      dst_lines[0] = dw * rgb_bits.load() / 8;
      dst_lines[1] = dst_lines[2] = 0;
    }
    sws_scale(is->scaler, frame->data, frame->linesize, 0, frame->height, dst, dst_lines);
    vp->width = dw;
    vp->height = dh;
    // The interface takes the chroma planes in the order U, V.
    if (SUCCEEDED(r.UploadPlanes(slot, dst[0], dst[1], dst[2], dw, dh)) && overlay) r.DrawOverlay(slot, *overlay, pts);
  });

  vp->pts = pts;
  vp->pos = pos;
  lock.lock();
  if (is->flush_pending.load() > 0) return 0;  // a seek came while it was uploaded
  vp->skip = 0;
  is->picture_write = (is->picture_write + 1) % 2;
  is->first_queued.store(true);
  // A refresh thread waiting on an empty queue looks now rather than at its fallback time.
  if (++is->picture_count == 1) refresh_now(is);
  return 0;
}

}  // namespace

namespace {

// Pictures decoded ahead of the two-slot queue. Decoding a run of pictures in one go keeps the
// decoder's tables and reference pictures in cache; decoding one picture per wake-up costs about
// one and a half times the processor time (measured on 720p H.264). Only while playing: paused,
// seeking and stepping decode exactly what is asked. How many are kept follows the need: a decoder
// that takes a small part of a picture's time needs a short run only (three pictures); one that
// takes most of it keeps more, to ride out the slower key pictures; never more than kMaxBytes.
class DecodeAhead {
 public:
  static constexpr int kMaxFrames = 16;
  static constexpr size_t kMaxBytes = 24u << 20;  // per channel
  static constexpr int kMinFrames = 3;
  static constexpr int kLowWater = 1;             // start a run at this many or fewer

  explicit DecodeAhead(std::atomic<int>* published) : published_(published) {}
  ~DecodeAhead() {
    for (AVFrame*& f : frames_) av_frame_free(&f);
    published_->store(0);
  }
  bool Init() {
    for (AVFrame*& f : frames_)
      if (!(f = av_frame_alloc())) return false;
    return true;
  }
  int Count() const { return count_; }
  bool Full() const { return count_ >= capacity_; }
  AVFrame* Tail() { return frames_[(head_ + count_) % kMaxFrames]; }
  AVFrame* Head() { return frames_[head_]; }
  // The decoder's share of a picture's time (decoding time / picture duration), smoothed.
  void NoteLoad(double share) {
    if (!(share >= 0) || share > 10) return;
    load_ = load_ < 0 ? share : load_ * 0.9 + share * 0.1;
  }
  // Keeps the picture just decoded into Tail().
  void Push() {
    // Sized by the newest picture: a stream that grows its pictures mid-way keeps to the byte bound.
    AVFrame* f = Tail();
    const size_t bytes = static_cast<size_t>(std::max(f->width, 1)) * std::max(f->height, 1) * 3 / 2;
    const int need = load_ < 0 ? kMinFrames : 1 + static_cast<int>(std::ceil(8 * load_));
    const int by_bytes = static_cast<int>(std::clamp<size_t>(kMaxBytes / bytes, 1, kMaxFrames));
    capacity_ = std::min(std::clamp(need, kMinFrames, kMaxFrames), by_bytes);
    ++count_;
    published_->store(count_);
  }
  void Pop() {
    av_frame_unref(frames_[head_]);
    head_ = (head_ + 1) % kMaxFrames;
    --count_;
    published_->store(count_);
  }
  void Clear() {
    while (count_ > 0) Pop();
  }

 private:
  AVFrame* frames_[kMaxFrames] = {};
  int head_ = 0, count_ = 0, capacity_ = 0;
  double load_ = -1;  // no measure yet
  std::atomic<int>* published_;
};

}  // namespace

void video_thread_main(VideoState* is) {
  DecodeAhead ahead(&is->frames_ahead);
  AVPacket* pkt = av_packet_alloc();
  bool need_packet = true;
  bool run = false;      // decoding a run ahead
  bool starved = false;  // the reader had no packet: hand on a ready picture before trying again
  // An exact seek: pictures before this time are decoded but not shown (kNoPts: none pending).
  double exact = kNoPts;
  int exact_skipped = 0;
  if (!pkt || !ahead.Init()) {
    av_packet_free(&pkt);
    return;
  }
  for (;;) {
    while (is->paused.load() && !is->video_queue.Aborted() && is->seek_decode_count.load() == 0 &&
           is->step_decode.load() <= 0 && ahead.Count() == 0 && is->first_queued.load())
      sleep_ms(10);
    if (is->video_queue.Aborted()) break;
    const bool playing = !is->paused.load() && is->seek_decode_count.load() == 0 && is->step_decode.load() <= 0;
    if (!playing || ahead.Full()) run = false;
    else if (ahead.Count() <= DecodeAhead::kLowWater) run = true;
    // Decode when nothing is ready, or during a run unless the queue has room for a ready picture.
    const bool decode = ahead.Count() == 0 || (run && !starved && !picture_slot_free(is));
    if (decode) {
      bool flushed = false;
      const double t0 = now_seconds();
      const bool blocking = ahead.Count() == 0;
      int ret = get_video_frame(is, ahead.Tail(), pkt, &need_packet, blocking, &flushed);
      // Decoding time, not waiting time: only calls that did not wait for a packet count.
      if (ret == 1 && !blocking && is->frame_rate.num > 0)
        ahead.NoteLoad((now_seconds() - t0) * av_q2d(is->frame_rate));
      if (flushed) {
        ahead.Clear();  // pictures from before the seek
        // The target of the newest seek, once its own marker is through (none while another comes).
        std::lock_guard<std::mutex> lock(is->picture_mutex);
        exact = is->flush_pending.load() == 0 ? is->exact_target : kNoPts;
        exact_skipped = 0;
      }
      if (ret == kNoPacketYet) {
        starved = true;
        continue;
      }
      if (ret == 1 && exact != kNoPts) {
        AVFrame* f = ahead.Tail();
        const double pts = f->best_effort_timestamp * av_q2d(is->video_tb);
        const double half = player_picture_duration(is) / 2;
        // Broken timestamps must not keep a channel from showing anything: a key picture comes
        // far sooner than kMaxExactSkip pictures.
        if (pts < exact - half && ++exact_skipped < kMaxExactSkip) {
          av_frame_unref(f);
          continue;
        }
        exact = kNoPts;
      }
      if (is->seek_decode_count.load() == 2 && ret > 0) is->seek_decode_count.store(1);
      if (is->seek_decode_count.load() == 1 && ret != 0) is->seek_decode_count.store(0);
      if (ret < 0) break;
      if (ret == 0) continue;
      is->decode_latency = now_seconds() - is->last_decode_time;
      if (std::fabs(is->decode_latency) > 1.0) is->decode_latency = 0;
      ahead.Push();
      continue;
    }
    AVFrame* frame = ahead.Head();
    if (early_drop(is, frame)) {
      ahead.Pop();
      continue;
    }
    const double pts = frame->best_effort_timestamp * av_q2d(is->video_tb);
    const int ret = queue_picture(is, frame, pts, frame->pkt_pos);
    ahead.Pop();
    starved = false;
    if (ret < 0) break;
    // Stepping: one more picture per step while the channel stays paused.
    if (is->step.load() && is->step_decode.load() > 0) is->step_decode.fetch_sub(1);
  }
  av_packet_free(&pkt);
}

// ---------------------------------------------------------------------------------------------
// Picture allocation (event thread).

void alloc_picture(VideoState* is) {
  std::lock_guard<std::mutex> lock(is->picture_mutex);
  int w = is->alloc_width > 0 ? is->alloc_width : 640;
  int h = is->alloc_height > 0 ? is->alloc_height : 480;
  w = std::min(w, kMaxPictureWidth);
  const int sw = surface_width.load(), sh = surface_height.load();
  renderer_use(is->channel, [&](IRenderable& r) {
    if (sw < w || sh < h)
      r.SetSourceRect(0, 0, sw, sh);
    else
      r.SetSourceRect(0, 0, w, h);
  });
  is->width = w;
  is->height = h;
  Picture* vp = &is->pictures[is->picture_write];
  free_picture_planes(vp);
  // Planes only where the picture is converted (larger than the surface, another pixel layout, RGB
  // surfaces), of the size the conversion writes; a decoded 4:2:0 picture goes to the surface as it is.
  const bool rgb = rgb_mode.load() != 0;
  const bool scale = sw < is->alloc_width || sh < is->alloc_height;
  const AVPixelFormat f = is->alloc_fmt == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUV420P : is->alloc_fmt;
  bool ok = true;
  if (rgb || scale || f != AV_PIX_FMT_YUV420P) {
    const size_t W = scale ? sw : std::max(is->alloc_width, 1), H = scale ? sh : std::max(is->alloc_height, 1);
    const size_t luma = W * H;
    const size_t chroma = ((W + 1) / 2) * ((H + 1) / 2);
    if (rgb) {
      vp->plane_y = static_cast<uint8_t*>(av_mallocz(luma * 4));
    } else {
      vp->plane_y = static_cast<uint8_t*>(av_mallocz(luma));
      vp->plane_u = static_cast<uint8_t*>(av_mallocz(chroma));
      vp->plane_v = static_cast<uint8_t*>(av_mallocz(chroma));
      if (!vp->plane_u || !vp->plane_v) free_picture_planes(vp);
    }
    ok = vp->plane_y != nullptr;
    vp->conv_width = static_cast<int>(W);
    vp->conv_height = static_cast<int>(H);
    vp->conv_rgb = rgb;
  }
  vp->ready = ok;
  vp->alloc_width = is->alloc_width;
  vp->alloc_height = is->alloc_height;
  vp->width = w;
  vp->height = h;
  vp->pix_fmt = is->alloc_fmt;
  vp->reallocate = 0;
  vp->allocated = 1;
  is->picture_cond.notify_all();
}

// ---------------------------------------------------------------------------------------------
// Presentation (event thread).

namespace {

void advance_picture(VideoState* is) {
  is->picture_read = (is->picture_read + 1) % 2;
  is->picture_count--;
  is->picture_cond.notify_all();
}

void present_picture(VideoState* is, Picture* vp, int slot) {
  is->first_shown.store(true);
  if (vp->ready && is->visible.load()) {
    if (renderer_use(is->channel, [&](IRenderable& r) { r.Present(slot); })) {
      is->presented.fetch_add(1);
      notify_present(is->channel, vp->pts, clock_video(is) - clock_master(is));
    }
  }
  if (!is->seek_request.load()) is->shown_pts.store(vp->pts);
  // The other channels show their pictures by this one's: let them look now. (A closing channel is
  // not freed while the event thread runs this.)
  if (is->channel == 0)
    for (int ch = 1; ch < kMaxChannels; ++ch)
      if (VideoState* follower = players[ch].load()) refresh_now(follower);
}

// Channels 1 to 3 follow the picture channel 0 shows rather than their own timers while channel 0 plays
// pictures: a picture of the same moment (within half a picture) is shown, one more than a picture
// behind is dropped, a later one waits for channel 0. Returns 1 to show, 0 to wait, -1 to drop,
// or 2 when channel 0 does not lead (ended, paused, no pictures) and the own timer applies.
int follow_channel0(VideoState* is, const Picture* vp, double* wait) {
  VideoState* lead = players[0].load();
  if (is->channel == 0 || !lead || lead == is || channel_eof[0].load() || lead->refresh_done.load() ||
      lead->video_stream.load() < 0 || lead->paused.load())
    return 2;
  const double dur = vp->duration > 0 && vp->duration < 1.0 ? vp->duration : 1.0 / 30;
  // A seek on channel 0 is under way, or it has shown nothing since: hold (both start together).
  const double t0 = lead->shown_pts.load();
  if (lead->seek_request.load() || lead->flush_pending.load() > 0 || t0 == kNoPts) {
    *wait = 0.01;
    return 0;
  }
  const double ahead = vp->pts + channel_offset.load() - t0;
  if (ahead > dur / 2) {
    // Channel 0's next picture wakes this channel; the due time is only a fallback.
    *wait = std::min(ahead, 0.05);
    return 0;
  }
  // Behind: dropped even when it is the only one queued, or a channel whose decoding falls behind
  // would trail channel 0 further and further.
  return ahead < -dur ? -1 : 1;
}

}  // namespace

namespace {
// When the refresh thread should look again: when the head picture is due.
void refresh_hint(VideoState* is, double seconds) {
  is->refresh_due.store(now_seconds() + std::max(seconds, 0.0));
  is->refresh_waker.Kick();
}
}  // namespace

int video_refresh(VideoState* is) {
  // Unless a path below knows better (lock step, a hold): look again soon.
  is->refresh_due.store(now_seconds() + 0.002);
  if (is->video_stream.load() < 0) return 0;
  const int ch = is->channel;
  std::unique_lock<std::mutex> lock(is->picture_mutex);
  for (;;) {
    if (is->picture_count == 0) {
      double dp = is->dropped_pts.load();
      if (dp != kNoPts && dp > is->frame_last_pts.load()) {
        set_video_clock(is, dp, is->dropped_pos.load());
        is->dropped_pts.store(kNoPts);
      }
      // The next queued picture wakes the refresh thread; the due time is only a fallback.
      is->refresh_due.store(now_seconds() + 0.05);
      return 0;
    }
    const int slot = is->picture_read;
    Picture* vp = &is->pictures[slot];
    if (vp->skip) {
      advance_picture(is);
      continue;
    }
    if (vp->pts < 0) vp->pts = 0;
    if (is->paused.load()) {
      // A seek or a step shows its picture although the channel stays paused, and so does the
      // first picture of a clip paused before it came (the window would stay black).
      if (is->show_budget.load() > 0)
        is->show_budget.fetch_sub(1);
      else if (is->first_shown.load())
        return 0;
      is->picture_timer.store(now_seconds());
      set_video_clock(is, vp->pts, vp->pos);
      present_picture(is, vp, slot);
      advance_picture(is);
      return 0;
    }
    if (is->frame_last_pts.load() == kNoPts) {
      is->frame_last_pts.store(vp->pts);
      TRACE("set frame_last_pts=%f\n", vp->pts);
    }
    double d = vp->pts - is->frame_last_pts.load();
    if (d > 0 && d < 1.0) is->last_duration.store(d);
    double delay = target_delay(is, is->last_duration.load() / is->speed.load());
    double now = now_seconds();
    int refreshes = is->refresh_count.fetch_add(1);

    // Lock step. Each channel publishes its time on every refresh: another channel may pass its
    // 90 refreshes first (the followers look at every picture channel 0 shows), and must not compare
    // against a time that is still the one of the open or of before a seek.
    // A follower is ready up to its head picture (one waiting out a moment it has no file for
    // is not behind).
    channel_time[ch].store(ch == 0 ? is->frame_last_pts.load()
                                   : std::max(is->frame_last_pts.load(), vp->pts) + channel_offset.load());
    if (refreshes > 90) {
      const double cap = g_playback_delay_cap.load();
      if (ch == 0) {
        // Held while a follower that still delivers is too far behind.
        if (is->video_queue.Size() > 1024)
          for (int f = 1; f < kMaxChannels; ++f)
            if (players[f].load() && !channel_eof[f].load() && is->frame_last_pts.load() > cap + channel_time[f].load())
              return 0;
      } else {
        if (players[0].load() && !channel_eof[0].load() && channel_time[ch].load() > cap + channel_time[0].load())
          return 0;
      }
    }

    // Channels 1 to 3 keep to the picture channel 0 shows.
    double follow_wait = 0;
    const int follow = is->no_wait.load() ? 2 : follow_channel0(is, vp, &follow_wait);
    if (follow == 0) {
      refresh_hint(is, follow_wait);
      return 0;
    }
    if (follow != 2) {
      set_video_clock(is, vp->pts, vp->pos);
      is->picture_timer.store(now);
      const bool startup = is->late_drops.load() < 5 && vp->pts <= 0.3;
      if (follow > 0 && !startup) {
        if (is->show_budget.load() > 0) is->show_budget.store(0);
        present_picture(is, vp, slot);
        advance_picture(is);
        refresh_hint(is, is->last_duration.load() / is->speed.load());
        return 0;
      }
      if (startup) is->startup_drops.fetch_add(1);
      is->late_drops.fetch_add(1);
      advance_picture(is);
      continue;
    }

    if (!is->no_wait.load() && now < is->picture_timer.load() + delay) {
      // Too early. Wait, unless nothing more is coming: then the rest is shown at once. A short
      // queue alone does not mean that (small packets, or the reader just started).
      if (is->video_queue.Size() > 1024 || (!is->read_eof.load() && is->duration_us.load() != 0)) {
        refresh_hint(is, is->picture_timer.load() + delay - now);
        return 0;
      }
      if (is->duration_us.load() == 0) {
        end_channel_flags(is);
        if (ch == 0) {
          post_notice(WM_USER_PLAY_NEXT);
          lock.unlock();
          sleep_ms(10);
          return -1;
        }
      }
      // Nothing more to read: show it now.
    }
    if (delay > 0) {
      double n = std::floor((now - is->picture_timer.load()) / delay);
      is->picture_timer.store(is->picture_timer.load() + delay * std::max(n, 1.0));
    }
    set_video_clock(is, vp->pts, vp->pos);

    bool drop = false;
    if (is->late_drops.load() < 5 && vp->pts <= 0.3) {
      drop = true;  // start-up
      is->startup_drops.fetch_add(1);
    } else {
      double next = is->picture_count == 2 ? is->pictures[(slot + 1) % 2].pts - vp->pts : vp->duration;
      if (is->audio_stream.load() >= 0 && is->picture_count == 2 && is->picture_timer.load() + next < now)
        drop = true;
    }
    if (!drop) {
      if (is->show_budget.load() > 0) is->show_budget.store(0);
      present_picture(is, vp, slot);
      advance_picture(is);
      refresh_hint(is, is->picture_timer.load() + is->last_duration.load() / is->speed.load() - now_seconds());
      return 0;
    }
    is->late_drops.fetch_add(1);
    advance_picture(is);
  }
}

// ---------------------------------------------------------------------------------------------
// Refresh thread and read thread.

namespace {

// Sleeps until the head picture is due rather than polling: a seek, a step, play and a picture
// arriving in an empty queue wake it early.
void refresh_thread_main(VideoState* is) {
  using std::chrono::microseconds;
  while (!is->stop_request.load()) {
    if (is->paused.load() && is->show_budget.load() <= 0 && is->first_shown.load()) {
      is->refresh_waker.Wait(microseconds(200000));
      continue;
    }
    double now = now_seconds();
    if (!is->refresh_pending.load() && now >= is->refresh_due.load()) {
      // Until the event thread has looked, the old due time means nothing.
      is->refresh_due.store(now + 0.1);
      is->refresh_pending.store(1);
      push_event(kEventRefresh, is);
    }
    const double wait = is->refresh_due.load() - now;
    is->refresh_waker.Wait(microseconds(static_cast<int64_t>(std::clamp(wait, 0.0005, 0.1) * 1e6)));
  }
  is->refresh_done.store(1);
}

int nth_video_stream(AVFormatContext* ic, int n) {
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && n-- == 0) return static_cast<int>(i);
  return -1;
}

void close_components(VideoState* is) {
  int a = is->audio_stream.load();
  if (a >= 0) {
    audio_output_pause(is, 1);
    stream_component_close(is, a);
  }
  int v = is->video_stream.load();
  if (v >= 0) stream_component_close(is, v);
}

// The streams a channel plays of a file: its n-th video stream (the best one when it has fewer),
// and the first sound stream unless sound is off.
void choose_streams(AVFormatContext* ic, int ch, bool with_audio, int* video, int* audio) {
  int wanted_audio = -1;
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      wanted_audio = static_cast<int>(i);
      break;
    }
  *video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, nth_video_stream(ic, ch), -1, nullptr, 0);
  *audio = with_audio ? av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, wanted_audio, *video, nullptr, 0) : -1;
  if (*video < 0) *video = -1;
  if (*audio < 0) *audio = -1;
}

int64_t file_origin_us(const AVFormatContext* ic) {
  return ic->start_time != AV_NOPTS_VALUE && ic->start_time > 0 ? ic->start_time : 0;
}

// Opens a part's file as the channel's input; false when it cannot be opened or cannot join the
// trip (no pictures where the trip has them, or pictures of another codec than the decoder's).
bool open_part(VideoState* is, int part, PartInput* in) {
  *in = PartInput{};
  const TripPart& tp = is->parts[static_cast<size_t>(part)];
  if (tp.path.empty()) return false;
  AVFormatContext* ic = avformat_alloc_context();
  if (!ic) return false;
  ic->interrupt_callback.callback = decode_interrupt_cb;
  ic->interrupt_callback.opaque = is;
  if (OpenCardInput(&ic, tp.path) < 0) return false;  // frees the context
  // MP4's header tells every stream's parameters; decoding its first pictures to learn them again
  // would cost a second decoder's memory beside the playing one. Other containers are probed, with
  // one decoding thread.
  bool known = ic->nb_streams > 0 && !(ic->ctx_flags & AVFMTCTX_NOHEADER);
  for (unsigned i = 0; known && i < ic->nb_streams; ++i) {
    const AVCodecParameters* par = ic->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) known = par->codec_id != AV_CODEC_ID_NONE && par->width > 0 && par->height > 0;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) known = par->codec_id != AV_CODEC_ID_NONE && par->sample_rate > 0;
  }
  if (!known) {
    std::vector<AVDictionary*> opts(ic->nb_streams, nullptr);
    for (AVDictionary*& d : opts) av_dict_set(&d, "threads", "1", 0);
    const int probed = avformat_find_stream_info(ic, opts.empty() ? nullptr : opts.data());
    for (AVDictionary*& d : opts) av_dict_free(&d);
    if (probed < 0) {
      avformat_close_input(&ic);
      return false;
    }
  }
  in->ic = ic;
  in->part = part;
  choose_streams(ic, is->channel, !is->audio_disable, &in->video, &in->audio);
  in->origin_us = file_origin_us(ic);
  in->start_us = tp.start_us;
  if (in->video >= 0) in->video_tb = ic->streams[in->video]->time_base;
  if (in->audio >= 0) in->audio_tb = ic->streams[in->audio]->time_base;
  // The anchor's streams made the decoders: a part must fit them. (Their codecs were noted before
  // the read thread started; this may run beside it.)
  if (is->anchor_part >= 0 && part != is->anchor_part) {
    const AVCodecID want = is->decoder_video_codec.load(), want_a = is->decoder_audio_codec.load();
    if (want != AV_CODEC_ID_NONE && (in->video < 0 || ic->streams[in->video]->codecpar->codec_id != want)) {
      avformat_close_input(&in->ic);
      return false;
    }
    if (in->audio >= 0 && (want_a == AV_CODEC_ID_NONE || ic->streams[in->audio]->codecpar->codec_id != want_a))
      in->audio = -1;
  }
  return true;
}

void close_part(VideoState* is, PartInput* in) {
  if (in->ic && in->ic != is->ic) avformat_close_input(&in->ic);
  *in = PartInput{};
}

void join_prefetch(VideoState* is) {
  if (is->prefetch_thread.joinable()) is->prefetch_thread.join();
}

// The next part with a file after `part`, opened on a thread of its own.
void start_prefetch(VideoState* is, int part) {
  join_prefetch(is);
  close_part(is, &is->prefetched);
  is->prefetch_part = -1;
  int next = part + 1;
  while (next < static_cast<int>(is->parts.size()) && is->parts[static_cast<size_t>(next)].path.empty()) ++next;
  if (next >= static_cast<int>(is->parts.size())) return;
  is->prefetch_part = next;
  try {
    is->prefetch_thread = std::thread([is, next] {
      if (!open_part(is, next, &is->prefetched)) is->prefetched = PartInput{};
    });
  } catch (...) {
    is->prefetch_part = -1;  // opened when reached instead
  }
}

// Parameter sets that differ from the ones the decoder has go with the part's first packet.
void note_extradata(const AVCodecParameters* par, std::vector<uint8_t>* fed, bool* pending) {
  if (!par) return;
  const uint8_t* d = par->extradata;
  const size_t n = par->extradata && par->extradata_size > 0 ? static_cast<size_t>(par->extradata_size) : 0;
  if (n == fed->size() && (n == 0 || std::memcmp(fed->data(), d, n) == 0)) return;
  fed->assign(d, d + n);
  *pending = n > 0;
}

void make_current(VideoState* is, PartInput* in) {
  if (is->cur.ic != in->ic) close_part(is, &is->cur);
  is->cur = *in;
  *in = PartInput{};
  if (is->cur.ic->pb) is->cur.ic->pb->eof_reached = 0;
  for (unsigned i = 0; i < is->cur.ic->nb_streams; ++i) is->cur.ic->streams[i]->discard = AVDISCARD_ALL;
  if (is->cur.video >= 0) is->cur.ic->streams[is->cur.video]->discard = AVDISCARD_DEFAULT;
  if (is->cur.audio >= 0) is->cur.ic->streams[is->cur.audio]->discard = AVDISCARD_DEFAULT;
  if (is->cur.video >= 0)
    note_extradata(is->cur.ic->streams[is->cur.video]->codecpar, &is->fed_video_extradata, &is->new_video_extradata);
  if (is->cur.audio >= 0)
    note_extradata(is->cur.ic->streams[is->cur.audio]->codecpar, &is->fed_audio_extradata, &is->new_audio_extradata);
  is->reading_part.store(is->cur.part);
  TRACE("[ch:%d] part %d: %s\n", is->channel, is->cur.part, is->parts[static_cast<size_t>(is->cur.part)].path.c_str());
}

// Makes `part` (or the first part after it that opens) the current input; false when none does.
bool switch_to_part(VideoState* is, int part) {
  for (int p = part; p < static_cast<int>(is->parts.size()); ++p) {
    PartInput in;
    if (p == is->cur.part) return true;
    if (p == is->anchor_part) {
      in = PartInput{};
      in.ic = is->ic;
      in.part = p;
      in.video = is->video_stream.load() >= 0 ? is->video_stream.load() : -1;
      in.audio = is->audio_stream.load();
      in.origin_us = is->origin_us;
      in.start_us = is->parts[static_cast<size_t>(p)].start_us;
      in.video_tb = is->video_tb;
      in.audio_tb = is->audio_tb;
    } else if (p == is->prefetch_part) {
      join_prefetch(is);
      in = is->prefetched;
      is->prefetched = PartInput{};
      is->prefetch_part = -1;
    } else if (!open_part(is, p, &in)) {
      in = PartInput{};
    }
    if (!in.ic) {
      if (!is->parts[static_cast<size_t>(p)].path.empty())
        TRACE_ERR("[ch:%d] passing %s: it cannot be opened or does not fit the trip\n", is->channel,
                  is->parts[static_cast<size_t>(p)].path.c_str());
      if (is->stop_request.load()) return false;
      continue;
    }
    make_current(is, &in);
    start_prefetch(is, p);
    return true;
  }
  return false;
}

// The part a trip time falls in (the last one starting at or before it).
int part_at(const VideoState* is, int64_t t_us) {
  int p = 0;
  for (size_t i = 1; i < is->parts.size(); ++i)
    if (is->parts[i].start_us <= t_us) p = static_cast<int>(i);
  return p;
}

// Puts a packet of the current input on the trip's timeline and into the decoders' stream numbers;
// false when the channel does not play it.
bool map_packet(VideoState* is, AVPacket* pkt) {
  const PartInput& c = is->cur;
  int target;
  AVRational from, to;
  bool* pending;
  const std::vector<uint8_t>* extradata;
  if (pkt->stream_index == c.video && c.video >= 0) {
    target = is->video_stream.load();
    from = c.video_tb;
    to = is->video_tb;
    pending = &is->new_video_extradata;
    extradata = &is->fed_video_extradata;
  } else if (pkt->stream_index == c.audio && c.audio >= 0) {
    target = is->audio_stream.load();
    from = c.audio_tb;
    to = is->audio_tb;
    pending = &is->new_audio_extradata;
    extradata = &is->fed_audio_extradata;
  } else {
    return false;
  }
  if (target < 0) return false;
  const int64_t shift = av_rescale_q(c.origin_us, AV_TIME_BASE_Q, from);
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= shift;
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= shift;
  if (from.num != to.num || from.den != to.den) av_packet_rescale_ts(pkt, from, to);
  if (c.start_us != 0) {
    const int64_t start = av_rescale_q(c.start_us, AV_TIME_BASE_Q, to);
    if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += start;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += start;
  }
  pkt->stream_index = target;
  if (*pending) {
    uint8_t* side = av_packet_new_side_data(pkt, AV_PKT_DATA_NEW_EXTRADATA, extradata->size());
    if (side) std::memcpy(side, extradata->data(), extradata->size());
    *pending = false;
  }
  return true;
}

void do_seek(VideoState* is, bool* eof, bool* log_next_video) {
  int64_t target = is->seek_pos.load();
  int64_t duration = is->duration_us.load();
  if (duration > 0) target = std::min(target, duration);
  bool switched = false;
  if (!is->parts.empty()) {
    // A seek into another part reads that part from here on; into a moment this camera has no
    // file for, from the next part that has one.
    const int p = part_at(is, target);
    const int before = is->cur.part;
    const bool ok = switch_to_part(is, p);
    switched = is->cur.part != before;
    if (!ok) {
      is->seek_request.store(0);
      *eof = true;
      return;
    }
    target = std::max<int64_t>(0, target - is->cur.start_us);
  }
  AVFormatContext* ic = is->cur.ic;
  target += is->cur.origin_us;
  int stream = is->cur.video;
  if (stream >= 0) target = av_rescale_q(target, AV_TIME_BASE_Q, ic->streams[stream]->time_base);
  int64_t smin = target < 3 ? 0 : target - 2;
  int64_t smax = target + 2;
  // An exact seek starts from the key picture at or before the target and decodes up to it.
  if (is->seek_exact_request.load() != kNoPts) {
    smin = INT64_MIN;
    smax = target;
  }
  int ret = avformat_seek_file(ic, stream, smin, target, smax, is->seek_flags.load());
  // Past the file's last key picture there is none to land on after the target: the one before it.
  if (ret < 0 && smin != INT64_MIN) ret = avformat_seek_file(ic, stream, INT64_MIN, target, target, is->seek_flags.load());
  TRACE("avformat_seek_file - %d, ret = %d, seek_target = %lld\n", is->channel, ret, static_cast<long long>(target));
  // A part just opened for the seek reads from its start: the queues must not keep the other part's.
  if (ret < 0 && switched) ret = 0;
  if (ret >= 0 && stream >= 0 && (ic->iformat->flags & AVFMT_TS_DISCONT)) {
    const int64_t start = av_rescale_q(is->cur.origin_us, AV_TIME_BASE_Q, ic->streams[stream]->time_base);
    if (!SeekToKeyPicture(ic, stream, target, start)) TRACE("no key picture found before %lld\n", static_cast<long long>(target));
  }
  if (ret < 0) {
    TRACE("%s: error while seeking\n", is->filename);
  } else {
    if (is->audio_stream.load() >= 0) {
      is->audio_queue.Flush();
      // Flush took any older marker out: one is pending now. Set before the marker goes in.
      is->audio_flush_pending.store(1);
      is->audio_queue.PutFlush();
    }
    if (is->video_stream.load() >= 0) {
      {
        // Counted before the marker goes in, so the video thread cannot take it uncounted.
        std::lock_guard<std::mutex> lock(is->picture_mutex);
        is->exact_target = is->seek_exact_request.load();
        is->flush_pending.fetch_add(1);
        for (Picture& p : is->pictures) p.skip = 1;
        is->shown_pts.store(kNoPts);
        is->show_budget.store(1);
        is->picture_cond.notify_all();
      }
      refresh_now(is);
      is->video_queue.Flush();
      is->video_queue.PutFlush();
    }
  }
  is->seek_request.store(0);
  *eof = false;
  if (ic->pb) ic->pb->eof_reached = 0;
  is->seek_decode_count.store(2);
  av_read_play(ic);
  *log_next_video = true;
}

void read_thread_main(VideoState* is) {
  AVFormatContext* ic = is->ic;
  const int ch = is->channel;
  AVPacket* pkt = av_packet_alloc();
  bool eof = false;
  bool log_next_video = false;
  bool parts_done = false;
  int ret = 0;
  if (!pkt) {
    ret = AVERROR(ENOMEM);
    goto fail;
  }
  if (ic->pb) ic->pb->eof_reached = 0;
  if (is->seek_by_bytes < 0) is->seek_by_bytes = (ic->iformat->flags & AVFMT_TS_DISCONT) ? 1 : 0;
  for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
  {
    int video_index = -1, audio_index = -1;
    choose_streams(ic, ch, !is->audio_disable, &video_index, &audio_index);
    is->expects_video.store(video_index >= 0);
    if (audio_index >= 0 && (ret = stream_component_open(is, audio_index)) < 0) {
      // Sound this build cannot decode: the pictures still play, silently.
      if (ret != -2 || video_index < 0) goto fail;
      TRACE("[ch:%d] sound stream %d has no decoder: playing without sound\n", ch, audio_index);
      ret = 0;
    }
    if (video_index >= 0 && (ret = stream_component_open(is, video_index)) < 0) goto fail;
    if (is->video_stream.load() < 0) is->expects_video.store(false);
  }
  is->refresh_thread = std::thread(refresh_thread_main, is);
  if (is->video_stream.load() < 0 && is->audio_stream.load() < 0) {
    TRACE("%s: could not open codecs\n", is->filename);
    ret = -1;
    goto fail;
  }
  // The packets come from the opened file, or from the trip's parts beginning with it.
  is->cur.ic = ic;
  is->cur.part = is->anchor_part;
  is->cur.video = is->video_stream.load();
  is->cur.audio = is->audio_stream.load();
  is->cur.video_tb = is->video_tb;
  is->cur.audio_tb = is->audio_tb;
  is->cur.origin_us = is->origin_us;
  if (is->anchor_part >= 0) {
    if (is->cur.video >= 0) is->decoder_video_codec.store(ic->streams[is->cur.video]->codecpar->codec_id);
    if (is->cur.audio >= 0) is->decoder_audio_codec.store(ic->streams[is->cur.audio]->codecpar->codec_id);
    is->cur.start_us = is->parts[static_cast<size_t>(is->anchor_part)].start_us;
    if (is->cur.video >= 0)
      note_extradata(ic->streams[is->cur.video]->codecpar, &is->fed_video_extradata, &is->new_video_extradata);
    if (is->cur.audio >= 0)
      note_extradata(ic->streams[is->cur.audio]->codecpar, &is->fed_audio_extradata, &is->new_audio_extradata);
    is->new_video_extradata = is->new_audio_extradata = false;  // the decoders were made with them
    is->reading_part.store(is->anchor_part);
    start_prefetch(is, is->anchor_part);
  }

  while (!is->stop_request.load()) {
    if (is->seek_request.load()) {
      do_seek(is, &eof, &log_next_video);
      parts_done = false;
    } else if (is->paused.load() != is->last_paused) {
      is->last_paused = is->paused.load();
      if (is->last_paused)
        is->read_pause_result.store(av_read_pause(is->cur.ic));
      else
        av_read_play(is->cur.ic);
    }
    is->read_eof.store(eof);
    const bool has_audio = is->audio_stream.load() >= 0, has_video = is->video_stream.load() >= 0;
    const bool room = is->audio_queue.Size() + is->video_queue.Size() <= kMaxQueueSize &&
                      ((has_audio && is->audio_queue.Size() <= kAudioQueueLimit) ||
                       (has_video && is->video_queue.Count() <= kVideoQueueMinPackets));
    if (!room && !eof) {
      // Queues full: they hold most of a second, so looking again every 50 ms is plenty; a seek, a
      // pause or the close wakes the reader at once.
      is->read_waker.Wait(std::chrono::milliseconds(50));
      continue;
    }
    if (eof) {
      if (has_video && !is->video_queue.EndsWithEmpty()) is->video_queue.PutEmpty(is->video_stream.load());
      if (has_audio && is->audio_ctx && (is->audio_ctx->codec->capabilities & AV_CODEC_CAP_DELAY) &&
          !is->audio_queue.EndsWithEmpty())
        is->audio_queue.PutEmpty(is->audio_stream.load());
      is->read_waker.Wait(std::chrono::milliseconds(10));
      if (is->audio_stream.load() >= 0) {
        int64_t duration = is->duration_us.load();
        // Without pictures the sound is the clip: it plays out to its last packet.
        if (has_video && duration > 0 && is->audio_clock.load() * 1e6 >= duration - 200000) audio_output_pause(is, 1);
        // At other speeds the queue is empty because sound is not kept, not because it ended.
        if (is->audio_queue.Count() == 0 && is->speed.load() == 1.0) {
          audio_output_pause(is, 1);
          stream_component_close(is, is->audio_stream.load());
        }
      }
      // Drained once the last picture was shown too, not just decoded.
      auto pictures_shown = [is] {
        std::lock_guard<std::mutex> lock(is->picture_mutex);
        return is->picture_count == 0;
      };
      const bool drained = has_video ? is->video_queue.Count() == 0 && is->frames_ahead.load() == 0 && pictures_shown()
                                     : is->audio_stream.load() < 0;
      if (drained) {
        end_channel_flags(is);
        const double progress = is->duration_us.load() > 0 ? is->video_clock.load() * 1e6 / is->duration_us.load() : 0;
        close_components(is);
        if (channel_eof[0].load()) {
          TRACE("[%d] read_thread3 :: [ch:%d] EOF detected\n", __LINE__, ch);
          post_notice(WM_USER_PLAY_NEXT);
        } else if (is->speed.load() != 1.0 && progress > 0.99) {
          TRACE("[%d]  read_thread4 :: EOF detected\n", __LINE__);
          post_notice(WM_USER_PLAY_NEXT);
        }
        ret = AVERROR_EOF;
        break;
      }
      eof = false;
      if (is->cur.ic->pb) is->cur.ic->pb->eof_reached = 0;
    }
    ic = is->cur.ic;
    ret = av_read_frame(ic, pkt);
    if (ret < 0) {
      if (ret == AVERROR(EAGAIN)) {
        sleep_ms(10);
        continue;
      }
      // The end of a part of a trip, or a part that cannot be read further: the next part goes on.
      if (!is->parts.empty() && !parts_done && !is->stop_request.load()) {
        if (ic->pb && ic->pb->error)
          TRACE_ERR("%s: read error %s\n", is->parts[static_cast<size_t>(is->cur.part)].path.c_str(),
                    AvErrorText(ic->pb->error).c_str());
        if (switch_to_part(is, is->cur.part + 1)) continue;
        parts_done = true;  // the trip's last part ended: do not look for more until a seek
        ic = is->cur.ic;
      }
      // End of file, or a file that cannot be read further (truncated, damaged): the end either way.
      eof = true;
      if (ic->pb && ic->pb->error) {
        TRACE_ERR("%s: read error %s\n", is->filename, AvErrorText(ic->pb->error).c_str());
        break;
      }
      is->read_waker.Wait(std::chrono::milliseconds(100));  // a seek wakes it
      continue;
    }
    if (!map_packet(is, pkt)) {
      av_packet_unref(pkt);
      continue;
    }
    if (pkt->stream_index == is->audio_stream.load() && is->speed.load() == 1.0) {
      is->audio_queue.Put(pkt);
    } else if (pkt->stream_index == is->video_stream.load()) {
      if (log_next_video) {
        TRACE("==> stream = %d, video stream pkt %lld\n", pkt->stream_index, static_cast<long long>(pkt->dts));
        log_next_video = false;
      }
      is->video_queue.Put(pkt);
    } else {
      av_packet_unref(pkt);
    }
  }

fail:
  close_components(is);
  is->input_open.store(false);
  join_prefetch(is);
  close_part(is, &is->prefetched);
  close_part(is, &is->cur);
  avformat_close_input(&is->ic);
  av_packet_free(&pkt);
  if (ret == AVERROR_EOF) {
    push_event(kEventChannelEnded, is, ch);
    is->stop_request.store(1);
  } else if (ret < 0 && !is->stop_request.load()) {
    // The channel cannot go on; the shared event thread serves the other channels and stays.
    TRACE_ERR("[ch:%d] read thread gives up: %d\n", ch, ret);
    end_channel_flags(is);
    push_event(kEventChannelEnded, is, ch);
    if (ret == -2) post_notice(WM_USER_FILE_CLOSE);
  } else {
    is->stop_request.store(1);
  }
}

void close_sequence(VideoState* is) {
  is->stop_request.store(1);
  wake_player(is);
  // Whatever a thread waits for, these wake it.
  is->video_queue.Abort();
  is->audio_queue.Abort();
  {
    std::lock_guard<std::mutex> lock(is->picture_mutex);
    is->picture_cond.notify_all();
  }
  if (is->read_thread.joinable()) is->read_thread.join();
  if (is->refresh_thread.joinable()) is->refresh_thread.join();
  if (is->video_thread.joinable()) is->video_thread.join();  // read thread never got to close it
  join_prefetch(is);
  close_part(is, &is->prefetched);
  close_part(is, &is->cur);
  for (int i = 0; i < 52 && is->refresh_pending.load(); ++i) sleep_ms(10);
  purge_events(is, 0, true);
  if (is->audio_ctx || is->audio_stream.load() >= 0) audio_component_close(is);
  avcodec_free_context(&is->video_ctx);
  if (is->ic) avformat_close_input(&is->ic);
  for (Picture& p : is->pictures) free_picture_planes(&p);
  sws_freeContext(is->scaler);
  is->scaler = nullptr;
  delete is;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Player operations.

namespace {
VideoState* open_player(const char* filename, const char* folder, int audio_disable, int ch,
                        const std::vector<TripPart>* parts, int anchor);
}

VideoState* FFMPOpen(const char* filename, const char* folder, int audio_disable, int ch) {
  return open_player(filename, folder, audio_disable, ch, nullptr, -1);
}

VideoState* FFMPOpenTrip(const std::vector<TripPart>& parts, int first, int audio_disable, int ch) {
  for (int p = std::max(first, 0); p < static_cast<int>(parts.size()); ++p) {
    if (parts[static_cast<size_t>(p)].path.empty()) continue;
    if (VideoState* is = open_player(parts[static_cast<size_t>(p)].path.c_str(), "", audio_disable, ch, &parts, p))
      return is;
    TRACE_ERR("[ch:%d] passing %s: it cannot be opened\n", ch, parts[static_cast<size_t>(p)].path.c_str());
  }
  return nullptr;
}

int player_part(VideoState* is) {
  if (!is || is->parts.empty()) return -1;
  const double shown = is->shown_pts.load();
  if (shown == kNoPts || !(shown >= 0)) return is->reading_part.load();
  return part_at(is, static_cast<int64_t>(shown * 1e6 + 500));
}

int64_t player_take_longest_silence_us(VideoState* is) { return is ? is->longest_silence_us.exchange(0) : 0; }

namespace {
VideoState* open_player(const char* filename, const char* folder, int audio_disable, int ch,
                        const std::vector<TripPart>* parts, int anchor) {
  if (!filename || ch < 0 || ch >= kMaxChannels) return nullptr;
  VideoState* is = new VideoState;
  is->channel = ch;
  if (parts) {
    is->parts = *parts;
    is->anchor_part = anchor;
  }
  std::snprintf(is->filename, sizeof is->filename, "%s", filename);
  std::snprintf(is->folder, sizeof is->folder, "%s", folder ? folder : "");
  is->audio_disable = audio_disable;
  is->picture_timer.store(now_seconds());
  register_player(is);
  bool ok = false;
  do {
    is->ic = avformat_alloc_context();
    if (!is->ic) break;
    is->ic->interrupt_callback.callback = decode_interrupt_cb;
    is->ic->interrupt_callback.opaque = is;
    const std::string path = resolve_path(is->filename, is->folder);
    int err = OpenCardInput(&is->ic, path);
    if (err < 0) {
      TRACE("[%d] %s\r\n", __LINE__, AvErrorText(err).c_str());
      break;
    }
    if (avformat_find_stream_info(is->ic, nullptr) < 0) break;
    is->duration_us.store(is->ic->duration > 0 ? is->ic->duration : 0);
    if (!is->parts.empty()) {
      int64_t end = 0;
      for (const TripPart& tp : is->parts) end = std::max(end, tp.start_us + std::max<int64_t>(tp.duration_us, 0));
      is->duration_us.store(end);
    }
    is->origin_us = file_origin_us(is->ic);
    for (unsigned i = 0; i < is->ic->nb_streams && is->n_video_sizes < 16; ++i) {
      AVCodecParameters* par = is->ic->streams[i]->codecpar;
      if (par->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      is->video_sizes[is->n_video_sizes][0] = par->width;
      is->video_sizes[is->n_video_sizes][1] = par->height;
      is->n_video_sizes++;
    }
    is->input_open.store(true);
    // The channel runs from here; a very short file may end it before this returns.
    channel_stopped[ch].store(0);
    channel_time[ch].store(0);
    channel_eof[ch].store(0);
    players[ch].store(is);
    renderer_use(ch, [](IRenderable& r) { r.PrepareSurfaces(); });
    try {
      is->read_thread = std::thread(read_thread_main, is);
    } catch (...) {
      break;
    }
    ok = true;
  } while (false);
  if (!ok) {
    TRACE("[%d] FFMPOpen[%d] :: Failed to initialize VideoState : %s\n", __LINE__, ch, filename);
    VideoState* expected = is;
    if (players[ch].compare_exchange_strong(expected, nullptr)) channel_eof[ch].store(1);
    is->input_open.store(false);
    close_sequence(is);
    return nullptr;
  }
  if (ch == 0) {
    g_playback_delay_cap.store(0.1);
    TRACE("FFMPOpen1 :: g_playback_delay_cap=%f, nID=%d\n", g_playback_delay_cap.load(), ch);
  } else {
    g_playback_delay_cap.store(0.9);
    TRACE("FFMPOpen2 :: g_playback_delay_cap=%f, nID=%d\n", g_playback_delay_cap.load(), ch);
  }
  return is;
}
}  // namespace

void FFMPClose(VideoState* is) {
  if (!is) return;
  const int ch = is->channel;
  VideoState* expected = is;
  players[ch].compare_exchange_strong(expected, nullptr);
  renderer_use(ch, [](IRenderable& r) { r.Redraw(); });
  renderer_idle[ch].store(1);
  channel_eof[ch].store(1);
  close_sequence(is);
}

VideoState* player_for_channel(int channel) {
  if (channel < 0 || channel >= kMaxChannels) return nullptr;
  return players[channel].load();
}

int count_video_streams(const char* path) {
  if (!path) return 0;
  AVFormatContext* ic = nullptr;
  int err = OpenCardInput(&ic, path);
  if (err < 0) {
    TRACE("[%d] %s\r\n", __LINE__, AvErrorText(err).c_str());
    return 0;
  }
  if (ic->nb_streams == 0 || (ic->ctx_flags & AVFMTCTX_NOHEADER)) avformat_find_stream_info(ic, nullptr);
  int n = 0;
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) ++n;
  avformat_close_input(&ic);
  return n;
}

void player_set_visible(VideoState* is, int visible) {
  if (is) is->visible.store(visible);
}

void set_channel_offset(double seconds) { channel_offset.store(seconds); }

namespace {
void request_seek(VideoState* is, int64_t pos_us, double exact) {
  if (!is || is->seek_request.load()) return;
  is->seek_exact_request.store(exact);
  is->seek_flags.store(is->seek_flags.load() & ~AVSEEK_FLAG_BYTE);
  is->seek_pos.store(std::max<int64_t>(pos_us, 0));
  is->seek_rel.store(0);
  is->refresh_count.store(0);
  is->seek_request.store(1);
  wake_player(is);
}
}  // namespace

void stream_seek(VideoState* is, int64_t pos_us) { request_seek(is, pos_us, kNoPts); }

void player_seek(VideoState* is, double seconds) {
  if (!is || !is->input_open.load() || !std::isfinite(seconds)) return;
  const int64_t d = is->duration_us.load() / 1000000;
  // Keep the target below the end, one whole second at a time.
  if (static_cast<int64_t>(seconds) >= d) seconds -= static_cast<double>(static_cast<int64_t>(seconds) - d + 1);
  if (seconds < 0) seconds = 0;
  stream_seek(is, static_cast<int64_t>(seconds * 1000000.0));
  if (is->audio_stream.load() >= 0) audio_output_pause(is, 0);
}

void player_seek_exact(VideoState* is, double seconds) {
  if (!is || !is->input_open.load() || !std::isfinite(seconds)) return;
  const double end = static_cast<double>(is->duration_us.load()) / 1000000.0;
  if (end > 0 && seconds > end) seconds = end;
  if (seconds < 0) seconds = 0;
  request_seek(is, static_cast<int64_t>(seconds * 1000000.0), seconds);
  if (is->audio_stream.load() >= 0) audio_output_pause(is, 0);
}

double player_shown_pts(VideoState* is) {
  if (!is) return -1;
  const double t = is->shown_pts.load();
  return t == kNoPts ? -1 : t;
}

double player_picture_duration(VideoState* is) {
  if (!is || is->frame_rate.num <= 0 || is->frame_rate.den <= 0) return 1.0 / 30;
  const double d = av_q2d(av_inv_q(is->frame_rate));
  return d > 0.001 && d < 1.0 ? d : 1.0 / 30;
}

int64_t player_duration_us(VideoState* is) { return is ? is->duration_us.load() : 0; }

double player_duration_seconds(VideoState* is) {
  if (!is || !is->input_open.load()) return 0;
  int64_t d = is->duration_us.load();
  return d > 0 ? static_cast<double>(d / 1000000) : 0;
}

bool player_has_input(VideoState* is) { return is && is->input_open.load(); }
double player_video_pts(VideoState* is) { return is ? is->video_pts.load() : 0; }
double player_video_clock(VideoState* is) { return is ? is->video_clock.load() : 0; }
int player_channel(VideoState* is) { return is ? is->channel : -1; }
bool player_is_paused(VideoState* is) { return is && is->paused.load(); }
double player_speed(VideoState* is) { return is ? is->speed.load() : 1.0; }
int player_audio_stream(VideoState* is) { return is ? is->audio_stream.load() : -1; }

double player_position(VideoState* is) {
  if (!is) return 0;
  const int ch = is->channel;
  if (!is->input_open.load()) {
    is->video_pts.store(is->video_pts.load() + 1.0);
    return is->video_pts.load();
  }
  if (channel_stopped[ch].load() == 1 || channel_eof[ch].load() == 1) return player_duration_seconds(is) + 0.1;
  return is->video_pts.load();
}

double player_progress(VideoState* is) {
  if (!is || !is->input_open.load() || channel_stopped[is->channel].load() == 1) return -1;
  int64_t d = is->duration_us.load();
  if (d <= 0) return 0;
  return is->video_clock.load() * 1e6 / d;
}

bool player_video_size(VideoState* is, int n, int* w, int* h) {
  if (w) *w = 0;
  if (h) *h = 0;
  if (!is || is->n_video_sizes == 0 || n < 0) return false;
  n = std::min(n, is->n_video_sizes - 1);
  if (w) *w = is->video_sizes[n][0];
  if (h) *h = is->video_sizes[n][1];
  return true;
}

PlayerCounters player_counters(VideoState* is) {
  PlayerCounters c;
  if (!is) return c;
  c.presented = is->presented.load();
  c.early_drops = is->early_drops.load();
  c.late_drops = is->late_drops.load();
  c.startup_drops = is->startup_drops.load();
  c.decoded = is->decoded.load();
  c.audio_bytes = is->audio_bytes.load();
  return c;
}
