#include "pixel/dxt_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "base/allocation.h"
#include "blit/image_blitter.h"
#include "dxt/dxt_block.h"
#include "pixel/format_layout.h"

namespace vellomir {
namespace {

// Colours that 5:6:5 holds exactly; a block of at most two of them compresses losslessly.
const FloatColor kRed = Rgb565ToFloat(0xF800);
const FloatColor kGreen = Rgb565ToFloat(0x07E0);
const FloatColor kBlue = Rgb565ToFloat(0x001F);
const FloatColor kGrey = Rgb565ToFloat(0x8410);

bool Same(const FloatColor& a, const FloatColor& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A DXT image in memory: width x height x depth pixels, blocks tightly packed.
struct DxtImage {
  DxtImage(uint32_t fmt, uint32_t w, uint32_t h, uint32_t d = 1)
      : format(fmt), width(w), height(h) {
    blockBytes = GetFormatLayout(fmt).blockBytes;
    rowPitch = (w + 3) / 4 * blockBytes;
    slicePitch = rowPitch * ((h + 3) / 4);
    bytes.assign(size_t{slicePitch} * d, 0);
    desc = {};
    desc.bits = bytes.data();
    desc.format = fmt;
    desc.rowPitch = rowPitch;
    desc.slicePitch = d > 1 ? slicePitch : 0;
    desc.bounds = {0, 0, w, h, 0, d};
    desc.region = desc.bounds;
  }
  DxtCodec* Codec() {
    codec = CreatePixelCodec(desc);
    return static_cast<DxtCodec*>(codec.get());
  }
  // Fills every block with the same sixteen texels, or with one colour.
  void FillBlocks(const FloatColor texels[16]) {
    for (size_t at = 0; at < bytes.size(); at += blockBytes) {
      if (format == D3DFMT_DXT1)
        EncodeDxt1Block(&bytes[at], texels);
      else if (format == D3DFMT_DXT3)
        EncodeDxt3Block(&bytes[at], texels);
      else
        EncodeDxt5Block(&bytes[at], texels);
    }
  }
  void FillBlocks(const FloatColor& c) {
    FloatColor texels[16];
    for (FloatColor& t : texels) t = c;
    FillBlocks(texels);
  }
  // The decoded texel (x, y, z) straight from memory, including texels beyond the image.
  FloatColor Texel(uint32_t x, uint32_t y, uint32_t z = 0) const {
    FloatColor block[16];
    const uint8_t* at = bytes.data() + z * slicePitch + (y / 4) * rowPitch + (x / 4) * blockBytes;
    if (format == D3DFMT_DXT1)
      DecodeDxt1Block(block, at);
    else if (format == D3DFMT_DXT3)
      DecodeDxt3Block(block, at);
    else
      DecodeDxt5Block(block, at);
    return block[(y & 3) * 4 + (x & 3)];
  }

  uint32_t format, width, height, blockBytes, rowPitch, slicePitch;
  std::vector<uint8_t> bytes;
  ImageDesc desc;
  std::unique_ptr<PixelCodec> codec;
};

// Texels beyond the image's right or bottom edge repeat the nearest texel inside, and a block
// row is written once the image's rows in it are in.
TEST(DxtCodec, TexelsBeyondTheEdgeRepeatTheEdge) {
  const struct {
    uint32_t width, height;
    uint32_t rowsBeforeFirstWrite;  // rows stored before block row 0 is written
  } cases[] = {{1, 1, 1}, {4, 2, 2}, {2, 8, 4}, {2, 1, 1}, {1, 4, 4}, {3, 3, 3}, {7, 6, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    DxtImage image(D3DFMT_DXT1, c.width, c.height);
    std::memset(image.bytes.data(), 0xEE, image.bytes.size());
    DxtCodec* codec = image.Codec();
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->replicate, (c.width & 3) != 0 || (c.height & 3) != 0);
    // Red and blue alternate along both axes: at most two colours per block, whatever repeats.
    auto colour = [](uint32_t x, uint32_t y) { return ((x + y) & 1) ? kBlue : kRed; };
    std::vector<FloatColor> row(c.width);
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) row[x] = colour(x, y);
      codec->EncodeRow(y, 0, row.data());
      const bool written = image.bytes[0] != 0xEE || image.bytes[1] != 0xEE;
      EXPECT_EQ(written, y + 1 >= c.rowsBeforeFirstWrite) << "after row " << y;
    }
    image.codec.reset();
    for (uint32_t y = 0; y < (c.height + 3) / 4 * 4; ++y)
      for (uint32_t x = 0; x < (c.width + 3) / 4 * 4; ++x)
        EXPECT_TRUE(
            Same(image.Texel(x, y), colour(std::min(x, c.width - 1), std::min(y, c.height - 1))))
            << "texel " << x << "," << y;
  }
}

std::vector<FloatColor> DecodeAll(PixelCodec* codec, uint32_t y) {
  std::vector<FloatColor> row(codec->width);
  codec->DecodeRow(y, 0, row.data());
  return row;
}

int decodedBlocks = 0;
HRESULT CountingDecoder(FloatColor out[16], const uint8_t* block) {
  ++decodedBlocks;
  return DecodeDxt1Block(out, block);
}

TEST(DxtCodec, EachBlockRowIsDecodedOnce) {
  DxtImage image(D3DFMT_DXT1, 8, 8);
  image.FillBlocks(kGreen);
  DxtCodec* codec = image.Codec();
  codec->decodeBlock = CountingDecoder;
  decodedBlocks = 0;
  for (uint32_t y = 0; y < 8; ++y) {
    const std::vector<FloatColor> row = DecodeAll(codec, y);
    for (const FloatColor& c : row) EXPECT_TRUE(Same(c, kGreen));
  }
  EXPECT_EQ(decodedBlocks, 4);
  // Rows in any order: going back to a block row decodes it again, staying in it does not.
  for (uint32_t y : {0u, 5u, 6u, 1u}) DecodeAll(codec, y);
  EXPECT_EQ(decodedBlocks, 10);
}

// Writing part of an image keeps the image's texels outside the region: partly covered blocks
// are decoded from the destination before the first row of their block row is stored. Texels
// beyond the image's edge repeat the nearest texel of the image, written or kept.
TEST(DxtCodec, PartlyCoveredBlocksKeepTheirOutsideTexels) {
  const struct {
    uint32_t size;  // of the square image
    D3DBOX region;
  } cases[] = {
      {8, {2, 0, 8, 8, 0, 1}},  // first block partly covered
      {8, {0, 0, 6, 8, 0, 1}},  // last block partly covered
      {8, {1, 2, 7, 8, 0, 1}},  // first block row cut at the top (completed when the codec goes)
      {8, {0, 0, 8, 6, 0, 1}},  // last block row cut at the bottom (likewise)
      {8, {3, 5, 5, 7, 0, 1}},  // a small region inside one block row, touching two blocks
      {7, {2, 2, 7, 7, 0, 1}},  // reaching the image's edge inside the last blocks
      {7, {1, 1, 5, 6, 0, 1}},  // stopping short of it: the kept edge texels repeat
      {7, {0, 5, 7, 7, 0, 1}},  // the rows at the image's bottom only
  };
  for (uint32_t format : {uint32_t{D3DFMT_DXT1}, uint32_t{D3DFMT_DXT5}}) {
    for (const auto& c : cases) {
      const D3DBOX& r = c.region;
      SCOPED_TRACE(testing::Message() << format << " size " << c.size << " region " << r.Left << ","
                                      << r.Top << "-" << r.Right << "," << r.Bottom);
      DxtImage image(format, c.size, c.size);
      image.FillBlocks(kGreen);
      image.desc.region = r;
      PixelCodec* codec = image.Codec();
      const std::vector<FloatColor> red(r.Right - r.Left, kRed);
      for (uint32_t y = 0; y < r.Bottom - r.Top; ++y) codec->EncodeRow(y, 0, red.data());
      image.codec.reset();
      for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
          const uint32_t ix = std::min(x, c.size - 1), iy = std::min(y, c.size - 1);
          const bool inside = ix >= r.Left && ix < r.Right && iy >= r.Top && iy < r.Bottom;
          EXPECT_TRUE(Same(image.Texel(x, y), inside ? kRed : kGreen)) << x << "," << y;
        }
    }
  }
}

TEST(DxtCodec, RowsOfABlockRowThatNeverCompletesAreDropped) {
  // The region covers whole blocks but only two of the four rows arrive: nothing was
  // pre-loaded, so nothing would be known about the other rows, and the blocks stay as they were.
  DxtImage image(D3DFMT_DXT1, 4, 4);
  image.FillBlocks(kGreen);
  const std::vector<uint8_t> before = image.bytes;
  PixelCodec* codec = image.Codec();
  const std::vector<FloatColor> red(4, kRed);
  codec->EncodeRow(0, 0, red.data());
  codec->EncodeRow(1, 0, red.data());
  image.codec.reset();
  EXPECT_EQ(image.bytes, before);
}

TEST(DxtCodec, OneBufferLiveWhenRowsComeInOrder) {
  DxtImage image(D3DFMT_DXT5, 8, 16, 2);
  DxtCodec* codec = image.Codec();
  const std::vector<FloatColor> grey(8, kGrey);
  for (uint32_t z = 0; z < 2; ++z)
    for (uint32_t y = 0; y < 16; ++y) {
      codec->EncodeRow(y, z, grey.data());
      EXPECT_LE(codec->pendingBuffers, 1u);
    }
  // Backwards: every block row still completes, each in its own slice.
  DxtImage back(D3DFMT_DXT5, 8, 16, 2);
  codec = back.Codec();
  for (uint32_t z = 0; z < 2; ++z)
    for (uint32_t y = 16; y-- > 0;) codec->EncodeRow(y, z, grey.data());
  EXPECT_EQ(codec->pendingBuffers, 0u);
  back.codec.reset();
  for (uint32_t z = 0; z < 2; ++z)
    for (uint32_t y = 0; y < 16; ++y)
      EXPECT_TRUE(Same(back.Texel(7, y, z), kGrey)) << y << "," << z;
}

TEST(DxtCodec, ColourKeyAtBlockPrecision) {
  // c0 magenta, c1 with red 30/31: index 2 lies a third of the way and still reduces to
  // magenta in 5:6:5, index 3 does not.
  DxtImage image(D3DFMT_DXT1, 4, 4);
  const uint8_t block[8] = {0x1F, 0xF8, 0x1F, 0xF0, 0xE4, 0xE4, 0xE4, 0xE4};
  std::memcpy(image.bytes.data(), block, 8);
  image.desc.colorKey = 0xFFFF00FF;
  DxtCodec* codec = image.Codec();
  EXPECT_TRUE(Same(codec->keyColor, {1, 0, 1, 1}));
  FloatColor decoded[16];
  DecodeDxt1Block(decoded, block);
  const std::vector<FloatColor> row = DecodeAll(codec, 0);
  const bool keyed[4] = {true, false, true, false};
  for (int x = 0; x < 4; ++x) {
    EXPECT_TRUE(Same(row[x], keyed[x] ? FloatColor{0, 0, 0, 0} : decoded[x])) << x;
  }

  // The alpha of the key goes to the format's alpha step: 128/255 x 15 = 7.53, so 8/15.
  DxtImage dxt3(D3DFMT_DXT3, 4, 4);
  dxt3.desc.colorKey = 0x80FFFFFF;
  EXPECT_EQ(dxt3.Codec()->keyColor.a, 8 * (1.0f / 15.0f));
  EXPECT_EQ(static_cast<DxtCodec*>(dxt3.codec.get())->alphaScale, 15.0f);
}

TEST(DxtCodec, OutOfMemoryDropsRowsAndLeavesReadRowsAlone) {
  DxtImage image(D3DFMT_DXT1, 4, 4);
  image.FillBlocks(kGreen);
  const std::vector<uint8_t> before = image.bytes;
  PixelCodec* codec = image.Codec();
  std::vector<FloatColor> row(4, kRed);
  SetAllocationFailureCountdown(0);
  for (uint32_t y = 0; y < 4; ++y) codec->EncodeRow(y, 0, row.data());
  codec->DecodeRow(0, 0, row.data());
  SetAllocationFailureCountdown(-1);
  for (const FloatColor& c : row) EXPECT_TRUE(Same(c, kRed));
  EXPECT_TRUE(codec->outOfMemory);  // the blitter reports the lost rows
  image.codec.reset();
  EXPECT_EQ(image.bytes, before);
}

ImageDesc Describe(void* bits, uint32_t format, uint32_t pitch, uint32_t w, uint32_t h) {
  ImageDesc d{};
  d.bits = bits;
  d.format = format;
  d.rowPitch = pitch;
  d.bounds = {0, 0, w, h, 0, 1};
  d.region = d.bounds;
  return d;
}

// The 6x6 and 3x3 levels of a 24x24 texture: their last block row has rows beyond the image,
// and filling the level through the blitter must still write it.
TEST(DxtCodec, LevelsWhoseHeightIsNotAMultipleOfFourAreWrittenWhole) {
  const FloatColor palette[] = {kRed, kGreen, kBlue, kGrey};
  for (uint32_t size : {6u, 3u, 24u}) {
    SCOPED_TRACE(size);
    // The picture is flat within each 4x4 block, so every block holds at most two colours
    // (its own and whatever the destination had beyond the image) and decodes exactly.
    std::vector<uint32_t> argb(size * size);
    auto colour = [&](uint32_t x, uint32_t y) { return palette[(x / 4 + 2 * (y / 4)) % 4]; };
    for (uint32_t y = 0; y < size; ++y)
      for (uint32_t x = 0; x < size; ++x) {
        const FloatColor c = colour(x, y);
        argb[y * size + x] = 0xFF000000u | uint32_t(c.r * 255 + 0.5f) << 16 |
                             uint32_t(c.g * 255 + 0.5f) << 8 | uint32_t(c.b * 255 + 0.5f);
      }
    DxtImage level(D3DFMT_DXT1, size, size);
    ImageBlitter blitter;
    ASSERT_EQ(blitter.Blit(level.desc, Describe(argb.data(), D3DFMT_A8R8G8B8, size * 4, size, size),
                           FilterNone),
              D3D_OK);
    for (uint32_t y = 0; y < size; ++y)
      for (uint32_t x = 0; x < size; ++x) {
        // 8-bit source values round-trip to within the 5:6:5 colours' 8-bit spelling.
        const FloatColor got = level.Texel(x, y), want = colour(x, y);
        EXPECT_NEAR(got.r, want.r, 0.5f / 31) << x << "," << y;
        EXPECT_NEAR(got.g, want.g, 0.5f / 63) << x << "," << y;
        EXPECT_NEAR(got.b, want.b, 0.5f / 31) << x << "," << y;
        EXPECT_EQ(got.a, 1.0f);
      }
  }
}

// A 3x3 image (a small mip level, a picture not a multiple of 4) fills its block with its own
// edge texels, not with what the destination held. Over 2,000 random colour ramps the visible
// texels' channels stay within a mean of 7 and a maximum of 64 (of 255); padded with the
// destination's black they were off by a mean of 25 and up to 221.
TEST(DxtCodec, EdgePaddingKeepsSmallRampsClose) {
  std::mt19937 random(20261213);
  std::uniform_int_distribution<uint32_t> byte(0, 255);
  std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
  double sum = 0, worst = 0;
  int count = 0;
  for (int i = 0; i < 2000; ++i) {
    // A linear ramp between two random colours in a random direction across the texels.
    uint32_t from[3], to[3];
    for (int ch = 0; ch < 3; ++ch) from[ch] = byte(random), to[ch] = byte(random);
    const float a = angle(random), dx = std::cos(a), dy = std::sin(a);
    const float lo = 2 * (std::min(0.0f, dx) + std::min(0.0f, dy));
    const float span = 2 * (std::fabs(dx) + std::fabs(dy));
    uint8_t bgra[9][4];
    for (uint32_t t = 0; t < 9; ++t) {
      const float along = (dx * (t % 3) + dy * (t / 3) - lo) / span;
      for (int ch = 0; ch < 3; ++ch)
        bgra[t][2 - ch] =
            static_cast<uint8_t>(from[ch] + (float(to[ch]) - from[ch]) * along + 0.5f);
      bgra[t][3] = 255;
    }
    DxtImage level(D3DFMT_DXT1, 3, 3);
    ImageBlitter blitter;
    ASSERT_EQ(blitter.Blit(level.desc, Describe(bgra, D3DFMT_A8R8G8B8, 12, 3, 3), FilterNone),
              D3D_OK);
    for (uint32_t t = 0; t < 9; ++t) {
      const FloatColor got = level.Texel(t % 3, t / 3);
      for (int ch = 0; ch < 3; ++ch) {
        const double e = std::fabs(255.0 * (&got.r)[ch] - bgra[t][2 - ch]);
        sum += e, worst = std::max(worst, e), ++count;
      }
    }
  }
  EXPECT_LT(sum / count, 7.0);
  EXPECT_LT(worst, 64.0);
}

// Converting between block formats goes through the two codecs, block row by block row.
TEST(DxtCodec, ConvertsBetweenBlockFormats) {
  DxtImage source(D3DFMT_DXT1, 8, 8);
  FloatColor texels[16];
  for (int i = 0; i < 16; ++i) texels[i] = (i & 1) ? kBlue : kRed;
  source.FillBlocks(texels);
  for (uint32_t format : {uint32_t{D3DFMT_DXT3}, uint32_t{D3DFMT_DXT5}, uint32_t{D3DFMT_DXT1}}) {
    DxtImage dest(format, 8, 8);
    dest.FillBlocks(kGreen);
    ImageBlitter blitter;
    ASSERT_EQ(blitter.Blit(dest.desc, source.desc, FilterNone), D3D_OK) << format;
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x)
        EXPECT_TRUE(Same(dest.Texel(x, y), source.Texel(x, y))) << format << " " << x << "," << y;
  }
}

}  // namespace
}  // namespace vellomir
