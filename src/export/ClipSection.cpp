#include "export/ClipSection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "ffplay/AvErrorText.h"
#include "ffplay/CardInput.h"

namespace clipexport {

namespace {

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    if (!c) return;
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

SectionResult Fail(std::string what) {
  SectionResult r;
  r.error = std::move(what);
  return r;
}

}  // namespace

SectionResult SaveClipSection(const std::string& input, const std::string& output, double start, double end) {
  if (!std::isfinite(start) || !std::isfinite(end) || start < 0 || end <= start)
    return Fail("the section's end must come after its start");
  if (end - start > kMaxSectionSeconds) return Fail("the section is longer than an hour");
  if (output.empty()) return Fail("no file to save to");

  AVFormatContext* raw_in = nullptr;
  int ret = OpenCardInput(&raw_in, input);
  if (ret < 0) return Fail("cannot open " + input + ": " + AvErrorText(ret));
  std::unique_ptr<AVFormatContext, InputCloser> in(raw_in);
  if ((ret = avformat_find_stream_info(in.get(), nullptr)) < 0) return Fail("cannot read " + input + ": " + AvErrorText(ret));

  // Video and sound streams only: data tracks would not survive the container change.
  std::vector<int> map(in->nb_streams, -1);
  int first_video = -1;
  const std::string part = output + ".part";
  AVFormatContext* raw_out = nullptr;
  if ((ret = avformat_alloc_output_context2(&raw_out, nullptr, "mov", part.c_str())) < 0 || !raw_out)
    return Fail("cannot make a QuickTime file: " + AvErrorText(ret));
  std::unique_ptr<AVFormatContext, OutputCloser> out(raw_out);
  int mapped = 0;
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVCodecParameters* par = in->streams[i]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (avformat_query_codec(out->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) != 1) continue;
    AVStream* st = avformat_new_stream(out.get(), nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, par) < 0) return Fail("out of memory");
    st->codecpar->codec_tag = 0;
    st->time_base = in->streams[i]->time_base;
    map[i] = mapped++;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && first_video < 0) first_video = static_cast<int>(i);
  }
  if (first_video < 0) return Fail(input + " has no video to save");

  // From the key picture at or before the start, so the section opens with a whole picture.
  const int64_t start_ts = av_rescale_q(static_cast<int64_t>(start * AV_TIME_BASE), AV_TIME_BASE_Q,
                                        in->streams[first_video]->time_base);
  if ((ret = av_seek_frame(in.get(), first_video, start_ts, AVSEEK_FLAG_BACKWARD)) < 0)
    return Fail("cannot seek in " + input + ": " + AvErrorText(ret));

  if ((ret = avio_open(&out->pb, part.c_str(), AVIO_FLAG_WRITE)) < 0)
    return Fail("cannot write " + output + ": " + AvErrorText(ret));
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "avoid_negative_ts", "make_zero", 0);
  ret = avformat_write_header(out.get(), &opts);
  av_dict_free(&opts);
  auto abandon = [&](std::string what) {
    out.reset();
    std::remove(part.c_str());
    return Fail(std::move(what));
  };
  if (ret < 0) return abandon("cannot write " + output + ": " + AvErrorText(ret));

  std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
  if (!pkt) return abandon("out of memory");
  // Every stream's timestamps move by the first key picture's time (AV_TIME_BASE units).
  int64_t origin = AV_NOPTS_VALUE;
  // A picture shown at the end is in the section: its time rounds to the microsecond either way.
  const int64_t end_us = std::llround(end * AV_TIME_BASE) + 1;
  SectionResult r;
  bool video_done = false;
  while (!video_done && (ret = av_read_frame(in.get(), pkt.get())) >= 0) {
    const int idx = pkt->stream_index;
    if (idx < 0 || idx >= static_cast<int>(map.size()) || map[idx] < 0 || pkt->pts == AV_NOPTS_VALUE) {
      av_packet_unref(pkt.get());
      continue;
    }
    const AVRational tb = in->streams[idx]->time_base;
    const int64_t t = av_rescale_q(pkt->pts, tb, AV_TIME_BASE_Q);
    if (origin == AV_NOPTS_VALUE) {
      // Nothing before the first key picture of the video.
      if (idx != first_video || !(pkt->flags & AV_PKT_FLAG_KEY)) {
        av_packet_unref(pkt.get());
        continue;
      }
      origin = t;
      r.first = t / static_cast<double>(AV_TIME_BASE);
    }
    if (t < origin || t > end_us) {
      if (idx == first_video && t > end_us) video_done = true;
      av_packet_unref(pkt.get());
      continue;
    }
    if (idx == first_video) r.last = t / static_cast<double>(AV_TIME_BASE);
    const int64_t shift = av_rescale_q(origin, AV_TIME_BASE_Q, tb);
    pkt->pts -= shift;
    if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= shift;
    AVStream* ost = out->streams[map[idx]];
    av_packet_rescale_ts(pkt.get(), tb, ost->time_base);
    pkt->stream_index = map[idx];
    pkt->pos = -1;
    if ((ret = av_interleaved_write_frame(out.get(), pkt.get())) < 0)
      return abandon("cannot write " + output + ": " + AvErrorText(ret));
    ++r.packets;
  }
  if (ret < 0 && ret != AVERROR_EOF && !video_done) return abandon("cannot read " + input + ": " + AvErrorText(ret));
  // A start past the last picture would otherwise save the clip's last key picture onwards.
  if (r.packets == 0 || r.last < start - 0.001) return abandon("nothing of " + input + " lies in the section");
  if ((ret = av_write_trailer(out.get())) < 0) return abandon("cannot write " + output + ": " + AvErrorText(ret));
  if (out->pb && (ret = avio_closep(&out->pb)) < 0) return abandon("cannot write " + output + ": " + AvErrorText(ret));
  // On disk before it takes the name: cards and sticks are pulled out soon after saving.
  if (const int fd = ::open(part.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) return abandon("cannot write " + output);
  }
  if (std::rename(part.c_str(), output.c_str()) != 0) return abandon("cannot write " + output);
  r.ok = true;
  return r;
}

}  // namespace clipexport
