// Allocation that reports failure as null instead of throwing, so that out-of-memory paths
// can be taken (and tested) like any other result.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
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

// Blocks of this size and more are mapped from the system on their own, not taken from the C
// allocator: they arrive zero (no pass over them before first use), with huge pages advised,
// and go back to the system when freed. Through the C allocator their fate would depend on the
// process's history: once its adaptive threshold has risen past them, calloc clears recycled
// heap memory byte by byte and the heap, trimmed and regrown, faults in small pages again.
constexpr size_t kMappedBlockBytes = size_t{4} << 20;

// Owner of a block from AllocateZeroedArray: unmapped when it was mapped, else freed.
struct BlockDeleter {
  size_t mappedBytes = 0;  // 0: the block came from the C allocator
  void operator()(void* p) const noexcept;
};
template <class T>
using ZeroedArray = std::unique_ptr<T[], BlockDeleter>;
using ZeroedBytes = ZeroedArray<uint8_t>;

// Test seam: called with +bytes when a block is mapped and -bytes when it is unmapped, so that
// a heap meter counts mapped blocks with the rest. Null (the default) calls nothing.
void SetMappedBlockObserver(void (*observer)(int64_t deltaBytes));

namespace detail {
// `bytes` zero bytes at least one byte long, mapped when large; null when memory runs out.
ZeroedBytes AllocateZeroedBlock(size_t bytes);
}  // namespace detail

// `count` zero-filled elements of a trivially copyable type (at least one), or null when the
// byte count would overflow or memory runs out. Large arrays are mapped (see kMappedBlockBytes),
// so this costs no pass over the memory before first use.
template <class T>
ZeroedArray<T> AllocateZeroedArray(size_t count) {
  static_assert(std::is_trivially_copyable_v<T>, "zero bytes must be a valid value");
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  ZeroedBytes block = detail::AllocateZeroedBlock(count * sizeof(T));
  const BlockDeleter deleter = block.get_deleter();
  return ZeroedArray<T>(reinterpret_cast<T*>(block.release()), deleter);
}

// `bytes` zero bytes (a block of at least one byte), or null when memory runs out.
inline ZeroedBytes AllocateZeroedBytes(size_t bytes) { return detail::AllocateZeroedBlock(bytes); }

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
