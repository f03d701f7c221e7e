// Which backend shows the windows. Chosen once, at first use: SDL (when built with it) when it
// opens a real display, otherwise none (and windows cannot be created, so a program learns that
// nothing can be shown instead of running invisibly). Tests choose the headless backend, or SDL
// on any of its drivers, through the seams.
#include "platform/runtime/win32/internal.h"
#include "platform/runtime/win32/testing.h"
#include "platform/runtime/win32/window_backend.h"
#include "platform/runtime/win32/window_output.h"

namespace vellomir::platform::detail {
namespace {

enum class Request { RealDisplay, Headless, AnySdl };

struct ChoiceState {
  Request request = Request::RealDisplay;
  bool made = false;
  WindowBackend* backend = nullptr;
};

ChoiceState& Choice() {
  static ChoiceState state;
  return state;
}

// A program that has windows shows its devices' frames in them: the window system plugs its
// display port in before main. This unit is part of every program that makes a window.
struct PlugsDisplayPort {
  PlugsDisplayPort() { PlugWindowDisplayPort(); }
} plugsDisplayPort;

}  // namespace

WindowBackend* Backend() {
  ChoiceState& s = Choice();
  if (!s.made) {
    s.made = true;
    switch (s.request) {
      case Request::Headless: s.backend = HeadlessBackend(); break;
#if VELLOMIR_WITH_SDL
      case Request::AnySdl: s.backend = OpenSdlBackend(/*requireDisplay=*/false); break;
      case Request::RealDisplay: s.backend = OpenSdlBackend(/*requireDisplay=*/true); break;
#else
      // Built without SDL: there is no display to open.
      case Request::AnySdl:
      case Request::RealDisplay: s.backend = nullptr; break;
#endif
    }
  }
  return s.backend;
}

WindowBackend* ChosenBackend() { return Choice().made ? Choice().backend : nullptr; }

void ResetBackendChoice() { Choice() = ChoiceState{}; }

}  // namespace vellomir::platform::detail

namespace vellomir::platform::testing {

void SetHeadless(bool headless) {
  using namespace detail;
  Choice() = ChoiceState{};
  Choice().request = headless ? Request::Headless : Request::AnySdl;
}

std::string WindowBackendName() {
  detail::WindowBackend* backend = detail::Backend();
  return backend ? backend->Name() : "";
}

}  // namespace vellomir::platform::testing
