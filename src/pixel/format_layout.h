// How the pixels of a format lie in memory: the one place that knows block sizes, row pitches,
// level and slice sizes, and which regions can be addressed. The device's resources, CopyRects,
// the DDS reader, the blitter's raw copies and the codecs ask here instead of computing it.
//
// Every format is stored as a grid of blocks: 4x4 pixels for DXT1-DXT5 and BC4-BC7, 2x1 pixels (a
// YUV pair) for UYVY and YUY2, one pixel for everything else.
#pragma once

#include <cstdint>

#include "platform/api/d3d8_types.h"

namespace vellomir {

struct FormatLayout {
  uint32_t blockWidth = 1;   // pixels
  uint32_t blockHeight = 1;  // pixels
  uint32_t blockBytes = 0;   // bytes of one block; 0 when the format has no byte layout
};

// The layout of a format; blockBytes is 0 for unknown formats and for formats whose pixels are
// not a whole number of bytes.
FormatLayout GetFormatLayout(uint32_t format);

// DXT1 to DXT5: 4x4 blocks of 8 (DXT1) or 16 bytes.
bool IsDxtFormat(uint32_t format);
// The DXT formats and BC4-BC7: 4x4 blocks of 8 (DXT1, BC4) or 16 bytes.
bool IsBlockCompressedFormat(uint32_t format);
// UYVY and YUY2: two horizontally adjacent pixels share four bytes.
bool IsPairFormat(uint32_t format);

// Sizes of one level (or one volume level) in bytes, all in 64 bits.
struct LevelSizes {
  uint64_t rowPitch = 0;    // bytes from one row of blocks to the next
  uint64_t rows = 0;        // rows of blocks
  uint64_t slicePitch = 0;  // rowPitch * rows
  uint64_t bytes = 0;       // slicePitch * depth
};

// Sizes of a width x height x depth level whose rows start on multiples of `rowAlignment`
// bytes (1 for tightly packed files, 4 for device memory; a power of two). False, with *out
// untouched, when the format has no byte layout or any size would exceed `limit`.
bool ComputeLevelSizes(uint32_t format, uint64_t width, uint64_t height, uint64_t depth,
                       uint32_t rowAlignment, uint64_t limit, LevelSizes* out);

// Whether a region [left, right) x [top, bottom) can be addressed in whole blocks: left and
// top on multiples of the block size, right and bottom on multiples too or on the image's own
// edge (width, height), where a level smaller than a block keeps a whole block.
bool IsOnBlockGrid(uint32_t format, uint64_t left, uint64_t top, uint64_t right, uint64_t bottom,
                   uint64_t width, uint64_t height);

// Whether every edge of the box lies on a multiple of the block size (no edge exemption).
bool IsBlockAligned(uint32_t format, const D3DBOX& box);

// Byte offset of the block that holds pixel (x, y) of slice z.
uint64_t BlockOffset(const FormatLayout& layout, uint64_t rowPitch, uint64_t slicePitch, uint64_t x,
                     uint64_t y, uint64_t z);

}  // namespace vellomir
