// Writes a 2-D image with its mip levels as a DDS file in memory, in any pixel format the DDS
// reader reads. Rows are stored tightly packed (no row padding), level after level.
#pragma once

#include <cstdint>

#include "platform/api/d3d8_types.h"
#include "platform/api/win_types.h"

namespace vellomir {

// One level of the image: its top row (top row of blocks for DXT) and the bytes from one row
// (row of blocks) to the next. Level l is max(1, width >> l) x max(1, height >> l).
struct DdsLevelSource {
  const void* bits;
  uint32_t rowPitch;
};

// Bytes of the file for this image, or 0 when the format cannot be written, a size is 0, there
// are no or more than 32 levels, or the file would not fit in 32 bits.
uint64_t DdsFileSize(uint32_t format, uint32_t width, uint32_t height, uint32_t levelCount);

// Writes the whole file into `file` (`fileSize` bytes, which must be exactly DdsFileSize).
// `palette` (256 entries) is required for D3DFMT_P8 and D3DFMT_A8P8 and ignored otherwise.
// D3D_OK, or D3DERR_INVALIDCALL (nothing written) for a format, size or argument it cannot
// take.
HRESULT WriteDds(void* file, uint64_t fileSize, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t levelCount, const DdsLevelSource* levels, const PALETTEENTRY* palette);

}  // namespace vellomir
