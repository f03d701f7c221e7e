// Bounds-checked little-endian field access, limit checks and owned buffers shared by the image
// readers. Every reader has the same shape: parse the header; check it whole against the
// limits; compute sizes with the checked helpers; then decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/allocation.h"
#include "base/checked_size.h"
#include "texture/loaded_image.h"
#include "texture/reader_limits.h"

namespace vellomir::detail {

// A read-only view of the bytes a reader may look at. Every accessor checks the remaining
// count: a field that does not fit is reported instead of read.
struct ByteView {
  const uint8_t* data;
  size_t size;

  bool Has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
  bool U8(size_t offset, uint8_t* out) const {
    if (!Has(offset, 1)) return false;
    *out = data[offset];
    return true;
  }
  bool U16(size_t offset, uint16_t* out) const {
    if (!Has(offset, 2)) return false;
    *out = static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
    return true;
  }
  bool U32(size_t offset, uint32_t* out) const {
    if (!Has(offset, 4)) return false;
    *out = static_cast<uint32_t>(data[offset]) | (static_cast<uint32_t>(data[offset + 1]) << 8) |
           (static_cast<uint32_t>(data[offset + 2]) << 16) |
           (static_cast<uint32_t>(data[offset + 3]) << 24);
    return true;
  }
};

// Records why a recognised file was refused, for LastImageReadFailure (printf-style; cut to the
// buffer's length).
void NoteReadFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether every dimension of an image lies within the limit.
inline bool DimensionsWithin(const ReaderLimits& limits, uint64_t width, uint64_t height,
                             uint64_t depth = 1) {
  return width <= limits.maxDimension && height <= limits.maxDimension &&
         depth <= limits.maxDimension;
}

// Bytes of `rows` rows of `rowBytes` each, when that is within the decoded-image limit.
inline bool DecodedBytes(const ReaderLimits& limits, uint64_t rowBytes, uint64_t rows,
                         uint64_t* out) {
  return CheckedMultiply(rowBytes, rows, limits.maxDecodedBytes, out);
}

// Allocates an owned pixel buffer of `bytes` (already checked against the limits) for
// `image`; false when memory runs out.
inline bool AllocateOwnedBits(LoadedImage* image, uint64_t bytes) {
  if (bytes > SIZE_MAX) return false;
  std::unique_ptr<uint8_t[]> buffer = AllocateLargeBuffer(static_cast<size_t>(bytes));
  if (!buffer) return false;
  image->bits = buffer.release();
  image->ownsBits = 1;
  return true;
}

// A 256-entry owned palette, every byte 255 (opaque white), or null when memory runs out.
inline PALETTEENTRY* AllocateOwnedPalette(LoadedImage* image) {
  std::unique_ptr<PALETTEENTRY[]> palette = AllocateArray<PALETTEENTRY>(256);
  if (!palette) return nullptr;
  std::memset(palette.get(), 0xFF, 256 * sizeof(PALETTEENTRY));
  image->palette = palette.release();
  image->ownsPalette = 1;
  return image->palette;
}

}  // namespace vellomir::detail
