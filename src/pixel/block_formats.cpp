#include "pixel/block_formats.h"

#include "dxt/bc45_block.h"
#include "dxt/bc6h_block.h"
#include "dxt/bc7_block.h"
#include "dxt/dxt_block.h"
#include "dxt/dxt_quality.h"
#include "pixel/format_table.h"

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
    {FMT_BC4U,
     8,
     DecodeBc4UBlock,
     {nullptr, EncodeBc4UBlockFast, EncodeBc4UBlock, EncodeBc4UBlockHigh},
     Unsigned,
     BlockAlphaOpaque},
    {FMT_BC4S,
     8,
     DecodeBc4SBlock,
     {nullptr, EncodeBc4SBlockFast, EncodeBc4SBlock, EncodeBc4SBlockHigh},
     SignedRgb,
     BlockAlphaOpaque},
    {FMT_BC5U,
     16,
     DecodeBc5UBlock,
     {nullptr, EncodeBc5UBlockFast, EncodeBc5UBlock, EncodeBc5UBlockHigh},
     Unsigned,
     BlockAlphaOpaque},
    {FMT_BC5S,
     16,
     DecodeBc5SBlock,
     {nullptr, EncodeBc5SBlockFast, EncodeBc5SBlock, EncodeBc5SBlockHigh},
     SignedRgb,
     BlockAlphaOpaque},
    // Half floats pass through as they are, beyond 1 and below 0 included.
    {FMT_BC6HU,
     16,
     DecodeBc6hUBlock,
     {nullptr, nullptr, EncodeBc6hUBlock, nullptr},
     Unsigned,
     BlockAlphaOpaque},
    {FMT_BC6HS,
     16,
     DecodeBc6hSBlock,
     {nullptr, nullptr, EncodeBc6hSBlock, nullptr},
     Unsigned,
     BlockAlphaOpaque},
    // No Exact entry: BC7 written as Exact is written as Normal.
    {FMT_BC7,
     16,
     DecodeBc7Block,
     {nullptr, EncodeBc7BlockFast, EncodeBc7BlockNormal, EncodeBc7BlockHigh},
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
