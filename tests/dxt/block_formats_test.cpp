#include "pixel/block_formats.h"

#include <gtest/gtest.h>

#include "dxt/dxt_block.h"
#include "dxt/dxt_quality.h"
#include "pixel/format_layout.h"
#include "pixel/format_table.h"

namespace vellomir {
namespace {

HRESULT EncodeA(uint8_t*, const FloatColor*) { return D3D_OK; }
HRESULT EncodeB(uint8_t*, const FloatColor*) { return D3D_OK; }

TEST(BlockFormats, EncoderFallsBackByQuality) {
  struct Case {
    BlockEncoder encoders[4];
    BlockEncoder expected[4];  // for Exact, Fast, Normal, High
  };
  const Case cases[] = {
      // Only Exact (today's DXT rows): every quality writes Exact.
      {{EncodeA, nullptr, nullptr, nullptr}, {EncodeA, EncodeA, EncodeA, EncodeA}},
      // No Exact: Exact and Fast are written as Normal.
      {{nullptr, nullptr, EncodeA, EncodeB}, {EncodeA, EncodeA, EncodeA, EncodeB}},
      // Only High.
      {{nullptr, nullptr, nullptr, EncodeB}, {EncodeB, EncodeB, EncodeB, EncodeB}},
      // Every entry present: each quality gets its own.
      {{EncodeB, EncodeA, EncodeB, EncodeA}, {EncodeB, EncodeA, EncodeB, EncodeA}},
      // Read-only.
      {{nullptr, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    BlockFormat row{};
    for (int q = 0; q < 4; ++q) row.encoders[q] = c.encoders[q];
    for (uint32_t q = 0; q < 4; ++q) EXPECT_EQ(ChooseBlockEncoder(row, q), c.expected[q]) << q;
    // An unknown quality takes the fallback order.
    EXPECT_EQ(ChooseBlockEncoder(row, 7), c.expected[EncodeNormal]);
  }
}

TEST(BlockFormats, RowsAgreeWithTheLayout) {
  const uint32_t formats[] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4,
                              D3DFMT_DXT5, FMT_BC4U,    FMT_BC4S,    FMT_BC5U,
                              FMT_BC5S,    FMT_BC6HU,   FMT_BC6HS,   FMT_BC7};
  for (uint32_t format : formats) {
    const BlockFormat* row = FindBlockFormat(format);
    if (row == nullptr) continue;  // a format whose block functions are not in the toolkit
    EXPECT_EQ(row->blockBytes, GetFormatLayout(format).blockBytes) << format;
    EXPECT_NE(row->decode, nullptr) << format;
    EXPECT_NE(ChooseBlockEncoder(*row, EncodeNormal), nullptr) << format;
  }
  EXPECT_EQ(FindBlockFormat(D3DFMT_A8R8G8B8), nullptr);
  const BlockFormat& dxt3 = *FindBlockFormat(D3DFMT_DXT3);
  EXPECT_EQ(ChooseBlockEncoder(dxt3, EncodeExact), EncodeDxt3Block);
  EXPECT_EQ(ChooseBlockEncoder(dxt3, EncodeFast), EncodeDxt3BlockNormal);
  EXPECT_EQ(ChooseBlockEncoder(dxt3, EncodeNormal), EncodeDxt3BlockNormal);
  EXPECT_EQ(ChooseBlockEncoder(dxt3, EncodeHigh), EncodeDxt3BlockHigh);
}

}  // namespace
}  // namespace vellomir
