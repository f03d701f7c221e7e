// DXT1 to DXT5 block encoders that search for the block with the least error, beside the
// dithering encoders of dxt_block.h (which stay what the loaders and the blitter use unless a
// caller asks for more).
//
// Both families measure what a user sees: the squared difference, red, green and blue alike,
// between the pixels rounded to 8 bits and the block as DecodeDxtNBlock decodes it, rounded to
// 8 bits the same way (trunc(v x 255 + 0.5)).
// - Normal: the principal axis of the block's colours gives two starts (its extremes, and the
//   extremes an eighth of the way in), each refined by least squares with the best rounding of
//   each 5:6:5 channel; low-contrast blocks are then polished a step at a time; a flat block
//   takes the best end points from a table; DXT1 also tries its three-colour mode and keeps it
//   where the error is lower (opaque pixels never take the transparent index); interpolated
//   alpha tries both alpha modes with refined end points, explicit alpha rounds to the nearest
//   step.
// - High: Normal, plus every split of the colours, ordered along the principal axis, into the
//   ramp's clusters (the least-squares best end points of each split), refined the same way,
//   and every block polished; DXT1's three-colour mode gets the same search; interpolated alpha
//   adds a search of the end point pairs around the best found.
// DXT2 and DXT4 premultiply their colour by alpha first, as the dithering encoders do.
//
// Deterministic to the bit: integer error sums, single precision in a fixed order (the library
// is built without contraction), no dependence on the rounding mode. `pixels` is never
// modified; channels outside [0, 1] are clamped, NaN counts as 0. Every function returns D3D_OK.
#pragma once

#include <cstdint>

#include "base/float_color.h"
#include "platform/api/win_types.h"

namespace vellomir {

HRESULT EncodeDxt1BlockNormal(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeDxt2BlockNormal(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeDxt3BlockNormal(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeDxt4BlockNormal(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeDxt5BlockNormal(uint8_t* block, const FloatColor pixels[16]);

HRESULT EncodeDxt1BlockHigh(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeDxt2BlockHigh(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeDxt3BlockHigh(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeDxt4BlockHigh(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeDxt5BlockHigh(uint8_t* block, const FloatColor pixels[16]);

}  // namespace vellomir
