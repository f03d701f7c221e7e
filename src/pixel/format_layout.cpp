/*
 * Turns a format code into its block geometry and derives from it row, slice and level sizes,
 * alignment tests and block offsets. Every other function here starts from GetFormatLayout, which
 * reads the format table only for formats that are neither block-compressed nor pair formats.
 */
#include "pixel/format_layout.h"

#include "base/checked_size.h"
#include "pixel/format_table.h"

namespace vellomir {

bool IsDxtFormat(uint32_t format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
         format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

bool IsBlockCompressedFormat(uint32_t format) {
  return IsDxtFormat(format) || format == FMT_BC4U || format == FMT_BC4S || format == FMT_BC5U ||
         format == FMT_BC5S || format == FMT_BC6HU || format == FMT_BC6HS || format == FMT_BC7;
}

bool IsPairFormat(uint32_t format) { return format == D3DFMT_YUY2 || format == D3DFMT_UYVY; }

FormatLayout GetFormatLayout(uint32_t format) {
  if (IsBlockCompressedFormat(format)) {
    const bool eightBytes = format == D3DFMT_DXT1 || format == FMT_BC4U || format == FMT_BC4S;
    return {4, 4, eightBytes ? 8u : 16u};
  }
  if (IsPairFormat(format)) return {2, 1, 4};
  const FormatInfo& info = GetFormatInfo(format);
  // An unknown code gets GetFormatInfo's default row, which claims 32 bits; comparing info.format
  // rejects that row, and D3DFMT_UNKNOWN is tested on its own because the default row carries that
  // very code. A width such as 12 bits per pixel gives no byte layout either.
  if (format == D3DFMT_UNKNOWN || info.format != format || info.bitsPerPixel == 0 ||
      info.bitsPerPixel % 8 != 0)
    return {};
  return {1, 1, info.bitsPerPixel / 8};
}

bool ComputeLevelSizes(uint32_t format, uint64_t width, uint64_t height, uint64_t depth,
                       uint32_t rowAlignment, uint64_t limit, LevelSizes* out) {
  const FormatLayout layout = GetFormatLayout(format);
  // Zero blockBytes means no byte layout; the alignment must be a nonzero power of two for the
  // mask below to round correctly.
  if (layout.blockBytes == 0 || rowAlignment == 0 || (rowAlignment & (rowAlignment - 1)) != 0)
    return false;
  // Whole blocks: the division rounds up without adding to a width near 2^64.
  const uint64_t blocksAcross = width / layout.blockWidth + (width % layout.blockWidth != 0);
  const uint64_t blocksDown = height / layout.blockHeight + (height % layout.blockHeight != 0);
  LevelSizes sizes;
  uint64_t pitch;
  if (!CheckedMultiply(blocksAcross, layout.blockBytes, limit, &pitch)) return false;
  if (!CheckedAdd(pitch, rowAlignment - 1, limit, &pitch)) return false;
  // Rounds the padded pitch down to the alignment: width 10 in DXT1 is 3 blocks or 24 bytes, and
  // with alignment 4, 24 + 3 = 27 masks back to 24; 5 pixels of R8G8B8 give 15, then 18, then 16.
  sizes.rowPitch = pitch & ~uint64_t{rowAlignment - 1};
  sizes.rows = blocksDown;
  // Each product is checked against limit, so a failure at any step leaves *out as it was.
  if (!CheckedMultiply(sizes.rowPitch, sizes.rows, limit, &sizes.slicePitch)) return false;
  if (!CheckedMultiply(sizes.slicePitch, depth, limit, &sizes.bytes)) return false;
  *out = sizes;
  return true;
}

bool IsOnBlockGrid(uint32_t format, uint64_t left, uint64_t top, uint64_t right, uint64_t bottom,
                   uint64_t width, uint64_t height) {
  const FormatLayout layout = GetFormatLayout(format);
  const uint64_t bw = layout.blockWidth, bh = layout.blockHeight;
  return left % bw == 0 && top % bh == 0 && (right % bw == 0 || right == width) &&
         (bottom % bh == 0 || bottom == height);
}

bool IsBlockAligned(uint32_t format, const D3DBOX& box) {
  const FormatLayout layout = GetFormatLayout(format);
  return box.Left % layout.blockWidth == 0 && box.Right % layout.blockWidth == 0 &&
         box.Top % layout.blockHeight == 0 && box.Bottom % layout.blockHeight == 0;
}

uint64_t BlockOffset(const FormatLayout& layout, uint64_t rowPitch, uint64_t slicePitch, uint64_t x,
                     uint64_t y, uint64_t z) {
  return z * slicePitch + (y / layout.blockHeight) * rowPitch +
         (x / layout.blockWidth) * layout.blockBytes;
}

}  // namespace vellomir
