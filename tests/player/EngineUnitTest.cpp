// The engine's pure parts: codec filter, channel layout choice, packet queue.
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "ffplay/PlayerInternal.h"

TEST(CodecFilter, AcceptsWhatThisFFmpegDecodes) {
  struct Case {
    AVCodecID id;
    bool accepted;
  } cases[] = {
      {AV_CODEC_ID_H264, true},  {AV_CODEC_ID_HEVC, true},      {AV_CODEC_ID_MJPEG, true}, {AV_CODEC_ID_MPEG4, true},
      {AV_CODEC_ID_AAC, true},   {AV_CODEC_ID_MP3, true},       {AV_CODEC_ID_OPUS, true},  {AV_CODEC_ID_PCM_S16LE, true},
      {AV_CODEC_ID_ADPCM_IMA_WAV, true}, {AV_CODEC_ID_NONE, false},
      // Known to FFmpeg 5.1, but it has no decoder for it.
      {AV_CODEC_ID_VVC, false},
  };
  for (const Case& c : cases) EXPECT_EQ(codec_supported(c.id), c.accepted) << avcodec_get_name(c.id);
}

TEST(DecoderThreads, OneForWhatACoreDecodesInTimeMoreFor4KAndH265) {
  struct Case {
    AVCodecID id;
    int w, h;
    double fps;
    int cores, threads;
  } cases[] = {
      {AV_CODEC_ID_H264, 1920, 1080, 30, 2, 1},  {AV_CODEC_ID_H264, 1280, 960, 36, 2, 1},
      {AV_CODEC_ID_H264, 3840, 2160, 30, 2, 2},  {AV_CODEC_ID_HEVC, 3840, 2160, 30, 2, 2},
      {AV_CODEC_ID_HEVC, 3840, 2160, 30, 16, 4}, {AV_CODEC_ID_HEVC, 2560, 1440, 30, 2, 2},
      {AV_CODEC_ID_HEVC, 1920, 1080, 30, 2, 1},  {AV_CODEC_ID_HEVC, 3840, 2160, 30, 1, 1},
      {AV_CODEC_ID_H264, 3840, 2160, 0, 2, 2},   {AV_CODEC_ID_H264, 0, 0, 30, 2, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decoder_threads(c.id, c.w, c.h, c.fps, c.cores), c.threads)
        << avcodec_get_name(c.id) << " " << c.w << "x" << c.h << "@" << c.fps << " on " << c.cores;
}

TEST(AudioLayout, OddChannelCountsAreReducedAndDownmixPairDropped) {
  unsetenv("SDL_AUDIO_CHANNELS");
  struct Case {
    int decoder_channels;
    int wanted;
  } cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 6}, {7, 6}, {8, 6}};
  for (const Case& c : cases) {
    AVChannelLayout dec{}, wanted{};
    av_channel_layout_default(&dec, c.decoder_channels);
    choose_audio_layout(dec, &wanted);
    EXPECT_EQ(wanted.nb_channels, c.wanted) << c.decoder_channels << " channels";
    av_channel_layout_uninit(&wanted);
  }
  // Stereo plus the downmix pair: only the real pair is asked for.
  AVChannelLayout dec{}, wanted{};
  av_channel_layout_from_mask(&dec, AV_CH_LAYOUT_STEREO | AV_CH_STEREO_LEFT | AV_CH_STEREO_RIGHT);
  choose_audio_layout(dec, &wanted);
  EXPECT_EQ(wanted.nb_channels, 2);
  av_channel_layout_uninit(&wanted);
}

TEST(AudioLayout, EnvironmentChoosesTheCount) {
  AVChannelLayout dec{}, wanted{};
  av_channel_layout_default(&dec, 6);
  setenv("SDL_AUDIO_CHANNELS", "1", 1);
  choose_audio_layout(dec, &wanted);
  EXPECT_EQ(wanted.nb_channels, 1);
  setenv("SDL_AUDIO_CHANNELS", "0", 1);  // no layout: the decoder's decides
  choose_audio_layout(dec, &wanted);
  EXPECT_EQ(wanted.nb_channels, 6);
  unsetenv("SDL_AUDIO_CHANNELS");
  av_channel_layout_uninit(&wanted);
}

TEST(PacketQueue, CountsBytesPlusNodeOverheadAndFlushes) {
  PacketQueue q;
  q.Init();  // the flush marker comes first
  EXPECT_EQ(q.Count(), 1);
  EXPECT_EQ(q.Size(), PacketQueue::kNodeOverhead);
  AVPacket* p = av_packet_alloc();
  ASSERT_EQ(av_new_packet(p, 100), 0);
  ASSERT_EQ(q.Put(p), 0);
  q.PutEmpty(0);
  EXPECT_TRUE(q.EndsWithEmpty());
  EXPECT_EQ(q.Count(), 3);
  EXPECT_EQ(q.Size(), 100 + 3 * PacketQueue::kNodeOverhead);
  bool flush = false;
  ASSERT_EQ(q.Get(p, false, &flush), 1);
  EXPECT_TRUE(flush);
  ASSERT_EQ(q.Get(p, false, &flush), 1);
  EXPECT_FALSE(flush);
  EXPECT_EQ(p->size, 100);
  av_packet_unref(p);
  q.Flush();
  EXPECT_EQ(q.Count(), 0);
  EXPECT_EQ(q.Size(), 0);
  EXPECT_EQ(q.Get(p, false, &flush), 0);
  av_packet_free(&p);
}

TEST(PacketQueue, AbortWakesABlockedGet) {
  PacketQueue q;
  q.Init();
  AVPacket* p = av_packet_alloc();
  bool flush = false;
  ASSERT_EQ(q.Get(p, true, &flush), 1);  // the marker
  int result = 0;
  std::thread t([&] { result = q.Get(p, true, &flush); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  q.Abort();
  t.join();
  EXPECT_EQ(result, -1);
  av_packet_free(&p);
}

// SDL's dummy and disk drivers sleep whole milliseconds per buffer: the buffer asked of them must
// last whole milliseconds, or the device plays faster than real time (512 samples at 48 kHz are
// 10.67 ms of sound per 10 ms sleep) and the pictures, which follow the sound, are dropped.
TEST(DeviceBuffer, LastsWholeMillisecondsNearTen) {
  for (int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000}) {
    const int samples = whole_ms_buffer(rate);
    EXPECT_EQ(samples * 1000 % rate, 0) << rate;
    const int ms = samples * 1000 / rate;
    EXPECT_GE(ms, 10) << rate;
    EXPECT_LE(ms, 40) << rate;
  }
  EXPECT_EQ(whole_ms_buffer(48000), 480);
  EXPECT_EQ(whole_ms_buffer(44100), 441);
  // No whole-millisecond size within reach: the usual 512.
  EXPECT_EQ(whole_ms_buffer(44101), 512);
  EXPECT_EQ(whole_ms_buffer(0), 512);
}

// The dummy device's requests come late (a loaded machine) or early (a buffer longer than the
// sleep): kept to real time, the sound it takes stays within a buffer of the time that passed.
TEST(DevicePaceTest, SoundTakenFollowsRealTimeWhateverTheRequestRhythm) {
  struct Case {
    const char* what;
    double period_ms;  // time between requests
    double buffer_ms;  // sound per buffer
  } cases[] = {{"late wake-ups", 11.9, 10.0}, {"buffer longer than the sleep", 10.0, 10.667}, {"exact", 10.0, 10.0}};
  for (const Case& c : cases) {
    DevicePace pace;
    pace.enabled = true;
    const double buffer = c.buffer_ms / 1000;
    double taken = 0;
    int64_t now = 1000000;
    for (int i = 0; i < 3000; ++i) {
      now += static_cast<int64_t>(c.period_ms * 1000);
      const int d = pace.Next(now, buffer);
      taken += d > 0 ? 2 * buffer : d < 0 ? 0 : buffer;
      pace.Played(true, d, buffer);
      const double elapsed = (i + 1) * c.period_ms / 1000;
      ASSERT_NEAR(taken, elapsed, 2 * buffer) << c.what << " at request " << i;
    }
  }
  // Off (a real device), or after silence: every request plays one buffer.
  DevicePace off;
  for (int i = 1; i < 100; ++i) {
    EXPECT_EQ(off.Next(i * 20000, 0.01), 0);
    off.Played(true, 0, 0.01);
  }
  DevicePace quiet;
  quiet.enabled = true;
  for (int i = 1; i < 100; ++i) {
    EXPECT_EQ(quiet.Next(i * 20000, 0.01), 0);
    quiet.Played(false, 0, 0.01);
  }
}
