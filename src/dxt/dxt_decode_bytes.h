// DXT1 to DXT5 blocks decoded straight to 32-bit A8R8G8B8 words (blue in bits 0-7, alpha in
// 24-31), without a FloatColor per texel in between.
//
// Each byte is exactly what the block decoders' colour for that texel rounds to as an 8-bit
// code (the largest integer not above value x 255 + 0.5, in single precision): the palette of
// every block is computed with the decoders' own single-precision operations and rounded once
// per entry, so a texel costs a table look-up. DXT2 and DXT4, whose colours are divided by
// alpha per texel, go through the float decoder one block at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vellomir {

// Decodes one block: `block` is 8 (DXT1) or 16 bytes; `out` receives the 4x4 texels, row r at
// out + r * pitch (bytes), each row four little-endian 32-bit words.
using DxtByteDecoder = void (*)(const uint8_t* block, uint8_t* out, size_t pitch,
                                uint32_t keepMask);

// The decoder for D3DFMT_DXT1 to D3DFMT_DXT5, or null. Every word written is and'ed with
// `keepMask`, which keeps the colour bytes: 0xFFFFFFFF keeps alpha (A8R8G8B8), 0x00FFFFFF
// writes the unused byte of X8R8G8B8 as 0.
DxtByteDecoder GetDxtByteDecoder(uint32_t format);

// Decodes `count` consecutive blocks of a block row, as the decoder above would one by one,
// block i into the 16-byte columns at out + 16 i (rows `pitch` bytes apart).
using DxtByteRunDecoder = void (*)(const uint8_t* blocks, uint32_t count, uint8_t* out,
                                   size_t pitch, uint32_t keepMask);
DxtByteRunDecoder GetDxtByteRunDecoder(uint32_t format);

}  // namespace vellomir
