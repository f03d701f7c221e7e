// The sampling copy a texture level uploads: every texel is the colour the level's codec
// decodes, rounded to bytes, whichever way the upload converts it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/allocation.h"
#include "d3d8/runtime.h"
#include "pixel/pixel_codec.h"

namespace vellomir::d3d8 {
namespace {

uint32_t RoundToByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 255;
  return static_cast<uint32_t>(v * 255.0f + 0.5f);
}

// A level of 19 x 16 texels (a width off every vector step, padded rows for 24-bit texels)
// whose bytes, padding included, run through every byte value.
void MakeLevel(Level& level, D3DFORMAT format) {
  level.format = format;
  level.type = D3DRTYPE_TEXTURE;
  level.width = 19;
  level.height = 16;
  level.wantsSampling = true;
  ASSERT_EQ(level.Allocate(), D3D_OK);
  for (size_t i = 0; i < level.size; ++i) level.bits[i] = static_cast<uint8_t>(i * 7 + 3);
}

// What the level's codec decodes, rounded to bytes, as 0xAARRGGBB per texel.
std::vector<uint32_t> DecodedTexels(const Level& level) {
  ImageDesc desc{};
  desc.bits = level.bits.get();
  desc.format = level.format;
  desc.rowPitch = level.layout.rowPitch;
  desc.bounds = desc.region = {0, 0, level.width, level.height, 0, 1};
  const std::unique_ptr<PixelCodec> codec = CreatePixelCodec(desc);
  std::vector<uint32_t> texels;
  if (!codec) return texels;
  std::vector<FloatColor> row(level.width);
  for (UINT y = 0; y < level.height; ++y) {
    codec->DecodeRow(y, 0, row.data());
    for (const FloatColor& c : row)
      texels.push_back((RoundToByte(c.a) << 24) | (RoundToByte(c.r) << 16) |
                       (RoundToByte(c.g) << 8) | RoundToByte(c.b));
  }
  return texels;
}

std::vector<uint32_t> Sampled(const Level& level) {
  return std::vector<uint32_t>(level.sampled.get(),
                               level.sampled.get() + size_t{level.width} * level.height);
}

TEST(TextureUpload, SamplingCopyIsTheDecodedColourRoundedToBytes) {
  // Byte-channel formats (converted by integer tables) and others (through float rows).
  const D3DFORMAT formats[] = {
      D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,   D3DFMT_L8,       D3DFMT_A8L8,
      D3DFMT_A8,       D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8R3G3B2,
      D3DFMT_V8U8,     D3DFMT_DXT1,     D3DFMT_DXT5,
  };
  for (D3DFORMAT format : formats) {
    SCOPED_TRACE(format);
    Level level;
    MakeLevel(level, format);
    level.Upload();
    const std::vector<uint32_t> expected = DecodedTexels(level);
    ASSERT_EQ(expected.size(), size_t{level.width} * level.height);
    EXPECT_EQ(Sampled(level), expected);
    bool opaque = true;
    for (uint32_t texel : expected) opaque = opaque && (texel >> 24) == 0xFF;
    EXPECT_EQ(level.opaque, opaque);
  }
}

// The sampling copy is written by the first upload; a level drawn before any upload samples
// opaque black, and an upload after that still replaces every texel.
TEST(TextureUpload, NotYetUploadedLevelSamplesOpaqueBlack) {
  Level level;
  MakeLevel(level, D3DFMT_A8R8G8B8);
  const uint32_t* texels = level.SamplingTexels();
  ASSERT_NE(texels, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(texels, texels + size_t{level.width} * level.height),
            std::vector<uint32_t>(size_t{level.width} * level.height, 0xFF000000u));
  level.Upload();
  EXPECT_EQ(Sampled(level), DecodedTexels(level));
  EXPECT_EQ(level.SamplingTexels(), texels);
  EXPECT_EQ(Sampled(level), DecodedTexels(level));
}

TEST(TextureUpload, WithoutMemoryForCodecs32BitTexelsAreStillCopied) {
  struct Case {
    D3DFORMAT format;
    bool copied;  // false: the level samples opaque white
  };
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, true},
      {D3DFMT_X8R8G8B8, true},
      {D3DFMT_R5G6B5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Level level;
    MakeLevel(level, c.format);
    const std::vector<uint32_t> expected =
        c.copied ? DecodedTexels(level)
                 : std::vector<uint32_t>(size_t{level.width} * level.height, 0xFFFFFFFFu);
    SetAllocationFailureCountdown(0);
    level.Upload();
    SetAllocationFailureCountdown(-1);
    EXPECT_EQ(Sampled(level), expected);
  }
}

}  // namespace
}  // namespace vellomir::d3d8
