// The window system's part of testing::ResetAll.
#include "platform/runtime/win32/testing.h"

#include "platform/runtime/win32/internal.h"

namespace vellomir::platform::detail {
namespace {

void ResetWindowSystem() {
  ResetMessages();
  ResetWindows();  // forgets the backend choice too
  ResetMessageBoxes();
}

// The library is linked whole, so this runs in every program that has the window system.
const bool registered = (AddSeamReset(ResetWindowSystem), true);

}  // namespace
}  // namespace vellomir::platform::detail
