// PNG files out, over libpng: RGBA with 8 bits per channel, or 16 when the source format has
// more than 8 bits in any channel. The file is handed to a sink row by row as it is compressed;
// besides the sink, an encode holds one row (two for a converted image) and libpng's compressor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pixel/pixel_codec.h"
#include "platform/api/win_types.h"
#include "texture/byte_sink.h"

namespace vellomir {

// RGBA pixels ready for the file: red, green, blue, alpha in that byte order; with 16 bits per
// channel each channel is a host-order uint16_t. Rows are `rowPitch` bytes apart.
struct PngRgbaImage {
  const void* bits = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowPitch = 0;
  uint32_t bitsPerChannel = 8;  // 8 or 16
  bool srgb = false;            // the file says its colours are sRGB (an sRGB chunk)
};

// The encoded file; `bytes` holds `size` valid bytes.
struct PngFile {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  size_t capacity = 0;
};

// Writes the image as a PNG file into `sink`, then flushes it. D3D_OK; D3DERR_INVALIDCALL (nothing
// written) for a null pointer, a size of 0 or above 2^31 - 1 (the format's limit), a pitch too
// small for a row, or another channel width; E_OUTOFMEMORY; E_FAIL when libpng reports an error;
// the sink's own result when it refuses bytes (the file is then incomplete, and the caller discards
// it).
HRESULT WritePng(ByteSink* sink, const PngRgbaImage& image);

// Encodes the 2-D region of `source` (slice `Front` of a volume) through the format's codec:
// the rows are decoded, signed channels are moved into [0, 1], and the file has 16 bits per
// channel when any channel of the format is wider than 8 bits. The colour key of `source`
// applies; `srgb` adds the sRGB chunk. Results as for WritePng; E_FAIL also when the format has
// no codec.
HRESULT WritePngFromImage(ByteSink* sink, const ImageDesc& source, bool srgb = false);

// The same two into memory: `out` is replaced by the whole file (left empty on failure); the
// bytes are those the sink forms write.
HRESULT EncodePng(const PngRgbaImage& image, PngFile* out);
HRESULT EncodePngFromImage(const ImageDesc& source, PngFile* out);

}  // namespace vellomir
