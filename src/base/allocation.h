// Allocation that reports failure as null instead of throwing, so that out-of-memory paths
// can be taken (and tested) like any other result.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace vellomir {

namespace detail {
// Number of allocations still allowed to succeed before every later one fails; negative
// means no limit. Atomic because loads on several threads all pass through here; a test sets
// it while only its own thread allocates.
inline std::atomic<int> allocationFailureCountdown{-1};
}  // namespace detail

// Asks the system to back the whole 2 MiB pages inside a large block with huge pages, so that
// first touching it costs one page fault per 2 MiB instead of one per 4 KiB (a 64 MiB picture:
// 32 faults instead of 16384, which decoding into fresh memory otherwise spends a fifth of its
// time on). Advice only: blocks under 4 MiB, or a system that declines, change nothing.
void AdviseHugePages(void* block, size_t bytes);

// Test seam: let the next `allowed` allocations succeed and fail every one after them until
// reset with a negative value.
inline void SetAllocationFailureCountdown(int allowed) {
  detail::allocationFailureCountdown.store(allowed, std::memory_order_relaxed);
}

// An owned array of `count` default-initialised elements, or null when the byte count would
// overflow or memory runs out. A count of 0 still yields a (one-element) buffer, so callers
// can tell success from failure by the pointer alone.
namespace detail {
// Consumes one allowance of the countdown; false when this allocation is to fail.
inline bool AllocationAllowed() {
  int left = allocationFailureCountdown.load(std::memory_order_relaxed);
  while (left > 0 && !allocationFailureCountdown.compare_exchange_weak(left, left - 1,
                                                                       std::memory_order_relaxed)) {
  }
  return left != 0;
}
}  // namespace detail

template <class T>
std::unique_ptr<T[]> AllocateArray(size_t count) {
  if (!detail::AllocationAllowed()) return nullptr;
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[count == 0 ? 1 : count]);
}

// Owner of a block from the C allocator.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using ZeroedBytes = std::unique_ptr<uint8_t[], FreeDeleter>;

// `bytes` zero bytes (a block of at least one byte), or null when memory runs out. Large blocks
// come from the system already zero, so this costs no pass over the memory before first use.
inline ZeroedBytes AllocateZeroedBytes(size_t bytes) {
  if (!detail::AllocationAllowed()) return nullptr;
  ZeroedBytes block(static_cast<uint8_t*>(std::calloc(bytes == 0 ? 1 : bytes, 1)));
  if (block) AdviseHugePages(block.get(), bytes);
  return block;
}

// An AllocateArray of bytes for a large buffer that will be written whole (decoded pictures).
inline std::unique_ptr<uint8_t[]> AllocateLargeBuffer(size_t bytes) {
  std::unique_ptr<uint8_t[]> buffer = AllocateArray<uint8_t>(bytes);
  if (buffer) AdviseHugePages(buffer.get(), bytes);
  return buffer;
}

// One object built from `args`, or null when memory runs out.
template <class T, class... Args>
std::unique_ptr<T> AllocateObject(Args&&... args) {
  if (!detail::AllocationAllowed()) return nullptr;
  return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

}  // namespace vellomir
