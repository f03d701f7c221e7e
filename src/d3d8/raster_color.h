// Colours inside the rasteriser: four channels as integers 0..255, packed as 0xAARRGGBB in
// the back buffer and in sampled texels.
#pragma once

#include <cstdint>

#include "platform/api/d3d8.h"

namespace vellomir::d3d8 {

struct Color {
  int r, g, b, a;
};

inline Color Unpack(uint32_t c) {
  return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
          static_cast<int>(c & 0xFF), static_cast<int>(c >> 24)};
}
inline uint32_t Pack(const Color& c) {
  return (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
         (static_cast<uint32_t>(c.g) << 8) | static_cast<uint32_t>(c.b);
}

// An interpolated channel value to a byte: rounded, NaN and negatives to 0, at most 255.
inline int ToByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<int>(v + 0.5f);
}

// a * b / 255, rounded to nearest.
inline int Mul255(int a, int b) { return (a * b + 127) / 255; }

// The comparison functions of the alpha and depth tests; unknown functions always pass.
inline bool Compare(DWORD func, int value, int reference) {
  switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return value < reference;
    case D3DCMP_EQUAL: return value == reference;
    case D3DCMP_LESSEQUAL: return value <= reference;
    case D3DCMP_GREATER: return value > reference;
    case D3DCMP_NOTEQUAL: return value != reference;
    case D3DCMP_GREATEREQUAL: return value >= reference;
    default: return true;
  }
}

}  // namespace vellomir::d3d8
