// Upload: a level of a 2-D texture the device samples is converted, on every unlock or copy
// into it, from its own format into the ARGB8888 sampling copy, as a driver uploads a texture.
// Every format goes through the pixel codec the codec factory makes for it (compressed
// formats included): the byte-channel formats through the blitter's integer row conversion,
// which gives the same bytes as rounding the decoded rows, the rest by rounding the decoded
// rows here. Without a codec (palettes, which no texture carries here, or a format the factory
// has none for) the level samples opaque white rather than stale texels.
#include <algorithm>
#include <cstring>

#include "base/allocation.h"
#include "blit/fast_convert.h"
#include "d3d8/runtime.h"
#include "pixel/pixel_codec.h"

namespace vellomir::d3d8 {

namespace {

uint32_t ClampToByte(float v) {
  if (!(v > 0.0f)) return 0;  // also catches NaN
  if (v >= 1.0f) return 255;
  return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

std::unique_ptr<PixelCodec> CodecFor(const Level& level) {
  if (level.format == D3DFMT_P8 || level.format == D3DFMT_A8P8) return nullptr;
  ImageDesc desc{};
  desc.bits = level.bits.get();
  desc.format = level.format;
  desc.rowPitch = level.layout.rowPitch;
  desc.slicePitch = 0;
  desc.bounds = {0, 0, level.width, level.height, 0, 1};
  desc.region = desc.bounds;
  return CreatePixelCodec(desc);
}

// The integer row conversion into the sampling copy; false when it does not cover the level's
// format (or no memory was left for the codecs), with nothing written.
bool ConvertWithTables(const Level& level, const PixelCodec* codec) {
  if (!codec) return false;
  ImageDesc target{};
  target.bits = level.sampled.get();
  target.format = D3DFMT_A8R8G8B8;
  target.rowPitch = level.width * 4;
  target.bounds = {0, 0, level.width, level.height, 0, 1};
  target.region = target.bounds;
  const std::unique_ptr<PixelCodec> sampling = CreatePixelCodec(target);
  return sampling && ConvertRowsWithTables(*sampling, *codec);
}

}  // namespace

void Level::Upload() {
  if (!wantsSampling) return;
  DecodeForSampling();
  sampledWritten = true;
  uint32_t all = 0xFF000000u;
  const size_t texels = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < texels; ++i) all &= sampled[i];
  opaque = (all >> 24) == 0xFF;
}

void Level::DecodeForSampling() {
  const size_t w = width;
  const std::unique_ptr<PixelCodec> codec = CodecFor(*this);
  if (ConvertWithTables(*this, codec.get())) return;
  if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
    // The same bytes as the conversion above, without codecs: a load that ran out of memory
    // still samples its texels.
    const uint32_t alpha = format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    for (UINT y = 0; y < height; ++y) {
      const uint8_t* src = bits.get() + static_cast<size_t>(y) * layout.rowPitch;
      uint32_t* dst = sampled.get() + y * w;
      std::memcpy(dst, src, w * 4);
      for (size_t x = 0; x < w; ++x) dst[x] |= alpha;
    }
    return;
  }
  const std::unique_ptr<FloatColor[]> row = codec ? AllocateArray<FloatColor>(w) : nullptr;
  if (!codec || !row) {
    std::fill_n(sampled.get(), w * height, 0xFFFFFFFFu);
    return;
  }
  for (UINT y = 0; y < height; ++y) {
    codec->DecodeRow(y, 0, row.get());
    uint32_t* dst = sampled.get() + y * w;
    for (size_t x = 0; x < w; ++x) {
      const FloatColor& c = row[x];
      dst[x] = (ClampToByte(c.a) << 24) | (ClampToByte(c.r) << 16) | (ClampToByte(c.g) << 8) |
               ClampToByte(c.b);
    }
  }
}

}  // namespace vellomir::d3d8
