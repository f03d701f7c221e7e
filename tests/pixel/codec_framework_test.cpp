/*
 * Tests how the codec factory builds pixel codecs from a `TestImage` description, then checks how
 * those codecs work. Each test fills the image's bytes, sets fields of `desc` (region, colour key,
 * palette, dither) and calls `Codec()`. It then checks the codec's fields, or decodes and encodes
 * rows through `DecodeRow`/`EncodeRow` and inspects the bytes. Fields of `desc` are set before
 * `Codec()` because the codec takes its key, dither table and geometry when it is created.
 * Allocation failure is driven by `SetAllocationFailureCountdown`, which is reset to -1 right
 * after the call under test.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <vector>

#include "base/allocation.h"
#include "codec_fixture.h"
#include "pixel/format_table.h"

namespace vellomir {
namespace {

using test::SameColor;
using test::TestImage;

// Depth, stencil and index formats, plus the plain values 0 and 32, must produce no codec; the
// format is streamed into each failure message to tell the cases apart.
TEST(CodecFactory, FormatsWithoutCodecGiveNull) {
  for (uint32_t format : {0u, 32u, uint32_t{D3DFMT_D32}, uint32_t{D3DFMT_D15S1},
                          uint32_t{D3DFMT_D24S8}, uint32_t{D3DFMT_D16}, uint32_t{D3DFMT_D24X8},
                          uint32_t{D3DFMT_D24X4S4}, uint32_t{D3DFMT_INDEX16}}) {
    TestImage image(format, 4, 2);
    EXPECT_EQ(image.Codec(), nullptr) << format;
  }
}

// Region `{1, 2, 5, 5, 0, 1}` is `{Left, Top, Right, Bottom, Front, Back}`, so width is 5 - 1 = 4,
// height 5 - 2 = 3, depth 1 - 0 = 1, and `bytesPerRow` is 4 pixels times the pixel size.
TEST(CodecFactory, EveryCodecHasTheFieldsOfItsFormat) {
  const struct {
    uint32_t format;
    uint32_t bytesPerPixel;
    ChannelRange range;
  } cases[] = {
      {D3DFMT_R8G8B8, 3, Unsigned},       {D3DFMT_A8P8, 2, Unsigned},
      {D3DFMT_P8, 1, Unsigned},           {D3DFMT_V8U8, 2, SignedRgb},
      {D3DFMT_L6V5U5, 2, SignedRgb},      {D3DFMT_X8L8V8U8, 4, SignedRgb},
      {D3DFMT_Q8W8V8U8, 4, SignedRgba},   {D3DFMT_A2W10V10U10, 4, SignedRgb},
      {D3DFMT_D16_LOCKABLE, 2, Unsigned}, {FMT_R16G16B16, 6, Unsigned},
      {FMT_A16R16G16B16, 8, Unsigned},    {D3DFMT_UYVY, 0, Unsigned},
      {D3DFMT_YUY2, 0, Unsigned},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    TestImage image(c.format, 8, 6, 5);
    image.desc.region = {1, 2, 5, 5, 0, 1};
    auto codec = image.Codec();
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->format, c.format);
    EXPECT_EQ(codec->range, c.range);
    EXPECT_EQ(codec->bytesPerPixel, c.bytesPerPixel);
    // Only formats listed with a pixel size of 0 (the two YUV ones here) are expected to keep
    // absolute coordinates instead of being rebased.
    EXPECT_EQ(codec->rebased, c.bytesPerPixel != 0);
    EXPECT_EQ(codec->palettized, c.format == D3DFMT_P8 || c.format == D3DFMT_A8P8);
    EXPECT_EQ(codec->width, 4u);
    EXPECT_EQ(codec->height, 3u);
    EXPECT_EQ(codec->depth, 1u);
    EXPECT_EQ(codec->bytesPerRow, 4 * c.bytesPerPixel);
    EXPECT_EQ(codec->sourceRange, 0u);
    // No dither was requested on the image, so the flat table is expected.
    EXPECT_EQ(codec->ditherTable, FlatDitherTable);
    if (codec->rebased) {
      // bits moves to the region's first pixel and the box becomes region-relative.
      EXPECT_EQ(codec->bits, image.At(2 * image.rowPitch + c.bytesPerPixel));
      EXPECT_EQ(codec->box.Left, 0u);
      EXPECT_EQ(codec->box.Top, 0u);
      EXPECT_EQ(codec->box.Right, 4u);
      EXPECT_EQ(codec->box.Bottom, 3u);
    } else {
      // Not rebased, so the region is still found through the absolute box: Left 1 and Bottom 5,
      // as given.
      EXPECT_EQ(codec->bits, image.At(0));
      EXPECT_EQ(codec->box.Left, 1u);
      EXPECT_EQ(codec->box.Bottom, 5u);
    }
  }
}

TEST(CodecFactory, DxtFormatsHaveTheBlockCodec) {
  // 8x4 pixels: one row of two blocks, 8 bytes a block for DXT1 and 16 for the others.
  const struct {
    uint32_t format;
    uint32_t blockBytes;
  } cases[] = {
      {D3DFMT_DXT1, 8}, {D3DFMT_DXT2, 16}, {D3DFMT_DXT3, 16}, {D3DFMT_DXT4, 16}, {D3DFMT_DXT5, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // The row pitch is exactly one row of two blocks: 16 bytes for DXT1, 32 for the others.
    TestImage image(c.format, 0, 8, 4, 1, 2 * c.blockBytes);
    image.desc.region = {1, 2, 7, 4, 0, 1};
    auto codec = image.Codec();
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->range, Unsigned);
    EXPECT_EQ(codec->bytesPerPixel, 0u);
    EXPECT_FALSE(codec->rebased);
    // Not rebased: bits stays at the origin and the box keeps absolute coordinates.
    EXPECT_EQ(codec->bits, image.At(0));
    EXPECT_EQ(codec->box.Left, 1u);
    EXPECT_EQ(codec->box.Top, 2u);
    // Region `{1, 2, 7, 4}` gives 7 - 1 = 6 and 4 - 2 = 2 even though it does not start on a block
    // boundary.
    EXPECT_EQ(codec->width, 6u);
    EXPECT_EQ(codec->height, 2u);
  }
}

TEST(CodecFactory, OutOfMemoryGivesNull) {
  TestImage image(D3DFMT_A8R8G8B8, 4, 2);
  // With the countdown at 0 the factory's allocation fails, and the factory must return null
  // rather than a partly built codec.
  SetAllocationFailureCountdown(0);
  auto codec = image.Codec();
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(codec, nullptr);
}

// Rows address the region: row y of slice z, pixels from the region's left.
TEST(PixelCodecRows, AddressTheRegionOfAVolume) {
  // An L8 volume of 4x3x3 one-byte pixels: rows of 4 bytes, slices of 12. Each byte holds its own
  // index, so a decoded value shows which byte was read.
  TestImage image(D3DFMT_L8, 1, 4, 3, 3);
  for (size_t i = 0; i < image.bytes.size() - 8; ++i) image.bytes[i] = static_cast<uint8_t>(i);
  // The region spans columns 1-2, rows 1-2 and slices 1-2: a 2x2x2 box away from every edge.
  image.desc.region = {1, 1, 3, 3, 1, 3};
  auto codec = image.Codec();
  FloatColor row[2];
  codec->DecodeRow(1, 1, row);  // absolute row 2, slice 2, pixels 1 and 2
  // Slice 2, row 2, column 1 is byte 2 * 12 + 2 * 4 + 1 = 33, so the decoded value is 33/255.
  EXPECT_FLOAT_EQ(row[0].r, (2 * 12 + 2 * 4 + 1) / 255.f);
  EXPECT_FLOAT_EQ(row[1].r, (2 * 12 + 2 * 4 + 2) / 255.f);

  const FloatColor white[2] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
  codec->EncodeRow(0, 0, white);  // absolute row 1, slice 1
  // Bytes 16 and 19 lie outside the region's columns and must keep their index values; only
  // columns 1 and 2 become 255.
  EXPECT_EQ(image.bytes[12 + 4 + 0], 12 + 4 + 0);
  EXPECT_EQ(image.bytes[12 + 4 + 1], 255);
  EXPECT_EQ(image.bytes[12 + 4 + 2], 255);
  EXPECT_EQ(image.bytes[12 + 4 + 3], 12 + 4 + 3);
}

// Rows of an odd pitch leave multi-byte pixels unaligned; they must still be read and written
// whole and in little-endian order.
TEST(PixelCodecRows, UnalignedRows) {
  // A pitch of 17 puts row 1 at an odd offset, so its second pixel starts at byte 25, which is not
  // 8-byte aligned.
  TestImage image(FMT_A16R16G16B16, 8, 2, 2, 1, 17);
  const uint64_t pixel = 0xFFFF800000010002ull;  // A 1, R 0.5, G 1/65535, B 2/65535
  std::memcpy(image.At(17 + 8), &pixel, 8);
  image.desc.region = {1, 1, 2, 2, 0, 1};
  auto codec = image.Codec();
  FloatColor c;
  codec->DecodeRow(0, 0, &c);
  // The R field is 0x8000 = 32768.
  EXPECT_FLOAT_EQ(c.r, 32768 / 65535.f);
  EXPECT_FLOAT_EQ(c.b, 2 / 65535.f);
  EXPECT_EQ(c.a, 1.0f);
  std::memset(image.At(17 + 8), 0, 8);
  // Re-encoding the decoded colour must rebuild the exact 64-bit word, so 16-bit channels survive
  // the round trip unchanged.
  codec->EncodeRow(0, 0, &c);
  uint64_t stored;
  std::memcpy(&stored, image.At(17 + 8), 8);
  EXPECT_EQ(stored, pixel);
}

// At an odd column a YUV region of width 0 still lies inside a pixel pair; that pair must not
// be re-encoded either (0xF0 bytes do not survive a YUV round trip, so a write would show).
TEST(PixelCodecRows, ZeroWidthRegionTouchesNothing) {
  for (uint32_t format : {uint32_t{D3DFMT_A8R8G8B8}, uint32_t{D3DFMT_P8}, uint32_t{D3DFMT_UYVY}}) {
    for (uint32_t left : {2u, 3u}) {
      SCOPED_TRACE(testing::Message() << format << " left " << left);
      TestImage image(format, 4, 4, 2);
      std::memset(image.bytes.data(), 0xF0, image.bytes.size());
      // With left equal to right the region is 0 pixels wide. At left 3 it falls between columns 2
      // and 3, the second half of a UYVY pair.
      image.desc.region = {left, 0, left, 2, 0, 1};
      // The key equals the colour of the 0xF0 fill, so the key handling runs on these pixels as
      // well.
      image.desc.colorKey = 0xFFF0F0F0;
      const std::vector<uint8_t> before = image.bytes;
      {
        auto codec = image.Codec();
        ASSERT_NE(codec, nullptr);
        EXPECT_EQ(codec->width, 0u);
        // No decode can produce 7, so the sentinel stays 7 only if `DecodeRow` writes nothing.
        FloatColor sentinel{7, 7, 7, 7};
        codec->DecodeRow(1, 0, &sentinel);
        EXPECT_EQ(sentinel.r, 7.0f);
        codec->EncodeRow(1, 0, &sentinel);
      }
      EXPECT_EQ(image.bytes, before);
    }
  }
}

// The box filter shrinks a source codec's width in place between rows.
TEST(PixelCodecRows, WidthIsReadAfreshOnEveryRow) {
  TestImage image(D3DFMT_L8, 1, 4);
  // Assigning to `bytes` may move its storage, so `desc.bits` must be pointed at it again.
  image.bytes = {10, 20, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0};
  image.desc.bits = image.bytes.data();
  auto codec = image.Codec();
  // Shrinking `width` and `bytesPerRow` after creation, as the box filter does, must take effect
  // on the next row: only 2 pixels are decoded and `row[2]` keeps its zero.
  codec->width = 2;
  codec->bytesPerRow = 2;
  FloatColor row[4] = {};
  codec->DecodeRow(0, 0, row);
  EXPECT_FLOAT_EQ(row[1].r, 20 / 255.f);
  EXPECT_EQ(row[2].r, 0.0f);
}

TEST(ColorKey, ReducedToTheSourcePrecision) {
  // 0xFFFF00FF in 5:6:5 is (1, 0, 1, 1): 0xF81F is keyed, its neighbour 0xF81E is kept.
  TestImage image(D3DFMT_R5G6B5, 2, 2);
  const uint16_t pixels[2] = {0xF81F, 0xF81E};
  std::memcpy(image.At(0), pixels, 4);
  image.desc.colorKey = 0xFFFF00FF;
  auto codec = image.Codec();
  EXPECT_TRUE(SameColor(codec->keyColor, {1, 0, 1, 1}));
  FloatColor row[2];
  codec->DecodeRow(0, 0, row);
  // A keyed pixel is cleared in all four channels, alpha included.
  EXPECT_TRUE(SameColor(row[0], {0, 0, 0, 0}));
  // 0xF81E has a blue field of 30, one step below the key, so it decodes to 30/31 and stays
  // opaque.
  EXPECT_FLOAT_EQ(row[1].b, 30 / 31.f);
  EXPECT_EQ(row[1].a, 1.0f);
}

TEST(ColorKey, KeysPixelsAsTheFormatDecodesThem) {
  const struct {
    uint32_t format;
    uint32_t key;
    uint32_t pixels[2];
    bool keyed[2];
  } cases[] = {
      // No stored alpha: the key's alpha becomes 1 like every decoded pixel's.
      {D3DFMT_X8R8G8B8, 0x00FF00FF, {0x00FF00FF, 0xFFFF00FF}, {true, true}},
      // Stored alpha: only the exact alpha matches.
      {D3DFMT_A8R8G8B8, 0xFF00FF00, {0xFF00FF00, 0x8000FF00}, {true, false}},
      {D3DFMT_A8R8G8B8, 0x8000FF00, {0xFF00FF00, 0x8000FF00}, {false, true}},
      // A key of 0 is no key at all: black transparent pixels stay.
      {D3DFMT_A8R8G8B8, 0, {0x00000000, 0x00000000}, {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << " key " << c.key);
    TestImage image(c.format, 4, 2);
    std::memcpy(image.At(0), c.pixels, 8);
    image.desc.colorKey = c.key;
    FloatColor row[2];
    image.Codec()->DecodeRow(0, 0, row);
    for (int i = 0; i < 2; ++i) {
      // Every keyed pixel must come out as transparent black in all four channels.
      const bool cleared = SameColor(row[i], {0, 0, 0, 0});
      // A zero pixel decodes to transparent black anyway; tell keyed from kept by the key.
      if (c.key == 0)
        EXPECT_EQ(row[i].a, 0.0f);
      else
        EXPECT_EQ(cleared, c.keyed[i]) << i;
    }
  }
}

TEST(ColorKey, PalettizedKeyBecomesTheNearestEntry) {
  // Every entry is black except entry 4, which is close to magenta but not equal to it.
  std::vector<PALETTEENTRY> palette(256, PALETTEENTRY{0, 0, 0, 255});
  palette[4] = {250, 0, 250, 255};
  TestImage image(D3DFMT_P8, 1, 3);
  image.bytes[0] = 4;
  image.bytes[1] = 0;
  image.bytes[2] = 4;
  image.desc.palette = palette.data();
  image.desc.colorKey = 0xFFFF00FF;
  auto codec = image.Codec();
  // The magenta key is replaced by entry 4's colour, so red is 250/255 and not 1; pixels of index
  // 4 are then keyed and index 0 stays opaque.
  EXPECT_FLOAT_EQ(codec->keyColor.r, 250 / 255.f);
  FloatColor row[3];
  codec->DecodeRow(0, 0, row);
  EXPECT_TRUE(SameColor(row[0], {0, 0, 0, 0}));
  EXPECT_EQ(row[1].a, 1.0f);
  EXPECT_TRUE(SameColor(row[2], {0, 0, 0, 0}));
}

TEST(ColorKey, SignedFormatsReduceTheKeyInTheirOwnRange) {
  // Key 0xFF000000 is (0, 0, 0, 1) unsigned, i.e. (-1, -1, -1, 1) for V8U8: bytes 0x80 0x80.
  TestImage image(D3DFMT_V8U8, 2, 2);
  const uint16_t pixels[2] = {0x8080, 0x8081};
  std::memcpy(image.At(0), pixels, 4);
  image.desc.colorKey = 0xFF000000;
  auto codec = image.Codec();
  // V8U8 stores only two channels, so the reduced key's blue reads 0 like any decoded pixel's.
  EXPECT_TRUE(SameColor(codec->keyColor, {-1, -1, 0, 1}));
  // The reduced colour is kept in `keyColor` while `colorKey` keeps the caller's value.
  EXPECT_EQ(codec->colorKey, 0xFF000000u);
  EXPECT_EQ(codec->width, 2u);  // fields borrowed for the key are restored
  FloatColor row[2];
  codec->DecodeRow(0, 0, row);
  EXPECT_TRUE(SameColor(row[0], {0, 0, 0, 0}));
  // 0x8081 is one step away from the key in its low byte, so it is not keyed.
  EXPECT_FALSE(SameColor(row[1], {0, 0, 0, 0}));
}

TEST(Palette, MissingPaletteDecodesOpaqueWhite) {
  for (uint32_t format : {uint32_t{D3DFMT_P8}, uint32_t{D3DFMT_A8P8}}) {
    TestImage image(format, 2, 2);
    // For P8 the two pixels are indices 17 and 0xFF; for A8P8 they are 17 and 200, each paired
    // with a 0xFF byte. Without a palette every one of them must decode as opaque white.
    image.bytes = {17, 0xFF, 200, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    image.desc.bits = image.bytes.data();
    FloatColor row[2];
    image.Codec()->DecodeRow(0, 0, row);
    EXPECT_TRUE(SameColor(row[0], {1, 1, 1, 1})) << format;
    EXPECT_TRUE(SameColor(row[1], {1, 1, 1, 1})) << format;
  }
}

TEST(Dither, ConstantHalfRowInto5BitsFollowsTheOrderedPattern) {
  // 0.5 * 31 = 15.5: thresholds of at least one half give 16, the others 15.
  for (uint32_t depth : {1u, 3u}) {
    // X1R5G5B5 is 8x4 pixels; the volume of 3 slices shows how `z` shifts the pattern.
    TestImage image(D3DFMT_X1R5G5B5, 2, 8, 4, depth);
    image.desc.dither = 1;
    auto codec = image.Codec();
    ASSERT_EQ(codec->ditherTable, OrderedDitherTable);
    const std::vector<FloatColor> half(8, FloatColor{0.5f, 0.5f, 0.5f, 1});
    for (uint32_t z = 0; z < depth; ++z)
      for (uint32_t y = 0; y < 4; ++y) codec->EncodeRow(y, z, half.data());
    for (uint32_t z = 0; z < depth; ++z) {
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
          uint16_t w;
          std::memcpy(&w, image.At(z * image.slicePitch + y * image.rowPitch + 2 * x), 2);
          // Each slice shifts the pattern one column to the right: slice `z` reads column `(x + z)
          // % 4`.
          const uint32_t expected = OrderedDitherTable[y][(x + z) % 4] >= 0.5f ? 16 : 15;
          // `w >> 10` also takes the unused top bit, so this also checks that the bit stays 0.
          EXPECT_EQ(w >> 10, expected) << x << "," << y << "," << z;
          EXPECT_EQ(w & 31, expected);
        }
      }
    }
  }
}

TEST(Dither, TablesHoldTheirPatterns) {
  // The ordered thresholds are odd 32nds; each table row holds 8 entries, the 4-entry pattern
  // twice.
  const float pattern[4][4] = {{31, 15, 27, 11}, {7, 23, 3, 19}, {25, 9, 29, 13}, {1, 17, 5, 21}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(OrderedDitherTable[y][x], pattern[y][x % 4] / 32);
      // The flat table is 0.5 everywhere, so an encode without dithering rounds to nearest.
      EXPECT_EQ(FlatDitherTable[y][x], 0.5f);
    }
}

TEST(Encode, HalfAndFullIn8Bits) {
  TestImage image(D3DFMT_A8R8G8B8, 4, 1);
  auto codec = image.Codec();
  const FloatColor c{0.5f, 1, 0, 1};
  codec->EncodeRow(0, 0, &c);
  // 0.5 * 255 = 127.5 rounds up to 128. In A8R8G8B8 the bytes are laid out B, G, R, A, so byte 2
  // is red and byte 1 is green.
  EXPECT_EQ(image.bytes[2], 128);
  EXPECT_EQ(image.bytes[1], 255);
}

TEST(Encode, IndependentOfTheCallersRoundingMode) {
  const std::vector<FloatColor> row = {
      {0.5f, 0.25f, 0.75f, 1}, {-0.25f, 0, 0, 1}, {1 / 3.f, 2 / 3.f, 0.999f, 0}};
  auto encode = [&](uint32_t format, uint32_t bytes) {
    // Signed formats take the row as signed values directly (no range conversion).
    TestImage image(format, bytes, 3);
    auto codec = image.Codec();
    codec->EncodeRow(0, 0, row.data());
    return image.bytes;
  };
  const uint32_t formats[][2] = {{D3DFMT_A8R8G8B8, 4}, {D3DFMT_V8U8, 2}, {D3DFMT_R5G6B5, 2}};
  // Each format is first encoded under the current mode as the reference, then under three other
  // modes, and the bytes must match.
  const int original = std::fegetround();
  for (const auto& f : formats) {
    const std::vector<uint8_t> reference = encode(f[0], f[1]);
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
      ASSERT_EQ(std::fesetround(mode), 0);
      const std::vector<uint8_t> got = encode(f[0], f[1]);
      EXPECT_EQ(std::fegetround(), mode);  // left as the caller set it
      // The mode is restored before the comparison so a failure does not leave later cases running
      // in another mode.
      std::fesetround(original);
      EXPECT_EQ(got, reference) << f[0] << " mode " << mode;
    }
  }
  // V8U8: -0.25 * 128 + 0.5 = -31.5 must floor to -32, not truncate to -31.
  const std::vector<uint8_t> v8u8 = encode(D3DFMT_V8U8, 2);
  // Byte 2 is the second pixel's first byte, which holds its -0.25 channel; -32 in two's
  // complement is 0xE0.
  EXPECT_EQ(v8u8[2], 0xE0);
}

TEST(RangeConversion, TableOfConversions) {
  // SignedRgb keeps alpha in 0..1 while SignedRgba signs it too. A channel whose range differs
  // maps x to 2x - 1 or back; matching channels pass unchanged, so 0 becomes 0.5 only in the
  // SignedRgba-to-SignedRgb alpha.
  const struct {
    ChannelRange from, to;
    FloatColor in, out;
  } cases[] = {
      {Unsigned, SignedRgb, {0, 0.5f, 1, 1}, {-1, 0, 1, 1}},
      {Unsigned, SignedRgba, {0, 0.5f, 1, 0}, {-1, 0, 1, -1}},
      {SignedRgb, Unsigned, {-1, 0, 1, 0.25f}, {0, 0.5f, 1, 0.25f}},
      {SignedRgba, Unsigned, {-1, 0, 1, -1}, {0, 0.5f, 1, 0}},
      {SignedRgba, SignedRgb, {-1, 0, 0.5f, 0}, {-1, 0, 0.5f, 0.5f}},
      {SignedRgb, SignedRgba, {-1, 0, 0.5f, 1}, {-1, 0, 0.5f, 1}},
      {SignedRgb, SignedRgb, {-1, 0, 0.5f, 0.3f}, {-1, 0, 0.5f, 0.3f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    EXPECT_TRUE(SameColor(ConvertColorRange(c.in, c.from, c.to), c.out));
  }
}

TEST(RangeConversion, PreparedOnTheDestinationAndAppliedByEncodeRow) {
  TestImage destination(D3DFMT_Q8W8V8U8, 4, 2);
  TestImage sameRange(D3DFMT_Q8W8V8U8, 4, 2);
  TestImage source(D3DFMT_A8R8G8B8, 4, 2);
  auto dst = destination.Codec();
  // When the ranges match, nothing is prepared: `sourceRange` stays 0 and no buffer is allocated.
  ASSERT_EQ(dst->PrepareRangeConversion(*sameRange.Codec()), S_OK);
  EXPECT_EQ(dst->sourceRange, 0u);
  EXPECT_EQ(dst->conversionBuffer, nullptr);
  ASSERT_EQ(dst->PrepareRangeConversion(*source.Codec()), S_OK);
  EXPECT_EQ(dst->sourceRange, Unsigned);

  const FloatColor row[2] = {{0, 0.5f, 1, 1}, {0.25f, 0.75f, 0.5f, 0}};
  const FloatColor copy[2] = {row[0], row[1]};
  // The conversion must work on a copy, because the caller's row is checked as unchanged
  // afterwards.
  dst->EncodeRow(0, 0, row);
  EXPECT_TRUE(SameColor(row[0], copy[0]));  // the input row is not changed
  EXPECT_TRUE(SameColor(row[1], copy[1]));
  uint32_t stored[2];
  std::memcpy(stored, destination.At(0), 8);
  // Bytes are U, V, W, Q. U is -1 * 128 = 0x80, V is 0, and W and Q at 1 * 128 clamp to 0x7F.
  EXPECT_EQ(stored[0], 0x7F7F0080u);  // (-1, 0, 1, 1): U 0x80, V 0, W and Q saturated
  // U -0.5 gives 0xC0, V 0.5 gives 0x40, W gives 0, and Q -1 gives 0x80.
  EXPECT_EQ(stored[1], 0x800040C0u);  // (-0.5, 0.5, 0, -1)
}

TEST(RangeConversion, OutOfMemoryLeavesTheCodecUnchanged) {
  TestImage destination(D3DFMT_V8U8, 2, 4);
  TestImage source(D3DFMT_A8R8G8B8, 4, 4);
  auto dst = destination.Codec();
  auto src = source.Codec();
  SetAllocationFailureCountdown(0);
  // A failed preparation must report `E_OUTOFMEMORY` and leave `sourceRange` and
  // `conversionBuffer` as they were.
  const HRESULT hr = dst->PrepareRangeConversion(*src);
  SetAllocationFailureCountdown(-1);
  EXPECT_EQ(hr, E_OUTOFMEMORY);
  EXPECT_EQ(dst->sourceRange, 0u);
  EXPECT_EQ(dst->conversionBuffer, nullptr);
}

}  // namespace
}  // namespace vellomir
