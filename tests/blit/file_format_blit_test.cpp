// Blits through the formats of today's texture files: 8-bit pictures there and back, and
// float pixels outside [0, 1] on their way into bounded formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/half_float.h"
#include "blit/blit.h"
#include "blit_test_support.h"
#include "pixel/format_table.h"

namespace vellomir {
namespace {

using blit_test::Image;

uint32_t BytesOf(uint32_t format) { return GetFormatInfo(format).bitsPerPixel / 8; }

// An 8-bit code as the channel value the codecs decode it to.
float Unit(uint32_t code) { return static_cast<float>(code) * (1.0f / 255.0f); }
uint32_t Code(float v) { return static_cast<uint32_t>(std::floor(v * 255.0f + 0.5f)); }

// What an 8-bit colour (r, g, b) keeps in a format whose values are coarser than 8 bits.
using Quantize = void (*)(float rgb[3]);
void Exact(float[3]) {}
void AsR11G11B10(float rgb[3]) { UnpackR11G11B10F(PackR11G11B10F(rgb[0], rgb[1], rgb[2]), rgb); }
void AsRgb9e5(float rgb[3]) { UnpackRgb9e5(PackRgb9e5(rgb[0], rgb[1], rgb[2]), rgb); }

TEST(FileFormatBlit, EightBitPictureThereAndBack) {
  const struct {
    uint32_t format;
    bool g, b, a;  // stored beside red
    Quantize quantize;
  } formats[] = {
      {FMT_A8B8G8R8, true, true, true, Exact},
      {FMT_A16B16G16R16, true, true, true, Exact},
      {FMT_R8, false, false, false, Exact},
      {FMT_R8G8, true, false, false, Exact},
      {FMT_R16, false, false, false, Exact},
      {FMT_R16F, false, false, false, Exact},  // 11 bits of precision keep every 8-bit code
      {FMT_G16R16F, true, false, false, Exact},
      {FMT_A16B16G16R16F, true, true, true, Exact},
      {FMT_R32F, false, false, false, Exact},
      {FMT_G32R32F, true, false, false, Exact},
      {FMT_A32B32G32R32F, true, true, true, Exact},
      {FMT_R11G11B10F, true, true, false, AsR11G11B10},
      {FMT_R9G9B9E5, true, true, false, AsRgb9e5},
  };
  constexpr uint32_t kW = 7, kH = 5;  // odd sizes: no row is a multiple of a vector step
  Image picture(D3DFMT_A8R8G8B8, 4, kW, kH);
  picture.Randomize(3);
  for (const auto& f : formats) {
    for (BlitFilter dither : {BlitFilter{0}, FilterDither}) {  // the way there
      SCOPED_TRACE(testing::Message() << "format " << f.format << " dither " << dither);
      Image middle(f.format, BytesOf(f.format), kW, kH, 1, 3);  // padded rows
      Image back(D3DFMT_A8R8G8B8, 4, kW, kH);
      ASSERT_EQ(Blit(middle.Desc(), picture.Desc(), FilterNone | dither), D3D_OK);
      // Back without dithering: a threshold near 1 would lift a half-float value a hair above
      // its code to the next one.
      ASSERT_EQ(Blit(back.Desc(), middle.Desc(), FilterNone), D3D_OK);
      for (uint32_t y = 0; y < kH; ++y) {
        for (uint32_t x = 0; x < kW; ++x) {
          const uint32_t in = picture.Get(x, y);
          float rgb[3] = {Unit((in >> 16) & 0xFF), Unit((in >> 8) & 0xFF), Unit(in & 0xFF)};
          if (!f.g) rgb[1] = 0;
          if (!f.b) rgb[2] = 0;
          f.quantize(rgb);
          const uint32_t expected = ((f.a ? in >> 24 : 0xFFu) << 24) | (Code(rgb[0]) << 16) |
                                    (Code(rgb[1]) << 8) | Code(rgb[2]);
          ASSERT_EQ(back.Get(x, y), expected) << x << "," << y << std::hex << " from " << in;
        }
      }
    }
  }
}

// Float pixels above 1, below 0, infinite or NaN saturate each field of a bounded destination
// instead of spilling into its neighbour; float destinations keep them as they are.
TEST(FileFormatBlit, OutOfRangeFloatsClampOnlyIntoBoundedFormats) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::nanf("");
  const std::vector<FloatColor> pixels = {
      {2.5f, -1, 0.5f, 7}, {inf, nan, -inf, -2}, {0.25f, 1e30f, 0, 0.5f}};
  Image source(FMT_A32B32G32R32F, 16, 3, 1);
  std::memcpy(source.bytes.data(), pixels.data(), 48);

  const struct {
    uint32_t format;
    std::vector<uint32_t> expected;
  } bounded[] = {
      {D3DFMT_A8R8G8B8, {0xFFFF0080, 0x00FF0000, 0x8040FF00}},
      {D3DFMT_X1R5G5B5, {0x7C10, 0x7C00, 0x23E0}},
      // Signed: r, g, b become x * 2 - 1 before the clamp; alpha stays unsigned.
      {D3DFMT_V8U8, {0x807F, 0x807F, 0x7FC0}},
      {FMT_A16B16G16R16, {0x0000FFFF, 0x0000FFFF, 0xFFFF4000}},  // low 32 bits: R, G
  };
  for (const auto& d : bounded) {
    SCOPED_TRACE(testing::Message() << "format " << d.format);
    Image out(d.format, BytesOf(d.format), 3, 1);
    ASSERT_EQ(Blit(out.Desc(), source.Desc(), FilterNone), D3D_OK);
    for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(out.Get(x, 0), d.expected[x]) << std::hex << x;
  }

  // Scaling up through the linear filter: blends of too-bright pixels are clamped too.
  Image bright(FMT_R32F, 4, 2, 1);
  const float reds[2] = {3, 5};
  std::memcpy(bright.bytes.data(), reds, sizeof reds);
  Image wide(D3DFMT_A8R8G8B8, 4, 4, 2);
  ASSERT_EQ(Blit(wide.Desc(), bright.Desc(), FilterLinear), D3D_OK);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(wide.Get(x, y), 0xFFFF0000u) << x << "," << y;

  // Float to float: no clamp, values kept as the destination can hold them.
  Image halves(FMT_A16B16G16R16F, 8, 3, 1);
  ASSERT_EQ(Blit(halves.Desc(), source.Desc(), FilterNone), D3D_OK);
  for (uint32_t x = 0; x < 3; ++x) {
    const float* in = &pixels[x].r;
    for (int c = 0; c < 4; ++c) {
      uint16_t h;
      std::memcpy(&h, halves.At(x, 0) + 2 * c, 2);
      const float got = HalfToFloat(h);
      if (std::isnan(in[c])) {
        EXPECT_TRUE(std::isnan(got));
      } else {
        EXPECT_EQ(h, FloatToHalf(in[c])) << x << " " << c;  // 1e30 becomes infinity
      }
    }
  }
}

}  // namespace
}  // namespace vellomir
