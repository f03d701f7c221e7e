// The 4x4 block formats in one table: which block functions read and write each one, and what
// its decoded texels look like. DxtCodec serves every row of it.
#pragma once

#include <cstdint>

#include "base/float_color.h"
#include "pixel/pixel_codec.h"
#include "platform/api/win_types.h"

namespace vellomir {

// `out` receives the sixteen texels of `block`, raster order (i = 4 y + x).
using BlockDecoder = HRESULT (*)(FloatColor out[16], const uint8_t* block);
// `block` receives the compressed form of `pixels` (never modified).
using BlockEncoder = HRESULT (*)(uint8_t* block, const FloatColor pixels[16]);

// What a block stores of alpha.
enum BlockAlpha : uint32_t {
  BlockAlphaOpaque = 0,        // none: every texel decodes with alpha 1
  BlockAlphaPunchThrough = 1,  // DXT1: transparent black or opaque
  BlockAlphaExplicit4 = 2,     // DXT2, DXT3: 4 bits per texel
  BlockAlphaInterpolated = 3,  // DXT4, DXT5, BC7: interpolated between end points
};

struct BlockFormat {
  uint32_t format;
  uint32_t blockBytes;  // 8 or 16
  BlockDecoder decode;
  // Indexed by EncodeQuality; a null entry is served by another (ChooseBlockEncoder).
  BlockEncoder encoders[4];
  ChannelRange range;  // value space of the decoded texels and of the encoders' input
  BlockAlpha alpha;
};

// The row of a block format, or null when the toolkit has no block functions for it.
const BlockFormat* FindBlockFormat(uint32_t format);

// The encoder a destination of quality `quality` (EncodeQuality) is written with: the row's
// entry for that quality, else Normal, High, Fast and Exact in that order. Exact is the
// toolkit's historical DXT encoders; rows without one write Exact as Normal. Null only for a
// row with no encoder at all (read-only) or an unknown quality on such a row.
BlockEncoder ChooseBlockEncoder(const BlockFormat& row, uint32_t quality);

}  // namespace vellomir
