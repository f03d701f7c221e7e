// The one interface between the Win32 window functions and whatever shows windows. There are
// two backends: SDL (a real display) and headless (records only, for tests). One of them, or
// none when no display can be opened, is chosen at first use and kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/api/win32.h"
#include "platform/runtime/win32/window_output.h"

namespace vellomir::platform::detail {

// A backend's name for one of its windows; never 0.
using BackendWindowId = uint32_t;

struct BackendWindowLayout {
  std::string title;
  int x = 0, y = 0;                       // of the client area, in screen pixels
  int clientWidth = 0, clientHeight = 0;  // at least 1 each
  bool visible = false;
  bool framed = true;  // a caption and frame drawn by the window manager
  bool resizable = false;
  bool topmost = false;
};

// Input as the backend delivers it, already in virtual-key terms.
struct BackendEvent {
  enum Kind { KeyDown, KeyUp, Close, QuitRequest } kind;
  BackendWindowId window;  // 0 when the event names no window of ours
  int virtualKey;          // KeyDown, KeyUp
  int scanCode;            // KeyDown, KeyUp: the keyboard's code for the key, 0 when unknown
  bool repeat;             // KeyDown held down
};
using BackendEventHandler = void (*)(const BackendEvent& event);

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual const char* Name() const = 0;

  // A new window; 0 when it cannot be made (the last error is set).
  virtual BackendWindowId CreateWindow(const BackendWindowLayout& layout) = 0;
  virtual void ShowWindow(BackendWindowId window, bool visible) = 0;
  // Takes the window off the screen for good; its id stays valid for frame sinks until Reset.
  virtual void DestroyWindow(BackendWindowId window) = 0;
  // Client area of a window in screen pixels; false for an unknown id.
  virtual bool ClientArea(BackendWindowId window, int* x, int* y, int* width, int* height) = 0;

  // Hands every waiting input event to `handler`.
  virtual void PumpEvents(BackendEventHandler handler) = 0;
  // Waits up to `ms` milliseconds for input (handing what comes to `handler`).
  virtual void Wait(int ms, BackendEventHandler handler) = 0;
  // Whether the key with this virtual-key code is held down now.
  virtual bool KeyDown(int virtualKey) = 0;

  // Shows a modal box; false when none could be shown.
  virtual bool ShowMessageBox(BackendWindowId owner, const char* text, const char* caption,
                              UINT type) = 0;

  // The device's view: frames for a window (null when nothing can be shown), and the desktop.
  virtual std::unique_ptr<FrameSink> CreateFrameSink(BackendWindowId window) = 0;
  virtual bool DesktopMode(uint32_t* width, uint32_t* height, uint32_t* refreshRate) = 0;

  // Drops every window (the seams' reset).
  virtual void Reset() = 0;
};

// The backend in use, chosen at the first call (null: no display could be opened, so there
// are no windows).
WindowBackend* Backend();
// The same, but null while no choice has been made yet; never opens a display.
WindowBackend* ChosenBackend();
// Forgets the choice (the seams' reset); the next Backend() chooses again.
void ResetBackendChoice();

// The backends. OpenSdlBackend gives null when SDL's video cannot start, or when
// `requireDisplay` is set and SDL runs a driver that shows nothing (its dummy or offscreen
// driver).
WindowBackend* OpenSdlBackend(bool requireDisplay);
WindowBackend* HeadlessBackend();

}  // namespace vellomir::platform::detail
