/*
 * Implements the zeroed-block allocator and its deleter. Requests of kMappedBlockBytes or more get
 * their own anonymous private mapping with huge pages advised, and smaller ones come from calloc.
 * The deleter's mappedBytes picks munmap or free on release. A process-wide observer pointer, when
 * set, hears +bytes on each mapping and -bytes on each unmapping.
 */
#include "base/allocation.h"

#include <sys/mman.h>

#include <cstdlib>

namespace vellomir {

namespace {
std::atomic<void (*)(int64_t)> mappedBlockObserver{nullptr};

void Observe(int64_t delta) {
  if (void (*observer)(int64_t) = mappedBlockObserver.load(std::memory_order_relaxed))
    observer(delta);
}
}  // namespace

void SetMappedBlockObserver(void (*observer)(int64_t deltaBytes)) {
  mappedBlockObserver.store(observer, std::memory_order_relaxed);
}

void BlockDeleter::operator()(void* p) const noexcept {
  if (!p) return;
  if (mappedBytes == 0) {
    std::free(p);
    return;
  }
  munmap(p, mappedBytes);
  Observe(-static_cast<int64_t>(mappedBytes));
}

namespace detail {

ZeroedBytes AllocateZeroedBlock(size_t bytes) {
  if (!AllocationAllowed()) return nullptr;
  if (bytes >= kMappedBlockBytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    AdviseHugePages(p, bytes);
    Observe(static_cast<int64_t>(bytes));
    return ZeroedBytes(static_cast<uint8_t*>(p), BlockDeleter{bytes});
  }
  // A request of 0 bytes asks calloc for one byte, so a non-null result still marks success.
  return ZeroedBytes(static_cast<uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1)));
}

}  // namespace detail

void AdviseHugePages([[maybe_unused]] void* block, [[maybe_unused]] size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  if (!block || bytes < 2 * kHugePage) return;
  // Only the aligned interior can be mapped with huge pages; the ends keep small ones.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(block);
  // Example: a 6 MiB block at 0x1FF000 rounds up to first = 0x200000, and its end 0x7FF000 rounds
  // down to last = 0x600000, so 4 MiB get the advice.
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace vellomir
