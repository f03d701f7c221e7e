// The process entry point: hands over to WinMain as a C runtime's start-up would, after
// arranging the runtime's process-wide behaviour: interrupt and terminate signals quit through
// the message loop, and an unattended smoke run quits by itself.
#include "platform/api/win32.h"
#include "platform/runtime/win32/quit_signals.h"
#include "platform/runtime/win32/smoke_quit.h"

int main() {
  vellomir::platform::InstallQuitSignalHandlers();
  vellomir::platform::ArmSmokeQuitFromEnvironment();
  return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
}
