#include "pixel/dxt_codec.h"

#include "base/allocation.h"
#include "base/checked_size.h"
#include "base/memory_limits.h"
#include "pixel/codec_support.h"
#include "pixel/format_layout.h"
#include "pixel/format_table.h"

namespace vellomir {

using codec::FloorToInt;

namespace {

// Rounds down to a step of `scale`, by the largest integer not above v x scale + 0.5.
inline float Reduce(float v, float scale, float inverse) {
  return static_cast<float>(FloorToInt(v * scale + 0.5f)) * inverse;
}

// Offset of texel (x, y) in a block row's buffer whose first block starts at column `left`.
inline uint64_t TexelIndex(uint64_t x, uint64_t y, uint64_t left) {
  return ((x - left) >> 2) * 16 + (y & 3) * 4 + (x & 3);
}

// Bytes of one block's texels in a buffer.
constexpr uint64_t kBlockTexelBytes = 16 * sizeof(FloatColor);

// Whether the codec may hold `bytes` of tables and buffers at once: a quarter of the working
// allowance, the rest belonging to the blitter and the other side's codec. A buffer holds 256
// bytes of texels per block (against 8 or 16 stored): a block row of a 2048-wide level is
// 128 KiB.
bool FitsCodecShare(uint64_t bytes) { return bytes <= GetMemoryLimits().maxWorkingBytes / 4; }

}  // namespace

DxtCodec::DxtCodec(const ImageDesc& desc, const BlockFormat& row)
    : PixelCodec(desc, 0, row.range),
      alphaScale(255.0f),
      alphaScaleInverse(1.0f / 255.0f),
      replicate((desc.bounds.Right & 3) != 0 || (desc.bounds.Bottom & 3) != 0),
      blockSize(row.blockBytes),
      dxt(IsDxtFormat(desc.format)),
      decodeBlock(row.decode),
      encodeBlock(ChooseBlockEncoder(row, desc.quality)),
      alignedLeft(desc.region.Left & ~3u),
      alignedTop(desc.region.Top & ~3u),
      alignedRight((uint64_t{desc.region.Right} + 3) & ~uint64_t{3}),
      alignedBottom((uint64_t{desc.region.Bottom} + 3) & ~uint64_t{3}),
      front(desc.region.Front),
      back(desc.region.Back),
      blocksPerRow(0),
      blockRows(0),
      sliceCount(0),
      imageRight(desc.bounds.Right),
      imageBottom(desc.bounds.Bottom) {
  if (row.alpha == BlockAlphaExplicit4) {
    alphaScale = 15.0f;
    alphaScaleInverse = 1.0f / 15.0f;
  }
  // An inverted region is empty: it reads and writes nothing.
  if (alignedRight > alignedLeft)
    blocksPerRow = static_cast<uint32_t>((alignedRight - alignedLeft) / 4);
  if (alignedBottom > alignedTop)
    blockRows = static_cast<uint32_t>((alignedBottom - alignedTop) / 4);
  if (back > front) sliceCount = back - front;
}

DxtCodec::~DxtCodec() {
  // A block row whose missing texels were all decoded from the destination is complete in
  // every texel; writing it keeps the rows that did arrive instead of losing them. Rows that
  // never arrived keep the destination's texels (re-encoded).
  for (uint64_t i = 0; i < tableSize; ++i) {
    BlockRow& entry = table[i];
    if (entry.texels && entry.rowMask != 0 && entry.preloaded) {
      const uint64_t slice = front + i / blockRows;
      const uint64_t y = alignedTop + (i % blockRows) * 4;
      CompressBlockRow(entry.texels.get(), y, slice);
    }
    entry.texels.reset();
  }
  pendingBuffers = 0;
}

uint8_t* DxtCodec::BlockAddress(uint64_t x, uint64_t y, uint64_t z) const {
  return bits + BlockOffset(GetFormatLayout(format), rowPitch, slicePitch, x, y, z);
}

void DxtCodec::DecodeBlock(FloatColor* texels, uint32_t k, uint64_t y, uint64_t z) const {
  decodeBlock(texels + 16 * static_cast<size_t>(k),
              BlockAddress(alignedLeft + 4 * uint64_t{k}, y, z));
}

void DxtCodec::CompressBlockRow(FloatColor* texels, uint64_t y, uint64_t z) const {
  if (encodeBlock == nullptr) return;  // a read-only format keeps its blocks
  // Rows and columns of the image inside this block row (at least 1: the region lies within
  // the image). Texels beyond them take the nearest texel inside, which is never overwritten.
  const uint64_t rowsInside = imageBottom - y < 4 ? imageBottom - y : 4;
  for (uint32_t k = 0; k < blocksPerRow; ++k) {
    FloatColor* block = texels + 16 * static_cast<size_t>(k);
    const uint64_t blockX = alignedLeft + 4 * uint64_t{k};
    const uint64_t columnsInside = imageRight - blockX < 4 ? imageRight - blockX : 4;
    if (replicate && (rowsInside < 4 || columnsInside < 4)) {
      for (uint64_t r = 0; r < 4; ++r)
        for (uint64_t c = 0; c < 4; ++c) {
          const uint64_t from = (r < rowsInside ? r : rowsInside - 1) * 4 +
                                (c < columnsInside ? c : columnsInside - 1);
          if (from != r * 4 + c) block[r * 4 + c] = block[from];
        }
    }
    encodeBlock(BlockAddress(alignedLeft + 4 * uint64_t{k}, y, z), block);
  }
}

void DxtCodec::DecodeRow(uint32_t y, uint32_t z, FloatColor* row) {
  if (width == 0 || y >= height || z >= depth) return;
  const uint64_t pixelY = uint64_t{y} + box.Top;
  const uint64_t slice = uint64_t{z} + front;
  // The blocks under the requested columns: the whole block row for a row of the region, fewer
  // when a caller reads a very wide region through a narrower window of columns (box.Left and
  // width moved), so the buffer stays as small as the window.
  const uint64_t left = box.Left;
  const uint64_t windowLeft = left & ~uint64_t{3};
  const uint64_t windowRight = (left + width + 3) & ~uint64_t{3};
  const uint32_t firstBlock = static_cast<uint32_t>((windowLeft - alignedLeft) / 4);
  const uint32_t blockCount = static_cast<uint32_t>((windowRight - windowLeft) / 4);
  if (blockCount > decodeBlocks) {
    decodeBuffer.reset();
    decodeBlocks = 0;
    cachedBlockRow = -1;
    if (FitsCodecShare(uint64_t{blockCount} * kBlockTexelBytes))
      decodeBuffer = AllocateArray<FloatColor>(uint64_t{blockCount} * 16);
    if (!decodeBuffer) {
      outOfMemory = true;  // the row stays as it was
      return;
    }
    decodeBlocks = blockCount;
  }
  const int64_t blockRow = static_cast<int64_t>(pixelY & ~uint64_t{3});
  if (blockRow != cachedBlockRow || static_cast<int64_t>(slice) != cachedSlice ||
      firstBlock != cachedFirstBlock || blockCount != cachedBlockCount) {
    cachedBlockRow = blockRow;
    cachedSlice = static_cast<int64_t>(slice);
    cachedFirstBlock = firstBlock;
    cachedBlockCount = blockCount;
    for (uint32_t k = 0; k < blockCount; ++k)
      decodeBlock(decodeBuffer.get() + 16 * static_cast<size_t>(k),
                  BlockAddress(windowLeft + 4 * uint64_t{k}, pixelY, slice));
  }
  const FloatColor* texels = decodeBuffer.get();
  const uint32_t n = width;
  for (uint32_t x = 0; x < n; ++x) row[x] = texels[TexelIndex(left + x, pixelY, windowLeft)];

  if (colorKey != 0 && !dxt) {
    ApplyColorKey(row);
  } else if (colorKey != 0) {
    const FloatColor k = keyColor;
    for (uint32_t x = 0; x < n; ++x) {
      FloatColor& c = row[x];
      if (Reduce(c.r, 31.0f, codec::kInv31) == k.r && Reduce(c.g, 63.0f, codec::kInv63) == k.g &&
          Reduce(c.b, 31.0f, codec::kInv31) == k.b &&
          Reduce(c.a, alphaScale, alphaScaleInverse) == k.a)
        c = {0, 0, 0, 0};
    }
  }
}

void DxtCodec::EncodeRow(uint32_t y, uint32_t z, const FloatColor* row) {
  if (width == 0 || y >= height || z >= depth) return;
  const uint64_t pixelY = uint64_t{y} + box.Top;
  const uint64_t slice = uint64_t{z} + front;
  // The table and the block-row buffers in flight must fit the codec's share of the working
  // allowance; a row that cannot be kept is lost, and the codec says so (outOfMemory).
  const uint64_t bufferBytes = uint64_t{blocksPerRow} * kBlockTexelBytes;
  if (!table) {
    uint64_t entries = 0;
    // The entry count is checked against the share first, so the sum below cannot wrap.
    const uint64_t share = GetMemoryLimits().maxWorkingBytes / 4;
    if (!CheckedMultiply(blockRows, sliceCount, share / sizeof(BlockRow), &entries) ||
        !FitsCodecShare(entries * sizeof(BlockRow) + bufferBytes) ||
        !(table = AllocateArray<BlockRow>(entries))) {  // every entry starts empty, mask 0
      outOfMemory = true;
      return;
    }
    tableSize = entries;
  }
  const uint64_t index = uint64_t{z} * blockRows + (pixelY - alignedTop) / 4;
  BlockRow& entry = table[index];
  if (!entry.texels) {
    if (!FitsCodecShare(tableSize * sizeof(BlockRow) +
                        (uint64_t{pendingBuffers} + 1) * bufferBytes) ||
        !(entry.texels = AllocateArray<FloatColor>(uint64_t{blocksPerRow} * 16))) {
      outOfMemory = true;
      return;
    }
    entry.rowMask = 0;
    ++pendingBuffers;
  }
  FloatColor* texels = entry.texels.get();
  const uint64_t blockY = pixelY & ~uint64_t{3};

  if (entry.rowMask == 0) {
    // Texels of the image outside the region keep the destination's values. Rows or columns
    // beyond the image's edge need no pre-load when the region reaches that edge: they repeat
    // the edge texels. Every other texel outside the region is pre-loaded, so no block is ever
    // compressed from undefined texels.
    const bool fillsHeight = box.Bottom >= imageBottom;
    const bool fillsWidth = box.Right >= imageRight;
    const uint64_t coveredBottom = fillsHeight ? blockY + 4 : box.Bottom;
    const uint64_t coveredRight = fillsWidth ? alignedRight : box.Right;
    entry.preloaded = blockY < box.Top || blockY + 4 > coveredBottom;
    if (entry.preloaded) {
      for (uint32_t k = 0; k < blocksPerRow; ++k) DecodeBlock(texels, k, blockY, slice);
    } else {
      if (alignedLeft < box.Left) DecodeBlock(texels, 0, blockY, slice);
      if (alignedRight > coveredRight && (blocksPerRow > 1 || alignedLeft >= box.Left))
        DecodeBlock(texels, blocksPerRow - 1, blockY, slice);
    }
  }

  if (sourceRange != 0) row = ConvertRange(row);
  const uint32_t n = width;
  const uint64_t left = box.Left;
  for (uint32_t x = 0; x < n; ++x) texels[TexelIndex(left + x, pixelY, alignedLeft)] = row[x];

  const uint32_t r = static_cast<uint32_t>((pixelY - alignedTop) & 3);
  entry.rowMask |= 1u << r;
  // The image's last row also stands for the rows of its block beyond the edge.
  if (pixelY + 1 == imageBottom) entry.rowMask |= (0xFu << r) & 0xFu;
  if (entry.rowMask != 15) return;

  CompressBlockRow(texels, blockY, slice);

  // Hand the buffer to the next block row when it has not started yet, so rows written in
  // increasing order keep a single buffer alive.
  if (index + 1 < tableSize && table[index + 1].rowMask == 0 && !table[index + 1].texels) {
    table[index + 1].texels = std::move(entry.texels);
  } else {
    entry.texels.reset();
    --pendingBuffers;
  }
  entry.preloaded = false;  // the mask stays 15: a row stored again starts afresh
}

void DxtCodec::PrepareColorKey() {
  if (!dxt) {
    // Interpolated block values lie on no fixed grid: the key becomes what a block holding
    // nothing but the key decodes to, compared exactly.
    if (range != Unsigned) keyColor = ConvertColorRange(keyColor, Unsigned, range);
    if (encodeBlock == nullptr) return;
    FloatColor texels[16];
    for (FloatColor& t : texels) t = keyColor;
    alignas(16) uint8_t block[16] = {};
    encodeBlock(block, texels);
    decodeBlock(texels, block);
    keyColor = texels[0];
    return;
  }
  keyColor = {Reduce(keyColor.r, 31.0f, codec::kInv31), Reduce(keyColor.g, 63.0f, codec::kInv63),
              Reduce(keyColor.b, 31.0f, codec::kInv31),
              Reduce(keyColor.a, alphaScale, alphaScaleInverse)};
}

std::unique_ptr<PixelCodec> MakeDxtCodec(const ImageDesc& desc) {
  const BlockFormat* row = FindBlockFormat(desc.format);
  if (row == nullptr) return nullptr;
  std::unique_ptr<PixelCodec> codec = AllocateObject<DxtCodec>(desc, *row);
  // BC6H holds half floats: beyond 1 and, signed, below 0. Like the float formats' codecs it
  // says so, so that a bounded destination clamps them instead of spilling into the next field.
  if (codec && (desc.format == FMT_BC6HU || desc.format == FMT_BC6HS))
    codec->unboundedValues = true;
  return codec;
}

}  // namespace vellomir
