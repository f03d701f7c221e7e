#include "base/memory_limits.h"

#include <atomic>

namespace vellomir {

namespace {
// Each value is read and written on its own; a read sees every value either before or after a
// change, never torn.
std::atomic<uint64_t> maxWorkingBytes{kDefaultMemoryLimits.maxWorkingBytes};
std::atomic<uint64_t> maxTextureBytes{kDefaultMemoryLimits.maxTextureBytes};
}  // namespace

MemoryLimits GetMemoryLimits() {
  return MemoryLimits{maxWorkingBytes.load(std::memory_order_relaxed),
                      maxTextureBytes.load(std::memory_order_relaxed)};
}

void SetMemoryLimits(const MemoryLimits& limits) {
  maxWorkingBytes.store(limits.maxWorkingBytes, std::memory_order_relaxed);
  maxTextureBytes.store(limits.maxTextureBytes, std::memory_order_relaxed);
}

}  // namespace vellomir
