// Read-only random access to a file from a card: regular files only, positioned reads through a
// small window, so walking a container's headers costs a few system calls and nothing is read in bulk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ovrano {

class RandomAccessFile {
 public:
  RandomAccessFile() = default;
  ~RandomAccessFile() { Close(); }
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  // Opens a regular file for reading; false for anything else (folders, devices, pipes).
  bool Open(const char* path);
  // Takes an open descriptor over (closed here whatever happens); false unless it is a regular file.
  bool Adopt(int fd);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  uint64_t Size() const { return size_; }

  // Copies up to n bytes from offset off; returns how many were available (short at the end).
  size_t ReadAt(uint64_t off, void* dst, size_t n);
  bool ReadExact(uint64_t off, void* dst, size_t n) { return ReadAt(off, dst, n) == n; }
  // The same without the read-ahead window: for scattered records, where a window would be wasted.
  size_t ReadDirect(uint64_t off, void* dst, size_t n) const;

  // One read of a batch: up to n bytes from off into dst; got is set to what arrived (short at the end).
  struct Read {
    uint64_t off = 0;
    void* dst = nullptr;
    size_t n = 0;
    size_t got = 0;
  };
  // Scattered records in one go: each read as ReadDirect would do it, but handed to the kernel as a
  // batch where the system allows it (io_uring), which costs far less than a system call per record.
  void ReadBatch(Read* reads, size_t count) const;
  // Off: every read of a batch goes through pread (for tests of both paths).
  static void SetKernelBatches(bool on);

  // Bytes the file holds from off on (0 past the end).
  uint64_t Remaining(uint64_t off) const { return off < size_ ? size_ - off : 0; }

 private:
  static constexpr size_t kWindow = 4096;
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t winOff_ = 0;
  size_t winLen_ = 0;
  uint8_t window_[kWindow];
};

}  // namespace ovrano
