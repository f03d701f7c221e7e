// The message queue and the keyboard. The backend's input becomes window messages: key presses
// WM_KEYDOWN/WM_KEYUP with virtual-key codes, a closed window WM_CLOSE (which DefWindowProcA
// turns into WM_DESTROY), and PostQuitMessage a final WM_QUIT.
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/runtime/win32/internal.h"
#include "platform/runtime/win32/testing.h"
#include "platform/runtime/win32/window_backend.h"

namespace vellomir::platform::detail {

namespace {

struct QueuedMessage {
  MSG msg;
  // Posted before any window existed: goes to the main window once there is one.
  bool toMainWindow;
};

struct MessageState {
  std::deque<QueuedMessage> queue;
  bool quitPending = false;
  int quitCode = 0;
  std::function<void()> idleHook;
  bool scriptedKeys = false;
  std::map<int, bool> keys;
};

MessageState& State() {
  static MessageState state;
  return state;
}

// Outlive the seams' resets: the units that add them are armed once per process.
std::vector<void (*)()>& PumpHooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool toMain) {
  MSG msg{window, message, wParam, lParam, timeGetTime(), {0, 0}};
  State().queue.push_back({msg, toMain});
}

void Translate(const BackendEvent& e) {
  WindowBackend* backend = ChosenBackend();
  HWND window = e.window ? WindowFromBackendWindow(backend, e.window) : nullptr;
  switch (e.kind) {
    case BackendEvent::KeyDown:
    case BackendEvent::KeyUp: {
      // Keys go to the window they were typed in, or to the main window.
      if (!window) window = MainWindowHandle();
      if (!window) return;
      // lParam: repeat count 1, scan code in bits 16-23, bit 30 previous state, bit 31 release.
      LPARAM lParam = 1 | (static_cast<LPARAM>(e.scanCode & 0xFF) << 16);
      if (e.kind == BackendEvent::KeyUp) {
        lParam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
      } else if (e.repeat) {
        lParam |= LPARAM{1} << 30;
      }
      Post(window, e.kind == BackendEvent::KeyDown ? WM_KEYDOWN : WM_KEYUP,
           static_cast<WPARAM>(e.virtualKey), lParam, false);
      return;
    }
    case BackendEvent::Close:
      if (window) Post(window, WM_CLOSE, 0, 0, false);
      return;
    case BackendEvent::QuitRequest:
      // Asked to end from outside: close the main window, as the user would.
      if (HWND main = MainWindowHandle()) Post(main, WM_CLOSE, 0, 0, false);
      return;
  }
}

// Moves every waiting input into the queue.
void Pump() {
  for (auto hook : PumpHooks()) hook();
  if (WindowBackend* backend = ChosenBackend()) backend->PumpEvents(Translate);
}

// A window filter of -1 asks for thread messages (those without a window) only.
HWND ThreadMessagesOnly() { return reinterpret_cast<HWND>(static_cast<intptr_t>(-1)); }

bool Matches(const MSG& msg, HWND window, UINT first, UINT last) {
  if (window == ThreadMessagesOnly()) {
    if (msg.hwnd) return false;
  } else if (window && msg.hwnd != window) {
    return false;
  }
  if (first == 0 && last == 0) return true;
  return msg.message >= first && msg.message <= last;
}

// Takes the first matching message: posted ones in order, then WM_QUIT once the posted ones
// matching the filter are gone.
bool Take(MSG* out, HWND window, UINT first, UINT last, bool remove) {
  MessageState& s = State();
  for (auto it = s.queue.begin(); it != s.queue.end();) {
    if (it->toMainWindow) {
      HWND main = MainWindowHandle();
      if (main) {
        it->msg.hwnd = main;
        it->toMainWindow = false;
      }
    }
    // Messages for windows that have gone are dropped with them.
    if (!it->toMainWindow && it->msg.hwnd && !WindowProcOf(it->msg.hwnd)) {
      it = s.queue.erase(it);
      continue;
    }
    if (!it->toMainWindow && Matches(it->msg, window, first, last)) {
      *out = it->msg;
      if (remove) s.queue.erase(it);
      return true;
    }
    ++it;
  }
  bool quitInRange = (first == 0 && last == 0) || (WM_QUIT >= first && WM_QUIT <= last);
  if (s.quitPending && (!window || window == ThreadMessagesOnly()) && quitInRange) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, timeGetTime(), {0, 0}};
    if (remove) s.quitPending = false;
    return true;
  }
  return false;
}

// Waits about `ms` milliseconds for something to happen, so that an idle loop sleeps instead
// of spinning. Returns at once with a fake clock: waiting would not move it.
void Wait(int ms) {
  MessageState& s = State();
  if (s.idleHook) {
    s.idleHook();
    return;
  }
  if (WindowBackend* backend = ChosenBackend()) {
    backend->Wait(ms, Translate);
  } else {
    SleepUnlessFakeClock(ms);
  }
}

}  // namespace

void ResetMessages() {
  MessageState& s = State();
  s.queue.clear();
  s.quitPending = false;
  s.quitCode = 0;
  s.idleHook = nullptr;
  s.scriptedKeys = false;
  s.keys.clear();
}

void QueueWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND target = window ? window : MainWindowHandle();
  Post(target, message, wParam, lParam, target == nullptr);
}

void AddPumpHook(void (*hook)()) {
  for (auto existing : PumpHooks())
    if (existing == hook) return;
  PumpHooks().push_back(hook);
}

}  // namespace vellomir::platform::detail

using namespace vellomir::platform::detail;

namespace vellomir::platform::testing {

void SetKeyDown(int virtualKey, bool down) {
  State().scriptedKeys = true;
  State().keys[virtualKey] = down;
}

void PostWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  QueueWindowMessage(window, message, wParam, lParam);
}

void CloseWindow(HWND window) { PostWindowMessage(window, WM_CLOSE, 0, 0); }

void SetIdleHook(std::function<void()> hook) { State().idleHook = std::move(hook); }

}  // namespace vellomir::platform::testing

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  bool remove = (removeFlags & PM_REMOVE) != 0;
  if (Take(msg, window, filterMin, filterMax, remove)) return TRUE;
  Pump();
  if (Take(msg, window, filterMin, filterMax, remove)) return TRUE;
  // Nothing waits: give the processor back for about a millisecond, then look once more. The
  // caller's frame timing reads the clock, so this costs at most that millisecond.
  Wait(1);
  Pump();
  return Take(msg, window, filterMin, filterMax, remove) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  for (;;) {
    if (Take(msg, window, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
    Pump();
    if (Take(msg, window, filterMin, filterMax, true)) return msg->message == WM_QUIT ? 0 : 1;
    Wait(10);
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return FALSE;
  // Characters for the keys whose character does not depend on modifiers or layout.
  WPARAM ch = 0;
  int vk = static_cast<int>(msg->wParam);
  if (vk == VK_RETURN || vk == VK_ESCAPE || vk == VK_SPACE || vk == VK_BACK || vk == VK_TAB) {
    ch = static_cast<WPARAM>(vk);
  } else if (vk >= '0' && vk <= '9') {
    ch = static_cast<WPARAM>(vk);
  } else if (vk >= 'A' && vk <= 'Z') {
    bool shift = GetAsyncKeyState(VK_SHIFT) & 0x8000;
    ch = static_cast<WPARAM>(shift ? vk : vk - 'A' + 'a');
  }
  if (!ch) return FALSE;
  MSG charMsg = *msg;
  charMsg.message = WM_CHAR;
  charMsg.wParam = ch;
  State().queue.push_back({charMsg, false});
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;  // thread messages have no procedure
  WNDPROC procedure = WindowProcOf(msg->hwnd);
  if (!procedure) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  State().quitPending = true;
  State().quitCode = exitCode;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_CLOSE) DestroyWindowInternal(window);
  return 0;
}

short GetAsyncKeyState(int virtualKey) {
  constexpr short kDown = static_cast<short>(0x8000);
  MessageState& s = State();
  if (s.scriptedKeys) {
    auto it = s.keys.find(virtualKey);
    return it != s.keys.end() && it->second ? kDown : 0;
  }
  WindowBackend* backend = ChosenBackend();
  return backend && backend->KeyDown(virtualKey) ? kDown : 0;
}
