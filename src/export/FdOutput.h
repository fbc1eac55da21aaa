// A muxer's output through our own I/O on a file descriptor (the exclusive temporary file), so FFmpeg
// never opens a path; shared by the section saver and the video export.
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace clipexport {

struct FdOutput {
  int fd = -1;
  int64_t written = 0;
  int64_t failAfter = -1;  // tests: writes past this many bytes fail as a full disk would (-1: never)
};

// AVIOContext callbacks with a FdOutput* as their opaque.
int FdOutputWrite(void* opaque, uint8_t* buf, int size);
int64_t FdOutputSeek(void* opaque, int64_t offset, int whence);

// Frees a muxer's context together with the I/O context and buffer we gave it.
struct MuxerFree {
  void operator()(AVFormatContext* c) const;
};

}  // namespace clipexport
