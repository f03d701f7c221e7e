// Test seams of the Win32 runtime: everything a test needs to drive the platform without a
// display, a real clock, a keyboard, a registry or a particular processor. The core's seams
// (clock, registry, version, processor, and ResetAll) come with this header.
// Every setter holds until the matching reset; ResetAll() restores the defaults.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/api/win32.h"
#include "platform/runtime/core/testing.h"

namespace vellomir::platform::testing {

// --- Display -----------------------------------------------------------------------------
// Which backend shows windows; the choice is made at first use and kept until ResetAll or the
// next SetHeadless. Default: SDL when it opens a real display; otherwise none, and
// CreateWindowExA fails. SetHeadless(true) chooses the headless backend (windows are records,
// the queue only carries what tests post, message boxes are captured); SetHeadless(false)
// chooses SDL on whatever driver it runs, its "dummy" driver included.
void SetHeadless(bool headless);
// The backend in use, choosing it now if needed: "sdl", "headless", or "" for none.
std::string WindowBackendName();

// --- Keyboard and messages ---------------------------------------------------------------
// Scripted key state for GetAsyncKeyState (replaces the real keyboard while any is set).
void SetKeyDown(int virtualKey, bool down);
// Queues a message as if the window system had delivered it (for example WM_KEYDOWN with
// VK_ESCAPE, or WM_DESTROY for a closed window). hwnd null means the main (first) window.
void PostWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues a window close: the window procedure then receives WM_DESTROY.
void CloseWindow(HWND window);
// Called whenever PeekMessageA or GetMessageA finds nothing waiting, instead of sleeping for a
// moment: a test can advance the fake clock, post messages or press keys from here, and a
// message posted by the hook is returned by that same call. Null removes the hook.
void SetIdleHook(std::function<void()> hook);

// --- Windows ------------------------------------------------------------------------------
// Makes the next RegisterClassExA / CreateWindowExA calls fail.
void FailRegisterClass(bool fail);
void FailCreateWindow(bool fail);
struct CreatedWindow {
  DWORD exStyle;
  std::string className;
  std::string title;
  DWORD style;
  int x, y, width, height;
  HWND handle;
};
// The windows created since the last reset, oldest first.
const std::vector<CreatedWindow>& CreatedWindows();

// --- Message boxes -------------------------------------------------------------------------
// Boxes are recorded here instead of shown: always with the headless backend, whenever
// CaptureMessageBoxes(true) was called, and (besides the text going to stderr) when there is
// no display to show them.
struct CapturedMessageBox {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
void CaptureMessageBoxes(bool capture);
const std::vector<CapturedMessageBox>& CapturedMessageBoxes();

}  // namespace vellomir::platform::testing
