// The sampler: stage-0 texels by texel coordinate, with wrap, mirror or clamp addressing and
// point or bilinear filtering.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3d8/draw_state.h"

namespace vellomir::d3d8 {

// A texel index brought into [0, size) by the addressing mode. Clamping stands in for the
// border colour too (the edge texel approximates it).
inline int Address(int i, int size, DWORD mode) {
  if (i >= 0 && i < size) return i;
  switch (mode) {
    case D3DTADDRESS_WRAP: {
      int m = i % size;
      return m < 0 ? m + size : m;
    }
    case D3DTADDRESS_MIRROR: {
      int period = size * 2;
      int m = i % period;
      if (m < 0) m += period;
      return m < size ? m : period - 1 - m;
    }
    default: return i < 0 ? 0 : size - 1;
  }
}

// Row y of the texture after vertical addressing.
inline const uint32_t* TexelRow(const TextureView& t, int y) {
  return t.texels + static_cast<size_t>(Address(y, t.height, t.addressV)) * t.width;
}

// The texel under texel coordinate (u, v) (texels, not 0..1).
Color SamplePoint(const TextureView& t, float u, float v);

// The four texels around (u, v) weighted in 1/256 steps (texel centres at half coordinates).
Color SampleLinear(const TextureView& t, float u, float v);

}  // namespace vellomir::d3d8
