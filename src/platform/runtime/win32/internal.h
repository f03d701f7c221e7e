// State shared between the units of the window system. Not for use outside this folder.
#pragma once

#include "platform/api/win32.h"
#include "platform/runtime/core/internal.h"
#include "platform/runtime/win32/window_backend.h"

namespace vellomir::platform::detail {

// --- Windows (windows.cpp) -----------------------------------------------------------------
// The live window a backend window belongs to, or null.
HWND WindowFromBackendWindow(const WindowBackend* backend, BackendWindowId id);
// The backend and id behind a window handle; false for an unknown handle.
bool BackendWindowOf(HWND window, WindowBackend** backend, BackendWindowId* id);
BackendWindowId BackendWindowOf(HWND window);
// The title a window was created with ("" for an unknown handle).
const char* WindowTitleOf(HWND window);
// The first window still alive, or null.
HWND MainWindowHandle();
// The procedure of a live window, or null.
WNDPROC WindowProcOf(HWND window);
// Marks the window destroyed and takes it off the screen; WM_DESTROY goes to its procedure.
void DestroyWindowInternal(HWND window);
void ResetWindows();

// --- Messages (messages.cpp) ---------------------------------------------------------------
// Queues a message for a window (null: the main window, as soon as there is one).
void QueueWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs `hook` each time the queue looks for new input, before the backend's events are read.
// Units that turn outside happenings into messages (the smoke-run quit, the quit signals) use
// it; a hook is added once however often it is passed.
void AddPumpHook(void (*hook)());
void ResetMessages();

// --- Message boxes (message_box.cpp) ---------------------------------------------------------
void ResetMessageBoxes();

}  // namespace vellomir::platform::detail
