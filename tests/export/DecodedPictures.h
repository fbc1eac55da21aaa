// Pictures of a file decoded for the tests that look at them: their size, how many there are, and the
// luma and first chroma planes of the chosen ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace testpictures {

// Decode fills this in; when the file cannot be opened or has no decodable video stream, width,
// height and count stay zero and both picture lists stay empty.
struct Decoded {
  int width = 0, height = 0;
  std::vector<std::vector<uint8_t>> luma;  // only the pictures asked for are kept
  std::vector<std::vector<uint8_t>> u;     // their first chroma plane (4:2:0)
  int count = 0;
};

inline Decoded Decode(const std::string& path, const std::vector<int>& keep) {
  Decoded d;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return d;
  avformat_find_stream_info(ic, nullptr);
  const int v = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = v >= 0 ? avcodec_find_decoder(ic->streams[v]->codecpar->codec_id) : nullptr;
  AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!dec || avcodec_parameters_to_context(dec, ic->streams[v]->codecpar) < 0 ||
      avcodec_open2(dec, codec, nullptr) < 0) {
    avcodec_free_context(&dec);
    avformat_close_input(&ic);
    return d;
  }
  d.width = dec->width;
  d.height = dec->height;
  // Entry i belongs to keep[i], so a number the decoder never reaches leaves its entry empty, and
  // callers check its size before reading pixels.
  d.luma.resize(keep.size());
  d.u.resize(keep.size());
  AVPacket* pkt = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  // Drains every picture the decoder has ready, numbering them from 0 in the order it hands them
  // out; a number listed twice in keep fills both entries.
  auto take = [&]() {
    while (avcodec_receive_frame(dec, f) == 0) {
      for (size_t i = 0; i < keep.size(); ++i)
        if (keep[i] == d.count) {
          d.luma[i].resize(size_t(f->width) * f->height);
          for (int y = 0; y < f->height; ++y)
            std::copy_n(f->data[0] + y * f->linesize[0], f->width, d.luma[i].data() + size_t(y) * f->width);
          // The chroma copy assumes 4:2:0: half width and half height, rounded down, so a
          // 321-pixel-wide picture gives 160 columns.
          d.u[i].resize(size_t(f->width / 2) * (f->height / 2));
          for (int y = 0; y < f->height / 2; ++y)
            std::copy_n(f->data[1] + y * f->linesize[1], f->width / 2, d.u[i].data() + size_t(y) * (f->width / 2));
        }
      ++d.count;
      av_frame_unref(f);
    }
  };
  // Packets of other streams are dropped unsent, and take runs after every packet because one
  // packet may release none or several pictures.
  while (av_read_frame(ic, pkt) >= 0) {
    if (pkt->stream_index == v) avcodec_send_packet(dec, pkt);
    av_packet_unref(pkt);
    take();
  }
  // A null packet starts draining, and the last take collects the pictures still held back;
  // without it count would fall short.
  avcodec_send_packet(dec, nullptr);
  take();
  av_frame_free(&f);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&ic);
  return d;
}

}  // namespace testpictures
