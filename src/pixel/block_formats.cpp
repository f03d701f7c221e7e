#include "pixel/block_formats.h"

#include "dxt/dxt_block.h"

namespace vellomir {

namespace {

// One row per format; the order is irrelevant (looked up by code).
constexpr BlockFormat kBlockFormats[] = {
    {D3DFMT_DXT1,
     8,
     DecodeDxt1Block,
     {EncodeDxt1Block, nullptr, nullptr, nullptr},
     Unsigned,
     BlockAlphaPunchThrough},
    {D3DFMT_DXT2,
     16,
     DecodeDxt2Block,
     {EncodeDxt2Block, nullptr, nullptr, nullptr},
     Unsigned,
     BlockAlphaExplicit4},
    {D3DFMT_DXT3,
     16,
     DecodeDxt3Block,
     {EncodeDxt3Block, nullptr, nullptr, nullptr},
     Unsigned,
     BlockAlphaExplicit4},
    {D3DFMT_DXT4,
     16,
     DecodeDxt4Block,
     {EncodeDxt4Block, nullptr, nullptr, nullptr},
     Unsigned,
     BlockAlphaInterpolated},
    {D3DFMT_DXT5,
     16,
     DecodeDxt5Block,
     {EncodeDxt5Block, nullptr, nullptr, nullptr},
     Unsigned,
     BlockAlphaInterpolated},
};

}  // namespace

const BlockFormat* FindBlockFormat(uint32_t format) {
  for (const BlockFormat& row : kBlockFormats)
    if (row.format == format) return &row;
  return nullptr;
}

BlockEncoder ChooseBlockEncoder(const BlockFormat& row, uint32_t quality) {
  if (quality <= EncodeHigh && row.encoders[quality] != nullptr) return row.encoders[quality];
  constexpr uint32_t kFallback[] = {EncodeNormal, EncodeHigh, EncodeFast, EncodeExact};
  for (uint32_t q : kFallback)
    if (row.encoders[q] != nullptr) return row.encoders[q];
  return nullptr;
}

}  // namespace vellomir
