// The integer row conversion against the FloatColor rows it replaces: for every covered pair,
// every byte value of every channel at all 16 dither positions, with and without dither, with
// no key, a key that hits pixels and a key that cannot, on odd widths and unaligned rows, with
// the vector loops allowed and switched off.
#include "blit/fast_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/processor.h"
#include "blit/image_blitter.h"
#include "platform/api/win32.h"
#include "platform/runtime/win32/testing.h"

namespace vellomir {
namespace {

namespace pt = platform::testing;

struct Format {
  uint32_t format;
  uint32_t bytes;
};

constexpr Format kSources[] = {
    {D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_R8G8B8, 3},
    {D3DFMT_L8, 1},       {D3DFMT_A8L8, 2},     {D3DFMT_A8, 1},
};
constexpr Format kDestinations[] = {
    {D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_R8G8B8, 3},   {D3DFMT_R5G6B5, 2},
    {D3DFMT_X1R5G5B5, 2}, {D3DFMT_A1R5G5B5, 2}, {D3DFMT_A4R4G4B4, 2}, {D3DFMT_X4R4G4B4, 2},
    {D3DFMT_R3G3B2, 1},   {D3DFMT_A8R3G3B2, 2}, {D3DFMT_A8, 1},       {D3DFMT_V8U8, 2},
    {D3DFMT_X8L8V8U8, 4}, {D3DFMT_Q8W8V8U8, 4},
};

// The region starts one pixel in and rows carry padding, so no row starts aligned; the width
// is odd. Along x, each group of four pixels shares its codes, so every code of every byte
// meets all four x positions; rows 0-3 give the four y positions; slice 1 shifts the pattern.
constexpr uint32_t kWidth = 4 * 256 + 3;
constexpr uint32_t kHeight = 5;
constexpr uint32_t kDepth = 2;

struct Buffer {
  std::vector<uint8_t> bytes;
  ImageDesc desc{};
  Buffer(uint32_t format, uint32_t bpp, uint32_t left, uint32_t padding, uint8_t fill) {
    const uint32_t pitch = (kWidth + left) * bpp + padding;
    bytes.assign(static_cast<size_t>(pitch) * kHeight * kDepth, fill);
    desc.bits = bytes.data();
    desc.format = format;
    desc.rowPitch = pitch;
    desc.slicePitch = pitch * kHeight;
    desc.bounds = {0, 0, kWidth + left, kHeight, 0, kDepth};
    desc.region = {left, 0, kWidth + left, kHeight, 0, kDepth};
  }
};

Buffer SourceImage(const Format& f) {
  Buffer b(f.format, f.bytes, 1, 3, 0);
  for (uint32_t z = 0; z < kDepth; ++z)
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x)
        for (uint32_t i = 0; i < f.bytes; ++i) {
          uint8_t* p =
              b.bytes.data() + z * b.desc.slicePitch + y * b.desc.rowPitch + (x + 1) * f.bytes + i;
          *p = static_cast<uint8_t>((x >> 2) + 61 * i + 17 * y + 101 * z);
        }
  return b;
}

// A key equal to the colour of one pixel of the source, as its ARGB bytes.
uint32_t KeyOfPixel(const Buffer& src, uint32_t x) {
  ImageDesc one = src.desc;
  one.region = {x, 2, x + 1, 3, 0, 1};
  auto codec = CreatePixelCodec(one);
  FloatColor c;
  codec->DecodeRow(0, 0, &c);
  const auto byte = [](float v) { return static_cast<uint32_t>(std::lround(v * 255.0f)); };
  return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// Decode and encode row by row through the codecs: the path the tables must reproduce.
// Returns how many pixels the key replaced.
size_t ConvertThroughFloat(const ImageDesc& dstDesc, const ImageDesc& srcDesc) {
  auto dst = CreatePixelCodec(dstDesc);
  auto src = CreatePixelCodec(srcDesc);
  ImageDesc plainDesc = srcDesc;
  plainDesc.colorKey = 0;
  auto plain = CreatePixelCodec(plainDesc);
  EXPECT_EQ(dst->PrepareRangeConversion(*src), S_OK);
  std::vector<FloatColor> row(kWidth), unkeyed(kWidth);
  size_t keyed = 0;
  for (uint32_t z = 0; z < kDepth; ++z)
    for (uint32_t y = 0; y < kHeight; ++y) {
      src->DecodeRow(y, z, row.data());
      plain->DecodeRow(y, z, unkeyed.data());
      keyed += std::memcmp(row.data(), unkeyed.data(), row.size() * sizeof(FloatColor)) != 0;
      dst->EncodeRow(y, z, row.data());
    }
  return keyed;
}

TEST(TableConversion, EqualsTheFloatRowsForEveryPair) {
  pt::ResetAll();
  for (const Format& s : kSources) {
    Buffer src = SourceImage(s);
    // A key that hits pixels, and one that no pixel has (one that cannot even be decoded on
    // the opaque and the colourless formats).
    const uint32_t keys[] = {0, KeyOfPixel(src, 4 * 77 + 1), 0x01FF7F01};
    for (const Format& d : kDestinations) {
      for (uint32_t dither : {0u, 1u}) {
        for (uint32_t key : keys) {
          SCOPED_TRACE(::testing::Message() << std::hex << "source " << s.format << " destination "
                                            << d.format << " dither " << dither << " key " << key);
          src.desc.colorKey = key;
          Buffer expected(d.format, d.bytes, 2, 1, 0xCD);
          expected.desc.dither = dither;
          const size_t keyedRows = ConvertThroughFloat(expected.desc, src.desc);
          if (key == keys[1]) {
            EXPECT_GT(keyedRows, 0u);
          }

          for (bool vector : {true, false}) {
            pt::ClearRegistry();
            base_testing::ResetMmxAnswer();  // "DisableMMX" leaves the answer at 0
            if (!vector)
              pt::SetRegistryDword(HKEY_LOCAL_MACHINE, "Software\\Direct3D", "DisableMMX", 1);
            Buffer got(d.format, d.bytes, 2, 1, 0xCD);
            got.desc.dither = dither;
            auto dstCodec = CreatePixelCodec(got.desc);
            auto srcCodec = CreatePixelCodec(src.desc);
            ASSERT_EQ(dstCodec->PrepareRangeConversion(*srcCodec), S_OK);
            ASSERT_TRUE(ConvertRowsWithTables(*dstCodec, *srcCodec));
            ASSERT_EQ(got.bytes, expected.bytes) << "vector loops " << vector;
          }
          pt::ClearRegistry();
          base_testing::ResetMmxAnswer();

          // Blit takes the same path for an equal-size conversion (a same-format pair without
          // key is copied raw instead, X bytes included).
          if (s.format == d.format && key == 0) continue;
          Buffer blitted(d.format, d.bytes, 2, 1, 0xCD);
          ImageBlitter blitter;
          ASSERT_EQ(
              blitter.Blit(blitted.desc, src.desc, FilterTriangle | (dither ? FilterDither : 0)),
              D3D_OK);
          ASSERT_EQ(blitted.bytes, expected.bytes);
        }
      }
    }
  }
}

TEST(TableConversion, DeclinesWhatItDoesNotCover) {
  std::vector<uint8_t> memory(64 * 4, 0x5A);
  const auto desc = [&](uint32_t format, uint32_t offset) {
    ImageDesc d{};
    d.bits = memory.data() + offset;
    d.format = format;
    d.rowPitch = 32;
    d.bounds = d.region = {0, 0, 8, 2, 0, 1};
    return d;
  };
  struct Case {
    uint32_t dst, src, dstOffset;
  } cases[] = {
      {D3DFMT_L8, D3DFMT_A8R8G8B8, 128},     // luminance mixes channels
      {D3DFMT_R5G6B5, D3DFMT_R5G6B5, 128},   // source channels are not bytes
      {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, 16},  // destination overlaps the source
      {D3DFMT_A2B10G10R10, D3DFMT_X8R8G8B8, 128},
  };
  for (const Case& c : cases) {
    auto dst = CreatePixelCodec(desc(c.dst, c.dstOffset));
    auto src = CreatePixelCodec(desc(c.src, 0));
    ASSERT_EQ(dst->PrepareRangeConversion(*src), S_OK);
    const std::vector<uint8_t> before = memory;
    EXPECT_FALSE(ConvertRowsWithTables(*dst, *src)) << std::hex << c.dst << " " << c.src;
    EXPECT_EQ(memory, before);
  }
}

}  // namespace
}  // namespace vellomir
