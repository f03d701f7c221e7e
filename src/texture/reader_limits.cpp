#include "texture/reader_limits.h"

#include <atomic>

#include "texture/testing.h"

namespace vellomir {

namespace {
// Each value is read and written on its own; a read sees every value either before or after a
// change, never torn.
std::atomic<uint64_t> maxDecodedBytes{kDefaultReaderLimits.maxDecodedBytes};
std::atomic<uint32_t> maxLevels{kDefaultReaderLimits.maxLevels};
std::atomic<uint32_t> maxDimension{kDefaultReaderLimits.maxDimension};
}  // namespace

ReaderLimits GetReaderLimits() {
  return ReaderLimits{maxDecodedBytes.load(std::memory_order_relaxed),
                      maxLevels.load(std::memory_order_relaxed),
                      maxDimension.load(std::memory_order_relaxed)};
}

void SetReaderLimits(const ReaderLimits& limits) {
  maxDecodedBytes.store(limits.maxDecodedBytes, std::memory_order_relaxed);
  maxLevels.store(limits.maxLevels, std::memory_order_relaxed);
  maxDimension.store(limits.maxDimension, std::memory_order_relaxed);
}

}  // namespace vellomir
