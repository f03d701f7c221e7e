// timeGetTime: a millisecond clock, and the fake clock that tests drive through the seams.
#include <time.h>

#include <cerrno>
#include <cstdint>

#include "platform/runtime/core/internal.h"
#include "platform/runtime/core/testing.h"

namespace vellomir::platform::detail {
namespace {

struct ClockState {
  bool fake = false;
  DWORD now = 0;
};

ClockState& Clock() {
  static ClockState clock;
  return clock;
}

}  // namespace

void ResetClock() { Clock() = ClockState{}; }

bool FakeClockActive() { return Clock().fake; }

void SleepUnlessFakeClock(int ms) {
  if (Clock().fake || ms <= 0) return;
  // A signal cuts the pause short, which is what an idle loop wants: it looks at its queue.
  timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}

}  // namespace vellomir::platform::detail

using vellomir::platform::detail::Clock;

namespace vellomir::platform::testing {

void SetFakeTime(DWORD ms) {
  Clock().fake = true;
  Clock().now = ms;
}
void AdvanceFakeTime(DWORD ms) {
  if (!Clock().fake) SetFakeTime(timeGetTime());
  Clock().now += ms;  // wraps around like the real clock
}
void UseRealTime() { Clock().fake = false; }

}  // namespace vellomir::platform::testing

DWORD timeGetTime() {
  if (Clock().fake) return Clock().now;
  // Milliseconds since boot, truncated to 32 bits: it wraps after about 49.7 days.
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(ms);
}
