// Codecs of today's file formats and the small-float encodings beneath them. Expected values
// are built here from each format's definition (bit fields, exponent and mantissa), not taken
// from the code under test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "base/half_float.h"
#include "codec_fixture.h"
#include "pixel/format_table.h"

namespace vellomir {
namespace {

using test::TestImage;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

uint32_t BitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Equal bit for bit (so -0 differs from +0), any NaN equal to any NaN.
bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || BitsOf(a) == BitsOf(b); }
bool Same(const FloatColor& a, const FloatColor& b) {
  return Same(a.r, b.r) && Same(a.g, b.g) && Same(a.b, b.b) && Same(a.a, b.a);
}

// A float with a 5-bit exponent of bias 15 and `m` mantissa bits, from the definition.
double SmallFloatValue(uint32_t e, uint32_t mantissa, uint32_t m) {
  if (e == 0) return std::ldexp(static_cast<double>(mantissa), -14 - static_cast<int>(m));
  if (e == 31) return mantissa == 0 ? INFINITY : NAN;
  return std::ldexp(static_cast<double>((1u << m) + mantissa),
                    static_cast<int>(e) - 15 - static_cast<int>(m));
}

double HalfValue(uint16_t h) {
  const double v = SmallFloatValue((h >> 10) & 31, h & 0x3FF, 10);
  return (h & 0x8000) ? -v : v;
}

TEST(HalfFloat, EveryHalfDecodesToItsValueAndEncodesBack) {
  for (uint32_t h = 0; h < 0x10000; ++h) {
    const float f = HalfToFloat(static_cast<uint16_t>(h));
    const double expected = HalfValue(static_cast<uint16_t>(h));
    const uint16_t back = FloatToHalf(f);
    if (std::isnan(expected)) {
      ASSERT_TRUE(std::isnan(f)) << std::hex << h;
      ASSERT_EQ(back & 0xFC00, h & 0xFC00) << std::hex << h;  // NaN, sign kept
      ASSERT_NE(back & 0x3FF, 0) << std::hex << h;
      continue;
    }
    ASSERT_EQ(static_cast<double>(f), expected) << std::hex << h;
    ASSERT_EQ(std::signbit(f), (h & 0x8000) != 0) << std::hex << h;
    ASSERT_EQ(back, h) << std::hex << h;
  }
}

// Whether `code` is the correctly rounded encoding of the finite, non-negative `x` among the
// finite codes 0..largest of a format decoded by `value`: nearest, ties to the even code.
template <class Value>
bool IsNearestEven(double x, uint32_t code, uint32_t largest, Value value) {
  const double v = value(code);
  const double d = std::fabs(v - x);
  for (uint32_t n : {code - 1, code + 1}) {
    if (n > largest) continue;  // code 0 has no lower neighbour (code - 1 wraps)
    const double dn = std::fabs(value(n) - x);
    if (dn < d || (dn == d && (code & 1) != 0)) return false;
  }
  return true;
}

TEST(HalfFloat, EncodingRoundsToNearestEven) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> exponent(-30, 17);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  for (int i = 0; i < 200000; ++i) {
    const float x = static_cast<float>(std::ldexp(mantissa(rng), exponent(rng)));
    const uint16_t h = FloatToHalf(x);
    if (x >= 65520.0f) {
      ASSERT_EQ(h, 0x7C00) << x;  // half way past the largest half or more: infinity
      continue;
    }
    ASSERT_TRUE(IsNearestEven(x, h, 0x7BFF, [](uint32_t c) { return HalfValue(c); })) << x;
    ASSERT_EQ(FloatToHalf(-x), h | 0x8000) << x;
  }
  const struct {
    float x;
    uint16_t half;
  } edges[] = {
      {1.0f + std::ldexp(1.0f, -11), 0x3C00},                   // tie: to the even 1.0
      {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},               // tie: to the even 1 + 2^-9
      {65504.0f, 0x7BFF},                                       // largest finite
      {65519.99f, 0x7BFF},                                      // still rounds down
      {65520.0f, 0x7C00},                                       // tie: to the even code, infinity
      {std::ldexp(1.0f, -25), 0x0000},                          // half the smallest denormal: to 0
      {std::ldexp(1.5f, -25), 0x0001},                          // more than half
      {std::ldexp(3.0f, -25), 0x0002},                          // tie between 1 and 2: to 2
      {std::ldexp(1.0f, -14) - std::ldexp(1.0f, -25), 0x0400},  // carries into the normals
      {1e-40f, 0x0000},                                         // a float denormal
      {-1e-40f, 0x8000},
      {-0.0f, 0x8000},
      {kInf, 0x7C00},
      {-kInf, 0xFC00},
  };
  for (const auto& e : edges) EXPECT_EQ(FloatToHalf(e.x), e.half) << e.x;
  EXPECT_EQ(FloatToHalf(kNaN) & 0x7C00, 0x7C00);
  EXPECT_NE(FloatToHalf(kNaN) & 0x3FF, 0);
}

// One channel of R11G11B10F at a time: red and green have 6 mantissa bits, blue 5.
struct SmallChannel {
  uint32_t shift, mantissaBits;
};
constexpr SmallChannel kSmallChannels[] = {{0, 6}, {11, 6}, {22, 5}};

TEST(R11G11B10Float, EveryCodeDecodesToItsValueAndFiniteOnesEncodeBack) {
  for (const SmallChannel& ch : kSmallChannels) {
    const uint32_t m = ch.mantissaBits;
    for (uint32_t code = 0; code < (32u << m); ++code) {
      float rgb[3];
      UnpackR11G11B10F(code << ch.shift, rgb);
      const int index = static_cast<int>(ch.shift / 11);
      const double expected = SmallFloatValue(code >> m, code & ((1u << m) - 1), m);
      for (int i = 0; i < 3; ++i) {
        if (i != index) {
          ASSERT_EQ(rgb[i], 0.0f);
        }
      }
      if (std::isnan(expected)) {
        ASSERT_TRUE(std::isnan(rgb[index])) << code;
        continue;
      }
      ASSERT_EQ(static_cast<double>(rgb[index]), expected) << code;
      if (std::isinf(expected)) continue;
      ASSERT_EQ(PackR11G11B10F(rgb[0], rgb[1], rgb[2]), code << ch.shift) << code;
    }
  }
}

TEST(R11G11B10Float, EncodingRoundsToNearestEvenAndClampsToTheFormat) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> exponent(-24, 16);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  for (const SmallChannel& ch : kSmallChannels) {
    const uint32_t m = ch.mantissaBits;
    const uint32_t largest = (31u << m) - 1;
    const auto value = [m](uint32_t c) { return SmallFloatValue(c >> m, c & ((1u << m) - 1), m); };
    const auto encode = [&ch](float x) {
      const float in[3] = {ch.shift == 0 ? x : 0.0f, ch.shift == 11 ? x : 0.0f,
                           ch.shift == 22 ? x : 0.0f};
      const uint32_t w = PackR11G11B10F(in[0], in[1], in[2]);
      EXPECT_EQ(w & ~(((ch.shift == 22 ? 0x3FFu : 0x7FFu)) << ch.shift), 0u);
      return w >> ch.shift;
    };
    for (int i = 0; i < 50000; ++i) {
      const float x = static_cast<float>(std::ldexp(mantissa(rng), exponent(rng)));
      const uint32_t code = encode(x);
      if (x >= value(largest)) {
        ASSERT_EQ(code, largest) << x;
        continue;
      }
      ASSERT_TRUE(IsNearestEven(x, code, largest, value)) << x << " m" << m;
    }
    // Every tie between two neighbouring codes goes to the even one.
    for (uint32_t c = 0; c < largest; ++c) {
      const float tie = static_cast<float>((value(c) + value(c + 1)) / 2);
      ASSERT_EQ(encode(tie), (c & 1) ? c + 1 : c) << "tie above code " << c << " m" << m;
    }
    // No sign and no NaN in the format: both store 0. Too large and infinity: largest finite.
    for (float x : {-1.0f, -0.0f, -kInf, kNaN}) EXPECT_EQ(encode(x), 0u) << x;
    for (float x : {1e9f, kInf}) EXPECT_EQ(encode(x), largest) << x;
  }
}

double Rgb9e5Value(uint32_t mantissa, uint32_t exponent) {
  return std::ldexp(static_cast<double>(mantissa), static_cast<int>(exponent) - 24);
}

TEST(Rgb9e5, DecodesMantissaTimesTheSharedScale) {
  std::mt19937 rng(5);
  for (int i = 0; i < 100000; ++i) {
    const uint32_t w = static_cast<uint32_t>(rng());
    const uint32_t e = w >> 27;
    float rgb[3];
    UnpackRgb9e5(w, rgb);
    ASSERT_EQ(static_cast<double>(rgb[0]), Rgb9e5Value(w & 0x1FF, e));
    ASSERT_EQ(static_cast<double>(rgb[1]), Rgb9e5Value((w >> 9) & 0x1FF, e));
    ASSERT_EQ(static_cast<double>(rgb[2]), Rgb9e5Value((w >> 18) & 0x1FF, e));
    // Every stored triple is representable, so encoding what it decodes to gives the same
    // values back (the bits may differ: a triple with small mantissas has several spellings).
    float again[3];
    UnpackRgb9e5(PackRgb9e5(rgb[0], rgb[1], rgb[2]), again);
    ASSERT_EQ(std::memcmp(rgb, again, sizeof rgb), 0) << std::hex << w;
  }
}

TEST(Rgb9e5, EncodesWithTheSharedExponentOfTheLargestChannel) {
  const auto word = [](uint32_t r, uint32_t g, uint32_t b, uint32_t e) {
    return r | (g << 9) | (b << 18) | (e << 27);
  };
  const struct {
    float r, g, b;
    uint32_t expected;
  } cases[] = {
      {1, 1, 1, word(256, 256, 256, 16)},
      {1, 0.5f, 0, word(256, 128, 0, 16)},
      {0, 0, 0, 0},
      // 511.75 rounds up to 512: one exponent more, and the mantissa is taken again.
      {1.0f - std::ldexp(1.0f, -11), 0, 0, word(256, 0, 0, 16)},
      // A smaller channel loses what the shared step cannot hold: 2.5 steps round up to 3.
      {1, std::ldexp(5.0f, -9), 0, word(256, 3, 0, 16)},
      // Clamped to the largest value (511 * 2^7), negatives and NaN to 0.
      {1e9f, -3, kNaN, word(511, 0, 0, 31)},
      {kInf, 0, 0, word(511, 0, 0, 31)},
      // Values below the smallest exponent's step keep exponent 0.
      {std::ldexp(1.0f, -20), 0, 0, word(16, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PackRgb9e5(c.r, c.g, c.b), c.expected) << c.r << " " << c.g << " " << c.b;
  }
}

// A pixel of each format: its bytes, what they decode to, and whether encoding that colour
// stores the same bytes (not for values the encoder maps elsewhere, such as infinity in a
// format that clamps).
struct PixelCase {
  uint32_t format;
  std::vector<uint8_t> bytes;
  FloatColor expected;
  bool encodesBack;
};

std::vector<uint8_t> Le16(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> out;
  for (uint16_t w : words) out.insert(out.end(), {static_cast<uint8_t>(w), uint8_t(w >> 8)});
  return out;
}
std::vector<uint8_t> Le32(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return out;
}
std::vector<uint8_t> Floats(std::initializer_list<float> values) {
  std::vector<uint8_t> out;
  for (float v : values) {
    const std::vector<uint8_t> b = Le32({BitsOf(v)});
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

float U8(uint32_t code) { return static_cast<float>(code) * (1.0f / 255.0f); }
float U16(uint32_t code) { return static_cast<float>(code) * (1.0f / 65535.0f); }

std::vector<PixelCase> PixelCases() {
  const float denormal = std::ldexp(1.0f, -24);  // the smallest half
  const float smallDenormal6 = std::ldexp(1.0f, -20);
  const float smallDenormal5 = std::ldexp(1.0f, -19);
  return {
      {FMT_A8B8G8R8, {0x10, 0x20, 0x30, 0x40}, {U8(0x10), U8(0x20), U8(0x30), U8(0x40)}, true},
      {FMT_A8B8G8R8, {0xFF, 0x00, 0xFF, 0x00}, {U8(0xFF), 0, U8(0xFF), 0}, true},
      {FMT_A16B16G16R16,
       Le16({1, 0x8000, 0xFFFF, 2}),
       {U16(1), U16(0x8000), U16(0xFFFF), U16(2)},
       true},
      {FMT_R8, {0x80}, {U8(0x80), 0, 0, 1}, true},
      {FMT_R8G8, {0xFF, 0x01}, {U8(0xFF), U8(1), 0, 1}, true},
      {FMT_R16, Le16({0x1234}), {U16(0x1234), 0, 0, 1}, true},
      {FMT_R16F, Le16({0x3C00}), {1, 0, 0, 1}, true},
      {FMT_R16F, Le16({0x0001}), {denormal, 0, 0, 1}, true},
      {FMT_R16F, Le16({0x8000}), {-0.0f, 0, 0, 1}, true},
      {FMT_R16F, Le16({0x7BFF}), {65504, 0, 0, 1}, true},
      {FMT_R16F, Le16({0xFC00}), {-kInf, 0, 0, 1}, true},
      {FMT_R16F, Le16({0x7E00}), {kNaN, 0, 0, 1}, true},
      {FMT_G16R16F, Le16({0xC000, 0x3800}), {-2, 0.5f, 0, 1}, true},
      {FMT_A16B16G16R16F, Le16({0x3C00, 0x4000, 0x7C00, 0x3400}), {1, 2, kInf, 0.25f}, true},
      {FMT_R32F, Floats({3.5f}), {3.5f, 0, 0, 1}, true},
      {FMT_R32F, Floats({1e-45f}), {1e-45f, 0, 0, 1}, true},
      {FMT_G32R32F, Floats({-1e30f, kInf}), {-1e30f, kInf, 0, 1}, true},
      {FMT_A32B32G32R32F, Floats({1, 2, kNaN, -0.0f}), {1, 2, kNaN, -0.0f}, true},
      // R 1.0 (exponent 15), G the largest finite 11-bit value, B the smallest 10-bit denormal.
      {FMT_R11G11B10F,
       Le32({0x3C0u | (0x7BFu << 11) | (0x001u << 22)}),
       {1, 65024, smallDenormal5, 1},
       true},
      {FMT_R11G11B10F, Le32({0x001u}), {smallDenormal6, 0, 0, 1}, true},
      // Infinity and NaN decode as such; infinity encodes as the largest finite value.
      {FMT_R11G11B10F, Le32({0x7C0u | (0x7C1u << 11)}), {kInf, kNaN, 0, 1}, false},
      {FMT_R9G9B9E5,
       Le32({256u | (128u << 9) | (1u << 18) | (16u << 27)}),
       {1, 0.5f, std::ldexp(1.0f, -8), 1},
       true},
      {FMT_R9G9B9E5, Le32({511u | (31u << 27)}), {65408, 0, 0, 1}, true},
      {FMT_R9G9B9E5, Le32({1u}), {std::ldexp(1.0f, -24), 0, 0, 1}, true},
  };
}

TEST(FileFormatCodec, DecodesEachFormatByItsDefinitionAndEncodesBack) {
  for (const PixelCase& c : PixelCases()) {
    SCOPED_TRACE(testing::Message()
                 << "format " << c.format << " first byte " << static_cast<int>(c.bytes[0]));
    const uint32_t size = static_cast<uint32_t>(c.bytes.size());
    TestImage image(c.format, size, 1);
    std::memcpy(image.At(0), c.bytes.data(), size);
    auto codec = image.Codec();
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->bytesPerPixel, GetFormatInfo(c.format).bitsPerPixel / 8);
    EXPECT_EQ(codec->range, Unsigned);
    FloatColor out{9, 9, 9, 9};
    codec->DecodeRow(0, 0, &out);
    EXPECT_TRUE(Same(out, c.expected)) << out.r << " " << out.g << " " << out.b << " " << out.a;
    if (!c.encodesBack) continue;
    std::memset(image.At(0), 0xEE, size);
    codec->EncodeRow(0, 0, &c.expected);
    EXPECT_EQ(std::vector<uint8_t>(image.At(0), image.At(size)), c.bytes);
  }
}

// The unsigned normalized formats keep every 8-bit code, with or without dithering (the code
// plus a threshold below 1 rounds down to the code).
TEST(FileFormatCodec, UnormFormatsKeepEveryEightBitCode) {
  const struct {
    uint32_t format;
    uint32_t bytes;
    bool r, g, b, a;  // stored channels
  } formats[] = {
      {FMT_A8B8G8R8, 4, true, true, true, true}, {FMT_A16B16G16R16, 8, true, true, true, true},
      {FMT_R8, 1, true, false, false, false},    {FMT_R8G8, 2, true, true, false, false},
      {FMT_R16, 2, true, false, false, false},
  };
  std::vector<FloatColor> row(256);
  for (uint32_t i = 0; i < 256; ++i) row[i] = {U8(i), U8(255 - i), U8(i ^ 0x5A), U8(i ^ 0xC3)};
  for (const auto& f : formats) {
    for (uint32_t dither : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "format " << f.format << " dither " << dither);
      TestImage image(f.format, f.bytes, 256);
      image.desc.dither = dither;
      auto codec = image.Codec();
      ASSERT_NE(codec, nullptr);
      codec->EncodeRow(0, 0, row.data());
      std::vector<FloatColor> back(256);
      codec->DecodeRow(0, 0, back.data());
      for (uint32_t i = 0; i < 256; ++i) {
        const FloatColor want{f.r ? row[i].r : 0, f.g ? row[i].g : 0, f.b ? row[i].b : 0,
                              f.a ? row[i].a : 1};
        // 16-bit codes hold 8-bit values as code * 257: compare as 8-bit codes.
        const auto code = [](float v) { return static_cast<int>(std::floor(v * 255.0f + 0.5f)); };
        ASSERT_EQ(code(back[i].r), code(want.r)) << i;
        ASSERT_EQ(code(back[i].g), code(want.g)) << i;
        ASSERT_EQ(code(back[i].b), code(want.b)) << i;
        ASSERT_EQ(code(back[i].a), code(want.a)) << i;
      }
    }
  }
}

// The float formats store the values they get, untouched by dithering, and report that their
// rows are not bounded by their range.
TEST(FileFormatCodec, FloatFormatsStoreValuesAsGivenAndAreUnbounded) {
  const uint32_t unbounded[] = {FMT_R16F,    FMT_G16R16F,       FMT_A16B16G16R16F, FMT_R32F,
                                FMT_G32R32F, FMT_A32B32G32R32F, FMT_R11G11B10F,    FMT_R9G9B9E5};
  const FloatColor row[4] = {
      {2.5f, 0.25f, 3, 1}, {0.5f, 16, 0.125f, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};
  for (uint32_t format : unbounded) {
    SCOPED_TRACE(format);
    const uint32_t bytes = GetFormatInfo(format).bitsPerPixel / 8;
    TestImage plain(format, bytes, 4), dithered(format, bytes, 4);
    dithered.desc.dither = 1;
    auto a = plain.Codec(), b = dithered.Codec();
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->unboundedValues);
    a->EncodeRow(0, 0, row);
    b->EncodeRow(0, 0, row);
    EXPECT_EQ(plain.bytes, dithered.bytes);
    FloatColor back[4];
    a->DecodeRow(0, 0, back);
    // Every value above is exact in each format; channels a format lacks read 0 (alpha 1).
    const auto& info = GetFormatInfo(format);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(back[i].r, row[i].r) << i;
      EXPECT_EQ(back[i].g, info.channelBits[3] ? row[i].g : 0) << i;
      EXPECT_EQ(back[i].b, info.channelBits[4] ? row[i].b : 0) << i;
      EXPECT_EQ(back[i].a, 1.0f) << i;
    }
  }
  for (uint32_t format : {FMT_A8B8G8R8, FMT_A16B16G16R16, FMT_R8, FMT_R8G8, FMT_R16}) {
    TestImage image(format, GetFormatInfo(format).bitsPerPixel / 8, 1);
    EXPECT_FALSE(image.Codec()->unboundedValues) << format;
  }
}

// A colour key is brought into the format by encoding and decoding one pixel in scratch memory,
// which must hold the widest pixel (16 bytes of four floats).
TEST(FileFormatCodec, ColourKeyOnFloatFormats) {
  for (uint32_t format : {FMT_A32B32G32R32F, FMT_A16B16G16R16F, FMT_R16F}) {
    SCOPED_TRACE(format);
    TestImage image(format, GetFormatInfo(format).bitsPerPixel / 8, 2);
    const FloatColor row[2] = {{1, 0, 0, 1}, {1, 0, 0, 0.5f}};
    image.Codec()->EncodeRow(0, 0, row);
    image.desc.colorKey = 0xFFFF0000;  // opaque red
    auto keyed = image.Codec();
    ASSERT_NE(keyed, nullptr);
    FloatColor out[2];
    keyed->DecodeRow(0, 0, out);
    EXPECT_TRUE(Same(out[0], {0, 0, 0, 0}));
    // Formats with alpha keep the half-transparent red; R16F has no alpha, so it is keyed too.
    EXPECT_TRUE(Same(out[1], format == FMT_R16F ? FloatColor{0, 0, 0, 0} : row[1]));
  }
}

}  // namespace
}  // namespace vellomir
