// The key table. Letters and digits are their own virtual-key codes ('A' to 'Z', '0' to '9');
// F1 to F12 follow VK_F1 in order.
#include "platform/runtime/win32/key_table.h"

#include <array>

#include "platform/api/win32.h"

namespace vellomir::platform::detail {
namespace {

// Keys beyond letters, digits and F-keys. Return and the keypad's Enter share VK_RETURN, and each
// left/right modifier pair shares one code, so no virtual key has more than kMaxKeysPerVirtualKey
// SDL keys.
constexpr KeyMapping kNamedKeys[] = {
    {SDLK_RETURN, VK_RETURN}, {SDLK_KP_ENTER, VK_RETURN}, {SDLK_ESCAPE, VK_ESCAPE},
    {SDLK_SPACE, VK_SPACE},   {SDLK_BACKSPACE, VK_BACK},  {SDLK_TAB, VK_TAB},
    {SDLK_DELETE, VK_DELETE}, {SDLK_LEFT, VK_LEFT},       {SDLK_RIGHT, VK_RIGHT},
    {SDLK_UP, VK_UP},         {SDLK_DOWN, VK_DOWN},       {SDLK_LSHIFT, VK_SHIFT},
    {SDLK_RSHIFT, VK_SHIFT},  {SDLK_LCTRL, VK_CONTROL},   {SDLK_RCTRL, VK_CONTROL},
    {SDLK_LALT, VK_MENU},     {SDLK_RALT, VK_MENU},       {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT}, {SDLK_HOME, VK_HOME},       {SDLK_END, VK_END},
};
constexpr size_t kLetters = 26, kDigits = 10, kFunctionKeys = 12;
// BuildTable fills every slot exactly once: 26 + 10 + 12 + 21 named = 69 entries.
constexpr size_t kTableSize = kLetters + kDigits + kFunctionKeys + std::size(kNamedKeys);

// Evaluated at compile time, in the order letters, digits, function keys, named keys. SDL's letter
// keycodes are the lowercase characters, so SDLK_a + 2 maps to 'C'.
constexpr std::array<KeyMapping, kTableSize> BuildTable() {
  std::array<KeyMapping, kTableSize> table{};
  size_t n = 0;
  for (size_t i = 0; i < kLetters; ++i)
    table[n++] = {static_cast<SDL_Keycode>(SDLK_a + i), static_cast<int>('A' + i)};
  for (size_t i = 0; i < kDigits; ++i)
    table[n++] = {static_cast<SDL_Keycode>(SDLK_0 + i), static_cast<int>('0' + i)};
  // SDL's F1 to F12 are consecutive codes too.
  for (size_t i = 0; i < kFunctionKeys; ++i)
    table[n++] = {static_cast<SDL_Keycode>(SDLK_F1 + i), static_cast<int>(VK_F1 + i)};
  for (const KeyMapping& named : kNamedKeys) table[n++] = named;
  return table;
}

constexpr std::array<KeyMapping, kTableSize> kTable = BuildTable();

}  // namespace

const KeyMapping* KeyTable(size_t* count) {
  *count = kTable.size();
  return kTable.data();
}

// Linear scan over all 69 entries; an SDL key appears once, and a key with no entry yields 0.
int VirtualKeyFromSdlKey(SDL_Keycode key) {
  for (const KeyMapping& m : kTable)
    if (m.key == key) return m.virtualKey;
  return 0;
}

// Collects matches in table order, so VK_SHIFT gives SDLK_LSHIFT then SDLK_RSHIFT and returns 2;
// an unmapped code returns 0 and writes nothing.
int SdlKeysFromVirtualKey(int virtualKey, SDL_Keycode keys[kMaxKeysPerVirtualKey]) {
  int n = 0;
  for (const KeyMapping& m : kTable)
    if (m.virtualKey == virtualKey && n < kMaxKeysPerVirtualKey) keys[n++] = m.key;
  return n;
}

}  // namespace vellomir::platform::detail
