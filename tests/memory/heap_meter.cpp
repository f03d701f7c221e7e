#include "heap_meter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/allocation.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLOMIR_HEAP_METER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELLOMIR_HEAP_METER_ASAN 1
#endif

#if defined(VELLOMIR_HEAP_METER_ASAN)
// The sanitizer runtime's allocation interface (declared here: GCC installs no header for it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#else
#include <malloc.h>
#endif

namespace vellomir::test {
namespace {

std::atomic<uint64_t> live{0};
std::atomic<uint64_t> peak{0};

void Added(uint64_t bytes) {
  const uint64_t now = live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  uint64_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void Removed(uint64_t bytes) { live.fetch_sub(bytes, std::memory_order_relaxed); }

#if defined(VELLOMIR_HEAP_METER_ASAN)
// The sanitizer reports every allocation and every free of the process; the size of a block
// being freed is still known when the hook runs.
void OnAllocate(const volatile void* p, size_t bytes) {
  if (p) Added(bytes);
}
void OnFree(const volatile void* p) {
  if (p) Removed(__sanitizer_get_allocated_size(p));
}
const bool installed = [] {
  __sanitizer_install_malloc_and_free_hooks(OnAllocate, OnFree);
  // Blocks made before the hooks were in place are freed as well; start from a count that
  // cannot wrap below zero.
  live.store(uint64_t{1} << 40);
  peak.store(uint64_t{1} << 40);
  return true;
}();
#endif

// Large blocks the toolkit maps from the system on their own count as heap like the rest.
void OnMappedBlock(int64_t delta) {
  if (delta >= 0)
    Added(static_cast<uint64_t>(delta));
  else
    Removed(static_cast<uint64_t>(-delta));
}
const bool mappedBlocksObserved = [] {
  SetMappedBlockObserver(OnMappedBlock);
  return true;
}();

}  // namespace

uint64_t HeapLiveBytes() { return live.load(std::memory_order_relaxed); }
uint64_t HeapPeakBytes() { return peak.load(std::memory_order_relaxed); }
void ResetHeapPeak() { peak.store(live.load(std::memory_order_relaxed)); }
bool HeapMeterActive() { return true; }

#if !defined(VELLOMIR_HEAP_METER_ASAN)
void CountAllocated(void* p) {
  if (p) Added(malloc_usable_size(p));
}
void CountFreed(uint64_t bytes) { Removed(bytes); }
// The counts start high so that frees of blocks made before the first count (the dynamic
// loader's) cannot take them below zero; only differences of them are compared.
const bool started = [] {
  live.fetch_add(uint64_t{1} << 40);
  peak.fetch_add(uint64_t{1} << 40);
  return true;
}();
#endif

}  // namespace vellomir::test

#if !defined(VELLOMIR_HEAP_METER_ASAN)
// The C allocator of this process (the C library routes its own allocations through these
// too), forwarded to the C library's implementation and counted by usable size.
extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

using vellomir::test::CountAllocated;
using vellomir::test::CountFreed;

void* malloc(size_t bytes) {
  void* p = __libc_malloc(bytes);
  CountAllocated(p);
  return p;
}
void free(void* p) {
  if (!p) return;
  CountFreed(malloc_usable_size(p));
  __libc_free(p);
}
void* calloc(size_t count, size_t bytes) {
  void* p = __libc_calloc(count, bytes);
  CountAllocated(p);
  return p;
}
void* realloc(void* old, size_t bytes) {
  const size_t before = old ? malloc_usable_size(old) : 0;
  void* p = __libc_realloc(old, bytes);
  if (p || bytes == 0) CountFreed(before);  // the old block is gone
  CountAllocated(p);
  return p;
}
void* reallocarray(void* old, size_t count, size_t bytes) {
  if (bytes != 0 && count > SIZE_MAX / bytes) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(old, count * bytes);
}
void* memalign(size_t alignment, size_t bytes) {
  void* p = __libc_memalign(alignment, bytes);
  CountAllocated(p);
  return p;
}
void* aligned_alloc(size_t alignment, size_t bytes) { return memalign(alignment, bytes); }
int posix_memalign(void** out, size_t alignment, size_t bytes) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, bytes);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(size_t bytes) { return memalign(4096, bytes); }
void* pvalloc(size_t bytes) { return memalign(4096, (bytes + 4095) & ~size_t{4095}); }
}
#endif
