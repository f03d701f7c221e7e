// One 4x4 block of a BC7 image (16 bytes) to and from RGBA.
//
// Pixels are numbered i = 4 y + x in raster order. Every BC7 block decodes to 8 bits per
// channel; a block whose first byte is zero (no mode) decodes to transparent black, as the
// format defines for reserved patterns. No bit pattern is refused.
//
// The encoders take the block's sixteen colours rounded to 8 bits per channel and search the
// eight modes for the least squared error over R, G, B and A with equal weights. Fast, Normal
// and High spend more time on more modes, partitions and end-point refinements; each is
// deterministic to the bit (integers, and single precision in a fixed order without fused
// multiply-add). Every function returns D3D_OK.
#pragma once

#include <cstdint>

#include "base/float_color.h"
#include "platform/api/d3d8_types.h"
#include "platform/api/win_types.h"

namespace vellomir {

// `out` receives sixteen pixels as R, G, B, A bytes (64 bytes).
void DecodeBc7BlockBytes(uint8_t out[64], const uint8_t block[16]);
// The same texels as colours: each byte v becomes v x (1/255) in single precision.
HRESULT DecodeBc7Block(FloatColor out[16], const uint8_t* block);

// Encoders from sixteen colours (channels clamped to [0, 1], rounded to 8 bits). `block`
// receives 16 bytes; `pixels` is never modified.
HRESULT EncodeBc7BlockFast(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc7BlockNormal(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc7BlockHigh(uint8_t* block, const FloatColor pixels[16]);

enum class Bc7Effort { Fast, Normal, High };
// The same from R, G, B, A bytes (64 bytes).
void EncodeBc7BlockBytes(uint8_t block[16], const uint8_t rgba[64], Bc7Effort effort);

}  // namespace vellomir
