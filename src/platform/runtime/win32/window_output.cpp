// The device's view of the window system, answered by the backend that shows the window.
#include "platform/runtime/win32/window_output.h"

#include "platform/runtime/win32/internal.h"

namespace vellomir::platform {

std::unique_ptr<FrameSink> CreateWindowFrameSink(HWND window) {
  detail::WindowBackend* backend = nullptr;
  detail::BackendWindowId id = 0;
  if (!window || !detail::BackendWindowOf(window, &backend, &id)) return nullptr;
  return backend->CreateFrameSink(id);
}

bool DesktopDisplayMode(uint32_t* width, uint32_t* height, uint32_t* refreshRate) {
  // Asking for the desktop opens no display: only one already in use is measured.
  detail::WindowBackend* backend = detail::ChosenBackend();
  return backend && backend->DesktopMode(width, height, refreshRate);
}

void PlugWindowDisplayPort() {
  static constexpr DisplayPort port{&CreateWindowFrameSink, &DesktopDisplayMode, &GetClientRect};
  PlugDisplayPortIfNone(&port);
}

}  // namespace vellomir::platform
