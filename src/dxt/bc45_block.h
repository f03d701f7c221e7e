// One 4x4 block of BC4 (one channel, 8 bytes) or BC5 (two channels, 16 bytes: red in bytes
// 0-7, green in bytes 8-15), unsigned (U) or signed (S).
//
// A channel block holds end points e0 (byte 0) and e1 (byte 1) and sixteen 3-bit indices, 48
// bits little-endian from byte 2, pixel i = 4 y + x at bit 3 i. When e0 > e1 (compared as
// stored: unsigned bytes, or two's complement for S) the palette is e0, e1 and the six values
// ((7 - k) e0 + k e1) / 7, k = 1..6 at indices 2..7; otherwise e0, e1, the four values
// ((5 - k) e0 + k e1) / 5, k = 1..4 at indices 2..5, then the bottom (index 6) and top (index 7)
// of the range. An unsigned end point e stands for e / 255; a signed one for e / 127, with the
// stored -128 read as -127 (so -1.0 exactly).
//
// "Exact" decoding: every value is the float nearest the rational number above, i.e. the
// integer (7 - k) e0 + k e1 (or the fifths) divided once by 7 x 255 (5 x 255, 7 x 127, 5 x 127)
// and rounded to nearest. The byte decoders give that rational rounded to the nearest integer
// step (255ths, or 127ths as a two's complement byte); fractions of sevenths and fifths never
// fall halfway, so no tie rule is needed.
//
// Texels: BC4U (v, 0, 0, 1), BC5U (r, g, 0, 1) in the unsigned range; BC4S (u, 0, 0, 1) and
// BC5S (u, v, 0, 1) in the signed-RGB range, the way the bump-map formats carry U and V. The
// encoders read the same channels (alpha and the unused ones are ignored), clamp them to the
// range, and search both palettes: end points refined by least squares over the index choice,
// the better palette by squared error. Fast tries the eight-value palette only; High also
// searches the end points' neighbourhood. Integer arithmetic only: the bytes are the same on
// every compiler and flag set. Every function returns D3D_OK.
#pragma once

#include <cstdint>

#include "base/float_color.h"
#include "platform/api/d3d8_types.h"
#include "platform/api/win_types.h"

namespace vellomir {

HRESULT DecodeBc4UBlock(FloatColor out[16], const uint8_t* block);
HRESULT DecodeBc4SBlock(FloatColor out[16], const uint8_t* block);
HRESULT DecodeBc5UBlock(FloatColor out[16], const uint8_t* block);
HRESULT DecodeBc5SBlock(FloatColor out[16], const uint8_t* block);

// One channel block to sixteen bytes (unsigned) or two's complement bytes (signed), written
// to out[i x stride]. A BC5 block is two calls, the second on block + 8 and out + 1.
void DecodeBc4UBlockBytes(uint8_t* out, uint32_t stride, const uint8_t* block);
void DecodeBc4SBlockBytes(uint8_t* out, uint32_t stride, const uint8_t* block);

// Search effort of the channel encoder.
enum class Bc4Search : uint32_t { Fast, Normal, High };

// One channel block from sixteen values in sixteenths of an end-point step: round(16 x 255 x v)
// unsigned (0..4080), round(16 x 127 x v) signed (-2032..2032); values outside are clamped.
void EncodeBc4Channel(uint8_t block[8], const int32_t values[16], bool isSigned, Bc4Search search);

HRESULT EncodeBc4UBlockFast(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc4UBlock(uint8_t* block, const FloatColor pixels[16]);  // Normal
HRESULT EncodeBc4UBlockHigh(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc4SBlockFast(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc4SBlock(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc4SBlockHigh(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc5UBlockFast(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc5UBlock(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc5UBlockHigh(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc5SBlockFast(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc5SBlock(uint8_t* block, const FloatColor pixels[16]);
HRESULT EncodeBc5SBlockHigh(uint8_t* block, const FloatColor pixels[16]);

}  // namespace vellomir
