#include "platform/runtime/win32/quit_signals.h"

#include <signal.h>

#include <csignal>

#include "platform/runtime/win32/internal.h"

namespace vellomir::platform {
namespace {

volatile std::sig_atomic_t quitRequested = 0;

constexpr int kQuitSignals[] = {SIGINT, SIGTERM};

// Async-signal-safe: it only records the request.
void OnQuitSignal(int) { quitRequested = 1; }

void OnPump() {
  if (!quitRequested) return;
  // Held until there is a window to close (a signal during start-up).
  HWND main = detail::MainWindowHandle();
  if (!main) return;
  quitRequested = 0;
  detail::QueueWindowMessage(main, WM_CLOSE, 0, 0);
}

}  // namespace

void InstallQuitSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  // The handler runs once; the next signal takes the default action and ends the process,
  // so a program stuck before its message loop can still be stopped.
  action.sa_flags = SA_RESETHAND;
  for (int signal : kQuitSignals) sigaction(signal, &action, nullptr);
  detail::AddPumpHook(OnPump);
}

void RemoveQuitSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : kQuitSignals) sigaction(signal, &action, nullptr);
  quitRequested = 0;
}

}  // namespace vellomir::platform
