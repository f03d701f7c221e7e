/*
 * Holds the block formats as a fixed table of DXT1 to DXT5 rows, each giving block size, decoder,
 * quality-indexed encoders, value range and alpha kind. FindBlockFormat picks a row by format
 * code, and ChooseBlockEncoder picks one of that row's encoders.
 */
#include "pixel/block_formats.h"

#include "dxt/dxt_block.h"
#include "dxt/dxt_quality.h"

namespace vellomir {

namespace {

// One row per format; the order is irrelevant (looked up by code). The DXT rows' Fast is
// their Normal encoder.
constexpr BlockFormat kBlockFormats[] = {
    {D3DFMT_DXT1,
     8,
     DecodeDxt1Block,
     {EncodeDxt1Block, EncodeDxt1BlockNormal, EncodeDxt1BlockNormal, EncodeDxt1BlockHigh},
     Unsigned,
     BlockAlphaPunchThrough},
    {D3DFMT_DXT2,
     16,
     DecodeDxt2Block,
     {EncodeDxt2Block, EncodeDxt2BlockNormal, EncodeDxt2BlockNormal, EncodeDxt2BlockHigh},
     Unsigned,
     BlockAlphaExplicit4},
    {D3DFMT_DXT3,
     16,
     DecodeDxt3Block,
     {EncodeDxt3Block, EncodeDxt3BlockNormal, EncodeDxt3BlockNormal, EncodeDxt3BlockHigh},
     Unsigned,
     BlockAlphaExplicit4},
    {D3DFMT_DXT4,
     16,
     DecodeDxt4Block,
     {EncodeDxt4Block, EncodeDxt4BlockNormal, EncodeDxt4BlockNormal, EncodeDxt4BlockHigh},
     Unsigned,
     BlockAlphaInterpolated},
    {D3DFMT_DXT5,
     16,
     DecodeDxt5Block,
     {EncodeDxt5Block, EncodeDxt5BlockNormal, EncodeDxt5BlockNormal, EncodeDxt5BlockHigh},
     Unsigned,
     BlockAlphaInterpolated},
};

}  // namespace

// A linear scan suffices for five rows; a code matching no row gives null.
const BlockFormat* FindBlockFormat(uint32_t format) {
  for (const BlockFormat& row : kBlockFormats)
    if (row.format == format) return &row;
  return nullptr;
}

BlockEncoder ChooseBlockEncoder(const BlockFormat& row, uint32_t quality) {
  // A quality above EncodeHigh would index past encoders[], so it skips straight to the fallback;
  // on these rows an unknown quality gets the Normal entry.
  if (quality <= EncodeHigh && row.encoders[quality] != nullptr) return row.encoders[quality];
  constexpr uint32_t kFallback[] = {EncodeNormal, EncodeHigh, EncodeFast, EncodeExact};
  for (uint32_t q : kFallback)
    if (row.encoders[q] != nullptr) return row.encoders[q];
  // Reached only when all four entries are null, which no row here has.
  return nullptr;
}

}  // namespace vellomir
