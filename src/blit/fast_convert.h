// Integer row conversion between formats whose channels are whole bytes on the source side and
// independent bit fields on the destination side. Every output word is assembled from tables
// that were filled by running the real codecs on every byte value, so the result is the same,
// bit for bit, as decoding each row to FloatColor and encoding it again.
#pragma once

#include "pixel/pixel_codec.h"

namespace vellomir {

// Writes the destination region from the source region when the pair of codecs has an integer
// path (same width, height and depth are the caller's check). Returns true when it wrote the
// destination, false when the pair, the dither table or the memory layout is not covered;
// then nothing has been written and the caller converts through FloatColor.
//
// Covered sources: D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_L8, D3DFMT_A8L8,
// D3DFMT_A8, with or without a colour key. Covered destinations: D3DFMT_A8R8G8B8,
// D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
// D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_R3G3B2, D3DFMT_A8R3G3B2, D3DFMT_A8, and the signed
// D3DFMT_V8U8, D3DFMT_X8L8V8U8 and D3DFMT_Q8W8V8U8 (range conversion included), with the flat
// or the ordered dither table. Regions whose memory overlaps are declined.
bool ConvertRowsWithTables(PixelCodec& destination, const PixelCodec& source);

}  // namespace vellomir
