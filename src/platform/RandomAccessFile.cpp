#include "platform/RandomAccessFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ovrano {

bool RandomAccessFile::Open(const char* path) {
  Close();
  if (!path) return false;
  // Reading a clip leaves its access time alone: no write to the card for a look, and no time-stamp
  // check in every read. Only the file's owner may ask for that; anyone else reads it the usual way.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  winOff_ = 0;
  winLen_ = 0;
  return true;
}

void RandomAccessFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  winLen_ = 0;
}

namespace {

size_t PreadAll(int fd, uint8_t* dst, size_t n, uint64_t off) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, dst + done, n - done, static_cast<off_t>(off + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

}  // namespace

size_t RandomAccessFile::ReadDirect(uint64_t off, void* dst, size_t n) const {
  if (fd_ < 0 || n == 0 || off >= size_) return 0;
  if (n > size_ - off) n = static_cast<size_t>(size_ - off);
  return PreadAll(fd_, static_cast<uint8_t*>(dst), n, off);
}

size_t RandomAccessFile::ReadAt(uint64_t off, void* dst, size_t n) {
  if (fd_ < 0 || n == 0 || off >= size_) return 0;
  if (n > size_ - off) n = static_cast<size_t>(size_ - off);
  if (off > static_cast<uint64_t>(INT64_MAX) - n) return 0;
  auto* out = static_cast<uint8_t*>(dst);
  if (off >= winOff_ && off + n <= winOff_ + winLen_) {
    std::memcpy(out, window_ + (off - winOff_), n);
    return n;
  }
  if (n >= kWindow) return PreadAll(fd_, out, n, off);
  winOff_ = off;
  winLen_ = PreadAll(fd_, window_, kWindow, off);
  size_t got = n < winLen_ ? n : winLen_;
  std::memcpy(out, window_, got);
  return got;
}

}  // namespace ovrano
