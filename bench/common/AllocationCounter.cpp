/*
 * Counts heap allocations by defining malloc, calloc, realloc, memalign, aligned_alloc and
 * posix_memalign so that each bumps a process-wide atomic counter and a per-thread counter, then
 * forwards to the matching glibc __libc_ entry point. Under address or thread sanitizer builds the
 * hooks are left out, and the three accessors report zero and inactive.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace {
std::atomic<long> g_allocs{0};
thread_local long t_allocs = 0;
void Count() {
  // Relaxed ordering is enough because the total is only read as a count.
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  ++t_allocs;
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t n) {
  Count();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  Count();
  return __libc_calloc(n, m);
}
// Every realloc call counts as one allocation, whether it grows, shrinks or moves the block.
void* realloc(void* p, size_t n) {
  Count();
  return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
  Count();
  return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
  Count();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
  Count();
  *out = __libc_memalign(a, n);
  return *out ? 0 : 12;  // ENOMEM
}
}

long AllocationCount() { return g_allocs.load(std::memory_order_relaxed); }
long ThreadAllocationCount() { return t_allocs; }
bool AllocationCounterActive() { return true; }
#else
long AllocationCount() { return 0; }
long ThreadAllocationCount() { return 0; }
bool AllocationCounterActive() { return false; }
#endif
