// DXT1 to DXT5 sources written into 8-bit RGB(A) destinations straight from the blocks, with
// the same bytes as decoding each row to FloatColor and encoding it again.
#pragma once

#include "pixel/pixel_codec.h"

namespace vellomir {

// Writes the destination region from the source region when the source is DXT1 to DXT5
// without a colour key and the destination is D3DFMT_A8R8G8B8 or D3DFMT_X8R8G8B8 that neither
// dithers nor converts ranges (same width, height and depth are the caller's check). Partial
// blocks at the region's edges are clipped. Returns false, having written nothing, when the
// pair is not covered or the two sides' memory overlaps; the caller then converts through
// FloatColor.
bool DecodeDxtToByteRows(PixelCodec& destination, const PixelCodec& source);

}  // namespace vellomir
