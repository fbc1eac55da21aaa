#include "export/ClipSection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include "export/FdOutput.h"
#include "ffplay/AvErrorText.h"
#include "ffplay/CardInput.h"
#include "ffplay/KeySeek.h"
#include "platform/CardGuard.h"

namespace clipexport {

namespace {

struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
// Gives the finished temporary file its name: over an older file when allowed, else under the first
// free numbered name, never replacing a file that appeared in the meantime.
bool TakeName(int dir, const std::string& temp, const std::string& name, Existing existing, std::string* taken) {
  if (existing == Existing::kReplace) {
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) return false;
    *taken = name;
    return true;
  }
  for (int n = 1; n <= 999; ++n) {
    const std::string candidate = NumberedName(name, n);
    if (::renameat2(dir, temp.c_str(), dir, candidate.c_str(), RENAME_NOREPLACE) == 0) {
      *taken = candidate;
      return true;
    }
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without "no replace": a check just before the rename.
    struct stat st {};
    if (::fstatat(dir, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    if (::renameat(dir, temp.c_str(), dir, candidate.c_str()) != 0) return false;
    *taken = candidate;
    return true;
  }
  errno = EEXIST;
  return false;
}
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

SectionResult Fail(std::string what) {
  SectionResult r;
  r.error = std::move(what);
  return r;
}

}  // namespace

std::string NumberedName(const std::string& name, int n) {
  if (n < 2) return name;
  const size_t dot = name.find_last_of('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  return stem + " (" + std::to_string(n) + ")" + ext;
}

SectionResult SaveClipSection(const std::string& input, const std::string& output, double start, double end,
                              Existing existing) {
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
  AVFormatContext* raw_out = nullptr;
  if ((ret = avformat_alloc_output_context2(&raw_out, nullptr, "mov", nullptr)) < 0 || !raw_out)
    return Fail("cannot make a QuickTime file: " + AvErrorText(ret));
  std::unique_ptr<AVFormatContext, MuxerFree> out(raw_out);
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
  // The player's times run from the file's first timestamp (MPEG-TS starts anywhere).
  const int64_t clip0 = in->start_time != AV_NOPTS_VALUE && in->start_time > 0 ? in->start_time : 0;
  const int64_t start_ts = av_rescale_q(static_cast<int64_t>(start * AV_TIME_BASE) + clip0, AV_TIME_BASE_Q,
                                        in->streams[first_video]->time_base);
  if ((ret = av_seek_frame(in.get(), first_video, start_ts, AVSEEK_FLAG_BACKWARD)) < 0)
    return Fail("cannot seek in " + input + ": " + AvErrorText(ret));
  if (in->iformat->flags & AVFMT_TS_DISCONT)
    SeekToKeyPicture(in.get(), first_video, start_ts,
                     av_rescale_q(clip0, AV_TIME_BASE_Q, in->streams[first_video]->time_base));

  // The temporary file: created here, exclusively, in the output's folder.
  const size_t cut = output.find_last_of('/');
  const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : output.substr(0, cut));
  const std::string name = cut == std::string::npos ? output : output.substr(cut + 1);
  if (name.empty()) return Fail("no file to save to");
  const cardguard::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return Fail("cannot write " + output + ": " + std::strerror(errno));
  std::string temp;
  int err = 0;
  cardguard::Fd file = cardguard::CreateExclusive(dir.get(), "." + name.substr(0, 200) + ".", ".part", &temp, &err);
  if (!file) return Fail("cannot write " + output + ": " + std::strerror(err));
  FdOutput sink{file.get()};
  constexpr int kIoBuffer = 1 << 16;
  auto* iobuf = static_cast<unsigned char*>(av_malloc(kIoBuffer));
  out->pb = iobuf ? avio_alloc_context(iobuf, kIoBuffer, 1, &sink, nullptr, FdOutputWrite, FdOutputSeek) : nullptr;
  if (!out->pb) {
    av_free(iobuf);
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return Fail("out of memory");
  }
  out->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "avoid_negative_ts", "make_zero", 0);
  ret = avformat_write_header(out.get(), &opts);
  av_dict_free(&opts);
  auto abandon = [&](std::string what) {
    out.reset();
    file = cardguard::Fd();
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return Fail(std::move(what));
  };
  if (ret < 0) return abandon("cannot write " + output + ": " + AvErrorText(ret));

  std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
  if (!pkt) return abandon("out of memory");
  // Every stream's timestamps move by the first key picture's time (AV_TIME_BASE units).
  int64_t origin = AV_NOPTS_VALUE;
  // A picture shown at the end is in the section: its time rounds to the microsecond either way.
  const int64_t end_us = std::llround(end * AV_TIME_BASE) + clip0 + 1;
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
      r.first = static_cast<double>(t - clip0) / AV_TIME_BASE;
    }
    if (t < origin || t > end_us) {
      if (idx == first_video && t > end_us) video_done = true;
      av_packet_unref(pkt.get());
      continue;
    }
    if (idx == first_video) r.last = static_cast<double>(t - clip0) / AV_TIME_BASE;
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
  avio_flush(out->pb);
  if (out->pb->error < 0) return abandon("cannot write " + output + ": " + AvErrorText(out->pb->error));
  // On disk before it takes the name: cards and sticks are pulled out soon after saving.
  if (::fsync(sink.fd) != 0) return abandon("cannot write " + output + ": " + std::strerror(errno));
  // What a new file would get: everyone may read it unless the umask says otherwise.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(sink.fd, 0666 & ~mask);
  out.reset();
  if (::close(file.release()) != 0) return abandon("cannot write " + output + ": " + std::strerror(errno));
  std::string taken;
  if (!TakeName(dir.get(), temp, name, existing, &taken))
    return abandon("cannot write " + output + ": " + std::strerror(errno));
  ::fsync(dir.get());
  r.saved = folder == "/" ? "/" + taken : folder + "/" + taken;
  if (cut == std::string::npos) r.saved = taken;
  r.ok = true;
  return r;
}

}  // namespace clipexport
