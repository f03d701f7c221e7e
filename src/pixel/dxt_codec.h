// The codec of the 4x4 block formats: D3DFMT_DXT1 to D3DFMT_DXT5 and every other row of the
// block-format table (pixel/block_formats.h).
#pragma once

#include <cstdint>
#include <memory>

#include "pixel/block_formats.h"
#include "pixel/pixel_codec.h"

namespace vellomir {

// These formats store 4x4 blocks while the blitter works in rows. Reading decodes one whole
// block row at a time and serves its four pixel rows from the decoded texels; writing gathers
// pixel rows per block row and compresses the blocks once all four rows have arrived. Blocks
// that the region covers only partly are first decoded from the destination, so texels of the
// image outside the region keep their values. Texels beyond the image's right or bottom edge
// (a size not a multiple of 4, levels of 1-3 texels) are never shown: they repeat the nearest
// texel of the image, so a block's end points come from the image's own colours.
// Not rebased: bits stays at the image origin and box keeps absolute coordinates. A reader may
// narrow the region's columns (box.Left, width) between rows; decoding then covers only the
// blocks under them. Buffers are held within a quarter of the working allowance; a row lost
// for lack of memory sets outOfMemory.
class DxtCodec final : public PixelCodec {
 public:
  using BlockDecoder = vellomir::BlockDecoder;
  using BlockEncoder = vellomir::BlockEncoder;

  // `row` is the table's row for desc.format; the encoder follows desc.quality.
  DxtCodec(const ImageDesc& desc, const BlockFormat& row);
  // Compresses the block rows that are still incomplete but whose missing texels were
  // pre-loaded from the destination (a region whose top or bottom falls inside a block row of
  // the image leaves it so), then releases every buffer.
  ~DxtCodec() override;

  void DecodeRow(uint32_t y, uint32_t z, FloatColor* row) override;
  void EncodeRow(uint32_t y, uint32_t z, const FloatColor* row) override;
  // Reduces the key to what a block can store: for DXT, 5:6:5 colour and the format's alpha
  // step; for the other formats, what a block filled with the key decodes to.
  void PrepareColorKey() override;

  float alphaScale;         // 15 for DXT2 and DXT3, 255 otherwise
  float alphaScaleInverse;  // 1 / alphaScale
  bool replicate;           // the image's width or height is not a multiple of 4
  uint32_t blockSize;       // bytes: 8 for DXT1, 16 otherwise
  bool dxt;                 // DXT1-DXT5: the colour key compares at 5:6:5 precision
  BlockDecoder decodeBlock;
  BlockEncoder encodeBlock;  // null for a format that can only be read
  uint64_t alignedLeft;      // region Left rounded down to a multiple of 4
  uint64_t alignedTop;       // region Top rounded down
  uint64_t alignedRight;     // region Right rounded up
  uint64_t alignedBottom;    // region Bottom rounded up
  uint32_t front;
  uint32_t back;
  uint32_t blocksPerRow;
  uint32_t blockRows;
  uint32_t sliceCount;
  int64_t cachedBlockRow = -1;  // first pixel row of the block row in the decode buffer
  int64_t cachedSlice = -1;
  uint32_t cachedFirstBlock = 0;  // the window of blocks the decode buffer holds
  uint32_t cachedBlockCount = 0;
  uint32_t pendingBuffers = 0;  // block-row buffers held by the table

 private:
  struct BlockRow {
    uint32_t rowMask = 0;    // bits 0-3: which of the four pixel rows have been stored
    bool preloaded = false;  // every texel of the buffer was decoded from the destination
    std::unique_ptr<FloatColor[]> texels;  // blocksPerRow x 16, or none
  };

  // Address of the compressed block holding pixel (x, y) of slice z.
  uint8_t* BlockAddress(uint64_t x, uint64_t y, uint64_t z) const;
  // Decodes block k of the block row starting at pixel row y of slice z into texels[16 k].
  void DecodeBlock(FloatColor* texels, uint32_t k, uint64_t y, uint64_t z) const;
  // Fills the texels beyond the image's edge and writes every block of a block row.
  void CompressBlockRow(FloatColor* texels, uint64_t y, uint64_t z) const;

  std::unique_ptr<FloatColor[]> decodeBuffer;  // decodeBlocks x 16, from the first DecodeRow
  uint32_t decodeBlocks = 0;                   // blocks the decode buffer has room for
  std::unique_ptr<BlockRow[]> table;           // blockRows x sliceCount, slice-major
  uint64_t tableSize = 0;
  uint32_t imageRight;  // bounds Right and Bottom: the image's own extent
  uint32_t imageBottom;
};

// Null when the format has no row in the block-format table, or memory runs out.
std::unique_ptr<PixelCodec> MakeDxtCodec(const ImageDesc& desc);

}  // namespace vellomir
