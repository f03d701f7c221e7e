// One 4x4 block of BC6H (16 bytes): RGB half floats, unsigned (U) or signed (S); alpha is 1.
//
// The low bits of a block name its mode (2 bits when they are 00 or 01, otherwise 5). Each of
// the 14 modes fixes whether the block has one region or two (then a 5-bit partition shape of
// 32), the end-point precision, and whether end points after the first are stored as signed
// deltas from it. Decoding follows the format's definition exactly: deltas sign-extended and
// added modulo the precision, signed end points sign-extended, end points unquantised to 16
// bits, interpolated with the 3-bit (two regions) or 4-bit (one region) weights out of 64, and
// scaled to half floats (x 31/64 unsigned; x 31/32 with the sign kept, signed). Reserved modes
// decode to zero in every channel. The result is the half float itself, converted to float
// exactly. The functions return D3D_OK.
#pragma once

#include <cstdint>

#include "base/float_color.h"
#include "platform/api/d3d8_types.h"
#include "platform/api/win_types.h"

namespace vellomir {

HRESULT DecodeBc6hUBlock(FloatColor out[16], const uint8_t* block);
HRESULT DecodeBc6hSBlock(FloatColor out[16], const uint8_t* block);

// Encoders: one region with 10-bit end points (mode 11), end points fitted by least squares
// in integers to the texels' half floats (red, green, blue; alpha is ignored). Unsigned clamps
// below at 0; both clamp at the largest finite half (65504); NaN reads as 0. The bytes are the
// same on every compiler and rounding mode.
HRESULT EncodeBc6hUBlock(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc6hSBlock(uint8_t* block, const FloatColor pixels[16]);

// The sixteen texels as half-float bits, r, g, b per texel (48 values).
void DecodeBc6hBlockHalves(uint16_t out[48], const uint8_t* block, bool isSigned);

}  // namespace vellomir
