// Resets every seam of the runtime at once.
#include "platform/runtime/core/testing.h"

#include <vector>

#include "platform/runtime/core/internal.h"

namespace vellomir::platform {
namespace detail {
namespace {

std::vector<void (*)()>& ExtraResets() {
  static std::vector<void (*)()> resets;
  return resets;
}

}  // namespace

void AddSeamReset(void (*reset)()) {
  for (auto existing : ExtraResets())
    if (existing == reset) return;
  ExtraResets().push_back(reset);
}

}  // namespace detail

namespace testing {

void ResetAll() {
  // The units above the core first: they may still read the clock while they reset.
  for (auto reset : detail::ExtraResets()) reset();
  detail::ResetRegistry();
  detail::ResetProcessor();
  detail::ResetClock();
}

}  // namespace testing
}  // namespace vellomir::platform
