// The methods that do not resample: raw row copies, raw block-row copies and row conversion.
#include <cstring>

#include "base/allocation.h"
#include "blit/dxt_byte_rows.h"
#include "blit/fast_convert.h"
#include "blit/image_blitter.h"
#include "pixel/format_layout.h"

namespace vellomir {

HRESULT ImageBlitter::CopyIdentical() {
  const PixelCodec& src = *source_;
  const PixelCodec& dst = *destination_;
  if (src.format != dst.format || src.colorKey != 0 || !SameSize()) return E_FAIL;
  if (!dst.rebased) return CopyIdenticalBlocks();
  if (dst.palettized && std::memcmp(src.palette, dst.palette, sizeof(src.palette)) != 0) {
    return E_FAIL;
  }
  for (uint32_t z = 0; z < dst.depth; ++z) {
    const uint8_t* s = src.bits + static_cast<size_t>(z) * src.slicePitch;
    uint8_t* d = dst.bits + static_cast<size_t>(z) * dst.slicePitch;
    for (uint32_t y = 0; y < dst.height; ++y) {
      std::memmove(d, s, dst.bytesPerRow);
      s += src.rowPitch;
      d += dst.rowPitch;
    }
  }
  return D3D_OK;
}

namespace {

// First byte of the block at the region's top-left corner (box in absolute coordinates).
const uint8_t* BlockStart(const PixelCodec& c, const FormatLayout& layout) {
  return c.bits + BlockOffset(layout, c.rowPitch, c.slicePitch, c.box.Left, c.box.Top, c.box.Front);
}

}  // namespace

HRESULT ImageBlitter::CopyIdenticalBlocks() {
  const PixelCodec& src = *source_;
  const PixelCodec& dst = *destination_;
  // Raw block rows exist only for the DXT formats (a YUV pair is not copied this way).
  if (!IsBlockCompressedFormat(dst.format)) return E_FAIL;
  if (!IsBlockAligned(src.format, src.box) || !IsBlockAligned(dst.format, dst.box)) return E_FAIL;
  const FormatLayout layout = GetFormatLayout(dst.format);

  const uint8_t* srcSlice = BlockStart(src, layout);
  uint8_t* dstSlice = const_cast<uint8_t*>(BlockStart(dst, layout));
  const size_t rowBytes = static_cast<size_t>(layout.blockBytes) * (dst.width / layout.blockWidth);
  for (uint32_t z = 0; z < dst.depth; ++z) {
    const uint8_t* s = srcSlice;
    uint8_t* d = dstSlice;
    for (uint32_t y = 0; y < dst.height; y += layout.blockHeight) {
      std::memmove(d, s, rowBytes);
      s += src.rowPitch;
      d += dst.rowPitch;
    }
    srcSlice += src.slicePitch;
    dstSlice += dst.slicePitch;
  }
  return D3D_OK;
}

HRESULT ImageBlitter::ConvertRows() {
  if (!SameSize()) return E_FAIL;
  // Byte-channel pairs go through integer tables, and DXT blocks into 8-bit words straight
  // from their palettes; both give the same bytes as the rows below.
  if (ConvertRowsWithTables(*destination_, *source_)) return D3D_OK;
  if (DecodeDxtToByteRows(*destination_, *source_)) return D3D_OK;
  if (!FitsMethodScratch(destination_->width)) return E_OUTOFMEMORY;
  auto row = AllocateArray<FloatColor>(destination_->width);
  if (!row) return E_OUTOFMEMORY;
  for (uint32_t z = 0; z < destination_->depth; ++z) {
    for (uint32_t y = 0; y < destination_->height; ++y) {
      source_->DecodeRow(y, z, row.get());
      destination_->EncodeRow(y, z, row.get());
    }
  }
  return D3D_OK;
}

}  // namespace vellomir
