// The SDL window behind a window handle, for tests that drive SDL directly.
#pragma once

#include <SDL.h>

#include "platform/api/win32.h"

namespace vellomir::platform {

// Null for an unknown handle or when the windows are not SDL's.
SDL_Window* SdlWindowOf(HWND window);

}  // namespace vellomir::platform
