// Interrupt and terminate signals end the program through its normal quit path.
#pragma once

namespace vellomir::platform {

// From now on SIGINT and SIGTERM only record that the program was asked to end; the message
// queue then closes the main window (WM_CLOSE, so the window procedure sees WM_DESTROY and the
// program quits as if the user had closed it). A second signal that arrives before the
// program got there ends the process at once, as without these handlers. Called once, by the
// entry point.
void InstallQuitSignalHandlers();

// Puts the default actions back (for tests).
void RemoveQuitSignalHandlers();

}  // namespace vellomir::platform
