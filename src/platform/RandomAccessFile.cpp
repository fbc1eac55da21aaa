#include "platform/RandomAccessFile.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace ovrano {

bool RandomAccessFile::Open(const char* path) {
  Close();
  if (!path) return false;
  // Reading a clip leaves its access time alone: no write to the card for a look, and no time-stamp
  // check in every read. Only the file's owner may ask for that; anyone else reads it the usual way.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  return Adopt(fd);
}

bool RandomAccessFile::Adopt(int fd) {
  Close();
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

// ---- batches of scattered reads ----

namespace ovrano {

namespace {

std::atomic<bool> gKernelBatches{true};

// Smaller batches go through pread: a batch pays for registering the file, and the first one of a
// thread for making the ring, which a few short clips never earn back.
constexpr size_t kMinBatch = 128;

// One io_uring per thread, made on the first batch. Reads land in the ring's own slots and are copied
// out once complete, so a ring that fails halfway can be abandoned with its memory: nothing the kernel
// might still write belongs to a caller.
class ReadRing {
 public:
  static constexpr unsigned kEntries = 256;
  static constexpr size_t kSlot = 1024;  // larger reads go through pread

  static ReadRing* ForThisThread() {
    thread_local std::unique_ptr<ReadRing, void (*)(ReadRing*)> ring(Make(), &Release);
    if (ring && ring->broken_) {
      // Not used again. With reads still in flight its memory is abandoned on purpose: the kernel may
      // still fill its slots.
      if (ring->inFlight_) ring.release();
      else ring.reset();
    }
    return ring.get();
  }

  // Reads what it can of reads[0..count) that fits a slot; the rest and anything that fails go through
  // pread (done[i] tells which were completed here).
  void Run(int fd, RandomAccessFile::Read* reads, const size_t* want, size_t count, bool* done);

 private:
  static ReadRing* Make();
  static void Release(ReadRing* ring) { delete ring; }
  ReadRing() = default;
  ~ReadRing();

  int Enter(unsigned submit, unsigned wait) {
    return static_cast<int>(::syscall(SYS_io_uring_enter, fd_, submit, wait, IORING_ENTER_GETEVENTS, nullptr, 0));
  }

  int fd_ = -1;
  bool broken_ = false;
  bool inFlight_ = false;  // submitted reads whose completion could not be waited for
  void* sqMap_ = nullptr;
  size_t sqMapSize_ = 0;
  void* cqMap_ = nullptr;
  size_t cqMapSize_ = 0;
  io_uring_sqe* sqes_ = nullptr;
  size_t sqesSize_ = 0;
  unsigned* sqHead_ = nullptr;
  unsigned* sqTail_ = nullptr;
  unsigned* sqArray_ = nullptr;
  unsigned sqMask_ = 0;
  unsigned sqEntries_ = 0;
  unsigned* cqHead_ = nullptr;
  unsigned* cqTail_ = nullptr;
  unsigned cqMask_ = 0;
  io_uring_cqe* cqes_ = nullptr;
  std::unique_ptr<uint8_t[]> slots_;
};

unsigned Load(const unsigned* p) { return std::atomic_ref<unsigned>(*const_cast<unsigned*>(p)).load(std::memory_order_acquire); }
void Store(unsigned* p, unsigned v) { std::atomic_ref<unsigned>(*p).store(v, std::memory_order_release); }

ReadRing* ReadRing::Make() {
  io_uring_params params;
  std::memset(&params, 0, sizeof params);
  const int fd = static_cast<int>(::syscall(SYS_io_uring_setup, kEntries, &params));
  if (fd < 0) return nullptr;  // no io_uring here (old kernel, turned off, sandbox)
  auto* ring = new ReadRing;
  ring->fd_ = fd;
  ring->sqMapSize_ = params.sq_off.array + params.sq_entries * sizeof(unsigned);
  ring->cqMapSize_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
  ring->sqesSize_ = params.sq_entries * sizeof(io_uring_sqe);
  ring->sqMap_ = ::mmap(nullptr, ring->sqMapSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                        IORING_OFF_SQ_RING);
  ring->cqMap_ = ::mmap(nullptr, ring->cqMapSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd,
                        IORING_OFF_CQ_RING);
  void* sqes = ::mmap(nullptr, ring->sqesSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, IORING_OFF_SQES);
  if (ring->sqMap_ == MAP_FAILED) ring->sqMap_ = nullptr;
  if (ring->cqMap_ == MAP_FAILED) ring->cqMap_ = nullptr;
  if (sqes != MAP_FAILED) ring->sqes_ = static_cast<io_uring_sqe*>(sqes);
  if (!ring->sqMap_ || !ring->cqMap_ || !ring->sqes_ || params.cq_entries < params.sq_entries) {
    delete ring;
    return nullptr;
  }
  auto* sq = static_cast<uint8_t*>(ring->sqMap_);
  auto* cq = static_cast<uint8_t*>(ring->cqMap_);
  ring->sqHead_ = reinterpret_cast<unsigned*>(sq + params.sq_off.head);
  ring->sqTail_ = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
  ring->sqArray_ = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
  ring->sqMask_ = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
  ring->sqEntries_ = params.sq_entries;
  ring->cqHead_ = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
  ring->cqTail_ = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
  ring->cqMask_ = *reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
  ring->cqes_ = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
  ring->slots_.reset(new (std::nothrow) uint8_t[size_t(ring->sqEntries_) * kSlot]);
  if (!ring->slots_) {
    delete ring;
    return nullptr;
  }
  return ring;
}

ReadRing::~ReadRing() {
  if (sqes_) ::munmap(sqes_, sqesSize_);
  if (cqMap_) ::munmap(cqMap_, cqMapSize_);
  if (sqMap_) ::munmap(sqMap_, sqMapSize_);
  if (fd_ >= 0) ::close(fd_);
}

void ReadRing::Run(int fd, RandomAccessFile::Read* reads, const size_t* want, size_t count, bool* done) {
  // A registered file spares the kernel looking the descriptor up for every read.
  int files[1] = {fd};
  const bool fixed = ::syscall(SYS_io_uring_register, fd_, IORING_REGISTER_FILES, files, 1) == 0;

  size_t next = 0;
  while (next < count && !broken_) {
    // Fill the submission queue with reads that fit a slot.
    const unsigned head = Load(sqHead_);
    const unsigned start = *sqTail_;
    if (start != head) {  // the queue must be empty between rounds
      broken_ = true;
      break;
    }
    unsigned tail = start;
    size_t index[kEntries];
    unsigned queued = 0;
    for (; next < count && queued < sqEntries_ && queued < kEntries; ++next) {
      const RandomAccessFile::Read& r = reads[next];
      if (want[next] == 0 || want[next] > kSlot) continue;
      const unsigned at = tail & sqMask_;
      io_uring_sqe* sqe = &sqes_[at];
      std::memset(sqe, 0, sizeof *sqe);
      sqe->opcode = IORING_OP_READ;
      sqe->fd = fixed ? 0 : fd;
      sqe->flags = fixed ? IOSQE_FIXED_FILE : 0;
      sqe->addr = reinterpret_cast<uintptr_t>(slots_.get() + size_t(queued) * kSlot);
      sqe->len = static_cast<uint32_t>(want[next]);
      sqe->off = r.off;
      sqe->user_data = queued;
      sqArray_[at] = at;
      index[queued++] = next;
      ++tail;
    }
    if (queued == 0) break;
    Store(sqTail_, tail);

    int submitted;
    do submitted = Enter(queued, queued);
    while (submitted < 0 && errno == EINTR);
    if (submitted < 0) submitted = 0;
    if (static_cast<unsigned>(submitted) < queued) {
      // Reads the kernel did not take are withdrawn (it only takes them in Enter); what it took is still
      // waited for below, and the ring is not used again.
      Store(sqTail_, start + static_cast<unsigned>(submitted));
      broken_ = true;
    }

    // Collect every completion of what was submitted.
    unsigned seen = 0;
    while (seen < static_cast<unsigned>(submitted)) {
      unsigned cqHead = *cqHead_;
      const unsigned cqTail = Load(cqTail_);
      for (; cqHead != cqTail; ++cqHead) {
        const io_uring_cqe& cqe = cqes_[cqHead & cqMask_];
        const size_t slot = static_cast<size_t>(cqe.user_data);
        ++seen;
        if (slot >= queued) continue;
        if (cqe.res == -EINVAL) broken_ = true;  // a kernel without this read: pread from now on
        if (cqe.res < 0) continue;               // a failed read is left to pread
        const size_t i = index[slot];
        const size_t got = static_cast<size_t>(cqe.res) < want[i] ? static_cast<size_t>(cqe.res) : want[i];
        std::memcpy(reads[i].dst, slots_.get() + slot * kSlot, got);
        reads[i].got = got;
        // A short read (the file shrank, or an odd file system) is finished by pread.
        done[i] = got == want[i];
      }
      Store(cqHead_, cqHead);
      if (seen >= static_cast<unsigned>(submitted)) break;
      int r;
      do r = Enter(0, static_cast<unsigned>(submitted) - seen);
      while (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EBUSY));
      if (r < 0) {
        broken_ = true;
        inFlight_ = true;
        break;
      }
    }
  }
  // The ring must not keep the file open (a card could not be unmounted).
  if (fixed && !inFlight_) ::syscall(SYS_io_uring_register, fd_, IORING_UNREGISTER_FILES, nullptr, 0);
}

}  // namespace

void RandomAccessFile::SetKernelBatches(bool on) { gKernelBatches.store(on); }

void RandomAccessFile::ReadBatch(Read* reads, size_t count) const {
  if (!reads) return;
  // Bounds first, exactly as ReadDirect draws them: `want` is what the file holds of each read.
  std::unique_ptr<size_t[]> want(new (std::nothrow) size_t[count]);
  size_t live = 0;
  for (size_t i = 0; i < count; ++i) {
    Read& r = reads[i];
    r.got = 0;
    size_t n = 0;
    if (fd_ >= 0 && r.dst && r.n && r.off < size_) n = r.n < size_ - r.off ? r.n : static_cast<size_t>(size_ - r.off);
    if (want) want[i] = n;
    live += n != 0;
  }
  if (!want) {  // no memory for the batch: one read at a time
    for (size_t i = 0; i < count; ++i) reads[i].got = ReadDirect(reads[i].off, reads[i].dst, reads[i].n);
    return;
  }
  std::unique_ptr<bool[]> done;
  if (live >= kMinBatch && gKernelBatches.load(std::memory_order_relaxed)) {
    if (ReadRing* ring = ReadRing::ForThisThread()) {
      done.reset(new (std::nothrow) bool[count]());
      if (done) ring->Run(fd_, reads, want.get(), count, done.get());
    }
  }
  for (size_t i = 0; i < count; ++i) {
    Read& r = reads[i];
    if (want[i] == 0 || (done && done[i])) continue;
    r.got += PreadAll(fd_, static_cast<uint8_t*>(r.dst) + r.got, want[i] - r.got, r.off + r.got);
  }
}

}  // namespace ovrano
