/*
 * Turns the recorded files of up to four cameras into one H.264 MP4 of a chosen time range, laid
 * out in one of several arrangements, with the front's sound as AAC, a motion-data track from the
 * records and, when asked, a GPX track written beside it. BuildTimeline probes every file and
 * places each camera's files on one timeline that starts at the first front file, and CheckRange
 * and CheckOutput vet the request before anything is written. ExportVideo writes into an exclusive
 * hidden temporary file through FFmpeg's custom I/O. It runs one thread per camera that decodes
 * and scales into a small ring of canvases, while the calling thread paints read-outs over each
 * finished canvas, encodes it and interleaves sound and motion packets. Only after the trailer,
 * the motion-track mark, an fsync and the mode bits does the temporary file take the output name,
 * with the GPX written before it; every failure after the temporary file exists goes through
 * `abandon`, which deletes it.
 */
#include "export/VideoExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "export/CammTrack.h"
#include "export/FdOutput.h"
#include "ffplay/AvErrorText.h"
#include "ffplay/CardInput.h"
#include "ffplay/GpsExport.h"
#include "platform/CardGuard.h"

namespace clipexport {

namespace {

// The longest piece made in one go (bounds a bad request; a trip of a day is shorter).
constexpr double kMaxPieceSeconds = 24 * 3600.0;
// The most files one camera's list may hold; BuildTimeline refuses a longer list before probing
// any of them.
constexpr int kMaxFiles = 10000;

// Everything before the last slash: "x/y/a.mp4" gives "x/y", "/a.mp4" gives "/", and a bare
// "a.mp4" gives ".".
std::string Folder(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
}
// Everything after the last slash, so "dir/" gives an empty name, which CheckOutput refuses.
std::string BaseName(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Deleters for unique_ptr, so each FFmpeg object is released by its own free function on every
// early return.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
struct SwrFree {
  void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoFree {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;

// The length a container gives (the movie header's, else the longest stream's); 0 when none.
double ContainerLength(const AVFormatContext* fmt) {
  // The container's duration is in AV_TIME_BASE (microsecond) units, so 90000000 reads as 90 s.
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) return fmt->duration / double(AV_TIME_BASE);
  double best = 0;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    // A stream's duration is in its own time base: 2700000 ticks at 1/90000 is 30 s, and the
    // longest stream wins.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) best = std::max(best, st->duration * av_q2d(st->time_base));
  }
  return best;
}

// The n-th picture stream of a file (attached pictures are no video); -1 when there is none.
int NthVideoStream(const AVFormatContext* fmt, int n) {
  // n counts down only on real video streams, so n = 1 returns the second of them and cover
  // pictures are never counted.
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVStream* st = fmt->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
    if (n-- == 0) return static_cast<int>(i);
  }
  return -1;
}

// One probed file. offset is set by BuildTimeline, clockMs is filled only for front files, and
// kNoClock marks a file whose clock start is unknown.
struct FileInfo {
  std::string path;
  double offset = 0;  // where it starts on the timeline
  double length = 0;
  int width = 0, height = 0;
  AVRational rate{0, 1};
  int64_t clockMs = kNoClock;
};

// Reads a file's length, picture size and rate without decoding.
bool Probe(const std::string& path, int ordinal, FileInfo* info, std::string* error) {
  // The format context closes itself through the unique_ptr on every return path. `ordinal` picks
  // which video stream gives the size and rate.
  AVFormatContext* raw = nullptr;
  int ret = OpenCardInput(&raw, path);
  if (ret < 0) {
    *error = "cannot open " + path + ": " + AvErrorText(ret);
    return false;
  }
  std::unique_ptr<AVFormatContext, FormatCloser> fmt(raw);
  if ((ret = avformat_find_stream_info(fmt.get(), nullptr)) < 0) {
    *error = "cannot read " + path + ": " + AvErrorText(ret);
    return false;
  }
  const int v = NthVideoStream(fmt.get(), ordinal);
  if (v < 0) {
    *error = path + " has no video";
    return false;
  }
  info->path = path;
  info->length = ContainerLength(fmt.get());
  // The negated test also refuses NaN; a length over a day counts as unreadable, the same as no
  // length.
  if (!(info->length > 0) || info->length > kMaxPieceSeconds) {
    *error = "cannot tell how long " + path + " is";
    return false;
  }
  const AVStream* st = fmt->streams[v];
  info->width = st->codecpar->width;
  info->height = st->codecpar->height;
  // The average rate is used when it is known, and r_frame_rate otherwise; ExportVideo falls back
  // to 30/1 when both are unusable.
  info->rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  // Both sides must lie in 1..16384; a stream that reports no size is refused here, before any
  // decoding.
  if (info->width <= 0 || info->height <= 0 || info->width > 16384 || info->height > 16384) {
    *error = path + " has no picture size";
    return false;
  }
  return true;
}

// Decoded sound of the front, handed on with its time on the timeline.
class AudioSink {
 public:
  // CameraSource calls Take for each decoded sound frame with the frame's start on the timeline; a
  // false return stops Fetch with the error the sink set.
  virtual ~AudioSink() = default;
  virtual bool Take(const AVFrame* frame, double t, std::string* error) = 0;
};

// One camera's files as one stream of pictures on the timeline.
class CameraSource {
 public:
  // Must run before Start, Next or At. It copies the file list and allocates the two picture
  // frames, the packet and the sound frame, and returns false only when an allocation fails.
  bool Open(const std::vector<FileInfo>& files, int ordinal, int threads) {
    files_ = files;
    ordinal_ = ordinal;
    threads_ = threads;
    cur_.reset(av_frame_alloc());
    next_.reset(av_frame_alloc());
    pkt_.reset(av_packet_alloc());
    audioFrame_.reset(av_frame_alloc());
    return cur_ && next_ && pkt_ && audioFrame_;
  }
  void SetAudioSink(AudioSink* sink) { audio_ = sink; }
  bool Empty() const { return files_.empty(); }
  // The end of the last file on the timeline; files_ is in offset order because BuildTimeline
  // fills it that way.
  double End() const { return files_.empty() ? 0 : files_.back().offset + files_.back().length; }
  const FileInfo* File() const { return file_ >= 0 && file_ < int(files_.size()) ? &files_[file_] : nullptr; }
  // Whether a file of this camera spans t (a moment without one leaves a gap).
  bool Covers(double t) const {
    // upper_bound finds the first file that starts after t, so the one before it is the last that
    // starts at or before t. With files at 0 s and 120 s, each 60 s long, t = 90 finds the first
    // file, and 90 < 60 fails: a gap.
    auto after = std::upper_bound(files_.begin(), files_.end(), t,
                                  [](double v, const FileInfo& f) { return v < f.offset; });
    return after != files_.begin() && t < std::prev(after)->offset + std::prev(after)->length;
  }

  // Opens the file holding t and goes to the key picture at or before it.
  bool Start(double t, std::string* error) {
    // Picks the first file whose end lies past t, or the last file. With two 60-s files, t = 75
    // gives i = 1 and inFile = 15.
    int i = 0;
    while (i + 1 < int(files_.size()) && files_[i].offset + files_[i].length <= t) ++i;
    if (files_.empty()) return true;
    if (!OpenFile(i, error)) return false;
    const double inFile = t - files_[i].offset;
    // Within half a second of a file's start it decodes from the beginning. Otherwise the target
    // adds the container start back and is converted to the stream's time base; a backward seek
    // lands on the key picture at or before it, and the pictures before t are dropped later by the
    // callers.
    if (inFile > 0.5) {
      const AVStream* st = fmt_->streams[video_];
      const int64_t ts = av_rescale_q(std::llround(inFile * AV_TIME_BASE) + clip0_, AV_TIME_BASE_Q, st->time_base);
      av_seek_frame(fmt_.get(), video_, ts, AVSEEK_FLAG_BACKWARD);
      // Drops whatever the sound decoder holds, so no sound from before the jump reaches the sink.
      if (adec_) avcodec_flush_buffers(adec_.get());
    }
    return true;
  }

  // The next picture on the timeline into `next_`; false at the end (or on an error, set then).
  bool Fetch(double* t, std::string* error) {
    // Runs while a file is open or another follows. It receives first, reads a packet on EAGAIN
    // and closes the file on EOF; when the last file has closed the loop ends and false means the
    // end.
    while (fmt_ || file_ + 1 < int(files_.size())) {
      if (!fmt_) {
        if (!OpenFile(file_ + 1, error)) return false;
        continue;
      }
      int ret = avcodec_receive_frame(dec_.get(), next_.get());
      if (ret == 0) {
        // best_effort_timestamp is preferred, and a picture with no timestamp at all is dropped.
        // Its time is the file's offset plus the stream time minus the container start: offset 60,
        // pts 90000 at 1/90000 and start 0 give 61 s.
        const int64_t pts = next_->best_effort_timestamp != AV_NOPTS_VALUE ? next_->best_effort_timestamp : next_->pts;
        if (pts == AV_NOPTS_VALUE) {
          av_frame_unref(next_.get());
          continue;
        }
        *t = files_[file_].offset + pts * av_q2d(fmt_->streams[video_]->time_base) - clip0_ / double(AV_TIME_BASE);
        return true;
      }
      // The decoder is drained: the file closes and the next pass opens the following one.
      if (ret == AVERROR_EOF) {
        CloseFile();
        continue;
      }
      if (ret != AVERROR(EAGAIN)) {
        *error = "cannot decode " + files_[file_].path + ": " + AvErrorText(ret);
        return false;
      }
      // At the end of the file, or on a read error, the decoder gets a null packet and drains;
      // later receives return its last pictures and then EOF.
      ret = av_read_frame(fmt_.get(), pkt_.get());
      if (ret < 0) {
        // Further null packets after the drain has begun only return an error, which is ignored,
        // so looping back here until EOF is harmless.
        avcodec_send_packet(dec_.get(), nullptr);  // drain what is left
        if (adec_) DecodeAudio(nullptr, error);
        continue;
      }
      // OpenFile discards every other stream, so only picture packets and, with a sink, sound
      // packets should arrive here.
      if (pkt_->stream_index == video_) {
        ret = avcodec_send_packet(dec_.get(), pkt_.get());
        // A damaged packet costs its picture, not the export.
        (void)ret;
      } else if (adec_ && pkt_->stream_index == audioStream_) {
        if (!DecodeAudio(pkt_.get(), error)) {
          av_packet_unref(pkt_.get());
          return false;
        }
      }
      av_packet_unref(pkt_.get());
    }
    return false;
  }

  // The front: each picture in turn. Its frame is valid until the next call.
  const AVFrame* Next(double* t, std::string* error) {
    // The swap leaves the returned picture in cur_ and an empty next_ for the following Fetch; the
    // pointer stays the same object but its contents change on the next call.
    if (!Fetch(t, error)) return nullptr;
    std::swap(cur_, next_);
    av_frame_unref(next_.get());
    return cur_.get();
  }

  // The other cameras: the last picture at or before t, null where the camera has none.
  const AVFrame* At(double t, std::string* error) {
    // At or past the end of the last file the camera has nothing, and its state is left as it was.
    if (files_.empty() || t >= End()) return nullptr;
    if (!Covers(t)) {
      haveCur_ = false;  // after the gap, not the picture from before it
      return nullptr;
    }
    // A picture stamped up to 1 ms after t still counts as at or before t, which absorbs rounding
    // between the cameras' timestamps.
    const double slack = 1e-3;
    while (true) {
      // One picture is looked ahead: next_ holds a fetched picture that is not yet due. With
      // pictures at 0, 0.033 and 0.067 s, At(0.05) returns the 0.033 picture and keeps the 0.067
      // one waiting.
      if (!haveNext_ && !ended_) {
        haveNext_ = Fetch(&nextT_, error);
        if (!haveNext_) ended_ = true;
        // An error is told apart from the end only by the string being filled, so callers must
        // pass it in empty. Once ended_ is set it is never cleared, so no further fetch happens.
        if (!error->empty()) return nullptr;
      }
      // The source never seeks back, so the times passed to At must not decrease from call to
      // call.
      if (!haveNext_ || nextT_ > t + slack) break;
      std::swap(cur_, next_);
      av_frame_unref(next_.get());
      curT_ = nextT_;
      haveCur_ = true;
      haveNext_ = false;
    }
    return haveCur_ ? cur_.get() : nullptr;
  }

 private:
  // file_ is set before opening so the error texts of this method and of OpenDecoder name the file
  // even when opening fails.
  bool OpenFile(int i, std::string* error) {
    CloseFile();
    file_ = i;
    AVFormatContext* raw = nullptr;
    int ret = OpenCardInput(&raw, files_[i].path);
    if (ret < 0) {
      *error = "cannot open " + files_[i].path + ": " + AvErrorText(ret);
      return false;
    }
    fmt_.reset(raw);
    if ((ret = avformat_find_stream_info(fmt_.get(), nullptr)) < 0) {
      *error = "cannot read " + files_[i].path + ": " + AvErrorText(ret);
      return false;
    }
    video_ = NthVideoStream(fmt_.get(), ordinal_);
    if (video_ < 0) {
      *error = files_[i].path + " has no video";
      return false;
    }
    // The container start in AV_TIME_BASE units, subtracted from every timestamp so a file's first
    // picture lands at its offset; a negative or unknown start counts as 0.
    clip0_ = fmt_->start_time != AV_NOPTS_VALUE && fmt_->start_time > 0 ? fmt_->start_time : 0;
    // Every stream but the chosen picture stream is discarded, so the demuxer skips their packets;
    // the sound stream is let back in below when a sink is set.
    for (unsigned s = 0; s < fmt_->nb_streams; ++s)
      if (int(s) != video_) fmt_->streams[s]->discard = AVDISCARD_ALL;
    if (!OpenDecoder(fmt_->streams[video_], &dec_, error)) return false;
    if (audio_) {
      // The sound stream related to the chosen picture stream; a failed decoder only leaves adec_
      // null, so the file plays without sound.
      audioStream_ = av_find_best_stream(fmt_.get(), AVMEDIA_TYPE_AUDIO, -1, video_, nullptr, 0);
      if (audioStream_ >= 0) {
        fmt_->streams[audioStream_]->discard = AVDISCARD_DEFAULT;
        std::string ignored;
        // A sound that cannot be decoded leaves the picture alone.
        if (!OpenDecoder(fmt_->streams[audioStream_], &adec_, &ignored)) adec_.reset();
      }
    }
    return true;
  }

  // The context is built in a local and moved into *out only on success, so a failure leaves *out
  // as it was.
  bool OpenDecoder(const AVStream* st, CodecPtr* out, std::string* error) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
      *error = "no decoder for " + files_[file_].path;
      return false;
    }
    CodecPtr c(avcodec_alloc_context3(codec));
    if (!c || avcodec_parameters_to_context(c.get(), st->codecpar) < 0) {
      *error = "out of memory";
      return false;
    }
    // pkt_timebase lets the decoder give best_effort_timestamp in the stream's own units, which
    // Fetch and DecodeAudio rely on.
    c->pkt_timebase = st->time_base;
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      // Only picture decoders get the shared thread count; sound decoders keep FFmpeg's default.
      c->thread_count = threads_;
      c->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    const int ret = avcodec_open2(c.get(), codec, nullptr);
    if (ret < 0) {
      *error = "cannot decode " + files_[file_].path + ": " + AvErrorText(ret);
      return false;
    }
    *out = std::move(c);
    return true;
  }

  bool DecodeAudio(const AVPacket* pkt, std::string* error) {
    // A real packet the decoder refuses is dropped without ending the picture. With a null packet
    // the loop still runs and takes every frame the decoder held.
    if (avcodec_send_packet(adec_.get(), pkt) < 0 && pkt) return true;
    const AVRational tb = fmt_->streams[audioStream_]->time_base;
    while (avcodec_receive_frame(adec_.get(), audioFrame_.get()) == 0) {
      const int64_t pts = audioFrame_->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE) {
        // The same timeline formula as for pictures, in the sound stream's time base.
        const double t = files_[file_].offset + pts * av_q2d(tb) - clip0_ / double(AV_TIME_BASE);
        if (!audio_->Take(audioFrame_.get(), t, error)) {
          av_frame_unref(audioFrame_.get());
          return false;
        }
      }
      av_frame_unref(audioFrame_.get());
    }
    return true;
  }

  // Leaves fmt_ null, which Fetch reads as the sign to open the next file.
  void CloseFile() {
    dec_.reset();
    adec_.reset();
    fmt_.reset();
    audioStream_ = -1;
  }

  // The camera's files in timeline order, copied from the Timeline by Open.
  std::vector<FileInfo> files_;
  int ordinal_ = 0, threads_ = 0;
  // Index of the open file; -1 until the first one is opened.
  int file_ = -1;
  std::unique_ptr<AVFormatContext, FormatCloser> fmt_;
  CodecPtr dec_, adec_;
  int video_ = -1, audioStream_ = -1;
  // The open file's container start, subtracted from every timestamp.
  int64_t clip0_ = 0;
  FramePtr cur_, next_, audioFrame_;
  PacketPtr pkt_;
  AudioSink* audio_ = nullptr;
  // At's look-ahead state: whether cur_ and next_ hold pictures, and whether Fetch has reached the
  // end for good.
  bool haveCur_ = false, haveNext_ = false, ended_ = false;
  double curT_ = 0, nextT_ = 0;
};

// The output file: our own writes into the exclusive temporary file (FFmpeg never opens a path).
// The muxer reads its own file back when it moves the movie header to the front.
struct ReadBack {
  // The descriptor is shared with FdOutput, but pos is its own. pread leaves the descriptor's
  // offset alone, so reading back does not move the writing side.
  int fd = -1;
  int64_t pos = 0;
};
int ReadBackRead(void* opaque, uint8_t* buf, int size) {
  auto* r = static_cast<ReadBack*>(opaque);
  // Reads at the saved position and advances it by what was read.
  const ssize_t n = ::pread(r->fd, buf, static_cast<size_t>(size), static_cast<off_t>(r->pos));
  if (n < 0) return AVERROR(errno);
  // Zero bytes means the end of the file, which FFmpeg expects as AVERROR_EOF.
  if (n == 0) return AVERROR_EOF;
  r->pos += n;
  return static_cast<int>(n);
}
int64_t ReadBackSeek(void* opaque, int64_t offset, int whence) {
  auto* r = static_cast<ReadBack*>(opaque);
  struct stat st {};
  // AVSEEK_SIZE asks for the file size instead of a move; fstat answers it.
  if (whence & AVSEEK_SIZE) return ::fstat(r->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  // AVSEEK_FORCE is only a hint and is stripped before whence is compared.
  whence &= ~AVSEEK_FORCE;
  if (whence == SEEK_SET) r->pos = offset;
  else if (whence == SEEK_CUR) r->pos += offset;
  else if (whence == SEEK_END && ::fstat(r->fd, &st) == 0) r->pos = st.st_size + offset;
  else return AVERROR(EINVAL);
  return r->pos;
}
// Installed as the muxer's io_open. A write open is refused, so no second output can be created; a
// read open ignores the URL and reads this same descriptor from position 0. The ReadBack and the
// buffer belong to the context until CloseReadBack.
int OpenReadBack(AVFormatContext* s, AVIOContext** pb, const char*, int flags, AVDictionary**) {
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
  auto* out = static_cast<FdOutput*>(s->opaque);
  auto* r = new ReadBack{out->fd, 0};
  constexpr int kBuffer = 1 << 16;
  auto* buf = static_cast<unsigned char*>(av_malloc(kBuffer));
  *pb = buf ? avio_alloc_context(buf, kBuffer, 0, r, ReadBackRead, nullptr, ReadBackSeek) : nullptr;
  if (!*pb) {
    av_free(buf);
    delete r;
    return AVERROR(ENOMEM);
  }
  return 0;
}
// Frees what OpenReadBack made. The buffer is taken from pb->buffer, the one the context holds at
// its end.
int CloseReadBack(AVFormatContext*, AVIOContext* pb) {
  if (!pb) return 0;
  delete static_cast<ReadBack*>(pb->opaque);
  av_freep(&pb->buffer);
  avio_context_free(&pb);
  return 0;
}

// The front's sound as AAC: converted to the encoder's sample format, in frames of its size, trimmed
// to the piece. Times on the piece are counted in samples, so files follow one another without gaps.
class AacWriter : public AudioSink {
 public:
  // from and to are the piece's bounds on the timeline; sound outside them is dropped in Take.
  AacWriter(AVFormatContext* mux, double from, double to) : mux_(mux), from_(from), to_(to) {}

  // Adds the sound stream to the muxer, so it must run before the header is written; it must also
  // succeed before Take or Drain is used.
  bool Init(const AVCodecParameters* source, std::string* error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) {
      *error = "no AAC encoder";
      return false;
    }
    enc_.reset(avcodec_alloc_context3(codec));
    if (!enc_) return false;
    enc_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // The source's rate is kept when it lies in 1..192000 Hz, otherwise 48000 Hz.
    enc_->sample_rate = source->sample_rate > 0 && source->sample_rate <= 192000 ? source->sample_rate : 48000;
    // Two or more source channels give stereo, fewer give mono; the bit rate is 64000 per channel,
    // so stereo is 128000.
    if (source->ch_layout.nb_channels >= 2) av_channel_layout_default(&enc_->ch_layout, 2);
    else av_channel_layout_default(&enc_->ch_layout, 1);
    enc_->bit_rate = enc_->ch_layout.nb_channels * 64000;
    // A time base of one sample, so pts counts samples.
    enc_->time_base = {1, enc_->sample_rate};
    if (mux_->oformat->flags & AVFMT_GLOBALHEADER) enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int ret = avcodec_open2(enc_.get(), codec, nullptr);
    if (ret < 0) {
      *error = "cannot encode the sound: " + AvErrorText(ret);
      return false;
    }
    stream_ = avformat_new_stream(mux_, nullptr);
    if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, enc_.get()) < 0) return false;
    stream_->time_base = enc_->time_base;
    // Starts with room for four encoder frames; av_audio_fifo_write grows it when more is queued.
    fifo_.reset(av_audio_fifo_alloc(enc_->sample_fmt, enc_->ch_layout.nb_channels, 4 * enc_->frame_size));
    frame_.reset(av_frame_alloc());
    pkt_.reset(av_packet_alloc());
    if (!fifo_ || !frame_ || !pkt_) return false;
    // frame_ gets its buffer once, sized for a full encoder frame, and Drain reuses it for every
    // frame.
    frame_->nb_samples = enc_->frame_size;
    frame_->format = enc_->sample_fmt;
    frame_->sample_rate = enc_->sample_rate;
    if (av_channel_layout_copy(&frame_->ch_layout, &enc_->ch_layout) < 0 || av_frame_get_buffer(frame_.get(), 0) < 0)
      return false;
    return true;
  }
  int StreamIndex() const { return stream_ ? stream_->index : -1; }

  bool Take(const AVFrame* in, double t, std::string* error) override {
    // A frame with no samples or no rate is ignored without an error.
    if (in->nb_samples <= 0 || in->sample_rate <= 0) return true;
    // The resampler is rebuilt only when the input's format, rate or layout changes, for example
    // when a later file was recorded at another rate.
    if (!swr_ || in->format != inFormat_ || in->sample_rate != inRate_ ||
        av_channel_layout_compare(&in->ch_layout, &inLayout_) != 0) {
      SwrContext* raw = nullptr;
      if (swr_alloc_set_opts2(&raw, &enc_->ch_layout, enc_->sample_fmt, enc_->sample_rate,
                              const_cast<AVChannelLayout*>(&in->ch_layout), static_cast<AVSampleFormat>(in->format),
                              in->sample_rate, 0, nullptr) < 0 ||
          swr_init(raw) < 0) {
        swr_free(&raw);
        return true;  // a sound we cannot convert is left out
      }
      swr_.reset(raw);
      inFormat_ = in->format;
      inRate_ = in->sample_rate;
      av_channel_layout_uninit(&inLayout_);
      av_channel_layout_copy(&inLayout_, &in->ch_layout);
    }
    // The frame's span on the timeline; a frame lying wholly outside [from, to) is dropped before
    // conversion.
    const double end = t + in->nb_samples / double(in->sample_rate);
    if (end <= from_ || t >= to_) return true;
    // Converted into scratch that grows only when a frame is longer than any before it.
    const int room = swr_get_out_samples(swr_.get(), in->nb_samples);
    if (room > scratchSamples_) {
      if (scratch_) av_freep(&scratch_[0]);
      av_freep(&scratch_);
      if (av_samples_alloc_array_and_samples(&scratch_, nullptr, enc_->ch_layout.nb_channels, room, enc_->sample_fmt,
                                             0) < 0)
        return false;
      scratchSamples_ = room;
    }
    const int n =
        swr_convert(swr_.get(), scratch_, room, const_cast<const uint8_t**>(in->extended_data), in->nb_samples);
    if (n <= 0) return true;
    // skip and take are counted in output samples. With from = 10 and a frame at t = 9.98 holding
    // 1024 samples at 48000 Hz, the end is about 10.00133, so skip = 960 and take = 64; both are
    // then clamped to what swr_convert gave.
    int skip = t < from_ ? static_cast<int>(std::lround((from_ - t) * enc_->sample_rate)) : 0;
    int take = static_cast<int>(std::lround((std::min(end, to_) - std::max(t, from_)) * enc_->sample_rate));
    skip = std::clamp(skip, 0, n);
    take = std::clamp(take, 0, n - skip);
    if (take == 0) return true;
    // Room for up to 8 planes, though the encoder here has one or two channels.
    uint8_t* planes[8];
    const int channels = std::min(enc_->ch_layout.nb_channels, 8);
    // Each plane is planar float (FLTP), so skipping means moving skip floats into it.
    for (int c = 0; c < channels; ++c) planes[c] = scratch_[c] + skip * sizeof(float);
    (void)error;
    // Take runs on the front's decoding thread while Drain runs on the encoding thread, so the
    // queue is locked on both sides.
    std::lock_guard<std::mutex> lock(fifoMutex_);
    // Succeeds only when every sample taken was queued.
    return av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes), take) >= take;
  }

  // Encodes what is left, including a last short frame, then flushes the encoder with a null
  // frame; without a sound stream there is nothing to do.
  bool Finish(std::string* error) {
    if (!enc_) return true;
    if (!Drain(true, error)) return false;
    return Encode(nullptr, error);
  }

  ~AacWriter() override {
    if (scratch_) av_freep(&scratch_[0]);
    av_freep(&scratch_);
    av_channel_layout_uninit(&inLayout_);
  }

  // Encodes whole frames of what was taken (all of it at the end). On the encoding thread.
  bool Drain(bool all, std::string* error) {
    while (true) {
      // The encoder may still hold a reference to the previous frame's buffer, so writable space
      // is made before filling it again.
      if (av_frame_make_writable(frame_.get()) < 0) return false;
      int n = 0;
      {
        std::lock_guard<std::mutex> lock(fifoMutex_);
        const int have = av_audio_fifo_size(fifo_.get());
        // Stops at less than a full frame, unless `all` is set and some samples remain.
        if (have < enc_->frame_size && !(all && have > 0)) break;
        n = std::min(have, enc_->frame_size);
        av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame_->data), n);
      }
      frame_->nb_samples = n;
      // The pts is the count of samples already sent, so successive frames abut whatever times the
      // input carried.
      frame_->pts = samples_;
      samples_ += n;
      if (!Encode(frame_.get(), error)) return false;
      // Restores the full size that the next read and make_writable expect.
      frame_->nb_samples = enc_->frame_size;
    }
    return true;
  }

 private:
  // A null frame flushes the encoder; EOF from a repeated flush is accepted.
  bool Encode(const AVFrame* f, std::string* error) {
    int ret = avcodec_send_frame(enc_.get(), f);
    if (ret < 0 && ret != AVERROR_EOF) {
      *error = "cannot encode the sound: " + AvErrorText(ret);
      return false;
    }
    while ((ret = avcodec_receive_packet(enc_.get(), pkt_.get())) == 0) {
      // The muxer may have changed the stream's time base when the header was written, so each
      // packet is rescaled.
      av_packet_rescale_ts(pkt_.get(), enc_->time_base, stream_->time_base);
      pkt_->stream_index = stream_->index;
      if ((ret = av_interleaved_write_frame(mux_, pkt_.get())) < 0) {
        *error = AvErrorText(ret);
        return false;
      }
    }
    return true;
  }

 private:
  AVFormatContext* mux_;
  double from_, to_;
  CodecPtr enc_;
  AVStream* stream_ = nullptr;
  std::unique_ptr<SwrContext, SwrFree> swr_;
  std::mutex fifoMutex_;  // the front's thread fills the queue, the encoding thread empties it
  std::unique_ptr<AVAudioFifo, FifoFree> fifo_;
  FramePtr frame_;
  PacketPtr pkt_;
  int inFormat_ = -1, inRate_ = 0;
  AVChannelLayout inLayout_{};
  uint8_t** scratch_ = nullptr;
  int scratchSamples_ = 0;
  int64_t samples_ = 0;
};

// A result carrying only the error; every other field keeps its default.
ExportResult Fail(std::string what) {
  ExportResult r;
  r.error = std::move(what);
  return r;
}

// Compares device and inode, so hard links and other spellings of one path match; a path that
// cannot be stat'ed never matches.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Makes the picture's place in a cell black where the camera's picture does not reach.
void Letterbox(const Picture& p, Box cell, Box fit) {
  // Top and bottom strips span the whole cell width, side strips only the fitted height. A 960x720
  // picture in a 1280x720 cell at x = 160 gets two 160-wide side strips.
  if (fit.y > cell.y) FillBox(p, {cell.x, cell.y, cell.w, fit.y - cell.y}, kBlack);
  if (fit.y + fit.h < cell.y + cell.h)
    FillBox(p, {cell.x, fit.y + fit.h, cell.w, cell.y + cell.h - fit.y - fit.h}, kBlack);
  if (fit.x > cell.x) FillBox(p, {cell.x, fit.y, fit.x - cell.x, fit.h}, kBlack);
  if (fit.x + fit.w < cell.x + cell.w)
    FillBox(p, {fit.x + fit.w, fit.y, cell.x + cell.w - fit.x - fit.w, fit.h}, kBlack);
}

// Flips the box left to right. Luma is done row by row, and the two 4:2:0 chroma planes are done
// at half the coordinates, which keeps them aligned when the box edges are even.
void Mirror(const Picture& p, Box b) {
  for (int y = b.y; y < b.y + b.h; ++y)
    std::reverse(p.plane[0] + y * p.stride[0] + b.x, p.plane[0] + y * p.stride[0] + b.x + b.w);
  for (int c = 1; c <= 2; ++c)
    for (int y = b.y / 2; y < (b.y + b.h) / 2; ++y)
      std::reverse(p.plane[c] + y * p.stride[c] + b.x / 2, p.plane[c] + y * p.stride[c] + (b.x + b.w) / 2);
}

// Fills the cell dark grey and centres the camera's name in it. The label scale shrinks until the
// name plus 4 units fits the cell's width, but never below 1.
void DarkPlace(const Picture& p, Box cell, int camera, int scale) {
  FillBox(p, cell, kDarkGrey);
  const char* name = CameraName(camera);
  const int s = std::max(1, std::min(scale, cell.w / (TextWidth(name, 1) + 4)));
  const Box label = LabelBox(0, 0, name, s);
  DrawLabel(p, cell.x + (cell.w - label.w) / 2, cell.y + (cell.h - label.h) / 2, name, s);
}

// Truncates, clears the low bit and never goes below 2: 719.9 gives 718 and 1.5 gives 2.
int Even(double v) { return std::max(2, static_cast<int>(v) & ~1); }

}  // namespace

// Exact lowercase words only; anything else gives no value.
std::optional<Layout> ParseLayout(std::string_view w) {
  if (w == "front") return Layout::kFront;
  if (w == "pip") return Layout::kPip;
  if (w == "side") return Layout::kSide;
  if (w == "stack") return Layout::kStack;
  if (w == "grid") return Layout::kGrid;
  if (w == "cross") return Layout::kCross;
  return std::nullopt;
}
std::optional<OutputSize> ParseOutputSize(std::string_view w) {
  if (w == "1080") return OutputSize::k1080;
  if (w == "720") return OutputSize::k720;
  if (w == "source") return OutputSize::kSource;
  return std::nullopt;
}
std::optional<Quality> ParseQuality(std::string_view w) {
  if (w == "fast") return Quality::kFast;
  if (w == "balanced") return Quality::kBalanced;
  if (w == "small") return Quality::kSmall;
  return std::nullopt;
}
// Indexed by the enumerator's value, so the order of the names must match Layout's.
const char* LayoutName(Layout l) {
  static const char* const kNames[] = {"front", "pip", "side", "stack", "grid", "cross"};
  return kNames[static_cast<int>(l)];
}

// A preset and a CRF for libx264, where a lower CRF keeps more quality. kBalanced leaves the
// switch and gets "medium" at 21.
EncoderChoice EncoderFor(Quality q) {
  switch (q) {
    case Quality::kFast: return {"veryfast", 23};
    case Quality::kSmall: return {"slow", 26};
    case Quality::kBalanced: break;
  }
  return {"medium", 21};
}

// Index 0..3 follows the order of the cameras in Timeline; any other index gives a generic name.
const char* CameraName(int camera) {
  static const char* const kNames[] = {"FRONT", "REAR", "LEFT", "RIGHT"};
  return camera >= 0 && camera < 4 ? kNames[camera] : "CAMERA";
}

// Fits the width first and derives the height; if that is too tall, it fits the height instead. A
// 1440x1080 picture in a 960x540 cell gives 720x540 at x = 120, centred with even offsets.
Box FitInto(Box cell, int w, int h) {
  if (w <= 0 || h <= 0) return cell;
  int fw = cell.w, fh = Even(double(cell.w) * h / w);
  if (fh > cell.h) {
    fh = cell.h;
    fw = Even(double(cell.h) * w / h);
  }
  return {cell.x + ((cell.w - fw) / 2 & ~1), cell.y + ((cell.h - fh) / 2 & ~1), fw, fh};
}

// Works out a cols x rows grid of equal cells from the front's size. k shrinks or grows the grid
// to fit 1920x1080 or 1280x720, and a source-sized output keeps k = 1. For a 2x2 grid from
// 2560x1440, k = min(1920/5120, 1080/2880) = 0.375, giving 960x540 cells and a 1920x1080 output.
Geometry LayoutGeometry(Layout layout, OutputSize size, int fw, int fh) {
  Geometry g;
  fw = std::max(2, fw);
  fh = std::max(2, fh);
  int cols = 1, rows = 1;
  switch (layout) {
    case Layout::kFront:
    case Layout::kPip: break;
    case Layout::kSide: cols = 2; break;
    case Layout::kStack: rows = 2; break;
    case Layout::kGrid: cols = rows = 2; break;
    case Layout::kCross: cols = 3, rows = 2; break;
  }
  double k = 1;
  if (size != OutputSize::kSource) {
    const double boxW = size == OutputSize::k1080 ? 1920 : 1280, boxH = size == OutputSize::k1080 ? 1080 : 720;
    k = std::min(boxW / (cols * double(fw)), boxH / (rows * double(fh)));
  }
  const int cw = Even(fw * k), ch = Even(fh * k);
  g.width = cw * cols;
  g.height = ch * rows;
  switch (layout) {
    case Layout::kFront: g.cell[0] = {0, 0, cw, ch}; break;
    case Layout::kPip: {
      g.cameras = 2;
      g.cell[0] = {0, 0, cw, ch};
      // The inset is a third of the width with the front's aspect, placed in the top right. It is
      // set in from the right by the margin and down by the margin plus 14 read-out scale units,
      // all rounded to even.
      const int margin = 2 * ReadoutScale(ch) & ~1;
      const int pw = Even(cw / 3.0), ph = Even(double(pw) * ch / cw);
      g.cell[1] = {(cw - pw - margin) & ~1, std::max(0, margin + ReadoutScale(ch) * 14) & ~1, pw, ph};
      break;
    }
    case Layout::kSide:
      g.cameras = 2;
      g.cell[0] = {0, 0, cw, ch};
      g.cell[1] = {cw, 0, cw, ch};
      break;
    case Layout::kStack:
      g.cameras = 2;
      g.cell[0] = {0, 0, cw, ch};
      g.cell[1] = {0, ch, cw, ch};
      break;
    case Layout::kGrid:
      g.cameras = 4;
      g.cell[0] = {0, 0, cw, ch};
      g.cell[1] = {cw, 0, cw, ch};
      g.cell[2] = {0, ch, cw, ch};
      g.cell[3] = {cw, ch, cw, ch};
      break;
    case Layout::kCross:
      // Front on top in the middle; left repeater, back, right repeater below, as the window has them.
      g.cameras = 4;
      // cell[c] stays indexed by camera while the places are rearranged on screen; the two top
      // corners are left for the blanks.
      g.cell[0] = {cw, 0, cw, ch};
      g.cell[2] = {0, ch, cw, ch};
      g.cell[1] = {cw, ch, cw, ch};
      g.cell[3] = {2 * cw, ch, cw, ch};
      // The blanks are filled black by the front's thread after it places its picture.
      g.blanks = 2;
      g.blank[0] = {0, 0, cw, ch};
      g.blank[1] = {2 * cw, 0, cw, ch};
      break;
  }
  return g;
}

// Replaces the extension only when the last dot falls in the file name and is not its first
// character. "out/trip.mp4" gives "out/trip.gpx", and "out/.mp4" gives "out/.mp4.gpx".
std::string GpxNameFor(const std::string& output) {
  const size_t slash = output.find_last_of('/');
  const size_t dot = output.find_last_of('.');
  // `dot > slash + 1` refuses a dot in a folder name as well as a dot that starts the file name.
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExt ? output.substr(0, dot) : output) + ".gpx";
}

namespace {

// Files per camera in the order front, rear, ch2, ch3. rearOrdinal picks the rear's picture
// stream, and end is where the last front file ends.
struct Timeline {
  std::vector<FileInfo> cams[4];
  int rearOrdinal = 0;
  double end = 0;
};

// Front files are laid back to back from 0. Every other camera's i-th file starts where the
// front's i-th starts, and files past the front's count follow their predecessor back to back.
bool BuildTimeline(const ExportRequest& rq, Timeline* tl, std::string* error) {
  const std::vector<std::string>* lists[4] = {&rq.front, &rq.rear, &rq.ch2, &rq.ch3};
  if (rq.front.empty()) {
    *error = "no front file";
    return false;
  }
  for (int c = 0; c < 4; ++c) {
    if (lists[c]->size() > size_t(kMaxFiles)) {
      *error = "too many files";
      return false;
    }
    // `at` restarts for each camera and follows that camera's own files once they outnumber the
    // front's.
    double at = 0;
    for (size_t i = 0; i < lists[c]->size(); ++i) {
      const std::string& path = (*lists[c])[i];
      // The other cameras line up with the front file by file: the i-th starts with the i-th front
      // file, and an empty name keeps that place dark instead of moving the later files earlier.
      if (c > 0 && i < tl->cams[0].size()) at = tl->cams[0][i].offset;
      // An empty name is allowed for the other cameras only; for the front it fails the stat
      // below.
      if (c > 0 && path.empty()) {
        if (i < tl->cams[0].size()) at += tl->cams[0][i].length;
        continue;
      }
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0) {
        *error = "no such file: " + path;
        return false;
      }
      if (!S_ISREG(st.st_mode)) {
        *error = "not a regular file: " + path;
        return false;
      }
      FileInfo info;
      // Each given file is probed for its first picture stream.
      if (!Probe(path, 0, &info, error)) return false;
      info.offset = at;
      at += info.length;
      // Only front files carry a clock start; the export's times and clock stamps are read from
      // them.
      if (c == 0) info.clockMs = ClipClockStartMs(path);
      tl->cams[c].push_back(info);
    }
  }
  // The card's own camera keeps the rear as the front file's second picture stream.
  if (tl->cams[1].empty() && rq.layout != Layout::kFront) {
    // One front file without a second picture stream drops the whole fallback, so the rear stays
    // empty and is drawn dark.
    std::vector<FileInfo> rear;
    std::string ignored;
    for (const FileInfo& f : tl->cams[0]) {
      FileInfo info;
      if (!Probe(f.path, 1, &info, &ignored)) {
        rear.clear();
        break;
      }
      // The front's offset and length are used, so the rear lines up with it exactly.
      info.offset = f.offset;
      info.length = f.length;
      rear.push_back(info);
    }
    if (!rear.empty()) {
      tl->cams[1] = rear;
      tl->rearOrdinal = 1;
    }
  }
  // The front list is known to be non-empty, so back() is valid.
  tl->end = tl->cams[0].back().offset + tl->cams[0].back().length;
  return true;
}

// Empty when the range is fine. A negative `to` means up to the end.
std::string CheckRange(const ExportRequest& rq, double end) {
  if (!std::isfinite(rq.from) || rq.from < 0) return "--from must be a time of 0 s or later";
  // The negated test also refuses a NaN `to`.
  if (rq.to >= 0 && !(rq.to > rq.from)) return "--to must come after --from";
  if (rq.from >= end) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "the range starts past the end (the files last %.3f s)", end);
    return buf;
  }
  // Half a picture of slack: a length read from a header rounds.
  if (rq.to >= 0 && rq.to > end + 0.02) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "the range ends past the end (the files last %.3f s)", end);
    return buf;
  }
  return {};
}

// Empty when the output may be written. The output and its GPX name must not be any input, the
// folder must exist and be writable, and existing files are refused unless replace is set.
std::string CheckOutput(const ExportRequest& rq) {
  if (rq.output.empty()) return "no output file";
  const std::string name = BaseName(rq.output);
  if (name.empty() || name == "." || name == "..") return "the output needs a file name";
  // Inputs that do not exist never match, so empty names in the lists pass.
  const std::vector<std::string>* lists[4] = {&rq.front, &rq.rear, &rq.ch2, &rq.ch3};
  for (const auto* list : lists)
    for (const std::string& in : *list)
      if (SameFile(in, rq.output) || SameFile(in, GpxNameFor(rq.output)))
        return "the output " + rq.output + " is one of the inputs";
  const std::string folder = Folder(rq.output);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "no such folder: " + folder;
  if (::access(folder.c_str(), W_OK) != 0) return "cannot write into " + folder + ": " + std::strerror(errno);
  if (!rq.replace) {
    // lstat, so a symlink at the name counts as existing even when its target is gone.
    if (::lstat(rq.output.c_str(), &st) == 0) return rq.output + " exists (replace it only when asked)";
    if (rq.gpx && ::lstat(GpxNameFor(rq.output).c_str(), &st) == 0)
      return GpxNameFor(rq.output) + " exists (replace it only when asked)";
  }
  return {};
}

// ".name." : hidden while it is written, and named after what it becomes.
std::string TempPrefix(const std::string& name) {
  // Only the first 200 characters of the name are used.
  std::string prefix(1, '.');
  prefix.append(name, 0, 200);
  prefix += '.';
  return prefix;
}

// Writes `text` under `name` in the folder through an exclusive temporary file.
bool WriteBeside(int dir, const std::string& name, const std::string& text, bool replace, std::string* error) {
  // The text goes into a fresh exclusive temporary file that takes the name only after it has been
  // written, synced and closed.
  std::string temp;
  int err = 0;
  cardguard::Fd f = cardguard::CreateExclusive(dir, TempPrefix(name), ".part", &temp, &err);
  if (!f) {
    *error = std::strerror(err);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(f.get(), text.data() + done, text.size() - done);
    // An interrupted write is retried; a write of zero bytes counts as EIO.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = std::strerror(n < 0 ? errno : EIO);
      ::unlinkat(dir, temp.c_str(), 0);
      return false;
    }
    done += size_t(n);
  }
  // umask can only be read by setting it, so it is set to 0 and restored at once; the file then
  // gets 0666 minus the mask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(f.get(), 0666 & ~mask);
  // The data is synced before the rename, so the name never points at a file whose contents are
  // not yet on disk.
  const bool synced = ::fsync(f.get()) == 0;
  // With replace an existing file is overwritten; without it, RENAME_NOREPLACE fails if the name
  // appeared after CheckOutput. The temporary file is removed on any failure.
  if (!synced || ::close(f.release()) != 0 ||
      (replace ? ::renameat(dir, temp.c_str(), dir, name.c_str())
               : ::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE)) != 0) {
    *error = std::strerror(errno);
    ::unlinkat(dir, temp.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace

// Runs the same checks ExportVideo runs first, writing nothing; empty means the request is
// acceptable.
std::string CheckRequest(const ExportRequest& rq) {
  Timeline tl;
  std::string error;
  if (!BuildTimeline(rq, &tl, &error)) return error;
  if (std::string e = CheckRange(rq, tl.end); !e.empty()) return e;
  return CheckOutput(rq);
}

// On success the result carries the sizes, counts, output name and speed; on failure it carries
// the error, and `cancelled` is set when the progress callback asked to stop.
ExportResult ExportVideo(const ExportRequest& rq) {
  const auto started = std::chrono::steady_clock::now();
  Timeline tl;
  std::string error;
  if (!BuildTimeline(rq, &tl, &error)) return Fail(error);
  if (std::string e = CheckRange(rq, tl.end); !e.empty()) return Fail(e);
  if (std::string e = CheckOutput(rq); !e.empty()) return Fail(e);
  const double from = rq.from;
  // A negative `to` means the end of the front, and a later `to` is cut to it.
  const double to = rq.to >= 0 ? std::min(rq.to, tl.end) : tl.end;
  if (to - from > kMaxPieceSeconds) return Fail("the piece is longer than a day");

  const FileInfo& first = tl.cams[0].front();
  const Geometry geo = LayoutGeometry(rq.layout, rq.size, first.width, first.height);
  // The first front file's rate is used; unknown rates or rates over 240 fall back to 30 pictures
  // a second.
  AVRational rate =
      first.rate.num > 0 && first.rate.den > 0 && av_q2d(first.rate) <= 240 ? first.rate : AVRational{30, 1};
  const double fps = av_q2d(rate);

  // The records of the piece, read once.
  Telemetry telemetry;
  // Records are read from every front file, not only those inside the range; the motion track, the
  // painter and the GPX each pick out the range.
  for (const FileInfo& f : tl.cams[0]) AppendClipTelemetry(f.path, f.length, f.offset, &telemetry);

  // The temporary file, made before any work so an unwritable folder says so at once.
  const std::string folder = Folder(rq.output), name = BaseName(rq.output);
  // The folder is held open so the temporary file, the renames and the removals all act in this
  // one folder.
  const cardguard::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return Fail("cannot write into " + folder + ": " + std::strerror(errno));
  std::string temp;
  int err = 0;
  cardguard::Fd file = cardguard::CreateExclusive(dir.get(), TempPrefix(name), ".part", &temp, &err);
  if (!file) return Fail("cannot write into " + folder + ": " + std::strerror(err));
  // `out` carries the descriptor to FdOutputWrite and FdOutputSeek and, through mux->opaque, to
  // OpenReadBack.
  FdOutput out{file.get(), 0, rq.failWritesAfter};

  std::unique_ptr<AVFormatContext, MuxerFree> mux;
  // Frees the muxer first, then closes the file and removes the temporary name, so no later write
  // reaches a deleted file.
  auto abandon = [&](std::string what, bool cancelled = false) {
    mux.reset();
    file = cardguard::Fd();
    ::unlinkat(dir.get(), temp.c_str(), 0);
    ExportResult r = Fail(std::move(what));
    r.cancelled = cancelled;
    return r;
  };

  AVFormatContext* rawMux = nullptr;
  // Only the MP4 muxer is made; nothing here opens a path.
  int ret = avformat_alloc_output_context2(&rawMux, nullptr, "mp4", nullptr);
  if (ret < 0 || !rawMux) return abandon("cannot make an MP4 file: " + AvErrorText(ret));
  mux.reset(rawMux);
  constexpr int kIoBuffer = 1 << 18;
  auto* iobuf = static_cast<unsigned char*>(av_malloc(kIoBuffer));
  // Writing with no read callback; the seek callback lets the muxer go back to patch what it has
  // written.
  mux->pb = iobuf ? avio_alloc_context(iobuf, kIoBuffer, 1, &out, nullptr, FdOutputWrite, FdOutputSeek) : nullptr;
  if (!mux->pb) {
    av_free(iobuf);
    return abandon("out of memory");
  }
  // AVFMT_FLAG_CUSTOM_IO marks pb as the caller's, so avformat does not close it itself.
  mux->flags |= AVFMT_FLAG_CUSTOM_IO;
  mux->opaque = &out;
  // Any further file the muxer opens, such as its faststart read-back, comes through OpenReadBack
  // to this same descriptor.
  mux->io_open = OpenReadBack;
  mux->io_close2 = CloseReadBack;
  mux->url = av_strdup(temp.c_str());

  // The picture encoder.
  const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
  // Only libx264 is used; without it the export stops before writing anything.
  if (!x264) return abandon("no H.264 encoder (libx264) in this FFmpeg");
  CodecPtr enc(avcodec_alloc_context3(x264));
  if (!enc) return abandon("out of memory");
  enc->width = geo.width;
  enc->height = geo.height;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  // A time base of one picture, so pts counts pictures.
  enc->time_base = av_inv_q(rate);
  enc->framerate = rate;
  enc->sample_aspect_ratio = {1, 1};
  enc->thread_count = rq.threads;
  if (mux->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const EncoderChoice choice = EncoderFor(rq.quality);
  // preset and crf are private encoder options and must be set before avcodec_open2.
  av_opt_set(enc->priv_data, "preset", choice.preset, 0);
  av_opt_set_double(enc->priv_data, "crf", choice.crf, 0);
  if ((ret = avcodec_open2(enc.get(), x264, nullptr)) < 0)
    return abandon("cannot start the H.264 encoder: " + AvErrorText(ret));
  AVStream* vst = avformat_new_stream(mux.get(), nullptr);
  if (!vst || avcodec_parameters_from_context(vst->codecpar, enc.get()) < 0) return abandon("out of memory");
  vst->time_base = enc->time_base;
  vst->avg_frame_rate = rate;

  // The sound: the front's, when it has one.
  std::unique_ptr<AacWriter> aac;
  {
    // The sound is taken from the first front file's format. Without sound, or if Init fails, the
    // MP4 has no sound stream.
    AVFormatContext* probe = nullptr;
    if (OpenCardInput(&probe, first.path) >= 0) {
      std::unique_ptr<AVFormatContext, FormatCloser> p(probe);
      if (avformat_find_stream_info(p.get(), nullptr) >= 0) {
        // The sound stream related to the first picture stream.
        const int a = av_find_best_stream(p.get(), AVMEDIA_TYPE_AUDIO, -1, NthVideoStream(p.get(), 0), nullptr, 0);
        if (a >= 0) {
          aac = std::make_unique<AacWriter>(mux.get(), from, to);
          std::string why;
          if (!aac->Init(p->streams[a]->codecpar, &why)) aac.reset();
        }
      }
    }
  }

  // The motion track: the piece's records, times from its start.
  const std::vector<FileInfo>& fronts = tl.cams[0];
  // Maps a piece time to the camera clock from the last front file starting at or before t, giving
  // kNoClock when that file has no clock.
  std::vector<CammSample> camm = BuildCammSamples(telemetry, from, to, [&fronts](double t) -> int64_t {
    const FileInfo* at = &fronts.front();
    for (const FileInfo& f : fronts)
      if (f.offset <= t) at = &f;
    return at->clockMs == kNoClock ? kNoClock : at->clockMs + std::llround((t - at->offset) * 1000);
  });
  AVStream* dst = nullptr;
  if (!camm.empty()) {
    dst = avformat_new_stream(mux.get(), nullptr);
    if (!dst) return abandon("out of memory");
    dst->codecpar->codec_type = AVMEDIA_TYPE_DATA;
    dst->codecpar->codec_id = AV_CODEC_ID_BIN_DATA;
    // The MP4 muxer writes timed metadata of this tag; its sample entry becomes `camm` afterwards.
    dst->codecpar->codec_tag = MKTAG('g', 'p', 'm', 'd');
    dst->time_base = {1, kCammTimescale};
  }

  // The camera clock at the piece's start, as the movie's creation time.
  const FileInfo* clockFile = &tl.cams[0].front();
  // The last front file starting at or before `from` gives the clock.
  for (const FileInfo& f : tl.cams[0])
    if (f.offset <= from) clockFile = &f;
  if (clockFile->clockMs != kNoClock) {
    char iso[40];
    const int64_t ms = clockFile->clockMs + std::llround((from - clockFile->offset) * 1000);
    FormatClock(ms, iso, sizeof iso);
    std::string s(iso);
    // The separator after the date becomes 'T', and the first 19 characters plus 'Z' form the
    // creation time.
    s[10] = 'T';
    av_dict_set(&mux->metadata, "creation_time", (s.substr(0, 19) + "Z").c_str(), 0);
  }
  AVDictionary* opts = nullptr;
  // faststart moves the movie header to the front after the trailer, which reads the file back
  // through OpenReadBack.
  av_dict_set(&opts, "movflags", "+faststart", 0);
  ret = avformat_write_header(mux.get(), &opts);
  av_dict_free(&opts);
  if (ret < 0) return abandon("cannot write " + rq.output + ": " + AvErrorText(ret));

  // The sources.
  // Every camera is decoded on a thread of its own, so the threads asked for are shared out among
  // the decoders: more frame threads would only contend with the cameras' and the encoder's threads
  // and cost their hand-overs (a grid on two cores decodes each camera on one thread).
  const int cores = rq.threads > 0 ? rq.threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // Eight threads for a grid of four cameras give each decoder two; rq.threads of 0 means the
  // hardware's count.
  const int decoderThreads = std::max(1, cores / geo.cameras);
  CameraSource cams[4];
  for (int c = 0; c < 4; ++c) {
    // All four sources are opened, even when the layout uses fewer; a camera with no files is
    // simply empty.
    if (!cams[c].Open(tl.cams[c], c == 1 ? tl.rearOrdinal : 0, decoderThreads)) return abandon("out of memory");
  }
  // Sound is taken only from the front's decoding.
  if (aac) cams[0].SetAudioSink(aac.get());
  // Only the layout's cameras are started, and only their threads run.
  for (int c = 0; c < geo.cameras; ++c)
    if (!cams[c].Start(from, &error)) return abandon(error);

  PacketPtr pkt(av_packet_alloc());
  if (!pkt) return abandon("out of memory");
  // Each camera is decoded and scaled on a thread of its own, straight into its place in a canvas, up
  // to kSlots pictures ahead of the encoder (this thread), which draws the read-outs over the finished
  // canvas and encodes it. The canvases go round; nothing is allocated per picture.
  constexpr int kSlots = 4;
  // picture owns the buffers, canvas points into them, and t and clockMs belong to the front
  // picture that fills the slot.
  struct Slot {
    FramePtr picture;
    Picture canvas;
    double t = 0;
    int64_t clockMs = kNoClock;
  };
  Slot slots[kSlots];
  for (Slot& slot : slots) {
    slot.picture.reset(av_frame_alloc());
    if (!slot.picture) return abandon("out of memory");
    slot.picture->format = AV_PIX_FMT_YUV420P;
    slot.picture->width = geo.width;
    slot.picture->height = geo.height;
    // Buffers are allocated once here and reused for every picture.
    if (av_frame_get_buffer(slot.picture.get(), 0) < 0) return abandon("out of memory");
  }
  // One scaler per camera, each touched only by its own camera's thread.
  std::unique_ptr<SwsContext, SwsFree> sws[4];
  ReadoutPainter painter(telemetry, rq.overlays, rq.units, geo.width, geo.height);
  // The label scale for dark places, derived from the output height.
  const int scale = ReadoutScale(geo.height);

  ExportResult result;
  result.width = geo.width;
  result.height = geo.height;
  size_t cammNext = 0;
  // The last picture pts written, kept so pts always rises.
  int64_t lastPts = -1;
  // 0, or FFmpeg's error.
  auto writeCammUpTo = [&](double pieceT) -> int {
    // Writes every motion sample due up to pieceT, so they interleave in time with the pictures.
    // Each lasts until the next sample, and the last one lasts until the end of the piece, but at
    // least one tick.
    while (cammNext < camm.size() && camm[cammNext].t <= pieceT) {
      const CammSample& s = camm[cammNext];
      if (int r = av_new_packet(pkt.get(), static_cast<int>(s.bytes.size())); r < 0) return r;
      std::memcpy(pkt->data, s.bytes.data(), s.bytes.size());
      pkt->pts = pkt->dts = std::llround(s.t * kCammTimescale);
      pkt->duration = cammNext + 1 < camm.size()
                          ? std::llround(camm[cammNext + 1].t * kCammTimescale) - pkt->pts
                          : std::max<int64_t>(1, std::llround((to - from - s.t) * kCammTimescale));
      pkt->stream_index = dst->index;
      pkt->flags |= AV_PKT_FLAG_KEY;
      if (int r = av_interleaved_write_frame(mux.get(), pkt.get()); r < 0) return r;
      ++cammNext;
      ++result.cammSamples;
    }
    return 0;
  };
  // A null frame flushes the encoder; EAGAIN and EOF both mean no more packets for now.
  auto encode = [&](AVFrame* f) -> int {
    int r = avcodec_send_frame(enc.get(), f);
    if (r < 0 && r != AVERROR_EOF) return r;
    while ((r = avcodec_receive_packet(enc.get(), pkt.get())) == 0) {
      av_packet_rescale_ts(pkt.get(), enc->time_base, vst->time_base);
      pkt->stream_index = vst->index;
      if ((r = av_interleaved_write_frame(mux.get(), pkt.get())) < 0) return r;
    }
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
  };
  // A non-negative code becomes EIO, so the message always carries an error text.
  auto writeError = [&](int code) {
    return abandon("cannot write " + rq.output + ": " + AvErrorText(code < 0 ? code : AVERROR(EIO)));
  };

  // The hand-over, all under flowMutex. Picture n has slot n % kSlots; its slot is free once the
  // picture kSlots before it is encoded. The front says each picture's time (`announced`), then every
  // camera puts its picture of that time in place (`placed`), then this thread encodes it (`taken`).
  std::mutex flowMutex;
  std::condition_variable flowCond;
  // Counts of pictures announced by the front and encoded by this thread, and placed[c] counts the
  // pictures camera c has finished.
  int64_t announced = 0, taken = 0;
  int64_t placed[4] = {0, 0, 0, 0};
  bool frontEnded = false, stop = false;
  std::string flowError;
  // Whether picture n, counted from 0, has been placed by every camera of the layout.
  auto allPlaced = [&](int64_t n) {
    for (int c = 0; c < geo.cameras; ++c)
      if (placed[c] <= n) return false;
    return true;
  };
  // Keeps the first error only and wakes every waiter so all threads stop.
  auto failFlow = [&](const std::string& err) {
    std::lock_guard<std::mutex> lock(flowMutex);
    if (flowError.empty()) flowError = err;
    stop = true;
    flowCond.notify_all();
  };
  // A quarter of a picture's period, about 8.3 ms at 30 pictures a second. Front pictures starting
  // that much before `from` are kept, and those that much before `to` are not.
  const double quarter = 0.25 / fps;
  // One camera's picture of time t into its place.
  auto place = [&](int c, const AVFrame* f, const Picture& canvas, std::string* err) {
    // A null or sizeless picture leaves a dark place with the camera's name.
    const Box cell = geo.cell[c];
    if (!f || f->width <= 0 || f->height <= 0) {
      DarkPlace(canvas, cell, c, scale);
      return;
    }
    const Box fit = FitInto(cell, f->width, f->height);
    // The cached context is reused while the sizes and format stay the same. release() hands the
    // old one over because sws_getCachedContext frees it itself when it makes a new one.
    sws[c].reset(sws_getCachedContext(sws[c].release(), f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                      fit.w, fit.h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws[c]) {
      *err = "cannot scale the pictures of " + std::string(CameraName(c));
      return;
    }
    // The destination starts at the fitted box; the chroma planes are at half resolution, so the
    // coordinates are halved.
    uint8_t* dstPlanes[4] = {canvas.plane[0] + fit.y * canvas.stride[0] + fit.x,
                             canvas.plane[1] + fit.y / 2 * canvas.stride[1] + fit.x / 2,
                             canvas.plane[2] + fit.y / 2 * canvas.stride[2] + fit.x / 2, nullptr};
    const int dstStrides[4] = {canvas.stride[0], canvas.stride[1], canvas.stride[2], 0};
    sws_scale(sws[c].get(), f->data, f->linesize, 0, f->height, dstPlanes, dstStrides);
    // In picture in picture only the front is letterboxed; the inset's cell lies over the front,
    // and black there would paint over it.
    if (rq.layout != Layout::kPip || c == 0) Letterbox(canvas, cell, fit);
    // Only the rear is mirrored, and only inside its fitted box.
    if (c == 1 && rq.mirrorRear) Mirror(canvas, fit);
  };

  // The front: each picture of the range in turn.
  auto runFront = [&] {
    // n advances only after the front's picture is placed, so it numbers the pictures inside the
    // range.
    std::string err;
    for (int64_t n = 0;;) {
      double t = 0;
      const AVFrame* front = cams[0].Next(&t, &err);
      if (!front) break;
      // Pictures before the range are decoded and dropped; reaching the end of the range ends the
      // front.
      if (t < from - quarter) continue;
      if (t >= to - quarter) break;
      {
        std::unique_lock<std::mutex> lock(flowMutex);
        // A slot is free once the picture kSlots before it is encoded: with kSlots = 4, picture 5
        // waits until taken reaches 2.
        flowCond.wait(lock, [&] { return stop || n < taken + kSlots; });
        if (stop) return;
      }
      Slot& slot = slots[n % kSlots];
      // Makes the slot's buffers writable again, in case the encoder still holds a reference to
      // them.
      if (av_frame_make_writable(slot.picture.get()) < 0) {
        err = "out of memory";
        break;
      }
      AVFrame* picture = slot.picture.get();
      slot.canvas = Picture{{picture->data[0], picture->data[1], picture->data[2]},
                            {picture->linesize[0], picture->linesize[1], picture->linesize[2]},
                            geo.width,
                            geo.height};
      slot.t = t;
      slot.clockMs = kNoClock;
      // The clock comes from the front file being decoded, when it has one.
      if (const FileInfo* fi = cams[0].File(); fi && fi->clockMs != kNoClock)
        slot.clockMs = fi->clockMs + std::llround((t - fi->offset) * 1000);
      {
        // The time is announced before the front places its own picture, so the other cameras fill
        // the same canvas at the same time.
        std::lock_guard<std::mutex> lock(flowMutex);
        announced = n + 1;
        flowCond.notify_all();
      }
      place(0, front, slot.canvas, &err);
      // The blanks are filled after the front's picture, in the front's thread.
      for (int b = 0; b < geo.blanks; ++b) FillBox(slot.canvas, geo.blank[b], kBlack);
      if (!err.empty()) break;
      std::lock_guard<std::mutex> lock(flowMutex);
      placed[0] = ++n;
      flowCond.notify_all();
    }
    // An error stops every thread; otherwise frontEnded lets the other cameras and the encoder
    // finish.
    if (!err.empty()) return failFlow(err);
    std::lock_guard<std::mutex> lock(flowMutex);
    frontEnded = true;
    flowCond.notify_all();
  };
  // Another camera: its picture of each time the front says. Places never overlap (even edges, so not
  // even their chroma does), except in picture in picture, where the rear goes over the front after it.
  auto runOther = [&](int c) {
    // In picture in picture the rear waits until the front has placed the same picture, so the
    // inset is drawn over it.
    const bool afterFront = rq.layout == Layout::kPip;
    std::string err;
    for (int64_t n = 0;; ++n) {
      double t = 0;
      Picture canvas{};
      {
        std::unique_lock<std::mutex> lock(flowMutex);
        // Wakes on a stop, on the front's end with nothing left for this camera, or when picture n
        // is announced and, in picture in picture, placed by the front.
        flowCond.wait(lock, [&] {
          return stop || (frontEnded && announced <= n) || (announced > n && (!afterFront || placed[0] > n));
        });
        // `announced <= n` here means the front ended before picture n, so this camera is done.
        if (stop || announced <= n) return;
        t = slots[n % kSlots].t;
        // The canvas is copied as pointers only; the slot stays held until this camera's picture
        // is placed.
        canvas = slots[n % kSlots].canvas;
      }
      // At returns null in gaps and past the camera's end, and place then draws the dark place.
      place(c, cams[c].At(t, &err), canvas, &err);
      if (!err.empty()) return failFlow(err);
      std::lock_guard<std::mutex> lock(flowMutex);
      placed[c] = n + 1;
      flowCond.notify_all();
    }
  };

  // Whatever way this ends, the cameras' threads stop before the sources and the canvases go.
  struct Joiner {
    // On any return from ExportVideo the destructor sets stop and joins the threads, so they end
    // before the sources and canvases are destroyed.
    std::vector<std::thread> threads;
    std::mutex& mutex;
    std::condition_variable& cond;
    bool& stop;
    ~Joiner() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
        cond.notify_all();
      }
      for (std::thread& t : threads)
        if (t.joinable()) t.join();
    }
  } joiner{{}, flowMutex, flowCond, stop};
  // The front's thread starts first; one thread follows for each other camera of the layout.
  joiner.threads.emplace_back(runFront);
  for (int c = 1; c < geo.cameras; ++c) joiner.threads.emplace_back(runOther, c);

  // `total` is the piece's length in seconds; `done` follows the time of each picture encoded.
  ExportProgress progress;
  progress.total = to - from;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(flowMutex);
      // Waits until the next picture is placed by every camera, or the front has ended and
      // everything announced is encoded.
      flowCond.wait(lock, [&] { return stop || allPlaced(taken) || (frontEnded && announced == taken); });
      if (stop || !allPlaced(taken)) break;  // an error, or the front is done and everything is encoded
    }
    Slot& slot = slots[taken % kSlots];
    const double t = slot.t;
    // The read-outs are drawn here, on the encoding thread, over the finished canvas.
    painter.Draw(slot.canvas, t, slot.clockMs);
    // pts from the picture's time: with from = 10, t = 10.5 and 30 pictures a second it is 15.
    int64_t pts = std::llround((t - from) * fps);
    // Two pictures rounding to the same pts get consecutive numbers instead.
    if (pts <= lastPts) pts = lastPts + 1;
    lastPts = pts;
    slot.picture->pts = pts;
    // The motion samples up to this picture's time go out before it.
    if (dst && (ret = writeCammUpTo(t - from)) < 0) return writeError(ret);
    if ((ret = encode(slot.picture.get())) < 0) return writeError(ret);
    // The sound queued so far is encoded in whole frames after each picture.
    if (aac && !aac->Drain(false, &error)) return abandon("cannot write " + rq.output + ": " + error);
    {
      std::lock_guard<std::mutex> lock(flowMutex);
      ++taken;
      flowCond.notify_all();
    }
    ++result.pictures;
    progress.pictures = result.pictures;
    progress.done = std::min(progress.total, t - from);
    // A false return from the progress callback cancels the export and deletes the temporary file.
    if (rq.progress && !rq.progress(progress)) return abandon("cancelled", true);
  }
  {
    // Stops and joins the threads here, so their error is read only after they have ended; the
    // Joiner later finds nothing left to join.
    std::lock_guard<std::mutex> lock(flowMutex);
    stop = true;
    flowCond.notify_all();
  }
  for (std::thread& th : joiner.threads) th.join();
  error = flowError;
  if (!error.empty()) return abandon(error);
  // A range with no front picture leaves no file.
  if (result.pictures == 0) return abandon("no picture of the front lies in the range");
  // Flushes the picture encoder, then the sound, then every motion sample still due; to - from + 1
  // lies past every sample.
  if ((ret = encode(nullptr)) < 0) return writeError(ret);
  if (aac && !aac->Finish(&error)) return abandon("cannot write " + rq.output + ": " + error);
  if (dst && (ret = writeCammUpTo(to - from + 1)) < 0) return writeError(ret);
  if ((ret = av_write_trailer(mux.get())) < 0) return writeError(ret);
  // Pushes the buffered bytes through FdOutputWrite; a write error left in the context fails the
  // export.
  avio_flush(mux->pb);
  if (mux->pb->error < 0) return writeError(mux->pb->error);
  // Done after the trailer, on the finished file, because it changes what the muxer wrote.
  if (dst && !MarkCammTrack(file.get())) return abandon("cannot mark the motion track in " + rq.output);
  if (::fsync(file.get()) != 0) return abandon("cannot write " + rq.output + ": " + std::strerror(errno));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(file.get(), 0666 & ~mask);
  struct stat st {};
  if (::fstat(file.get(), &st) == 0) result.bytes = st.st_size;
  // The muxer is freed before the descriptor is closed, since its I/O still refers to it.
  mux.reset();
  // A failed close can mean lost data, so it fails the export too.
  if (::close(file.release()) != 0) return abandon("cannot write " + rq.output + ": " + std::strerror(errno));

  // The .gpx first: the video takes its name last, so a finished video always has its track beside it.
  if (rq.gpx && !telemetry.fixes.empty()) {
    // No GPX is written when the records hold no fixes or when BuildPieceGpx gives nothing.
    std::string gpxText;
    if (BuildPieceGpx(telemetry, from, to, BaseName(rq.output), &gpxText)) {
      if (!WriteBeside(dir.get(), BaseName(GpxNameFor(rq.output)), gpxText, rq.replace, &error))
        return abandon("cannot write " + GpxNameFor(rq.output) + ": " + error);
      result.gpx = GpxNameFor(rq.output);
    }
  }
  // On a failed rename the GPX written just before is removed, so no track remains without its
  // video.
  if ((rq.replace ? ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str())
                  : ::renameat2(dir.get(), temp.c_str(), dir.get(), name.c_str(), RENAME_NOREPLACE)) != 0) {
    const std::string why = std::strerror(errno);
    if (!result.gpx.empty()) ::unlinkat(dir.get(), BaseName(result.gpx).c_str(), 0);
    return abandon("cannot write " + rq.output + ": " + why);
  }
  ::fsync(dir.get());
  // The folder fsync above makes the rename durable before success is reported.
  result.ok = true;
  result.output = rq.output;
  // With lastPts 899 at 30 pictures a second the duration is 30 s.
  result.duration = lastPts >= 0 ? (lastPts + 1) / fps : 0;
  result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Seconds of video made per second of wall time; 0 when no time was measured.
  result.speed = result.wallSeconds > 0 ? result.duration / result.wallSeconds : 0;
  return result;
}

}  // namespace clipexport
