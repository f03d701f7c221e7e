/*
 * Checks that the blitter writes and reads BC7 images consistently with the block functions. An
 * 8x8 A8R8G8B8 picture, four BC7 blocks, is blitted into BC7 at each quality setting. Each block
 * must match byte for byte what the named block encoder makes of the same texels. The image
 * blitted back out to A8R8G8B8 must equal the block decoder's bytes for each block.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "blit/image_blitter.h"
#include "dxt/bc7_block.h"
#include "pixel/format_table.h"
#include "pixel/image_desc.h"

namespace vellomir {
namespace {

// Builds a single-slice descriptor for a whole w by h image, with the region set equal to the
// bounds so the blit covers every pixel.
ImageDesc Describe(void* bits, uint32_t format, uint32_t w, uint32_t h, uint32_t rowPitch) {
  ImageDesc d{};
  d.bits = bits;
  d.format = format;
  d.rowPitch = rowPitch;
  d.bounds = {0, 0, w, h, 0, 1};
  d.region = d.bounds;
  return d;
}

// An 8x8 picture through the blitter into BC7 at each quality and back: each block holds what
// the matching block encoder makes of it (Exact is written as Normal), and reading the image
// gives the block decoder's texels.
TEST(Bc7Codec, BlitWritesAndReadsBc7AtEachQuality) {
  constexpr uint32_t kSize = 8;
  // The four 4x4 blocks differ on purpose: blue rises with x, green falls with y, red is 250 only
  // in the left blocks, and alpha is opaque in the top blocks but varies with x in the bottom
  // ones.
  std::vector<uint8_t> argb(kSize * kSize * 4);  // A8R8G8B8: B, G, R, A in memory
  for (uint32_t y = 0; y < kSize; ++y)
    for (uint32_t x = 0; x < kSize; ++x) {
      uint8_t* p = &argb[(y * kSize + x) * 4];
      p[0] = static_cast<uint8_t>(30 * x);
      p[1] = static_cast<uint8_t>(200 - 20 * y);
      p[2] = static_cast<uint8_t>(x < 4 ? 250 : 17 * (x + y));
      p[3] = static_cast<uint8_t>(y < 4 ? 255 : 32 * x);
    }
  const struct {
    uint32_t quality;
    HRESULT (*encode)(uint8_t*, const FloatColor*);
  } cases[] = {{EncodeExact, EncodeBc7BlockNormal},
               {EncodeFast, EncodeBc7BlockFast},
               {EncodeNormal, EncodeBc7BlockNormal},
               {EncodeHigh, EncodeBc7BlockHigh}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bc7(4 * 16, 0);
    // 8 pixels across is two 16-byte blocks, so a block row is 32 bytes and the 64-byte buffer
    // holds all four blocks.
    ImageDesc dest = Describe(bc7.data(), FMT_BC7, kSize, kSize, 2 * 16);
    dest.quality = c.quality;
    ImageBlitter blitter;
    ASSERT_EQ(blitter.Blit(dest, Describe(argb.data(), D3DFMT_A8R8G8B8, kSize, kSize, kSize * 4),
                           FilterNone),
              D3D_OK)
        << c.quality;
    std::vector<uint8_t> back(argb.size(), 0);
    ASSERT_EQ(blitter.Blit(Describe(back.data(), D3DFMT_A8R8G8B8, kSize, kSize, kSize * 4),
                           Describe(bc7.data(), FMT_BC7, kSize, kSize, 2 * 16), FilterNone),
              D3D_OK)
        << c.quality;
    for (uint32_t b = 0; b < 4; ++b) {
      // Block b sits at column b % 2 and row b / 2 of the 2x2 grid of blocks, e.g. block 3 starts
      // at pixel (4, 4).
      const uint32_t bx = b % 2 * 4, by = b / 2 * 4;
      FloatColor texels[16];
      for (int i = 0; i < 16; ++i) {
        const uint8_t* p = &argb[((by + i / 4) * kSize + bx + i % 4) * 4];
        // Memory order B, G, R, A is turned into red, green, blue, alpha over 255, the colours the
        // encoder is compared on.
        texels[i] = {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f, p[3] / 255.0f};
      }
      uint8_t expected[16];
      c.encode(expected, texels);
      EXPECT_EQ(std::memcmp(expected, &bc7[b * 16], 16), 0)
          << "quality " << c.quality << " block " << b;
      uint8_t decoded[64];
      DecodeBc7BlockBytes(decoded, &bc7[b * 16]);
      for (int i = 0; i < 16; ++i) {
        const uint8_t* p = &back[((by + i / 4) * kSize + bx + i % 4) * 4];
        const uint8_t* d = &decoded[4 * i];
        // The decoder writes R, G, B, A while the blitted image stores B, G, R, A, hence the
        // crossed byte indices.
        EXPECT_TRUE(p[2] == d[0] && p[1] == d[1] && p[0] == d[2] && p[3] == d[3])
            << "quality " << c.quality << " block " << b << " pixel " << i;
      }
    }
  }
}

}  // namespace
}  // namespace vellomir
