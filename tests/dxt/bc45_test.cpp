#include <gtest/gtest.h>
#include <stb/stb_dxt.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "blit/image_blitter.h"
#include "dxt/bc45_block.h"
#include "pixel/format_table.h"
#include "pixel/pixel_codec.h"
#include "texture/loaded_image.h"

namespace vellomir {
namespace {

// A channel block from its end points and sixteen 3-bit indices.
std::vector<uint8_t> ChannelBlock(uint8_t e0, uint8_t e1, const uint8_t index[16]) {
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t{index[i]} << (3 * i);
  std::vector<uint8_t> block = {e0, e1};
  for (int k = 0; k < 6; ++k) block.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  return block;
}

uint32_t Lcg(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

TEST(Bc4Decode, PaletteEntriesAreTheExactFractions) {
  struct Case {
    uint8_t e0, e1;
    bool isSigned;
    uint8_t index;
    float expected;        // the float nearest the fraction
    uint8_t expectedByte;  // the fraction rounded to a byte step
  };
  const Case cases[] = {
      // Eight values, unsigned: sevenths between the end points.
      {255, 0, false, 0, 1.0f, 255},
      {255, 0, false, 1, 0.0f, 0},
      {255, 0, false, 2, 6.0f / 7.0f, 219},          // 218.57
      {255, 0, false, 7, 1.0f / 7.0f, 36},           // 36.43
      {200, 100, false, 4, 1100.0f / 1785.0f, 157},  // (4 200 + 3 100) / 7 = 157.14
      // Six values, unsigned: fifths, then 0 and 1.
      {100, 200, false, 2, 120.0f / 255.0f, 120},
      {10, 13, false, 3, 56.0f / 1275.0f, 11},  // (3 10 + 2 13) / 5 = 11.2
      {100, 200, false, 6, 0.0f, 0},
      {100, 200, false, 7, 1.0f, 255},
      {7, 7, false, 5, 7.0f / 255.0f, 7},  // equal end points: the six-value palette
      // Signed: two's complement end points over 127, -128 read as -127.
      {0x7F, 0x81, true, 1, -1.0f, 0x81},
      {0x80, 0x81, true, 0, -1.0f, 0x81},  // -128 <= -127: six values, e0 = -1.0
      {0x81, 0x80, true, 1, -1.0f, 0x81},  // -127 > -128 as stored: eight values
      {0x81, 0x80, true, 2, -1.0f, 0x81},
      {0x7F, 0x81, true, 4, 1.0f / 7.0f, 18},     // (4 127 - 3 127) / 7 = 18.14
      {0x7F, 0x81, true, 5, -1.0f / 7.0f, 0xEE},  // -18
      {0x10, 0x20, true, 6, -1.0f, 0x81},         // six values: the extremes are -1 and 1
      {0x10, 0x20, true, 7, 1.0f, 0x7F},
      {0xF0, 0xF6, true, 3, -68.0f / 635.0f, 0xF2},  // (3 -16 + 2 -10) / 5 = -13.6 -> -14
  };
  for (const Case& c : cases) {
    uint8_t index[16] = {};
    index[5] = c.index;
    const std::vector<uint8_t> block = ChannelBlock(c.e0, c.e1, index);
    FloatColor out[16];
    (c.isSigned ? DecodeBc4SBlock : DecodeBc4UBlock)(out, block.data());
    EXPECT_EQ(out[5].r, c.expected) << int{c.e0} << " " << int{c.e1} << " " << int{c.index};
    EXPECT_EQ(out[5].g, 0.0f);
    EXPECT_EQ(out[5].a, 1.0f);
    uint8_t bytes[16];
    (c.isSigned ? DecodeBc4SBlockBytes : DecodeBc4UBlockBytes)(bytes, 1, block.data());
    EXPECT_EQ(bytes[5], c.expectedByte) << int{c.e0} << " " << int{c.e1} << " " << int{c.index};
  }
}

TEST(Bc4Decode, BytesAreTheFloatsRounded) {
  uint32_t state = 7;
  for (int n = 0; n < 20000; ++n) {
    uint8_t block[8];
    for (uint8_t& b : block) b = static_cast<uint8_t>(Lcg(&state));
    if (n % 4 == 0) block[1] = block[0];  // equal end points now and then
    for (bool isSigned : {false, true}) {
      FloatColor out[16];
      uint8_t bytes[32];
      (isSigned ? DecodeBc4SBlock : DecodeBc4UBlock)(out, block);
      (isSigned ? DecodeBc4SBlockBytes : DecodeBc4UBlockBytes)(bytes, 2, block);
      for (int i = 0; i < 16; ++i) {
        const double scaled = static_cast<double>(out[i].r) * (isSigned ? 127.0 : 255.0);
        const int expected = static_cast<int>(std::lround(scaled));
        const int got = isSigned ? static_cast<int8_t>(bytes[2 * i]) : bytes[2 * i];
        ASSERT_EQ(got, expected) << n << " " << i;
        ASSERT_NE(std::fabs(scaled - std::floor(scaled) - 0.5), 0.0);  // never a tie
      }
    }
  }
}

TEST(Bc5Decode, RedFromTheFirstHalfGreenFromTheSecond) {
  uint8_t low[16] = {}, high[16];
  for (uint8_t& i : high) i = 0;
  const std::vector<uint8_t> red = ChannelBlock(51, 0, low);      // 0.2 everywhere
  const std::vector<uint8_t> green = ChannelBlock(0, 255, high);  // 0 everywhere
  uint8_t block[16];
  std::memcpy(block, red.data(), 8);
  std::memcpy(block + 8, green.data(), 8);
  FloatColor out[16];
  DecodeBc5UBlock(out, block);
  EXPECT_EQ(out[9].r, 0.2f);
  EXPECT_EQ(out[9].g, 0.0f);
  EXPECT_EQ(out[9].b, 0.0f);
  EXPECT_EQ(out[9].a, 1.0f);
  block[8] = 0x81;  // signed: -1.0 in green
  DecodeBc5SBlock(out, block);
  EXPECT_EQ(out[3].r, 51.0f / 127.0f);
  EXPECT_EQ(out[3].g, -1.0f);
  EXPECT_EQ(out[3].a, 1.0f);
}

using Encoder = HRESULT (*)(uint8_t*, const FloatColor*);
using Decoder = HRESULT (*)(FloatColor*, const uint8_t*);

struct Codec {
  const char* name;
  Encoder encode;
  Decoder decode;
  uint32_t bytes;
  bool isSigned;
  int channels;
};

const Codec kCodecs[] = {
    {"BC4U fast", EncodeBc4UBlockFast, DecodeBc4UBlock, 8, false, 1},
    {"BC4U", EncodeBc4UBlock, DecodeBc4UBlock, 8, false, 1},
    {"BC4U high", EncodeBc4UBlockHigh, DecodeBc4UBlock, 8, false, 1},
    {"BC4S fast", EncodeBc4SBlockFast, DecodeBc4SBlock, 8, true, 1},
    {"BC4S", EncodeBc4SBlock, DecodeBc4SBlock, 8, true, 1},
    {"BC4S high", EncodeBc4SBlockHigh, DecodeBc4SBlock, 8, true, 1},
    {"BC5U fast", EncodeBc5UBlockFast, DecodeBc5UBlock, 16, false, 2},
    {"BC5U", EncodeBc5UBlock, DecodeBc5UBlock, 16, false, 2},
    {"BC5U high", EncodeBc5UBlockHigh, DecodeBc5UBlock, 16, false, 2},
    {"BC5S fast", EncodeBc5SBlockFast, DecodeBc5SBlock, 16, true, 2},
    {"BC5S", EncodeBc5SBlock, DecodeBc5SBlock, 16, true, 2},
    {"BC5S high", EncodeBc5SBlockHigh, DecodeBc5SBlock, 16, true, 2},
};

// Blocks that one of the two palettes holds exactly (values in end-point steps): every effort
// must find them, except the six-value ones, which Fast does not try.
TEST(Bc45Encode, RepresentableBlocksRoundTripExactly) {
  struct Case {
    bool isSigned;
    bool sixValues;
    std::vector<int> values;
  };
  const Case cases[] = {
      {false, false, {90}},
      {false, false, {0, 255}},
      {false, false, {3, 4}},
      {false, false, {40, 47, 54, 61, 68, 75, 82, 89}},       // sevenths
      {false, true, {0, 255, 100, 120, 140, 160, 180, 200}},  // fifths and both extremes
      {true, false, {-90}},
      {true, false, {-127, 127}},
      {true, false, {-3, -2}},
      {true, false, {-35, -28, -21, -14, -7, 0, 7, 14}},
      {true, true, {-127, 127, -20, -10, 0, 10, 20, 30}},
  };
  for (const Codec& c : kCodecs) {
    const bool fast = std::strstr(c.name, "fast") != nullptr;
    for (const Case& k : cases) {
      if (k.isSigned != c.isSigned || (k.sixValues && fast)) continue;
      FloatColor in[16];
      const float scale = c.isSigned ? 127.0f : 255.0f;
      for (int i = 0; i < 16; ++i) {
        const float r = static_cast<float>(k.values[(i * 5) % k.values.size()]) / scale;
        const float g = static_cast<float>(k.values[(i * 3) % k.values.size()]) / scale;
        in[i] = {r, g, 0.3f, 0.5f};
      }
      std::vector<uint8_t> block(c.bytes);
      c.encode(block.data(), in);
      FloatColor out[16];
      c.decode(out, block.data());
      for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(out[i].r, in[i].r, 1e-6f) << c.name << " " << k.values[1] << " " << i;
        if (c.channels == 2) {
          EXPECT_NEAR(out[i].g, in[i].g, 1e-6f) << c.name << " " << i;
        }
      }
    }
  }
}

// Squared error of a channel block against bytes, in byte steps, decoded exactly.
double BlockError(const uint8_t* block, const uint8_t src[16]) {
  FloatColor out[16];
  DecodeBc4UBlock(out, block);
  double sum = 0;
  for (int i = 0; i < 16; ++i) {
    const double d = static_cast<double>(out[i].r) * 255.0 - src[i];
    sum += d * d;
  }
  return sum;
}

// Channel blocks of several kinds: ramps, noise of several amplitudes, two levels, values at
// the extremes beside others.
std::vector<std::vector<uint8_t>> ChannelTestBlocks() {
  std::vector<std::vector<uint8_t>> blocks;
  uint32_t state = 12345;
  for (int n = 0; n < 600; ++n) {
    std::vector<uint8_t> b(16);
    const int kind = n % 5;
    const int centre = static_cast<int>(Lcg(&state) % 256);
    const int amplitude = 1 + static_cast<int>(Lcg(&state) % (kind == 1 ? 255 : 40));
    for (int i = 0; i < 16; ++i) {
      int v = centre;
      if (kind == 0) v += (i % 4 + i / 4) * amplitude / 6 - amplitude / 2;  // ramp
      if (kind == 1 || kind == 2)
        v += static_cast<int>(Lcg(&state) % amplitude) - amplitude / 2;  // noise
      if (kind == 3) v = (Lcg(&state) & 1) ? centre : centre / 3;
      if (kind == 4) v = i < 3 ? (i == 0 ? 0 : 255) : centre + static_cast<int>(i % 3) * 5;
      b[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    blocks.push_back(b);
  }
  return blocks;
}

// stb_dxt's compressor serves as the bar: every effort does at least as well in total, and
// more effort never does worse.
TEST(Bc4Encode, BeatsThePeerAndImprovesWithEffort) {
  const std::vector<std::vector<uint8_t>> blocks = ChannelTestBlocks();
  double peer = 0, effort[3] = {0, 0, 0};
  for (const std::vector<uint8_t>& src : blocks) {
    uint8_t block[8];
    stb_compress_bc4_block(block, src.data());
    peer += BlockError(block, src.data());
    int32_t v[16];
    for (int i = 0; i < 16; ++i) v[i] = 16 * src[i];
    double previous = 1e30;
    for (int e = 0; e < 3; ++e) {
      EncodeBc4Channel(block, v, false, static_cast<Bc4Search>(e));
      const double err = BlockError(block, src.data());
      effort[e] += err;
      EXPECT_LE(err, previous + 1e-9) << e;  // per block: each effort keeps the last's best
      previous = err;
    }
  }
  EXPECT_LT(effort[0], peer);
  EXPECT_LT(effort[1], effort[0]);
  EXPECT_LT(effort[2], effort[1]);
}

// An image through the block codec: BC5S takes a bump map's U and V as they are, BC4U a
// picture's red; partial blocks at the right and bottom edges are written and read back. Four
// evenly spaced values in a block leave at most a third of a palette step (about 2/127 here);
// a wrong channel, range or edge shows as far more.
TEST(Bc45Codec, BlitsSignedAndUnsignedChannels) {
  const uint32_t w = 7, h = 5;
  std::vector<uint8_t> bump(w * h * 2);
  for (uint32_t i = 0; i < w * h; ++i) {
    bump[2 * i] = static_cast<uint8_t>(static_cast<int8_t>(-100 + 14 * static_cast<int>(i % w)));
    bump[2 * i + 1] = static_cast<uint8_t>(static_cast<int8_t>(63 - 21 * static_cast<int>(i / w)));
  }
  ImageDesc source{};
  source.bits = bump.data();
  source.format = D3DFMT_V8U8;
  source.rowPitch = w * 2;
  source.bounds = {0, 0, w, h, 0, 1};
  source.region = source.bounds;
  for (uint32_t format : {FMT_BC5S, FMT_BC4U}) {
    std::vector<uint8_t> blocks(((w + 3) / 4) * ((h + 3) / 4) * 16, 0);
    ImageDesc dest = source;
    dest.bits = blocks.data();
    dest.format = format;
    dest.rowPitch = (w + 3) / 4 * (format == FMT_BC4U ? 8 : 16);
    dest.quality = EncodeHigh;
    ImageBlitter blitter;
    ASSERT_EQ(blitter.Blit(dest, source, FilterNone), D3D_OK);
    std::unique_ptr<PixelCodec> codec = CreatePixelCodec(dest);
    ASSERT_NE(codec, nullptr);
    std::vector<FloatColor> row(w);
    for (uint32_t y = 0; y < h; ++y) {
      codec->DecodeRow(y, 0, row.data());
      for (uint32_t x = 0; x < w; ++x) {
        const float u = static_cast<int8_t>(bump[2 * (y * w + x)]) / 128.0f;
        const float v = static_cast<int8_t>(bump[2 * (y * w + x) + 1]) / 128.0f;
        if (format == FMT_BC5S) {
          EXPECT_NEAR(row[x].r, u, 0.03f) << x << " " << y;
          EXPECT_NEAR(row[x].g, v, 0.03f) << x << " " << y;
        } else {
          EXPECT_NEAR(row[x].r, (u + 1.0f) * 0.5f, 0.03f) << x << " " << y;  // to unsigned
          EXPECT_EQ(row[x].g, 0.0f);
        }
        EXPECT_EQ(row[x].a, 1.0f);
      }
    }
  }
}

// The files' level 0 beside an independent decoder's 8-bit output (red and green). That
// decoder rounds some interpolated values down where ours rounds to nearest, so its byte must
// be the exact value rounded one way or the other: within one step of it, and of our byte.
TEST(Bc45Decode, MatchesTheReferencePictures) {
  const std::string dir = std::string(VELLOMIR_TESTDATA_DIR) + "/dds-oiio/";
  struct File {
    const char* dds;
    const char* png;
    int channels;
  };
  for (const File& f : {File{"dds_bc4.dds", "reference/dds_bc4.png", 1},
                        File{"dds_bc5.dds", "reference/dds_bc5.png", 2}}) {
    std::ifstream dds(dir + f.dds, std::ios::binary), png(dir + f.png, std::ios::binary);
    if (!dds || !png) GTEST_SKIP() << "dds-oiio files not found";
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(dds)),
                                    std::istreambuf_iterator<char>());
    const std::vector<char> picture((std::istreambuf_iterator<char>(png)),
                                    std::istreambuf_iterator<char>());
    LoadedImage image;
    ASSERT_EQ(ReadImageFile(&image, picture.data(), static_cast<uint32_t>(picture.size()), nullptr),
              D3D_OK);
    ImageDesc desc{};
    desc.bits = image.bits;
    desc.format = image.format;
    desc.rowPitch = image.rowPitch;
    desc.palette = image.palette;  // the pictures are palettized PNGs
    desc.bounds = {0, 0, image.width, image.height, 0, 1};
    desc.region = desc.bounds;
    std::unique_ptr<PixelCodec> reference = CreatePixelCodec(desc);
    ASSERT_NE(reference, nullptr);
    const uint32_t w = image.width, h = image.height;
    const size_t blockBytes = 8 * static_cast<size_t>(f.channels);
    const size_t header = 128;
    ASSERT_GE(file.size(), header + (w / 4) * (h / 4) * blockBytes);
    std::vector<FloatColor> row(w);
    for (uint32_t y = 0; y < h; ++y) {
      reference->DecodeRow(y, 0, row.data());
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* block = &file[header + ((y / 4) * (w / 4) + x / 4) * blockBytes];
        FloatColor exact[16];
        (f.channels == 1 ? DecodeBc4UBlock : DecodeBc5UBlock)(exact, block);
        const FloatColor& texel = exact[(y % 4) * 4 + x % 4];
        for (int ch = 0; ch < f.channels; ++ch) {
          uint8_t bytes[16];
          DecodeBc4UBlockBytes(bytes, 1, block + 8 * ch);
          const int theirs = static_cast<int>(std::lround((ch == 0 ? row[x].r : row[x].g) * 255));
          const double value = static_cast<double>(ch == 0 ? texel.r : texel.g) * 255.0;
          EXPECT_LT(std::fabs(value - theirs), 1.0) << f.dds << " " << x << " " << y;
          EXPECT_LE(std::abs(bytes[(y % 4) * 4 + x % 4] - theirs), 1) << f.dds << " " << x;
        }
        EXPECT_EQ(texel.b, 0.0f);
        if (f.channels == 1) {
          EXPECT_EQ(texel.g, 0.0f);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vellomir
