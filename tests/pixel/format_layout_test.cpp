#include "pixel/format_layout.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "pixel/format_table.h"

namespace vellomir {
namespace {

TEST(FormatLayout, BlocksOfEveryFamily) {
  struct Case {
    uint32_t format;
    FormatLayout expected;
  } cases[] = {
      {D3DFMT_DXT1, {4, 4, 8}},
      {D3DFMT_DXT3, {4, 4, 16}},
      {D3DFMT_DXT5, {4, 4, 16}},
      {D3DFMT_YUY2, {2, 1, 4}},
      {D3DFMT_UYVY, {2, 1, 4}},
      {D3DFMT_R8G8B8, {1, 1, 3}},
      {D3DFMT_A8R8G8B8, {1, 1, 4}},
      {D3DFMT_P8, {1, 1, 1}},
      {FMT_A16R16G16B16, {1, 1, 8}},
      {D3DFMT_UNKNOWN, {1, 1, 0}},
      {MAKEFOURCC('N', 'O', 'P', 'E'), {1, 1, 0}},
  };
  for (const Case& c : cases) {
    const FormatLayout l = GetFormatLayout(c.format);
    EXPECT_EQ(l.blockWidth, c.expected.blockWidth) << c.format;
    EXPECT_EQ(l.blockHeight, c.expected.blockHeight) << c.format;
    EXPECT_EQ(l.blockBytes, c.expected.blockBytes) << c.format;
  }
}

TEST(FormatLayout, LevelSizesRoundToBlocksAndAlignment) {
  struct Case {
    uint32_t format;
    uint64_t w, h, d;
    uint32_t align;
    uint64_t rowPitch, rows, slice, bytes;
  } cases[] = {
      {D3DFMT_DXT1, 6, 6, 1, 1, 16, 2, 32, 32},       // partly covered blocks count whole
      {D3DFMT_DXT5, 1, 1, 1, 4, 16, 1, 16, 16},       // a 1x1 level holds one block
      {D3DFMT_YUY2, 3, 2, 1, 1, 8, 2, 16, 16},        // odd width: a whole pair
      {D3DFMT_R8G8B8, 5, 3, 1, 1, 15, 3, 45, 45},     // tightly packed, as in files
      {D3DFMT_R8G8B8, 5, 3, 1, 4, 16, 3, 48, 48},     // device rows on 32-bit boundaries
      {D3DFMT_A8R8G8B8, 4, 4, 3, 4, 16, 4, 64, 192},  // volume
      {D3DFMT_L8, 0, 0, 1, 1, 0, 0, 0, 0},            // empty is not an error here
  };
  for (const Case& c : cases) {
    LevelSizes s;
    ASSERT_TRUE(ComputeLevelSizes(c.format, c.w, c.h, c.d, c.align, UINT64_MAX, &s)) << c.format;
    EXPECT_EQ(s.rowPitch, c.rowPitch) << c.format << " " << c.w;
    EXPECT_EQ(s.rows, c.rows) << c.format;
    EXPECT_EQ(s.slicePitch, c.slice) << c.format;
    EXPECT_EQ(s.bytes, c.bytes) << c.format;
  }
}

TEST(FormatLayout, LevelSizesRefuseOverflowLimitsAndUnknownFormats) {
  LevelSizes s;
  s.bytes = 12345;
  // Products that wrap 64 bits, and sizes just above a limit, are refused; *out is untouched.
  EXPECT_FALSE(ComputeLevelSizes(D3DFMT_A8R8G8B8, UINT64_MAX / 2, 3, 1, 1, UINT64_MAX, &s));
  EXPECT_FALSE(ComputeLevelSizes(D3DFMT_A8R8G8B8, uint64_t{1} << 22, uint64_t{1} << 22,
                                 uint64_t{1} << 22, 1, UINT64_MAX, &s));
  EXPECT_FALSE(ComputeLevelSizes(D3DFMT_A8R8G8B8, UINT64_MAX, 1, 1, 4, UINT64_MAX, &s));
  EXPECT_FALSE(ComputeLevelSizes(D3DFMT_L8, 10, 10, 1, 1, 99, &s));
  EXPECT_TRUE(ComputeLevelSizes(D3DFMT_L8, 10, 10, 1, 1, 100, &s));
  EXPECT_EQ(s.bytes, 100u);
  s.bytes = 7;
  EXPECT_FALSE(ComputeLevelSizes(D3DFMT_UNKNOWN, 4, 4, 1, 1, UINT64_MAX, &s));
  EXPECT_FALSE(ComputeLevelSizes(D3DFMT_L8, 4, 4, 1, 3, UINT64_MAX, &s));  // not a power of two
  EXPECT_EQ(s.bytes, 7u);
}

TEST(FormatLayout, BlockGridAndOffsets) {
  // DXT: multiples of 4, or the level's own edge.
  EXPECT_TRUE(IsOnBlockGrid(D3DFMT_DXT1, 4, 8, 8, 12, 16, 16));
  EXPECT_FALSE(IsOnBlockGrid(D3DFMT_DXT1, 2, 0, 4, 4, 16, 16));
  EXPECT_TRUE(IsOnBlockGrid(D3DFMT_DXT1, 0, 0, 6, 6, 6, 6));  // the short last block
  EXPECT_FALSE(IsOnBlockGrid(D3DFMT_DXT1, 0, 0, 5, 6, 6, 6));
  EXPECT_TRUE(IsOnBlockGrid(D3DFMT_YUY2, 2, 1, 5, 3, 5, 8));  // rows are free for pairs
  EXPECT_FALSE(IsOnBlockGrid(D3DFMT_YUY2, 1, 0, 4, 1, 8, 8));
  EXPECT_TRUE(IsOnBlockGrid(D3DFMT_A8R8G8B8, 3, 5, 7, 9, 10, 10));
  EXPECT_TRUE(IsBlockAligned(D3DFMT_DXT5, D3DBOX{4, 4, 8, 8, 0, 1}));
  EXPECT_FALSE(IsBlockAligned(D3DFMT_DXT5, D3DBOX{0, 0, 2, 2, 0, 1}));  // no edge exemption

  EXPECT_EQ(BlockOffset(GetFormatLayout(D3DFMT_DXT1), 32, 128, 9, 5, 2), 2u * 128 + 1 * 32 + 2 * 8);
  EXPECT_EQ(BlockOffset(GetFormatLayout(D3DFMT_UYVY), 20, 0, 3, 2, 0), 2u * 20 + 1 * 4);
  EXPECT_EQ(BlockOffset(GetFormatLayout(D3DFMT_R8G8B8), 16, 0, 3, 2, 0), 2u * 16 + 9);
}

}  // namespace
}  // namespace vellomir
