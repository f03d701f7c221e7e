// Where a device's frames go and how it sees the desktop. The device itself needs no display:
// without a plugged port it is headless (frames go to the frame record, the desktop mode is a
// fixed 1024x768 at 60 Hz, a zero back-buffer size takes the current back buffer's or
// 640x480). The window system plugs its port in before main in a program that makes windows,
// so such a program shows its frames in the device window; a program may plug a port of its
// own instead (to capture frames, say) before it creates a device.
//
// Everything here is inline, so that whoever plugs a port needs only this header, never the
// device library: the device and the window system both stand on it, neither on the other.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/api/win_handles.h"

namespace vellomir {

// Receives whole frames, one per Present.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // A frame of width x height pixels, 0xAARRGGBB, rows top to bottom without padding; valid
  // only during the call. Alpha carries no meaning for back buffers without it (X8R8G8B8,
  // R5G6B5, X1R5G5B5).
  virtual void Show(const uint32_t* pixels, uint32_t width, uint32_t height) = 0;
};

// A port is a table of plain functions; any of them may be null, and the device then does what
// it does headless for that question.
struct DisplayPort {
  // A sink for the device window `window` (which may be null); null when nothing is shown there.
  // Called when a device makes its back buffer (CreateDevice, Reset).
  std::unique_ptr<FrameSink> (*createFrameSink)(HWND window);
  // The desktop's size in pixels and refresh rate in Hz (0: unknown); false when there is no
  // desktop to measure.
  bool (*desktopMode)(uint32_t* width, uint32_t* height, uint32_t* refreshRate);
  // The client area of a window, as GetClientRect gives it; false for an unknown window.
  BOOL (*clientRect)(HWND window, RECT* rect);
};

namespace detail {
inline std::atomic<const DisplayPort*> pluggedDisplayPort{nullptr};
}  // namespace detail

// Plugs `port` in for devices made from now on (null: headless again). The port must outlive
// every device made while it was plugged.
inline void PlugDisplayPort(const DisplayPort* port) {
  detail::pluggedDisplayPort.store(port, std::memory_order_release);
}

// Plugs `port` in only when no port is plugged yet; true when it now is the plugged one. The
// window system plugs in this way, so that a port a program chose itself stays.
inline bool PlugDisplayPortIfNone(const DisplayPort* port) {
  const DisplayPort* none = nullptr;
  return detail::pluggedDisplayPort.compare_exchange_strong(none, port,
                                                            std::memory_order_acq_rel) ||
         none == port;
}

// The plugged port; null when the device is headless.
inline const DisplayPort* PluggedDisplayPort() {
  return detail::pluggedDisplayPort.load(std::memory_order_acquire);
}

}  // namespace vellomir
