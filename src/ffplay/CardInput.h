// Opening a clip from a card. A card is outside input: FFmpeg may read local files only, and only
// through the containers the program plays, so a "clip" that is really a playlist or a reference
// movie cannot pull in other files or reach the network.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

// Demuxer names as FFmpeg lists them: MP4/MOV, AVI, MPEG-TS, Matroska, raw H.264/H.265.
inline constexpr const char* kCardFormats = "mov,mp4,avi,mpegts,matroska,webm,h264,hevc";

// The path as an explicit file URL: a name such as "concat:a|b" or "subfile:..." stays a name.
inline std::string CardInputUrl(const std::string& path) { return "file:" + path; }

// avformat_open_input with the card limits. *ic may hold a context made beforehand (for its
// interrupt callback) or be null. Returns FFmpeg's result.
inline int OpenCardInput(AVFormatContext** ic, const std::string& path) {
  if (!*ic && !(*ic = avformat_alloc_context())) return AVERROR(ENOMEM);
  (*ic)->protocol_whitelist = av_strdup("file");
  (*ic)->format_whitelist = av_strdup(kCardFormats);
  if (!(*ic)->protocol_whitelist || !(*ic)->format_whitelist) {
    avformat_free_context(*ic);
    *ic = nullptr;
    return AVERROR(ENOMEM);
  }
  AVDictionary* opts = nullptr;
  // A MOV may name other files as its media (data references); never open them.
  av_dict_set(&opts, "enable_drefs", "0", 0);
  const int ret = avformat_open_input(ic, CardInputUrl(path).c_str(), nullptr, &opts);
  av_dict_free(&opts);
  return ret;
}
