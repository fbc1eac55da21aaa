// FFmpeg's text for an error code, for the engine's and the section writer's messages.
#pragma once

#include <string>

extern "C" {
#include <libavutil/error.h>
}

inline std::string AvErrorText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}
