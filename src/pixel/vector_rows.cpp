#include "pixel/vector_rows.h"

#include <atomic>

#include "base/processor.h"
#include "platform/api/win_core.h"

namespace vellomir {

namespace {
// -1 until first asked, then whether the processor and system support SSE2. Threads asking at
// once compute the same value.
std::atomic<int> g_sse2Answer{-1};
}  // namespace

bool VectorRowsAllowed() {
#if defined(__SSE2__)
  int answer = g_sse2Answer.load(std::memory_order_relaxed);
  if (answer < 0) {
    answer = IsProcessorFeatureAvailable(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != 0 ? 1 : 0;
    g_sse2Answer.store(answer, std::memory_order_relaxed);
  }
  return answer != 0 && IsMmxEnabled() != 0;
#else
  return false;
#endif
}

namespace pixel_testing {
void ResetVectorRowsAnswer() { g_sse2Answer.store(-1, std::memory_order_relaxed); }
}  // namespace pixel_testing

}  // namespace vellomir
