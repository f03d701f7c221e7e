// The sprite tests expect exact vertex positions, which the portable math set produces. The
// SSE sets divide by w through a refined reciprocal estimate, which may move a position by one
// unit in the last place, so these tests run on the portable set whatever the processor.
#include <gtest/gtest.h>

#include "math/testing.h"

namespace vellomir {
namespace {

class PortableMathSet : public ::testing::Environment {
 public:
  void SetUp() override { math_testing::ForceMathDispatchState(kMathDispatchPortable); }
};

[[maybe_unused]] const ::testing::Environment* const kPortableMathSet =
    ::testing::AddGlobalTestEnvironment(new PortableMathSet);

}  // namespace
}  // namespace vellomir
