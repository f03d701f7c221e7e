// Writes a 2-D, cube or volume image with its mip levels (or an array of 2-D or cube images) as a
// DDS file, into memory or level by level into a sink, in any pixel format the DDS reader reads.
// Rows are stored tightly packed (no row padding): every level of the first face, then every level
// of the next face, then the next element of an array; a volume level holds its slices in order.
//
// The header: the classic description alone for the formats it can name, or followed by the
// extended header (a DXGI format number, dimension, cube flag, array size, alpha mode) for the
// formats it cannot, for arrays, and for sRGB-marked images whose format has an sRGB twin.
#pragma once

#include <cstdint>

#include "pixel/format_table.h"
#include "platform/api/d3d8_types.h"
#include "platform/api/win_types.h"
#include "texture/byte_sink.h"

namespace vellomir {

// One level of the image: its top row (top row of blocks for DXT) and the bytes from one row
// (row of blocks) to the next. Level l is max(1, width >> l) x max(1, height >> l).
// For a volume level, `slicePitch` is the bytes from one slice to the next (unused otherwise).
struct DdsLevelSource {
  const void* bits;
  uint32_t rowPitch;
  uint32_t slicePitch = 0;
};

// Which header a file gets. Auto: the classic one unless the format, the array or the sRGB mark
// needs the extended one. Legacy: the classic one or nothing (an sRGB mark is then dropped, as
// asked). Extended: always the extended one.
enum class DdsHeaderChoice : uint32_t { Auto = 0, Legacy = 1, Extended = 2 };

struct DdsWriteOptions {
  DdsHeaderChoice header = DdsHeaderChoice::Auto;
};

// A whole image to write. `levels` holds arraySize * faces * levelCount entries, element after
// element, face after face (element e, face f, level l at (e * faces + f) * levelCount + l).
// Faces are in the order +X, -X, +Y, -Y, +Z, -Z.
struct DdsImage {
  uint32_t format = 0;
  uint32_t resourceType = D3DRTYPE_TEXTURE;  // D3DRTYPE_TEXTURE, _CUBETEXTURE or _VOLUMETEXTURE
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;  // slices of level 0; 1 unless a volume
  uint32_t levelCount = 0;
  const DdsLevelSource* levels = nullptr;
  const PALETTEENTRY* palette = nullptr;  // 256 entries; required for D3DFMT_P8 and D3DFMT_A8P8
  uint32_t arraySize = 1;                 // elements of a 2-D or cube array
  ColorSpace colorSpace = ColorSpace::Unmarked;
  uint32_t alphaMode = 0;  // DdsAlphaMode, stored only in the extended header
  DdsHeaderChoice header = DdsHeaderChoice::Auto;
};

// Why the image cannot be written (a format without a classic description under Legacy, one
// without a DXGI number under Extended, an array of volumes...), in words for a message; null
// when DdsFileSize would accept it. The text is static.
const char* DdsWriteRefusal(const DdsImage& image);

// Whether the file for this image gets the extended header (false also when it cannot be
// written).
bool DdsUsesExtendedHeader(const DdsImage& image);

// Bytes of the file for this image, or 0 when it cannot be written: unknown format or
// resource type, a size of 0, a cube whose faces are not square, a non-volume with depth
// other than 1, no or more than 32 levels, an array of 0 or of volumes, a header choice the
// format cannot have, or a file that would not fit in 32 bits.
uint64_t DdsFileSize(const DdsImage& image);

// Writes the whole file into `file` (`fileSize` bytes, which must be exactly DdsFileSize).
// D3D_OK, or D3DERR_INVALIDCALL (nothing written) for an image or argument it cannot take.
HRESULT WriteDds(void* file, uint64_t fileSize, const DdsImage& image);

// Writes the same bytes into `sink`, the header first and then level after level, and flushes
// it; nothing beyond the header is held in memory. D3D_OK; D3DERR_INVALIDCALL (nothing written)
// for a null sink or an image WriteDds above refuses; the sink's own result when it refuses
// bytes (the file is then incomplete, and the caller discards it).
HRESULT WriteDds(ByteSink* sink, const DdsImage& image);

// The 2-D forms of the two above.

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
