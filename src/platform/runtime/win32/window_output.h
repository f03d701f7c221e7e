// What the software device needs from the window system: somewhere to show its frames, and the
// desktop's display mode. Declared without SDL, so the device never sees the window backend.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/api/win32.h"

namespace vellomir::platform {

// Shows whole frames in one window.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Shows a frame of width x height pixels, 0xAARRGGBB row by row (alpha is ignored), scaled to
  // the window's client area.
  virtual void Show(const uint32_t* pixels, uint32_t width, uint32_t height) = 0;
};

// A sink for the window behind `window`, or null when nothing can be shown there (an unknown
// handle, or a window system without visible windows).
std::unique_ptr<FrameSink> CreateWindowFrameSink(HWND window);

// The desktop's mode: size in pixels and refresh rate in Hz (0 when unknown). False when the
// window system has no display.
bool DesktopDisplayMode(uint32_t* width, uint32_t* height, uint32_t* refreshRate);

}  // namespace vellomir::platform
