// The parsers read files by path: each fuzz input goes into one anonymous in-memory file that is
// reopened through /proc/self/fd.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ffplay/ISimpleParser.h"

class FuzzInput {
 public:
  FuzzInput() {
    fd_ = memfd_create("ovrano-fuzz", MFD_CLOEXEC);
    if (fd_ < 0) std::abort();
    std::snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
    // Marker lines would flood the fuzzer's output.
    static FILE* devnull = std::fopen("/dev/null", "w");
    SetParserMarkerStream(devnull);
  }
  const char* Write(const uint8_t* data, size_t size) {
    if (ftruncate(fd_, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      ssize_t w = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
      if (w <= 0) std::abort();
      done += static_cast<size_t>(w);
    }
    return path_;
  }

 private:
  int fd_ = -1;
  char path_[64];
};
