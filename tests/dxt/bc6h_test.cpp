#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "blit/blit.h"
#include "dxt/bc6h_block.h"
#include "dxt/bc6h_tables.h"
#include "pixel/format_table.h"
#include "pixel/pixel_codec.h"
#include "texture/loaded_image.h"

namespace vellomir {
namespace {

// A block built bit by bit, lowest first.
struct BlockBits {
  uint8_t bytes[16] = {};
  void Put(uint32_t position, uint32_t count, uint32_t value) {
    for (uint32_t i = 0; i < count; ++i)
      if ((value >> i) & 1)
        bytes[(position + i) / 8] |= static_cast<uint8_t>(1u << ((position + i) % 8));
  }
};

struct Mode {
  uint32_t bits;   // mode bits' value
  uint32_t count;  // 2 or 5
  uint32_t endpointBits;
  bool twoRegions;
  bool transformed;
  uint16_t unsignedOne;  // the half of an end point of value 1, unsigned
  uint16_t signedOne;    // and signed
};

// Every mode with the halves an end point of value 1 gives, worked out by hand from the
// definition: unsigned ((1 << 16) + 0x8000) >> bits, then x 31 >> 6; signed
// ((1 << 15) + 0x4000) >> (bits - 1), then x 31 >> 5. 16-bit end points are taken as they are.
const Mode kModes[] = {
    {0x00, 2, 10, true, true, 0x2E, 0x5D},   {0x01, 2, 7, true, true, 0x174, 0x2E8},
    {0x02, 5, 11, true, true, 0x17, 0x2E},   {0x06, 5, 11, true, true, 0x17, 0x2E},
    {0x0A, 5, 11, true, true, 0x17, 0x2E},   {0x0E, 5, 9, true, true, 0x5D, 0xBA},
    {0x12, 5, 8, true, true, 0xBA, 0x174},   {0x16, 5, 8, true, true, 0xBA, 0x174},
    {0x1A, 5, 8, true, true, 0xBA, 0x174},   {0x1E, 5, 6, true, false, 0x2E8, 0x5D0},
    {0x03, 5, 10, false, false, 0x2E, 0x5D}, {0x07, 5, 11, false, true, 0x17, 0x2E},
    {0x0B, 5, 12, false, true, 0xB, 0x17},   {0x0F, 5, 16, false, true, 0x0, 0x0},
};

// The low bits of w's red, green and blue sit at bits 5, 15 and 25 in every mode. With w = 1 in
// one channel, every other bit zero (deltas 0, shape 0, indices 0), each texel is w, except in
// region 1 (columns 2 and 3 of shape 0) of the one untransformed two-region mode, where the
// end point is the stored 0.
TEST(Bc6hDecode, EveryModeReadsItsFirstEndPoint) {
  for (const Mode& m : kModes) {
    for (uint32_t channel = 0; channel < 3; ++channel) {
      BlockBits b;
      b.Put(0, m.count, m.bits);
      b.Put(5 + 10 * channel, 1, 1);
      for (bool isSigned : {false, true}) {
        uint16_t halves[48];
        DecodeBc6hBlockHalves(halves, b.bytes, isSigned);
        const uint16_t one = isSigned ? m.signedOne : m.unsignedOne;
        for (uint32_t i = 0; i < 16; ++i) {
          const bool zeroRegion = m.twoRegions && !m.transformed && (i % 4) >= 2;
          for (uint32_t c = 0; c < 3; ++c) {
            const uint16_t expected = (c == channel && !zeroRegion) ? one : 0;
            ASSERT_EQ(halves[3 * i + c], expected)
                << "mode " << m.bits << " channel " << channel << " texel " << i << " c " << c
                << (isSigned ? " signed" : "");
          }
        }
      }
    }
  }
}

// Negative end points: all ones in w's low bits is -1 where w has at most 10 bits.
TEST(Bc6hDecode, SignedEndPointsAreSignExtended) {
  for (const Mode& m : kModes) {
    if (m.endpointBits > 10) continue;
    BlockBits b;
    b.Put(0, m.count, m.bits);
    b.Put(5, m.endpointBits, (1u << m.endpointBits) - 1);
    uint16_t halves[48];
    DecodeBc6hBlockHalves(halves, b.bytes, true);
    EXPECT_EQ(halves[0], 0x8000 | m.signedOne) << m.bits;
    DecodeBc6hBlockHalves(halves, b.bytes, false);
    EXPECT_EQ(halves[0], 0x7BFF) << m.bits;  // all ones unsigned: the largest finite half
  }
}

// Mode 1: x = w + sign-extended 5-bit delta, modulo 10 bits, read by texel 1 with index 7
// (weight 64); texel 2 with index 3 (weight 27) lies between w and x.
TEST(Bc6hDecode, DeltasAreAddedModuloThePrecision) {
  struct Case {
    uint32_t w, rx;
    bool isSigned;
    uint16_t atX;
  };
  const Case cases[] = {
      {5, 0x1F, false, 0x8B},       // 5 - 1 = 4: ((4 << 16) + 0x8000) >> 10 = 288; x 31 >> 6
      {0, 0x1F, false, 0x7BFF},     // 0 - 1 wraps to 1023, the top
      {0, 0x1F, true, 0x805D},      // signed: -1
      {1000, 0x0F, false, 0x7AF8},  // 1015: ((1015 << 16) + 0x8000) >> 10 = 64992; x 31 >> 6
  };
  for (const Case& c : cases) {
    BlockBits b;
    b.Put(5, 10, c.w);
    b.Put(35, 5, c.rx);  // rx[4:0]
    b.Put(84, 3, 7);     // texel 1 (after texel 0's 2-bit anchor index)
    uint16_t halves[48];
    DecodeBc6hBlockHalves(halves, b.bytes, c.isSigned);
    EXPECT_EQ(halves[3], c.atX) << c.w << " " << c.rx;
    EXPECT_EQ(halves[4], 0);
  }
}

// Each mode's layout places every header bit once: w gets its precision, each delta its
// width, the shape 5 bits, and the header ends where the indices begin (82 or 65). Each shape
// has texel 0 in region 0 and its second anchor in region 1.
TEST(Bc6hTables, LayoutsAccountForEveryBit) {
  using namespace bc6h;
  for (int m = 0; m < 14; ++m) {
    const ModeInfo& info = bc6h::kModes[m];
    uint32_t seen[kFieldCount] = {};
    uint32_t total = info.modeBits;
    for (const Segment* s = kLayouts[m]; s->count != 0; ++s) {
      for (uint32_t i = 0; i < s->count; ++i) {
        const uint32_t bit = s->reversed ? s->first - i : s->first + i;
        EXPECT_EQ(seen[s->field] & (1u << bit), 0u)
            << "mode " << m + 1 << " field " << int{s->field};
        seen[s->field] |= 1u << bit;
      }
      total += s->count;
    }
    EXPECT_EQ(total, info.regions == 2 ? 82u : 65u) << "mode " << m + 1;
    for (uint32_t c = 0; c < 3; ++c) {
      EXPECT_EQ(seen[FieldOf(0, c)], (1u << info.endpointBits) - 1) << m + 1;
      for (uint32_t e = 1; e < 4; ++e) {
        const uint32_t expected = e < 2 * info.regions ? (1u << info.deltaBits[c]) - 1 : 0;
        EXPECT_EQ(seen[FieldOf(e, c)], expected) << "mode " << m + 1 << " e " << e << " c " << c;
      }
    }
    EXPECT_EQ(seen[kPartition], info.regions == 2 ? 31u : 0u) << m + 1;
    if (!info.transformed) {
      for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(info.deltaBits[c], info.endpointBits);
    }
  }
  for (int shape = 0; shape < 32; ++shape) {
    EXPECT_EQ(kPartitions[shape] & 1, 0) << shape;
    EXPECT_NE(kPartitions[shape] & (1u << kAnchorSecond[shape]), 0u) << shape;
  }
}

TEST(Bc6hDecode, ReservedModesDecodeToZero) {
  for (uint8_t mode : {0x13, 0x17, 0x1B, 0x1F}) {
    uint8_t block[16];
    for (int k = 0; k < 16; ++k) block[k] = static_cast<uint8_t>(0xA5 ^ (k * 37));
    block[0] = static_cast<uint8_t>((block[0] & 0xE0) | mode);
    FloatColor out[16];
    DecodeBc6hSBlock(out, block);
    for (const FloatColor& c : out) {
      EXPECT_EQ(c.r, 0.0f);
      EXPECT_EQ(c.g, 0.0f);
      EXPECT_EQ(c.b, 0.0f);
      EXPECT_EQ(c.a, 1.0f);
    }
  }
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
}

// The small file was compressed from the folder's source picture, stored bottom row first. Its
// encoder chose coarse modes for some blocks (6-bit end points are steps of about a quarter in
// this range, and one block holds four colours in two regions), so the bar is the mean error;
// a mode read wrongly throws whole blocks off by far more.
TEST(Bc6hDecode, FileMatchesItsSourcePicture) {
  const std::string dir = std::string(VELLOMIR_TESTDATA_DIR) + "/dds-oiio/";
  const std::vector<uint8_t> dds = ReadFile(dir + "dds_bc6hu.dds");
  const std::vector<uint8_t> png = ReadFile(dir + "_src.png");
  if (dds.empty() || png.empty()) GTEST_SKIP() << "dds-oiio files not found";
  LoadedImage image;
  ASSERT_EQ(ReadImageFile(&image, png.data(), static_cast<uint32_t>(png.size()), nullptr), D3D_OK);
  ImageDesc desc{};
  desc.bits = image.bits;
  desc.format = image.format;
  desc.rowPitch = image.rowPitch;
  desc.palette = image.palette;
  desc.bounds = {0, 0, image.width, image.height, 0, 1};
  desc.region = desc.bounds;
  std::unique_ptr<PixelCodec> source = CreatePixelCodec(desc);
  ASSERT_NE(source, nullptr);
  const uint32_t w = image.width, h = image.height;
  const size_t header = 148;  // with the extended header
  ASSERT_EQ(dds.size(), header + (w / 4) * (h / 4) * 16);
  std::vector<FloatColor> row(w);
  double sum = 0;
  for (uint32_t y = 0; y < h; ++y) {
    source->DecodeRow(h - 1 - y, 0, row.data());
    for (uint32_t x = 0; x < w; ++x) {
      FloatColor texels[16];
      DecodeBc6hUBlock(texels, &dds[header + ((y / 4) * (w / 4) + x / 4) * 16]);
      const FloatColor& t = texels[(y % 4) * 4 + x % 4];
      sum += std::fabs(double{t.r} - row[x].r) + std::fabs(double{t.g} - row[x].g) +
             std::fabs(double{t.b} - row[x].b);
    }
  }
  const double mean = sum / (3.0 * w * h);
  EXPECT_LT(mean, 0.05) << mean;
}

// The HDR file uses 12 of the 14 modes. Without a reference picture, a mode read wrongly shows
// as blocks that do not continue their neighbours: across every block edge, the step between
// the two texels must stay of the size of the steps inside blocks.
TEST(Bc6hDecode, HdrFileIsContinuousAcrossBlocks) {
  const std::vector<uint8_t> dds =
      ReadFile(std::string(VELLOMIR_TESTDATA_DIR) + "/dds-oiio/dds_bc6hu_hdr.dds");
  if (dds.empty()) GTEST_SKIP() << "dds-oiio files not found";
  const uint32_t w = 128, h = 64;
  const size_t header = 148;
  ASSERT_EQ(dds.size(), header + (w / 4) * (h / 4) * 16);
  std::vector<FloatColor> image(size_t{w} * h);
  for (uint32_t by = 0; by < h / 4; ++by)
    for (uint32_t bx = 0; bx < w / 4; ++bx) {
      FloatColor texels[16];
      DecodeBc6hUBlock(texels, &dds[header + (by * (w / 4) + bx) * 16]);
      for (uint32_t i = 0; i < 16; ++i) image[(by * 4 + i / 4) * w + bx * 4 + i % 4] = texels[i];
    }
  double inside = 0, across = 0;
  uint32_t insideCount = 0, acrossCount = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x + 1 < w; ++x) {
      const FloatColor& a = image[y * w + x];
      const FloatColor& b = image[y * w + x + 1];
      ASSERT_TRUE(std::isfinite(a.r) && a.r >= 0 && a.g >= 0 && a.b >= 0);
      const double step = std::fabs(double{a.r} - b.r) + std::fabs(double{a.g} - b.g) +
                          std::fabs(double{a.b} - b.b);
      if (x % 4 == 3) {
        across += step;
        ++acrossCount;
      } else {
        inside += step;
        ++insideCount;
      }
    }
  const double ratio = (across / acrossCount) / (inside / insideCount);
  EXPECT_LT(ratio, 1.3) << ratio;
}

// Half bits as sign and magnitude, for distances.
int HalfValue(uint16_t h) { return (h & 0x8000) ? -(h & 0x7FFF) : h; }

// The nearest half of a float, for the test's expectations (round to nearest even).
uint16_t FloatToHalf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
  const float a = std::fabs(f);
  if (a == 0.0f) return sign;
  int e;
  const float m = std::frexp(a, &e);  // a = m 2^e, m in [0.5, 1)
  if (e < -13) return static_cast<uint16_t>(sign | std::lrint(a * 16777216.0f));  // subnormal
  const long q = std::lrint(m * 2048.0f);  // 11 bits with the leading one
  return static_cast<uint16_t>(sign | (((e + 14) << 10) + (q - 1024)));
}

// Flat blocks come back within about half an end-point step (10 bits over the half range:
// 31 half units a step) in each channel, in both ranges, from subnormals to the largest half;
// grey at the ends of the range is exact.
TEST(Bc6hEncode, FlatBlocksComeBackWithinAStep) {
  struct Case {
    float value;
    bool isSigned;
    bool grey;      // all channels the value, else value, value / 2, value / 4
    int tolerance;  // half units
  };
  const Case cases[] = {
      {0.0f, false, true, 0},    {65504.0f, false, true, 0},   {-65504.0f, true, true, 0},
      {1.0f, false, false, 16},  {0.3f, false, false, 16},     {1000.0f, false, false, 16},
      {1e-6f, false, false, 16}, {65504.0f, false, false, 16}, {-2.0f, true, false, 32},
      {0.01f, true, false, 32},
  };
  for (const Case& c : cases) {
    const float expected[3] = {c.value, c.grey ? c.value : c.value * 0.5f,
                               c.grey ? c.value : c.value * 0.25f};
    FloatColor in[16];
    for (FloatColor& t : in) t = {expected[0], expected[1], expected[2], 1.0f};
    uint8_t block[16];
    (c.isSigned ? EncodeBc6hSBlock : EncodeBc6hUBlock)(block, in);
    uint16_t halves[48];
    DecodeBc6hBlockHalves(halves, block, c.isSigned);
    for (int i = 0; i < 16; ++i) {
      for (int ch = 0; ch < 3; ++ch) {
        const int want = HalfValue(FloatToHalf(expected[ch]));
        ASSERT_LE(std::abs(HalfValue(halves[3 * i + ch]) - want), c.tolerance)
            << c.value << " texel " << i << " channel " << ch;
      }
    }
  }
  // Negative values clamp to 0 unsigned; NaN reads as 0.
  FloatColor in[16];
  for (FloatColor& t : in) t = {-5.0f, std::nanf(""), 0.0f, 1.0f};
  uint8_t block[16];
  EncodeBc6hUBlock(block, in);
  FloatColor out[16];
  DecodeBc6hUBlock(out, block);
  EXPECT_EQ(out[7].r, 0.0f);
  EXPECT_EQ(out[7].g, 0.0f);
}

// The HDR file's picture, decoded, encoded again and decoded: close to the first decode in
// half units (its blocks were stored with up to 16-bit end points and two regions; one region
// of 10 bits keeps the typical texel within about 15 half units), and never far off.
TEST(Bc6hEncode, HdrPictureSurvivesAnotherRound) {
  const std::vector<uint8_t> dds =
      ReadFile(std::string(VELLOMIR_TESTDATA_DIR) + "/dds-oiio/dds_bc6hu_hdr.dds");
  if (dds.empty()) GTEST_SKIP() << "dds-oiio files not found";
  double sum = 0;
  int worst = 0;
  size_t count = 0;
  for (size_t at = 148; at + 16 <= dds.size(); at += 16) {
    FloatColor texels[16];
    DecodeBc6hUBlock(texels, &dds[at]);
    uint16_t first[48], second[48];
    DecodeBc6hBlockHalves(first, &dds[at], false);
    uint8_t block[16];
    EncodeBc6hUBlock(block, texels);
    DecodeBc6hBlockHalves(second, block, false);
    for (int k = 0; k < 48; ++k) {
      const int d = std::abs(int{first[k]} - int{second[k]});
      sum += d;
      worst = std::max(worst, d);
      ++count;
    }
  }
  const double mean = sum / static_cast<double>(count);
  EXPECT_LT(mean, 20.0) << mean;
  EXPECT_LT(worst, 512) << worst;
}

}  // namespace
}  // namespace vellomir

namespace vellomir {
namespace {

// Values beyond 1 (and, signed, below 0) written into an 8-bit format saturate per channel;
// they never carry into the neighbouring field of the packed pixel.
TEST(Bc6hCodec, HdrTexelsSaturateIntoEightBitFormats) {
  for (uint32_t format : {FMT_BC6HU, FMT_BC6HS}) {
    SCOPED_TRACE(format);
    FloatColor in[16];
    for (FloatColor& t : in) t = {2.5f, format == FMT_BC6HS ? -3.0f : 0.0f, 0.5f, 1.0f};
    uint8_t block[16];
    (format == FMT_BC6HS ? EncodeBc6hSBlock : EncodeBc6hUBlock)(block, in);
    ImageDesc src{};
    src.bits = block;
    src.format = format;
    src.rowPitch = 16;
    src.bounds = src.region = {0, 0, 4, 4, 0, 1};
    uint32_t out[16] = {};
    ImageDesc dst{};
    dst.bits = out;
    dst.format = D3DFMT_A8R8G8B8;
    dst.rowPitch = 16;
    dst.bounds = dst.region = src.bounds;
    ASSERT_EQ(Blit(dst, src, FilterNone), D3D_OK);
    for (uint32_t texel : out) {
      EXPECT_EQ(texel >> 24, 0xFFu);
      EXPECT_EQ((texel >> 16) & 0xFF, 0xFFu);  // red saturates
      EXPECT_EQ((texel >> 8) & 0xFF, 0u);      // green: 0, or below 0 saturated
      EXPECT_NEAR(static_cast<int>(texel & 0xFF), 128, 1);
    }
  }
}

}  // namespace
}  // namespace vellomir
