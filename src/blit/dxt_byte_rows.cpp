#include "blit/dxt_byte_rows.h"

#include <cstring>

#include "dxt/dxt_decode_bytes.h"
#include "pixel/format_layout.h"

namespace vellomir {

bool DecodeDxtToByteRows(PixelCodec& dst, const PixelCodec& src) {
  if (!IsDxtFormat(src.format) || src.rebased || src.colorKey != 0) return false;
  uint32_t keepMask;
  if (dst.format == D3DFMT_A8R8G8B8) {
    keepMask = 0xFFFFFFFFu;
  } else if (dst.format == D3DFMT_X8R8G8B8) {
    keepMask = 0x00FFFFFFu;
  } else {
    return false;
  }
  if (!dst.rebased || dst.bytesPerPixel != 4 || dst.sourceRange != 0 || dst.colorKey != 0 ||
      dst.ditherTable != FlatDitherTable)
    return false;
  const DxtByteDecoder decode = GetDxtByteDecoder(src.format);
  const DxtByteRunDecoder decodeRun = GetDxtByteRunDecoder(src.format);
  if (decode == nullptr || decodeRun == nullptr) return false;
  const uint32_t width = dst.width, height = dst.height, depth = dst.depth;
  if (width == 0 || height == 0 || depth == 0) return true;

  // The source's box is absolute (the block codec is not rebased); its blocks start at the
  // block holding the region's top-left texel.
  const FormatLayout layout = GetFormatLayout(src.format);
  const uint64_t left = src.box.Left, top = src.box.Top, front = src.box.Front;
  const uint64_t right = left + width, bottom = top + height;
  const uint8_t* srcFirst =
      src.bits + BlockOffset(layout, src.rowPitch, src.slicePitch, left, top, front);
  const uint8_t* srcLast =
      src.bits +
      BlockOffset(layout, src.rowPitch, src.slicePitch, right - 1, bottom - 1, front + depth - 1) +
      layout.blockBytes;
  const uint8_t* dstFirst = dst.bits;
  const uint8_t* dstLast = dst.bits + static_cast<size_t>(depth - 1) * dst.slicePitch +
                           static_cast<size_t>(height - 1) * dst.rowPitch + dst.bytesPerRow;
  // Compared as addresses: the two sides may be unrelated arrays.
  if (reinterpret_cast<uintptr_t>(srcFirst) < reinterpret_cast<uintptr_t>(dstLast) &&
      reinterpret_cast<uintptr_t>(dstFirst) < reinterpret_cast<uintptr_t>(srcLast))
    return false;

  const uint64_t firstBlockX = left & ~uint64_t{3};
  for (uint32_t z = 0; z < depth; ++z) {
    uint8_t* dstSlice = dst.bits + static_cast<size_t>(z) * dst.slicePitch;
    for (uint64_t by = top & ~uint64_t{3}; by < bottom; by += 4) {
      // Rows of this block row inside the region, as block rows r0..r1-1.
      const uint32_t r0 = by < top ? static_cast<uint32_t>(top - by) : 0;
      const uint32_t r1 = by + 4 > bottom ? static_cast<uint32_t>(bottom - by) : 4;
      const uint8_t* block =
          src.bits + BlockOffset(layout, src.rowPitch, src.slicePitch, firstBlockX, by, front + z);
      uint8_t* dstRow = dstSlice + static_cast<size_t>(by + r0 - top) * dst.rowPitch;
      for (uint64_t bx = firstBlockX; bx < right;) {
        const uint32_t c0 = bx < left ? static_cast<uint32_t>(left - bx) : 0;
        const uint32_t c1 = bx + 4 > right ? static_cast<uint32_t>(right - bx) : 4;
        uint8_t* to = dstRow + static_cast<size_t>(bx + c0 - left) * 4;
        if (r0 == 0 && r1 == 4 && c0 == 0 && c1 == 4) {
          // Only the first and the last block of a row can be cut: every block from here to
          // the last whole one is whole.
          const uint32_t count = static_cast<uint32_t>(((right & ~uint64_t{3}) - bx) / 4);
          decodeRun(block, count, to, dst.rowPitch, keepMask);
          bx += 4 * uint64_t{count};
          block += static_cast<size_t>(layout.blockBytes) * count;
          continue;
        }
        // A block cut by the region's edge: decoded aside, its part inside copied.
        alignas(16) uint8_t texels[64];
        decode(block, texels, 16, keepMask);
        for (uint32_t r = r0; r < r1; ++r, to += dst.rowPitch)
          std::memcpy(to, texels + 16 * r + 4 * c0, 4 * (c1 - c0));
        bx += 4;
        block += layout.blockBytes;
      }
    }
  }
  return true;
}

}  // namespace vellomir
