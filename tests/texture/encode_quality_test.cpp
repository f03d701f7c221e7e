// The encode quality from the convenience layer's conversions and the loader's request down to
// the block encoder that writes each block-compressed level; the default stays the exact one.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dxt/dxt_block.h"
#include "dxt/dxt_quality.h"
#include "loader_support.h"
#include "pixel/pixel_codec.h"
#include "texture/image_file.h"
#include "texture/load_plan.h"
#include "texture/surface_loading.h"

namespace vellomir::test {
namespace {

using Encode = HRESULT (*)(uint8_t*, const FloatColor*);

// An 8x8 A8R8G8B8 picture with colour noise and an alpha edge.
OwnedImage Picture() {
  OwnedImage image;
  EXPECT_EQ(image.Allocate(D3DFMT_A8R8G8B8, 8, 8), D3D_OK);
  uint32_t seed = 7;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      // A linear congruential step; unsigned arithmetic wraps it modulo 2^32, so the same seed of
      // 7 always gives the same picture.
      seed = seed * 1664525u + 1013904223u;
      // Columns 0 to 3 stay opaque and columns 4 to 7 take the seed's top byte as alpha, so the
      // alpha edge falls between the two columns of 4x4 blocks.
      const uint32_t alpha = x < 4 ? 0xFF000000u : (seed & 0xFF000000u);
      const uint32_t argb = alpha | ((seed >> 8) & 0xFFFFFF);
      // The row offset uses RowPitch rather than 4 * width, so any padding at the end of a row is
      // left alone; the word is stored in host byte order.
      std::memcpy(image.Bits() + y * image.RowPitch() + 4 * x, &argb, 4);
    }
  return image;
}

// The bytes `encode` gives for the 4x4 blocks of an A8R8G8B8 image (sides multiples of 4), the
// texels as the image's own codec decodes them.
std::vector<uint8_t> EncodedBlocks(const uint8_t* bits, uint32_t rowPitch, uint32_t width,
                                   uint32_t height, Encode encode, size_t blockBytes) {
  ImageDesc desc{};
  desc.bits = const_cast<uint8_t*>(bits);
  desc.format = D3DFMT_A8R8G8B8;
  desc.rowPitch = rowPitch;
  desc.bounds = {0, 0, width, height, 0, 1};
  desc.region = desc.bounds;
  // Decoding through the image's own codec gives the encoder the same float texels the conversions
  // read, so any difference in the result comes from the encoder alone.
  std::unique_ptr<PixelCodec> codec = CreatePixelCodec(desc);
  std::vector<FloatColor> texels(size_t{width} * height);
  std::vector<FloatColor> row(width);
  for (uint32_t y = 0; y < height; ++y) {
    codec->DecodeRow(y, 0, row.data());
    for (uint32_t x = 0; x < width; ++x)
      texels[((y / 4) * (width / 4) + x / 4) * 16 + (y & 3) * 4 + (x & 3)] = row[x];
  }
  // One output block per 16 texels; an 8x8 picture gives 4 blocks, so 32 bytes for DXT1 and 64 for
  // DXT3 to DXT5.
  std::vector<uint8_t> out(texels.size() / 16 * blockBytes);
  // Blocks are encoded one at a time in raster order of blocks, and the test expects the converted
  // image's bytes in that same order.
  for (size_t b = 0; b < texels.size() / 16; ++b) encode(&out[b * blockBytes], &texels[b * 16]);
  return out;
}

std::vector<uint8_t> BytesOf(const OwnedImage& image) {
  return {image.Bits(), image.Bits() + image.ByteSize()};
}

TEST(EncodeQualityConversions, ConvertWritesWithTheQualityAsked) {
  const OwnedImage picture = Picture();
  const struct {
    uint32_t format;
    EncodeQuality quality;
    Encode encode;
    size_t bytes;
  } cases[] = {
      {D3DFMT_DXT1, EncodeExact, EncodeDxt1Block, 8},
      {D3DFMT_DXT1, EncodeFast, EncodeDxt1BlockNormal, 8},
      {D3DFMT_DXT1, EncodeNormal, EncodeDxt1BlockNormal, 8},
      {D3DFMT_DXT1, EncodeHigh, EncodeDxt1BlockHigh, 8},
      {D3DFMT_DXT3, EncodeNormal, EncodeDxt3BlockNormal, 16},
      {D3DFMT_DXT4, EncodeHigh, EncodeDxt4BlockHigh, 16},
      {D3DFMT_DXT5, EncodeHigh, EncodeDxt5BlockHigh, 16},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> want =
        EncodedBlocks(picture.Bits(), picture.RowPitch(), 8, 8, c.encode, c.bytes);
    OwnedImage converted;
    ASSERT_EQ(ConvertImage(picture, c.format, &converted, c.quality), D3D_OK);
    EXPECT_EQ(BytesOf(converted), want) << c.format << " quality " << c.quality;

    OwnedMipChain chain, convertedChain;
    OwnedImage copy;
    // The chain gets its own copy, made by converting the picture to its own format and then moved
    // in, so the picture stays usable for the next case.
    ASSERT_EQ(ConvertImage(picture, D3DFMT_A8R8G8B8, &copy), D3D_OK);
    ASSERT_EQ(chain.Append(std::move(copy)), D3D_OK);
    // A one-level chain must give the same bytes as the single-image conversion, so the chain path
    // passes the quality down to its level 0.
    ASSERT_EQ(ConvertMipChain(chain, c.format, &convertedChain, c.quality), D3D_OK);
    EXPECT_EQ(BytesOf(convertedChain.Level(0)), want) << c.format << " quality " << c.quality;
  }
  // Without a quality: the exact encoder.
  OwnedImage plain;
  ASSERT_EQ(ConvertImage(picture, D3DFMT_DXT1, &plain), D3D_OK);
  EXPECT_EQ(BytesOf(plain),
            EncodedBlocks(picture.Bits(), picture.RowPitch(), 8, 8, EncodeDxt1Block, 8));
}

TEST(EncodeQualityConversions, MipChainLevelsTakeTheQuality) {
  OwnedImage compressed;
  // The source is DXT5 written with the default (exact) encoder, so level 0 of every chain below
  // already starts out in the target format.
  ASSERT_EQ(ConvertImage(Picture(), D3DFMT_DXT5, &compressed), D3D_OK);
  OwnedMipChain plain, exact, high;
  ASSERT_EQ(MakeMipChain(compressed, FilterBox, 0, &plain), D3D_OK);
  ASSERT_EQ(MakeMipChain(compressed, FilterBox, 0, &exact, EncodeExact), D3D_OK);
  ASSERT_EQ(MakeMipChain(compressed, FilterBox, 0, &high, EncodeHigh), D3D_OK);
  ASSERT_EQ(high.LevelCount(), plain.LevelCount());
  bool differs = false;
  for (uint32_t l = 0; l < plain.LevelCount(); ++l) {
    // Leaving the quality out and asking for Exact must agree level by level.
    EXPECT_EQ(BytesOf(plain.Level(l)), BytesOf(exact.Level(l))) << l;
    if (l == 0) {
      // Level 0 is already DXT5, so it is copied and not re-encoded whatever quality is asked for.
      EXPECT_EQ(BytesOf(high.Level(0)), BytesOf(plain.Level(0)));  // copied as it is
    }
    differs = differs || BytesOf(high.Level(l)) != BytesOf(plain.Level(l));
  }
  // Passes only if at least one filtered level changes under High, which shows that the quality
  // reaches levels below 0.
  EXPECT_TRUE(differs) << "the filtered levels were not written with the high encoder";
}

class EncodeQualityLoadTest : public LoaderTest {};

// A load asked for High writes the file's level with the high encoder and the filtered level
// below it as a fill with that quality would; the same load asked for nothing writes Exact.
TEST_F(EncodeQualityLoadTest, RequestQualityReachesEveryLevel) {
  if (!HaveDxtCodec()) GTEST_SKIP() << "no DXT support";
  OwnedImage picture = Picture();
  // head points into picture's memory and copies nothing, so picture must outlive every load in
  // the loop.
  LoadedImage head;
  head.format = D3DFMT_A8R8G8B8;
  head.bits = picture.Bits();
  head.width = head.height = 8;
  head.depth = 1;
  head.region = {0, 0, 8, 8, 0, 1};
  head.rowPitch = picture.RowPitch();

  // Index 0 holds level 1 from the load without a quality and index 1 holds it from the High load.
  std::vector<uint8_t> level1[2];
  for (int high = 0; high < 2; ++high) {
    LoadRequest request;
    request.mipLevels = 2;
    request.format = D3DFMT_DXT1;
    request.filter = FilterNone;
    request.mipFilter = FilterBox;
    // On the first pass the request's quality keeps its default.
    if (high) request.quality = EncodeHigh;
    LoadPlan plan;
    ASSERT_EQ(MakeLoadPlan(DescribeImage(head), request,
                           AskDeviceSupport(device, 0, D3DRTYPE_TEXTURE), &plan),
              D3D_OK);
    EXPECT_EQ(plan.quality, request.quality);
    IDirect3DBaseTexture8* base = nullptr;
    ASSERT_EQ(CarryOutLoadPlan(device, plan, head, &base), D3D_OK);
    auto* texture = static_cast<IDirect3DTexture8*>(base);
    IDirect3DSurface8 *top = nullptr, *below = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &top), D3D_OK);
    ASSERT_EQ(texture->GetSurfaceLevel(1, &below), D3D_OK);
    // The file's level is encoded straight from the picture with the encoder of the asked quality.
    EXPECT_EQ(ReadSurfaceBytes(top),
              EncodedBlocks(picture.Bits(), picture.RowPitch(), 8, 8,
                            high ? EncodeDxt1BlockHigh : EncodeDxt1Block, 8));
    level1[high] = ReadSurfaceBytes(below);

    // The filtered level is what a fill of its size from level 0 with that quality gives.
    IDirect3DTexture8* fresh = nullptr;
    // 4x4 is the size of level 1 of an 8x8 texture.
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &fresh), D3D_OK);
    IDirect3DSurface8* target = nullptr;
    ASSERT_EQ(fresh->GetSurfaceLevel(0, &target), D3D_OK);
    // Filling from the already encoded level 0 with a box filter must give level 1 exactly, so the
    // loader makes lower levels from level 0 as stored, using the same quality.
    ASSERT_EQ(FillSurfaceFromSurface(target, nullptr, nullptr, top, nullptr, nullptr, FilterBox, 0,
                                     request.quality),
              D3D_OK);
    EXPECT_EQ(ReadSurfaceBytes(target), level1[high]);
    target->Release();
    fresh->Release();
    top->Release();
    below->Release();
    base->Release();
  }
  // The two qualities must give different level 1 bytes; otherwise the comparison above proves
  // nothing about the quality.
  EXPECT_NE(level1[0], level1[1]);
}

}  // namespace
}  // namespace vellomir::test
