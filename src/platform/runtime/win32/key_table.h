// The one table between SDL's keys and the platform's virtual-key codes, read both ways: input
// events go from SDL key to virtual key, GetAsyncKeyState from virtual key to SDL keys.
#pragma once

#include <SDL_keycode.h>

#include <cstddef>

namespace vellomir::platform::detail {

struct KeyMapping {
  SDL_Keycode key;
  int virtualKey;
};

// Every mapping. An SDL key appears at most once; a virtual key may have two SDL keys (the left
// and right Shift, Control and Alt; Return and the keypad's Enter).
const KeyMapping* KeyTable(size_t* count);

// The virtual-key code of an SDL key, 0 for keys without one.
int VirtualKeyFromSdlKey(SDL_Keycode key);

// The SDL keys of a virtual-key code, in table order; returns how many (0 to
// kMaxKeysPerVirtualKey).
constexpr int kMaxKeysPerVirtualKey = 2;
int SdlKeysFromVirtualKey(int virtualKey, SDL_Keycode keys[kMaxKeysPerVirtualKey]);

}  // namespace vellomir::platform::detail
