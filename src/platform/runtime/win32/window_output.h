// What the software device needs from the window system: somewhere to show its frames, the
// desktop's display mode and a window's client area. The window system hands these to the
// device as a display port (platform/api/display_port.h), plugged in before main in every
// program that has windows; the device itself never calls the window system. Declared without
// SDL.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/api/display_port.h"
#include "platform/api/win32.h"

namespace vellomir::platform {

// A sink for the window behind `window`, or null when nothing can be shown there (an unknown
// handle, or a window system without visible windows). It scales each frame to the window's
// client area.
std::unique_ptr<FrameSink> CreateWindowFrameSink(HWND window);

// The desktop's mode: size in pixels and refresh rate in Hz (0 when unknown). False when the
// window system has no display.
bool DesktopDisplayMode(uint32_t* width, uint32_t* height, uint32_t* refreshRate);

// Plugs the window system's display port into devices, unless a program plugged its own.
void PlugWindowDisplayPort();

}  // namespace vellomir::platform
