// Message boxes: a box of the backend, or a captured record for tests. When no box can be
// shown (no display, or an unattended smoke run) the text goes to stderr instead, so that it
// still reaches the user.
#include <cstdio>
#include <vector>

#include "platform/runtime/win32/internal.h"
#include "platform/runtime/win32/smoke_quit.h"
#include "platform/runtime/win32/testing.h"
#include "platform/runtime/win32/window_backend.h"

namespace vellomir::platform::detail {
namespace {

struct BoxState {
  bool capture = false;
  std::vector<vellomir::platform::testing::CapturedMessageBox> boxes;
};

BoxState& State() {
  static BoxState state;
  return state;
}

}  // namespace

void ResetMessageBoxes() { State() = BoxState{}; }

}  // namespace vellomir::platform::detail

using namespace vellomir::platform::detail;

namespace vellomir::platform::testing {
void CaptureMessageBoxes(bool capture) { State().capture = capture; }
const std::vector<CapturedMessageBox>& CapturedMessageBoxes() { return State().boxes; }
}  // namespace vellomir::platform::testing

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* shownText = text ? text : "";
  // A null caption is shown as "Error", as the platform does.
  const char* shownCaption = caption ? caption : "Error";
  BoxState& s = State();
  WindowBackend* backend = s.capture ? nullptr : Backend();
  // Captured silently: when a test asks for it, and always in the headless backend, which
  // only tests choose.
  if (s.capture || backend == HeadlessBackend()) {
    s.boxes.push_back({owner, shownText, shownCaption, type});
    return IDOK;
  }
  // Unattended smoke runs must never wait on a modal box.
  bool shown = backend && !vellomir::platform::SmokeQuitArmed() &&
               backend->ShowMessageBox(BackendWindowOf(owner), shownText, shownCaption, type);
  if (!shown) {
    if (!backend) s.boxes.push_back({owner, shownText, shownCaption, type});
    std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
  }
  return IDOK;
}
