/*
 * Arms a one-shot quit that counts real time from when the main window first exists and ends by
 * queueing an Escape press and release to it. ArmSmokeQuitFromEnvironment parses the variable and
 * registers OnPump as a pump hook. Each pump call waits for a main window, fixes the deadline on
 * the first call that finds one, and after it passes logs the window and sends the key once. One
 * function-local static holds the state that both entry points share.
 */
#include "platform/runtime/win32/smoke_quit.h"

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/runtime/win32/internal.h"

namespace vellomir::platform {
namespace {

struct SmokeState {
  bool armed = false;
  bool done = false;
  uint64_t delayMs = 0;
  bool counting = false;
  uint64_t deadlineMs = 0;
};

SmokeState& State() {
  static SmokeState state;
  return state;
}

// Real milliseconds: the run must end in real time whatever clock the program reads.
uint64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void OnPump() {
  SmokeState& s = State();
  if (s.done) return;
  HWND main = detail::MainWindowHandle();
  if (!main) return;
  if (!s.counting) {
    s.counting = true;
    // The deadline is fixed once, from the first pump that sees a window, so startup time before
    // the window exists is not counted.
    s.deadlineMs = NowMs() + s.delayMs;
  }
  if (NowMs() < s.deadlineMs) return;
  // Set before anything is sent, so later pumps return at once and the key pair goes out only
  // once.
  s.done = true;
  detail::WindowBackend* backend = nullptr;
  detail::BackendWindowId id = 0;
  int x = 0, y = 0, width = 0, height = 0;
  if (detail::BackendWindowOf(main, &backend, &id) &&
      backend->ClientArea(id, &x, &y, &width, &height)) {
    std::fprintf(stderr, "vellomir: window \"%s\" at (%d, %d), client %dx%d; sending Escape\n",
                 detail::WindowTitleOf(main), x, y, width, height);
  }
  // As the keyboard delivers it: a press (repeat count 1) and a release (bits 30 and 31).
  detail::QueueWindowMessage(main, WM_KEYDOWN, VK_ESCAPE, 1);
  detail::QueueWindowMessage(main, WM_KEYUP, VK_ESCAPE,
                             static_cast<LPARAM>(1 | (LPARAM{1} << 30) | (LPARAM{1} << 31)));
}

}  // namespace

void ArmSmokeQuitFromEnvironment() {
  SmokeState& s = State();
  if (s.armed) return;
  const char* after = std::getenv("VELLOMIR_SMOKE_QUIT_AFTER_MS");
  if (!after || !*after) return;
  char* end = nullptr;
  unsigned long long ms = std::strtoull(after, &end, 10);
  // Trailing text such as "10s" leaves end on 's' and is rejected; strtoull would take "-5" as a
  // huge count, so a leading minus is refused here.
  if (*end || after[0] == '-') return;  // not a plain count: no automatic quit
  s.armed = true;
  s.delayMs = ms;
  detail::AddPumpHook(OnPump);
}

bool SmokeQuitArmed() { return State().armed; }

}  // namespace vellomir::platform
