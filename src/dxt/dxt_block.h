// One 4x4 block of a DXT1 to DXT5 image to and from sixteen FloatColor.
//
// Pixels are numbered i = 4 y + x in raster order. DXT1 blocks are 8 bytes; DXT2 to DXT5 are
// 16 bytes, alpha in bytes 0-7 and a DXT1-style colour block in bytes 8-15. Every colour block
// is read with the three-colour rule (c0 <= c1 gives a transparent-black index 3), and DXT2 and
// DXT4 are returned with their premultiplied alpha undone.
//
// The encoders are deterministic to the bit: single precision throughout, every operation in a
// fixed order, no fused multiply-add (the library is built with -ffp-contract=off and SSE
// arithmetic), and truncating float-to-integer conversions that do not touch the caller's
// rounding mode. Every function returns D3D_OK; no bit pattern and no input colour is refused.
#pragma once

#include <cstdint>

#include "base/float_color.h"
#include "platform/api/d3d8_types.h"
#include "platform/api/win_types.h"

namespace vellomir {

// Block decoders: `out` receives sixteen pixels; `block` is 8 (DXT1) or 16 bytes.
HRESULT DecodeDxt1Block(FloatColor out[16], const uint8_t* block);
HRESULT DecodeDxt2Block(FloatColor out[16], const uint8_t* block);
HRESULT DecodeDxt3Block(FloatColor out[16], const uint8_t* block);
HRESULT DecodeDxt4Block(FloatColor out[16], const uint8_t* block);
HRESULT DecodeDxt5Block(FloatColor out[16], const uint8_t* block);

// Block encoders: `block` receives 8 (DXT1) or 16 bytes; `pixels` is never modified. Every
// quantisation is dithered by error diffusion confined to the block.
HRESULT EncodeDxt1Block(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeDxt2Block(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeDxt3Block(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeDxt4Block(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeDxt5Block(uint8_t* block, const FloatColor pixels[16]);

// A 5:6:5 end point (red in bits 11-15, blue in bits 0-4) as a colour with alpha 1.
FloatColor Rgb565ToFloat(uint32_t value);
// Clamps each channel to [0, 1] and rounds it to 5:6:5.
uint32_t FloatToRgb565(float r, float g, float b);
// In place: colour divided by alpha (channels not below alpha become exactly 1; alpha 0 gives
// black). Alpha is unchanged.
void UnpremultiplyBlock(FloatColor pixels[16]);
// out = (r a, g a, b a, a) for each pixel; `out` may not alias `in`.
void PremultiplyBlock(FloatColor out[16], const FloatColor in[16]);

}  // namespace vellomir
