// The automatic quit of unattended smoke runs. When the environment variable
// VELLOMIR_SMOKE_QUIT_AFTER_MS holds a decimal count of milliseconds, the main window receives
// an Escape key press that long (in real time) after it first exists; just before, the window's
// title, position and client size go to stderr, so that a script can check them.
#pragma once

namespace vellomir::platform {

// Reads the variable and arms the quit. Called once, by the entry point.
void ArmSmokeQuitFromEnvironment();

// True once armed: message boxes then print their text instead of waiting for a click.
bool SmokeQuitArmed();

}  // namespace vellomir::platform
