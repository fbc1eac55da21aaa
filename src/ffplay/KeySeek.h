// Seeking to a key picture in containers without an index.
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

// MPEG-TS has no index: a seek lands on the packet of a time, seldom a key picture, and the decoder
// shows nothing until the next one (a whole group of pictures later, or never in a short clip).
// Looks back from the target in widening steps for a key picture at or before it and moves the
// reader to that picture's bytes. False when none was found (the plain seek stands). target and
// start are in the stream's time base.
inline bool SeekToKeyPicture(AVFormatContext* ic, int stream, int64_t target, int64_t start) {
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return false;
  const AVRational tb = ic->streams[stream]->time_base;
  int64_t back = av_rescale_q(500000, AV_TIME_BASE_Q, tb);
  int64_t found = -1;
  for (int step = 0; step < 12 && found < 0; ++step, back *= 2) {
    const bool from_start = target - back <= start;
    const int64_t at = from_start ? start : target - back;
    const int moved = from_start ? av_seek_frame(ic, -1, 0, AVSEEK_FLAG_BYTE)
                                 : avformat_seek_file(ic, stream, INT64_MIN, at, target, 0);
    if (moved < 0) break;
    // The first key picture from there; bounded, a damaged stream may hold none.
    for (int n = 0; n < 8192 && av_read_frame(ic, pkt) >= 0; ++n) {
      const bool key = pkt->stream_index == stream && (pkt->flags & AV_PKT_FLAG_KEY);
      const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
      const int64_t pos = pkt->pos;
      av_packet_unref(pkt);
      if (!key) continue;
      if (from_start || (t != AV_NOPTS_VALUE && t <= target)) found = pos;
      break;
    }
    if (from_start) break;
  }
  av_packet_free(&pkt);
  return found >= 0 && av_seek_frame(ic, -1, found, AVSEEK_FLAG_BYTE) >= 0;
}
