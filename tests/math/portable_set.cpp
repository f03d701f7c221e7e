// The reference tests in this folder hold the portable set to exact values, so the process
// runs on the portable set; tests that install another set put the portable one back.
#include <gtest/gtest.h>

#include "math/testing.h"

namespace vellomir {
namespace {

class PortableSetEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { math_testing::ForceMathDispatchState(kMathDispatchPortable); }
};

[[maybe_unused]] const ::testing::Environment* const kPortableSet =
    ::testing::AddGlobalTestEnvironment(new PortableSetEnvironment);

}  // namespace
}  // namespace vellomir
