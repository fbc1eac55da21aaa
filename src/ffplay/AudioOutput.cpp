// Sound and clocks: the single audio device with its pull callback, decoding and conversion to
// 16-bit samples, mixing at the process-wide volume, the three clocks, pause, step and speed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "ffplay/PlayerInternal.h"
#include "platform/Trace.h"

extern "C" {
#include <libavutil/time.h>
}

namespace {

constexpr int kBytesPerSample = 2;  // signed 16-bit

void audio_callback(void* opaque, Uint8* stream, int len);

// Default layout for a count; an unknown count gives an unspecified layout with 0 channels.
void default_layout(AVChannelLayout* layout, int channels) {
  av_channel_layout_uninit(layout);
  if (channels > 0) av_channel_layout_default(layout, channels);
}

int decode_audio(VideoState* is);

}  // namespace

bool sound_waits_for_picture(bool expects_video, bool first_picture_queued, int64_t since_open_us) {
  return expects_video && !first_picture_queued && since_open_us >= 0 && since_open_us < kSoundWaitsForPicture;
}

int whole_ms_buffer(int rate) {
  if (rate <= 0) return 512;
  const int g = std::gcd(rate, 1000);
  const int base = rate / g;        // samples in 1000 / g milliseconds
  const int base_ms = 1000 / g;
  const int k = std::max(1, (10 + base_ms / 2) / base_ms);
  const long samples = static_cast<long>(base) * k;
  return samples > 0 && samples <= 8192 ? static_cast<int>(samples) : 512;
}

void choose_audio_layout(const AVChannelLayout& decoder, AVChannelLayout* wanted) {
  av_channel_layout_uninit(wanted);
  if (const char* env = std::getenv("SDL_AUDIO_CHANNELS")) {
    int n = std::atoi(env);
    if (n > 0) default_layout(wanted, n);
    if (wanted->nb_channels > 0) return;
  }
  const int count = decoder.nb_channels;
  if (decoder.order == AV_CHANNEL_ORDER_NATIVE && decoder.u.mask && av_popcount64(decoder.u.mask) == count) {
    // Drop the stereo-downmix pair.
    uint64_t mask = decoder.u.mask & ~static_cast<uint64_t>(AV_CH_STEREO_LEFT | AV_CH_STEREO_RIGHT);
    av_channel_layout_from_mask(wanted, mask);
  } else {
    default_layout(wanted, count);
  }
  int n = wanted->nb_channels;
  while (n == 3 || n == 5 || n > 6) {
    --n;
    default_layout(wanted, n);
  }
}

int audio_component_open(VideoState* is, AVCodecContext* ctx, AVStream* st, int stream_index) {
  AVChannelLayout wanted{};
  choose_audio_layout(ctx->ch_layout, &wanted);
  if (ctx->sample_rate <= 0 || wanted.nb_channels <= 0) {
    TRACE("Invalid sample rate or channel count!\n");
    av_channel_layout_uninit(&wanted);
    avcodec_free_context(&ctx);
    return -1;
  }
  int ret = avcodec_open2(ctx, ctx->codec, nullptr);
  if (ret < 0) {
    av_channel_layout_uninit(&wanted);
    avcodec_free_context(&ctx);
    return ret;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = ctx->sample_rate;
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(wanted.nb_channels);
  want.silence = 0;
  want.samples = 512;
  // SDL's dummy and disk drivers sleep whole milliseconds per buffer: a buffer of a whole number
  // of milliseconds keeps them from playing faster than real time (512 samples at 48 kHz are
  // 10.67 ms of sound per 10 ms sleep).
  const char* driver = SDL_WasInit(SDL_INIT_AUDIO) ? SDL_GetCurrentAudioDriver() : nullptr;
  const bool sleeping_driver = driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "disk"));
  if (sleeping_driver) want.samples = static_cast<Uint16>(whole_ms_buffer(ctx->sample_rate));
  want.callback = audio_callback;
  want.userdata = is;
  SDL_AudioDeviceID dev = 0;
  if (SDL_WasInit(SDL_INIT_AUDIO))
    dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                              SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (dev == 0) {
    // No device: the clip plays silently, with the pictures timed on their own.
    TRACE("SDL_OpenAudio: %s\n", SDL_GetError());
    av_channel_layout_uninit(&wanted);
    avcodec_free_context(&ctx);
    return 0;
  }
  is->device_buf_size = static_cast<int>(have.size);
  // Nobody hears the dummy device: it is kept to real time like a real one (a disk file keeps
  // every sample).
  is->pace = DevicePace{};
  is->pace.enabled = driver && !std::strcmp(driver, "dummy");
  if (have.format != AUDIO_S16SYS) TRACE("SDL advised audio format %d is not supported!\n", have.format);
  if (have.channels != wanted.nb_channels) {
    default_layout(&wanted, have.channels);
    if (wanted.nb_channels == 0) TRACE("SDL advised channel count %d is not supported!\n", have.channels);
  }
  for (AudioFormat* f : {&is->audio_in_fmt, &is->audio_out_fmt}) {
    f->fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_uninit(&f->layout);
    av_channel_layout_copy(&f->layout, &wanted);
    f->freq = have.freq;
  }
  av_channel_layout_uninit(&wanted);

  st->discard = AVDISCARD_DEFAULT;
  is->audio_ctx = ctx;
  is->audio_st = st;
  is->audio_tb = st->time_base;
  is->play_size = is->play_index = 0;
  is->play_buf = nullptr;
  is->audio_pkt = av_packet_alloc();
  is->audio_pkt_pending = false;
  is->audio_drained = false;
  is->resampler_backlog = false;
  is->audio_queue.Init();
  // The sound clock reads 0 until the device has played something.
  is->audio_pts.store(0);
  is->audio_pts_drift.store(-now_seconds());
  is->sound_opened_us.store(av_gettime_relative());
  is->audio_stream.store(stream_index);
  audio_device.store(dev);
  SDL_PauseAudioDevice(dev, 0);
  TRACE("**find audio at %d\r\n", stream_index);
  return 0;
}

void audio_component_close(VideoState* is) {
  is->audio_queue.Abort();
  SDL_AudioDeviceID dev = audio_device.exchange(0);
  if (dev) SDL_CloseAudioDevice(dev);  // waits for a running callback
  is->audio_queue.Flush();
  swr_free(&is->resampler);
  av_packet_free(&is->audio_pkt);
  is->play_buf = nullptr;
  av_frame_free(&is->audio_frame);
  av_channel_layout_uninit(&is->audio_in_fmt.layout);
  av_channel_layout_uninit(&is->audio_out_fmt.layout);
  avcodec_free_context(&is->audio_ctx);
  is->audio_st = nullptr;
  is->audio_stream.store(-1);
  is->audio_flush_pending.store(0);
}

void audio_output_pause(VideoState* is, int pause_on) {
  if (is->audio_stream.load() < 0) return;
  if (SDL_AudioDeviceID dev = audio_device.load()) SDL_PauseAudioDevice(dev, pause_on);
}

namespace {

// Converts or hands over one decoded frame; the byte count to play, or -1 to skip it.
int take_frame(VideoState* is, AVFrame* frame) {
  const int channels = frame->ch_layout.nb_channels;
  const AVSampleFormat fmt = static_cast<AVSampleFormat>(frame->format);
  const int data_size = av_samples_get_buffer_size(nullptr, channels, frame->nb_samples, fmt, 1);
  if (data_size < 0 || frame->sample_rate <= 0 || channels <= 0) return -1;
  AVChannelLayout dec_layout{};
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&dec_layout, channels);
  else
    av_channel_layout_copy(&dec_layout, &frame->ch_layout);
  AudioFormat& in = is->audio_in_fmt;
  AudioFormat& out = is->audio_out_fmt;
  if (fmt != in.fmt || av_channel_layout_compare(&dec_layout, &in.layout) != 0 || frame->sample_rate != in.freq) {
    swr_free(&is->resampler);
    int err = swr_alloc_set_opts2(&is->resampler, &out.layout, out.fmt, out.freq, &dec_layout, fmt,
                                  frame->sample_rate, 0, nullptr);
    if (err < 0 || swr_init(is->resampler) < 0) {
      TRACE("Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d channels!\n",
            frame->sample_rate, av_get_sample_fmt_name(fmt), channels, out.freq, av_get_sample_fmt_name(out.fmt),
            out.layout.nb_channels);
      swr_free(&is->resampler);
      av_channel_layout_uninit(&dec_layout);
      return -1;
    }
    in.fmt = fmt;
    av_channel_layout_uninit(&in.layout);
    av_channel_layout_copy(&in.layout, &dec_layout);
    in.freq = frame->sample_rate;
  }
  av_channel_layout_uninit(&dec_layout);
  int size;
  if (is->resampler) {
    const int out_channels = out.layout.nb_channels;
    const int capacity = static_cast<int>(sizeof is->convert_buf) / out_channels / kBytesPerSample;
    uint8_t* dst = is->convert_buf;
    int n = swr_convert(is->resampler, &dst, capacity, const_cast<const uint8_t**>(frame->extended_data),
                        frame->nb_samples);
    if (n < 0) {
      TRACE("audio_resample() failed\n");
      return -1;
    }
    // A full buffer: the rest stays in the converter and is played before the next frame.
    is->resampler_backlog = n == capacity;
    is->play_buf = is->convert_buf;
    size = n * out_channels * kBytesPerSample;
  } else {
    is->play_buf = frame->data[0];
    size = data_size;
  }
  if (frame->pts != AV_NOPTS_VALUE) is->audio_clock.store(frame->pts * av_q2d(is->audio_tb));
  is->audio_clock.store(is->audio_clock.load() + static_cast<double>(frame->nb_samples) / frame->sample_rate);
  return size;
}

int decode_audio(VideoState* is) {
  AVCodecContext* ctx = is->audio_ctx;
  if (!ctx) return -1;
  if (!is->audio_frame && !(is->audio_frame = av_frame_alloc())) return AVERROR(ENOMEM);
  for (int guard = 0; guard < 256; ++guard) {
    if (is->resampler_backlog && is->resampler) {
      const int out_channels = is->audio_out_fmt.layout.nb_channels;
      const int capacity = static_cast<int>(sizeof is->convert_buf) / out_channels / kBytesPerSample;
      uint8_t* dst = is->convert_buf;
      int n = swr_convert(is->resampler, &dst, capacity, nullptr, 0);
      is->resampler_backlog = n == capacity;
      if (n > 0) {
        is->play_buf = is->convert_buf;
        return n * out_channels * kBytesPerSample;
      }
    }
    int ret = avcodec_receive_frame(ctx, is->audio_frame);
    if (ret == 0) {
      int size = take_frame(is, is->audio_frame);
      if (size >= 0) return size;
      continue;
    }
    if (ret == AVERROR_EOF) is->audio_drained = true;
    if (is->audio_pkt_pending) {
      AVPacket* pkt = is->audio_pkt;
      ret = avcodec_send_packet(ctx, pkt->data ? pkt : nullptr);
      if (ret == AVERROR(EAGAIN)) continue;
      is->audio_pkt_pending = false;  // used up, or dropped after a decoding error
      av_packet_unref(pkt);
      continue;
    }
    if (is->paused.load() || is->audio_queue.Aborted()) return -1;
    bool is_flush = false;
    // Never wait here: the device thread holds SDL's device lock while it runs this.
    if (is->audio_queue.Get(is->audio_pkt, false, &is_flush) <= 0) return -1;
    if (is_flush) {
      avcodec_flush_buffers(ctx);
      is->audio_flush_pending.store(0);
      is->audio_drained = false;
      is->resampler_backlog = false;
      continue;
    }
    if (!is->audio_pkt->data && is->audio_drained) {
      av_packet_unref(is->audio_pkt);
      continue;
    }
    if (is->audio_pkt->pts != AV_NOPTS_VALUE) is->audio_clock.store(is->audio_pkt->pts * av_q2d(is->audio_tb));
    is->audio_pkt_pending = true;
  }
  return -1;
}

// Fills len bytes from the decoded sound (silence where there is none); true when sound was played.
bool fill_device_buffer(VideoState* is, Uint8* stream, int len) {
  const AudioFormat& out = is->audio_out_fmt;
  const int frame_size = std::max(1, out.layout.nb_channels * kBytesPerSample);
  const int vol = volume.load();
  bool played = false;
  while (len > 0) {
    if (is->play_index >= is->play_size) {
      int size = decode_audio(is);
      if (size < 0) {
        is->play_buf = is->silence_buf;
        is->play_size = static_cast<int>(sizeof is->silence_buf) / frame_size * frame_size;
        is->play_silence = true;
      } else {
        is->play_size = size;
        is->play_silence = false;
      }
      is->play_index = 0;
      if (is->play_size <= 0) break;
    }
    int n = std::min(is->play_size - is->play_index, len);
    if (!is->play_silence) {
      SDL_MixAudioFormat(stream, is->play_buf + is->play_index, AUDIO_S16SYS, static_cast<Uint32>(n), vol);
      is->audio_bytes.fetch_add(n);
      played = true;
      is->silence_run_us = 0;
    } else if (!(is->read_eof.load() && is->audio_queue.Count() == 0)) {
      // Silence while the clip's sound goes on: what a listener hears as a drop-out.
      const double bytes_per_us = out.freq * static_cast<double>(frame_size) / 1e6;
      if (bytes_per_us > 0) is->silence_run_us += static_cast<int64_t>(n / bytes_per_us);
      if (is->silence_run_us > is->longest_silence_us.load()) is->longest_silence_us.store(is->silence_run_us);
    }
    len -= n;
    stream += n;
    is->play_index += n;
  }
  return played;
}

void audio_callback(void* opaque, Uint8* stream, int len) {
  VideoState* is = static_cast<VideoState*>(opaque);
  is->callback_time = av_gettime_relative();
  // SDL 2 hands over an uninitialised buffer.
  std::memset(stream, 0, len);
  if (is->speed.load() != 1.0 || sound_waits_for_picture(is->expects_video.load(), is->first_queued.load(),
                                                          is->callback_time - is->sound_opened_us.load())) {
    // Silence; the sound clock holds where it is.
    is->pace.Played(false, 0, 0);
    is->audio_pts_drift.store(is->audio_pts.load() - is->callback_time / 1000000.0);
    return;
  }
  const AudioFormat& out = is->audio_out_fmt;
  const double bytes_per_sec = static_cast<double>(out.freq) * out.layout.nb_channels * kBytesPerSample;
  const double buffer_seconds = bytes_per_sec > 0 ? len / bytes_per_sec : 0;
  const int pace = is->pace.Next(is->callback_time, buffer_seconds);
  bool played = false;
  if (pace >= 0) {
    if (pace > 0) {
      fill_device_buffer(is, stream, len);  // behind real time: this buffer is skipped
      std::memset(stream, 0, len);
    }
    played = fill_device_buffer(is, stream, len);
  } else {
    played = true;  // held on purpose: the device still counts as playing
  }
  is->pace.Played(played, pace, buffer_seconds);
  if (bytes_per_sec <= 0) return;
  // Silence is no sound of the clip: only what is left of decoded sound is still to come.
  is->play_left.store(is->play_silence ? 0 : is->play_size - is->play_index);
  double pts = is->audio_clock.load() - (2.0 * is->device_buf_size + is->play_left.load()) / bytes_per_sec;
  is->audio_pts.store(pts);
  is->audio_pts_drift.store(pts - is->callback_time / 1000000.0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Clocks.

double clock_audio(VideoState* is) {
  if (!is) return 0;
  return is->paused.load() ? is->audio_pts.load() : is->audio_pts_drift.load() + now_seconds();
}

double clock_video(VideoState* is) {
  if (!is) return 0;
  return is->paused.load() ? is->video_pts.load() : is->video_pts_drift.load() + now_seconds();
}

double clock_external(VideoState* is) {
  if (!is) return 0;
  return (av_gettime_relative() - is->ext_clock_time) / 1000000.0 + is->ext_clock;
}

int master_type(VideoState* is) {
  if (!is) return kSyncExternal;
  if (is->sync_master == kSyncVideo) return is->video_stream.load() >= 0 ? kSyncVideo : kSyncAudio;
  if (is->sync_master == kSyncAudio) return is->audio_stream.load() >= 0 ? kSyncAudio : kSyncExternal;
  return kSyncExternal;
}

double clock_master(VideoState* is) {
  switch (master_type(is)) {
    case kSyncVideo:
      return clock_video(is);
    case kSyncAudio:
      return clock_audio(is);
    default:
      return clock_external(is);
  }
}

void set_video_clock(VideoState* is, double pts, int64_t pos) {
  const double now = now_seconds();
  is->video_pts.store(pts);
  is->video_pts_drift.store(pts - now);
  is->video_pos.store(pos);
  is->frame_last_pts.store(pts);
}

double target_delay(VideoState* is, double delay) {
  if (is->speed.load() != 1.0) return delay;
  // Until the sound has taken a seek's flush its clock still tells the time before the seek.
  if (is->audio_flush_pending.load() > 0) return delay;
  const int master = master_type(is);
  if (master == kSyncVideo && is->video_stream.load() >= 0) return delay;
  const double diff = clock_video(is) - clock_master(is);
  av_log(nullptr, AV_LOG_TRACE, "video: delay=%0.3f A-V=%f\n", delay, -diff);
  // Channel 0 follows its sound: a picture behind the sound is shown sooner, one ahead later.
  if (master == kSyncAudio && std::isfinite(diff) && std::fabs(diff) < 10.0) {
    // Half a picture's time: a steady lag of a whole picture is caught up, not left standing.
    const double threshold = std::clamp(delay / 2, 0.01, 0.1);
    if (diff <= -threshold)
      delay = std::max(0.0, delay + diff);
    else if (diff >= threshold && delay > 0.1)
      delay = delay + diff;
    else if (diff >= threshold)
      delay = 2 * delay;
  }
  return delay;
}

// ---------------------------------------------------------------------------------------------
// Pause, play, step, speed, volume.

void toggle_pause(VideoState* is) {
  if (!is) return;
  if (is->paused.load()) {
    const double now = now_seconds();
    is->picture_timer.store(is->picture_timer.load() + now + is->video_pts_drift.load() - is->video_pts.load());
    if (is->read_pause_result.load() != AVERROR(ENOSYS)) is->video_pts.store(is->video_pts_drift.load() + now);
    is->video_pts_drift.store(is->video_pts.load() - now);
  }
  is->paused.store(!is->paused.load());
  wake_player(is);
}

void pause(VideoState* is) {
  if (!is) return;
  is->paused.store(1);
  is->no_wait.store(0);
  wake_player(is);
}

void play(VideoState* is) {
  if (!is) return;
  is->speed.store(1.0);
  is->step.store(0);
  is->no_wait.store(0);
  is->show_budget.store(0);
  is->step_decode.store(0);
  renderer_idle[is->channel].store(0);
  push_event(kEventResume, is);
}

void step(VideoState* is) {
  if (!is) return;
  is->speed.store(1.0);
  is->no_wait.store(1);
  if (!is->paused.load()) toggle_pause(is);
  is->step.store(1);
  is->step_decode.fetch_add(1);
  is->show_budget.fetch_add(1);
  wake_player(is);
}

void set_speed(VideoState* is, double rate) {
  if (!is || !(rate > 0) || !std::isfinite(rate)) return;
  const bool back_to_normal = is->speed.load() != 1.0 && rate == 1.0;
  is->speed.store(rate);
  if (back_to_normal) {
    // Pick the sound up again where the picture is (sound read from here on is kept again).
    stream_seek(is, static_cast<int64_t>(std::max(0.0, is->video_pts.load()) * 1000000.0));
    audio_output_pause(is, 0);
  }
  is->no_wait.store(0);
  renderer_idle[is->channel].store(renderer_lock[is->channel].load());
  wake_player(is);
}

void set_volume(int v) { volume.store(std::clamp(v, 0, SDL_MIX_MAXVOLUME)); }
int get_volume() { return volume.load(); }
