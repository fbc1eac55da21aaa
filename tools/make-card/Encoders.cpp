/*
 * Produces the coded media for the sample clips with libavcodec. H264Encoder wraps one libx264
 * context: Open configures it, Encode takes raw 4:2:0 pictures and returns coded pictures as NAL
 * units without start codes, and a final Encode(nullptr) flushes what the encoder still holds. The
 * NAL helpers repackage those units either as length-prefixed samples with an avcC record or as
 * Annex B streams. EncodeAac turns a mono PCM buffer, such as one from MakeTone, into raw AAC
 * frames plus their decoder config.
 */
#include "Encoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace makecard {

namespace {

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

}  // namespace

// The libav free functions take the pointer's address and accept null, so destruction also works
// after a failed or never-called Open.
H264Encoder::~H264Encoder() {
  avcodec_free_context(&m_ctx);
  av_frame_free(&m_frame);
  av_packet_free(&m_pkt);
}

// Gives a fixed key interval with no reordering: gop_size equals keyint_min, scenecut is off and
// there are no B-frames, so with gop 30 key pictures fall on frames 0, 30, 60 and output order
// equals input order. On an early failure, objects already allocated are left for the destructor.
bool H264Encoder::Open(int width, int height, int fps, int gop, bool globalHeader, std::string* error) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return Fail(error, "libx264 encoder not available");
  m_ctx = avcodec_alloc_context3(codec);
  m_frame = av_frame_alloc();
  m_pkt = av_packet_alloc();
  if (!m_ctx || !m_frame || !m_pkt) return Fail(error, "out of memory");
  m_ctx->width = width;
  m_ctx->height = height;
  m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  m_ctx->time_base = AVRational{1, fps};
  m_ctx->framerate = AVRational{fps, 1};
  m_ctx->gop_size = gop;
  m_ctx->keyint_min = gop;
  m_ctx->max_b_frames = 0;
  m_ctx->thread_count = 1;  // one encoder per thread; the card is made clip by clip in parallel
  if (globalHeader) m_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(m_ctx->priv_data, "preset", "ultrafast", 0);
  av_opt_set(m_ctx->priv_data, "crf", "30", 0);
  av_opt_set(m_ctx->priv_data, "x264-params", "scenecut=0:bframes=0", 0);
  int rc = avcodec_open2(m_ctx, codec, nullptr);
  if (rc < 0) return Fail(error, "cannot open libx264: " + AvError(rc));
  if (globalHeader) {
    // With a global header the parameter sets sit in extradata as Annex B; the low five bits of a
    // NAL header give its type, 7 for SPS and 8 for PPS, and only the first of each is kept.
    for (Bytes& nal : SplitAnnexB(m_ctx->extradata, size_t(m_ctx->extradata_size), true)) {
      if (nal.empty()) continue;
      if ((nal[0] & 0x1F) == 7 && m_sps.empty()) m_sps = nal;
      if ((nal[0] & 0x1F) == 8 && m_pps.empty()) m_pps = nal;
    }
    if (m_sps.empty() || m_pps.empty()) return Fail(error, "libx264 gave no parameter sets");
  }
  m_frame->format = AV_PIX_FMT_YUV420P;
  m_frame->width = width;
  m_frame->height = height;
  rc = av_frame_get_buffer(m_frame, 0);
  if (rc < 0) return Fail(error, "frame buffer: " + AvError(rc));
  return true;
}

bool H264Encoder::Encode(const Picture* pic, std::vector<CodedPicture>& out, std::string* error) {
  int rc;
  if (pic) {
    rc = av_frame_make_writable(m_frame);
    if (rc < 0) return Fail(error, "frame not writable: " + AvError(rc));
    // Chroma planes are half width and half height, so a Picture must hold width*height and
    // (width/2)*(height/2) bytes per plane; rows are copied one at a time because the frame's
    // linesize can be wider than the picture.
    const uint8_t* planes[3] = {pic->y.data(), pic->u.data(), pic->v.data()};
    int widths[3] = {pic->width, pic->width / 2, pic->width / 2};
    int heights[3] = {pic->height, pic->height / 2, pic->height / 2};
    for (int p = 0; p < 3; ++p)
      for (int r = 0; r < heights[p]; ++r)
        std::memcpy(m_frame->data[p] + size_t(r) * m_frame->linesize[p], planes[p] + size_t(r) * widths[p],
                    size_t(widths[p]));
    m_frame->pts = m_pts++;
    rc = avcodec_send_frame(m_ctx, m_frame);
  } else {
    // A null frame starts draining; afterwards the encoder hands out its remaining packets and
    // then EOF.
    rc = avcodec_send_frame(m_ctx, nullptr);
  }
  if (rc < 0) return Fail(error, "send_frame: " + AvError(rc));
  return Drain(out, error);
}

// EAGAIN (needs more input) and EOF (flush finished) are both normal ends of the loop; every
// packet in between becomes one CodedPicture with SEI units dropped.
bool H264Encoder::Drain(std::vector<CodedPicture>& out, std::string* error) {
  for (;;) {
    int rc = avcodec_receive_packet(m_ctx, m_pkt);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return Fail(error, "receive_packet: " + AvError(rc));
    CodedPicture cp;
    cp.key = (m_pkt->flags & AV_PKT_FLAG_KEY) != 0;
    cp.nals = SplitAnnexB(m_pkt->data, size_t(m_pkt->size), true);
    av_packet_unref(m_pkt);
    out.push_back(std::move(cp));
  }
}

std::vector<Bytes> SplitAnnexB(const uint8_t* data, size_t size, bool dropSei) {
  std::vector<Bytes> nals;
  if (!data) return nals;
  std::vector<std::pair<size_t, size_t>> starts;  // (start-code position, payload position)
  // When a zero byte precedes 00 00 01 the start code is the four-byte form, so its position moves
  // back one: 00 00 00 01 67 gives start code 0 and payload 4. Skipping two bytes avoids matching
  // inside the same start code.
  for (size_t i = 0; i + 2 < size; ++i) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
      size_t sc = (i > 0 && data[i - 1] == 0) ? i - 1 : i;
      starts.emplace_back(sc, i + 3);
      i += 2;
    }
  }
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t begin = starts[k].second;
    size_t end = k + 1 < starts.size() ? starts[k + 1].first : size;
    while (end > begin && data[end - 1] == 0) --end;  // trailing zero bytes belong to no unit
    if (end <= begin) continue;
    if (dropSei && (data[begin] & 0x1F) == 6) continue;
    nals.emplace_back(data + begin, data + end);
  }
  return nals;
}

// Profile, compatibility and level come from SPS bytes 1 to 3; the fallback values apply only when
// the SPS is shorter than four bytes.
Bytes MakeAvcC(const Bytes& sps, const Bytes& pps) {
  Bytes b;
  PutU8(b, 1);
  PutU8(b, sps.size() > 1 ? sps[1] : 66);
  PutU8(b, sps.size() > 2 ? sps[2] : 0);
  PutU8(b, sps.size() > 3 ? sps[3] : 30);
  PutU8(b, 0xFF);  // 4-byte lengths
  PutU8(b, 0xE1);  // one SPS
  PutBE16(b, uint32_t(sps.size()));
  PutBytes(b, sps.data(), sps.size());
  PutU8(b, 1);
  PutBE16(b, uint32_t(pps.size()));
  PutBytes(b, pps.data(), pps.size());
  return b;
}

// Each NAL becomes a 4-byte big-endian length and its bytes, matching the length size MakeAvcC
// declares.
Bytes ToLengthPrefixed(const std::vector<Bytes>& nals) {
  Bytes b;
  for (const Bytes& n : nals) {
    PutBE32(b, uint32_t(n.size()));
    PutBytes(b, n.data(), n.size());
  }
  return b;
}

Bytes ToAnnexB(const std::vector<Bytes>& nals) {
  Bytes b;
  for (const Bytes& n : nals) {
    PutBE32(b, 1);
    PutBytes(b, n.data(), n.size());
  }
  return b;
}

// Encodes the whole buffer in encoder-sized frames, the last one short: with frameSize 1024 and
// 2500 samples it sends 1024, 1024 and 452, then flushes. cleanup frees all three libav objects on
// every exit path.
bool EncodeAac(const std::vector<int16_t>& pcm, int sampleRate, AacStream& out, std::string* error) {
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (!codec) return Fail(error, "aac encoder not available");
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  bool ok = false;
  auto cleanup = [&] {
    avcodec_free_context(&ctx);
    av_frame_free(&frame);
    av_packet_free(&pkt);
  };
  if (!ctx || !frame || !pkt) {
    cleanup();
    return Fail(error, "out of memory");
  }
  ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  ctx->sample_rate = sampleRate;
  ctx->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  ctx->bit_rate = 48000;
  ctx->time_base = AVRational{1, sampleRate};
  // The global header makes the encoder put its AudioSpecificConfig in extradata, which is copied
  // to out.config after open.
  ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ctx->thread_count = 1;
  int rc = avcodec_open2(ctx, codec, nullptr);
  if (rc < 0) {
    cleanup();
    return Fail(error, "cannot open aac: " + AvError(rc));
  }
  out.config.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
  out.frameSize = ctx->frame_size;
  auto drain = [&]() -> bool {
    for (;;) {
      int r = avcodec_receive_packet(ctx, pkt);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      out.packets.emplace_back(pkt->data, pkt->data + pkt->size);
      av_packet_unref(pkt);
    }
  };
  ok = true;
  int64_t pts = 0;
  for (size_t pos = 0; ok && pos < pcm.size(); pos += size_t(out.frameSize)) {
    int n = int(std::min<size_t>(size_t(out.frameSize), pcm.size() - pos));
    // Unref also clears the channel layout, so every field is set again and a fresh buffer is
    // taken for each frame.
    av_frame_unref(frame);
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = sampleRate;
    frame->nb_samples = n;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) {
      ok = false;
      break;
    }
    // Mono planar float uses only plane 0; dividing by 32768 maps int16 samples into [-1, 1).
    auto* dst = reinterpret_cast<float*>(frame->data[0]);
    for (int i = 0; i < n; ++i) dst[i] = float(pcm[pos + size_t(i)]) / 32768.0f;
    frame->pts = pts;
    pts += n;
    ok = avcodec_send_frame(ctx, frame) >= 0 && drain();
  }
  ok = ok && avcodec_send_frame(ctx, nullptr) >= 0 && drain();
  cleanup();
  if (!ok) return Fail(error, "aac encoding failed");
  return true;
}

// The pitch is chosen by the index of the current second, clamped to the last entry, or 440 Hz
// when the list is empty. At 48000 Hz with {440, 880}, sample 50000 falls in second 1 and sample
// 100000 in second 2, both 880 Hz.
std::vector<int16_t> MakeTone(int sampleRate, size_t sampleCount, const std::vector<double>& hzPerSecond) {
  std::vector<int16_t> pcm(sampleCount);
  double phase = 0;
  for (size_t i = 0; i < sampleCount; ++i) {
    size_t second = i / size_t(sampleRate);
    double hz = hzPerSecond.empty() ? 440.0 : hzPerSecond[std::min(second, hzPerSecond.size() - 1)];
    pcm[i] = int16_t(std::lround(0.3 * 32767.0 * std::sin(phase)));
    // Phase accumulates rather than being recomputed from time, so a pitch change keeps the wave
    // continuous; wrapping at 2π keeps the value small.
    phase += 2.0 * 3.14159265358979323846 * hz / sampleRate;
    if (phase > 2.0 * 3.14159265358979323846) phase -= 2.0 * 3.14159265358979323846;
  }
  return pcm;
}

}  // namespace makecard
