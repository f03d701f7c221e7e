#include "base/allocation.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vellomir {
namespace {

int64_t observedBytes = 0;
void Observe(int64_t delta) { observedBytes += delta; }

// Small arrays come from the C allocator, large ones are mapped on their own; both start zero,
// honour the allocation countdown, and the mapped ones are reported while they live.
TEST(AllocateZeroedArray, ZeroFromEitherSourceAndMappedBlocksAreObserved) {
  SetMappedBlockObserver(Observe);
  observedBytes = 0;
  const size_t counts[] = {
      0, 1, 1000, kMappedBlockBytes / 4 - 1, kMappedBlockBytes / 4, kMappedBlockBytes / 4 * 3 + 5};
  for (size_t count : counts) {
    SCOPED_TRACE(count);
    {
      ZeroedArray<uint32_t> a = AllocateZeroedArray<uint32_t>(count);
      ASSERT_NE(a, nullptr);
      const bool mapped = count * 4 >= kMappedBlockBytes;
      EXPECT_EQ(a.get_deleter().mappedBytes, mapped ? count * 4 : 0u);
      EXPECT_EQ(observedBytes, mapped ? static_cast<int64_t>(count * 4) : 0);
      uint32_t any = 0;
      for (size_t i = 0; i < count; ++i) any |= a[i];
      EXPECT_EQ(any, 0u);
      if (count > 0) a[count - 1] = 7;  // the whole block is writable
    }
    EXPECT_EQ(observedBytes, 0);
  }
  SetAllocationFailureCountdown(0);
  EXPECT_EQ(AllocateZeroedArray<uint32_t>(kMappedBlockBytes), nullptr);
  EXPECT_EQ(AllocateZeroedArray<uint32_t>(10), nullptr);
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(AllocateZeroedArray<uint32_t>(SIZE_MAX / 2), nullptr);  // the byte count overflows
  SetMappedBlockObserver(nullptr);
}

}  // namespace
}  // namespace vellomir
