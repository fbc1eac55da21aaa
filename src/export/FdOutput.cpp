/*
 * Gives an FFmpeg muxer its own write and seek callbacks on an already open file descriptor,
 * counting the bytes written, and frees a muxer's context together with the I/O context and buffer
 * handed to it. Writes go through FdOutputWrite until the whole buffer is out or an error is
 * returned.
 */
#include "export/FdOutput.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace clipexport {

int FdOutputWrite(void* opaque, uint8_t* buf, int size) {
  auto* out = static_cast<FdOutput*>(opaque);
  // The check happens before anything is written, so a write that would cross the limit fails
  // whole: with failAfter 100 and written 90, a 20-byte write returns ENOSPC and leaves written at
  // 90.
  if (out->failAfter >= 0 && out->written + size > out->failAfter) return AVERROR(ENOSPC);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::write(out->fd, buf + done, static_cast<size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    // A write of zero bytes is an error here; looping on it could go on forever.
    if (n == 0) return AVERROR(EIO);
    done += static_cast<int>(n);
  }
  out->written += done;
  return done;
}

int64_t FdOutputSeek(void* opaque, int64_t offset, int whence) {
  const int fd = static_cast<FdOutput*>(opaque)->fd;
  // A size query is answered from fstat and does not move the file position.
  if (whence & AVSEEK_SIZE) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : AVERROR(errno);
  }
  // The FORCE flag is stripped so lseek gets a plain SEEK_SET, SEEK_CUR or SEEK_END.
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

void MuxerFree::operator()(AVFormatContext* c) const {
  if (!c) return;
  if (c->pb) {
    // The buffer is reached through pb, so it is freed before pb itself.
    av_freep(&c->pb->buffer);
    avio_context_free(&c->pb);
  }
  avformat_free_context(c);
}

}  // namespace clipexport
