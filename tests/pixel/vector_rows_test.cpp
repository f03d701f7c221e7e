// The vector row loops of the codecs against the portable ones: the same colours from every
// pixel value, the same bytes from in-range, out-of-range and special values, at every dither
// position, with range conversion, on odd widths and unaligned rows.
#include "pixel/vector_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/processor.h"
#include "pixel/pixel_codec.h"
#include "platform/api/win32.h"
#include "platform/runtime/win32/testing.h"

namespace vellomir {
namespace {

namespace pt = platform::testing;

#if defined(__SSE2__)
#define VECTOR_BUILD true
#else
#define VECTOR_BUILD false
#endif

struct Format {
  uint32_t format;
  uint32_t bytes;
};

constexpr Format kFormats[] = {
    {D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_R8G8B8, 3},   {D3DFMT_R5G6B5, 2},
    {D3DFMT_X1R5G5B5, 2}, {D3DFMT_A1R5G5B5, 2}, {D3DFMT_A4R4G4B4, 2}, {D3DFMT_L8, 1},
    {D3DFMT_A8L8, 2},     {D3DFMT_A8, 1},
};

// One row of `width` pixels starting one byte into its buffer, so it is never aligned.
struct Row {
  std::vector<uint8_t> bytes;
  ImageDesc desc{};
  Row(const Format& f, uint32_t width, uint32_t dither = 0) {
    const uint32_t pitch = width * f.bytes + 1;
    bytes.assign(static_cast<size_t>(pitch) * 4 * 4 + 1, 0xCD);
    desc.bits = bytes.data() + 1;
    desc.format = f.format;
    desc.rowPitch = pitch;
    desc.slicePitch = pitch * 4;
    desc.bounds = desc.region = {0, 0, width, 4, 0, 4};
    desc.dither = dither;
  }
};

// Switches the vector loops off, or back on ("DisableMMX" also leaves the MMX answer at 0
// until it is asked again).
void SwitchVectorRows(bool on) {
  pt::ClearRegistry();
  base_testing::ResetMmxAnswer();
  if (!on) pt::SetRegistryDword(HKEY_LOCAL_MACHINE, "Software\\Direct3D", "DisableMMX", 1);
}

// Codecs made while the vector loops are allowed or switched off.
std::unique_ptr<PixelCodec> MakeCodec(const ImageDesc& desc, bool vector) {
  SwitchVectorRows(vector);
  auto codec = CreatePixelCodec(desc);
  SwitchVectorRows(true);
  return codec;
}

bool SameBits(const std::vector<FloatColor>& a, const std::vector<FloatColor>& b) {
  return std::memcmp(a.data(), b.data(), a.size() * sizeof(FloatColor)) == 0;
}

class VectorRows : public ::testing::Test {
 protected:
  void SetUp() override {
    pt::ResetAll();
    pixel_testing::ResetVectorRowsAnswer();
    base_testing::ResetMmxAnswer();
  }
  void TearDown() override {
    pt::ResetAll();
    base_testing::ResetMmxAnswer();
  }
};

TEST_F(VectorRows, AreOnWhereTheProcessorHasThemAndOffWhenSwitchedOff) {
  EXPECT_EQ(VectorRowsAllowed(), VECTOR_BUILD);
  SwitchVectorRows(false);
  EXPECT_FALSE(VectorRowsAllowed());
  SwitchVectorRows(true);
  EXPECT_EQ(VectorRowsAllowed(), VECTOR_BUILD);
  pt::SetCpuId([](int regs[4], int leaf) {
    regs[0] = leaf == 0 ? 1 : 0;
    regs[1] = regs[2] = regs[3] = 0;  // no SSE2, no MMX
  });
  pixel_testing::ResetVectorRowsAnswer();
  EXPECT_FALSE(VectorRowsAllowed());
  pt::SetCpuId(nullptr);
  pixel_testing::ResetVectorRowsAnswer();
  base_testing::ResetMmxAnswer();
}

TEST_F(VectorRows, DecodeEveryPixelValueAlike) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(::testing::Message() << "format " << f.format);
    // 16-bit formats: every word; the others: every value of every byte, bytes differing.
    const uint32_t width = f.bytes == 2 ? 65536 + 3 : 256 * 4 + 3;
    Row row(f, width);
    uint8_t* p = static_cast<uint8_t*>(row.desc.bits);
    for (uint32_t x = 0; x < width; ++x)
      for (uint32_t i = 0; i < f.bytes; ++i)
        p[x * f.bytes + i] = static_cast<uint8_t>(f.bytes == 2 ? (x >> (8 * i)) : x / 4 + 61 * i);
    std::vector<FloatColor> vector(width), portable(width);
    MakeCodec(row.desc, true)->DecodeRow(0, 0, vector.data());
    MakeCodec(row.desc, false)->DecodeRow(0, 0, portable.data());
    EXPECT_TRUE(SameBits(vector, portable));
  }
}

TEST_F(VectorRows, EncodeAlikeAtEveryDitherPosition) {
  // Decoded values of every code, values between them, values outside [0, 1] and specials.
  std::vector<float> values;
  for (int v = 0; v < 256; ++v) values.push_back(static_cast<float>(v) / 255.0f);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> wide(-0.5f, 1.5f);
  for (int i = 0; i < 1024; ++i) values.push_back(wide(rng));
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            -0.0f,
                            1e20f,
                            -1e20f};
  for (float s : specials) values.push_back(s);
  const uint32_t width = static_cast<uint32_t>(values.size()) + 3;  // odd widths: +3 of 4
  std::vector<FloatColor> colors(width);
  for (uint32_t x = 0; x < width; ++x) {
    // Channels take the values at different offsets, so every channel meets every value.
    const auto at = [&](uint32_t k) { return values[(x + k) % values.size()]; };
    colors[x] = {at(0), at(61), at(122), at(183)};
  }

  // A signed source makes the destination convert its rows first.
  std::vector<uint8_t> signedBytes(8);
  ImageDesc signedDesc{};
  signedDesc.bits = signedBytes.data();
  signedDesc.format = D3DFMT_V8U8;
  signedDesc.rowPitch = 8;
  signedDesc.bounds = signedDesc.region = {0, 0, 4, 1, 0, 1};
  auto signedSource = CreatePixelCodec(signedDesc);

  for (const Format& f : kFormats) {
    for (uint32_t dither : {0u, 1u}) {
      for (bool convert : {false, true}) {
        SCOPED_TRACE(::testing::Message()
                     << "format " << f.format << " dither " << dither << " convert " << convert);
        Row vector(f, width, dither), portable(f, width, dither);
        auto v = MakeCodec(vector.desc, true);
        auto p = MakeCodec(portable.desc, false);
        if (convert) {
          ASSERT_EQ(v->PrepareRangeConversion(*signedSource), S_OK);
          ASSERT_EQ(p->PrepareRangeConversion(*signedSource), S_OK);
        }
        for (uint32_t z = 0; z < 4; ++z)
          for (uint32_t y = 0; y < 4; ++y) {
            v->EncodeRow(y, z, colors.data());
            p->EncodeRow(y, z, colors.data());
          }
        EXPECT_EQ(vector.bytes, portable.bytes);
      }
    }
  }
}

}  // namespace
}  // namespace vellomir
