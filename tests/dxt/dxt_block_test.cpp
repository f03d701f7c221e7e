/*
 * Checks the DXT1–DXT5 block functions against hand-built bytes: decoding of each colour and alpha
 * mode, undoing premultiplication, exact encoder output, round trips, and how the encoders choose
 * a mode. Small helpers pack endpoints and indices little-endian into a block and read them back,
 * so expectations can be written as raw fields. Random-looking blocks come from a fixed LCG, and
 * their encoded bytes are folded into one FNV-1a hash. That hash pins the output bit for bit,
 * under every rounding mode.
 */
#include "dxt/dxt_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace vellomir {
namespace {

using Bytes8 = std::array<uint8_t, 8>;
using Block = std::array<FloatColor, 16>;

// Sixteen copies of one colour, for the flat-block cases.
Block Flat(FloatColor c) {
  Block b;
  b.fill(c);
  return b;
}

// Compares with exact float equality, not a tolerance, so expected values must be spelled the way
// the decoder computes them.
void ExpectColor(const FloatColor& got, FloatColor want, const char* what, int i) {
  EXPECT_EQ(got.r, want.r) << what << " pixel " << i;
  EXPECT_EQ(got.g, want.g) << what << " pixel " << i;
  EXPECT_EQ(got.b, want.b) << what << " pixel " << i;
  EXPECT_EQ(got.a, want.a) << what << " pixel " << i;
}

// Low byte first, as the block stores them: c0 = 0xF800 becomes bytes 0x00, 0xF8, which is the
// "DXT1 opaque red" prefix below.
Bytes8 Dxt1Bytes(uint16_t c0, uint16_t c1, uint32_t indices) {
  return {uint8_t(c0),
          uint8_t(c0 >> 8),
          uint8_t(c1),
          uint8_t(c1 >> 8),
          uint8_t(indices),
          uint8_t(indices >> 8),
          uint8_t(indices >> 16),
          uint8_t(indices >> 24)};
}

// Which index each pixel of a DXT1 colour block has.
uint32_t IndexOf(const uint8_t* colorBlock, int i) {
  uint32_t indices;
  // Bytes 4–7 form one word. Pixel i's 2-bit index sits at bits 2i and 2i+1, so pixel 0 is the
  // lowest pair.
  std::memcpy(&indices, colorBlock + 4, 4);
  return (indices >> (2 * i)) & 3;
}
// Comparing C0 with C1 tells the modes apart: C0 <= C1 is the three-colour mode, as the decode
// cases show.
uint32_t C0(const uint8_t* b) { return b[0] | (b[1] << 8); }
uint32_t C1(const uint8_t* b) { return b[2] | (b[3] << 8); }

TEST(DecodeDxt1, ColourModesAndTransparentIndex) {
  // Index 2 lies a third of the way from c0 to c1: two thirds of white.
  const float twoThirds = 1.0f + (0.0f - 1.0f) * 0.33333334f;
  // Index 3 lies two thirds of the way to black, leaving a third of white. Both constants are
  // written as c0 + (c1 - c0) * t so that exact comparison holds.
  const float third = 1.0f + (0.0f - 1.0f) * 0.6666667f;
  // Each index byte 0xE4 is 11 10 01 00 in binary, so pixels 0–3 take indices 0, 1, 2, 3,
  // repeating every four pixels. In the last case, c0 = 0x07E0 is below c1 = 0x0841, so it is a
  // three-colour block: index 2 is the midpoint and index 3 is transparent black. One red or blue
  // step is 1/31 and one green step is 1/63.
  const struct {
    const char* name;
    uint16_t c0, c1;
    uint32_t indices;
    FloatColor palette[4];  // expected colour of indices 0-3
  } cases[] = {
      {"white, four colours",
       0xFFFF,
       0x0000,
       0xE4E4E4E4,
       {{1, 1, 1, 1},
        {0, 0, 0, 1},
        {twoThirds, twoThirds, twoThirds, 1},
        {third, third, third, 1}}},
      {"black to white, three colours",
       0x0000,
       0xFFFF,
       0xE4E4E4E4,
       {{0, 0, 0, 1}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}}},
      {"pure red, equal end points",
       0xF800,
       0xF800,
       0xE4E4E4E4,
       {{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 0}}},
      {"channels by their own scales",
       0x07E0,
       0x0841,
       0xE4E4E4E4,
       {{0, 1, 0, 1},
        {0.032258064f, 2 * 0.015873017f, 0.032258064f, 1},
        {0.032258064f * 0.5f, 1 + (2 * 0.015873017f - 1) * 0.5f, 0.032258064f * 0.5f, 1},
        {0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    const Bytes8 block = Dxt1Bytes(c.c0, c.c1, c.indices);
    Block out;
    // Every pixel's colour is looked up in the case's palette by its own 2-bit index.
    EXPECT_EQ(DecodeDxt1Block(out.data(), block.data()), D3D_OK);
    for (int i = 0; i < 16; ++i)
      ExpectColor(out[i], c.palette[(c.indices >> (2 * i)) & 3], c.name, i);
  }
}

TEST(DecodeDxt1, AllWhiteAndAllTransparent) {
  Block out;
  const Bytes8 white = Dxt1Bytes(0xFFFF, 0x0000, 0);
  DecodeDxt1Block(out.data(), white.data());
  for (int i = 0; i < 16; ++i) ExpectColor(out[i], {1, 1, 1, 1}, "white", i);
  // Endpoints in ascending order select three-colour mode, and all indices 3 make every pixel
  // transparent black.
  const Bytes8 clear = Dxt1Bytes(0x0000, 0xFFFF, 0xFFFFFFFF);
  DecodeDxt1Block(out.data(), clear.data());
  for (int i = 0; i < 16; ++i) ExpectColor(out[i], {0, 0, 0, 0}, "transparent", i);
}

TEST(DecodeDxt3, ExplicitAlphaLowestNibbleFirstAndThreeColourRule) {
  // Colour part: three-colour block (c0 < c1), every pixel index 3 except pixel 0.
  uint8_t block[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  // c0 (blue) is below c1 (red), so this is a three-colour block. Indices 0xFFFFFFFC give pixel 0
  // index 0 and every other pixel index 3.
  const Bytes8 color = Dxt1Bytes(0x001F, 0xF800, 0xFFFFFFFC);
  std::memcpy(block + 8, color.data(), 8);
  Block out;
  EXPECT_EQ(DecodeDxt3Block(out.data(), block), D3D_OK);
  for (int i = 0; i < 16; ++i) {
    // The alpha bytes hold 4-bit values, lowest nibble first: byte 0x10 gives pixel 0 the value 0
    // and pixel 1 the value 1, so pixel i has alpha i/15.
    EXPECT_EQ(out[i].a, static_cast<float>(i) * 0.06666667f) << i;
    // Index 3 of a three-colour block is black, whatever alpha says.
    const FloatColor rgb = i == 0 ? FloatColor{0, 0, 1, 0} : FloatColor{0, 0, 0, 0};
    EXPECT_EQ(out[i].r, rgb.r) << i;
    EXPECT_EQ(out[i].b, rgb.b) << i;
  }
  EXPECT_EQ(out[15].a, 1.0f);
}

// The three cases are: a0 > a1 gives the eight-value ramp; a0 < a1 gives four interpolants plus
// fixed 0 and 1; equal ends at 51 (0.2) leave the interpolants at 0.2.
TEST(DecodeDxt5, EightAndSixValueModes) {
  const struct {
    uint8_t a0, a1;
    float values[8];  // expected alpha of indices 0-7
  } cases[] = {
      {255, 0, {1, 0, 6 / 7.0f, 5 / 7.0f, 4 / 7.0f, 3 / 7.0f, 2 / 7.0f, 1 / 7.0f}},
      {0, 255, {0, 1, 0.2f, 0.4f, 0.6f, 0.8f, 0, 1}},
      {51, 51, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0, 1}},
  };
  for (const auto& c : cases) {
    // Pixel i has index i mod 8.
    uint8_t block[16] = {c.a0, c.a1, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};
    // Index 0 of a four-colour block is white, so every decoded red channel is 1.
    const Bytes8 color = Dxt1Bytes(0xFFFF, 0x0000, 0);
    std::memcpy(block + 8, color.data(), 8);
    Block out;
    EXPECT_EQ(DecodeDxt5Block(out.data(), block), D3D_OK);
    for (int i = 0; i < 16; ++i) {
      // Interpolated alphas are compared within a few ULPs, since 6/7 and similar values need not
      // match bit for bit.
      EXPECT_FLOAT_EQ(out[i].a, c.values[i % 8]) << int(c.a0) << " pixel " << i;
      EXPECT_EQ(out[i].r, 1.0f);
    }
    // The fixed ends of the six-value mode are exact.
    if (c.a0 <= c.a1) {
      EXPECT_EQ(out[6].a, 0.0f);
      EXPECT_EQ(out[7].a, 1.0f);
    }
  }
}

// Pixel 0: red 0.25/0.5 = 0.5, while green and blue are at or above alpha and become 1. Zero alpha
// clears the colour, and alpha 1 leaves it unchanged.
TEST(Unpremultiply, ChannelsAtOrAboveAlphaBecomeOne) {
  Block b = Flat({0.25f, 0.5f, 0.75f, 0.5f});
  b[1] = {0.3f, 0.2f, 0.1f, 0.0f};
  b[2] = {0.3f, 0.2f, 0.1f, 1.0f};
  UnpremultiplyBlock(b.data());
  ExpectColor(b[0], {0.5f, 1, 1, 0.5f}, "half", 0);
  ExpectColor(b[1], {0, 0, 0, 0}, "zero alpha", 1);
  ExpectColor(b[2], {0.3f, 0.2f, 0.1f, 1}, "opaque", 2);
}

TEST(DecodeDxt2And4, PremultiplicationUndone) {
  // Colour (16/31, 32/63, 16/31) under alpha 8/15 (DXT2) and 0 (DXT4, index 6 of six values).
  uint8_t dxt2[16] = {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88};
  // 0x8410 has red 16, green 32 and blue 16 in 5:6:5. Equal endpoints with index 0 give that
  // colour everywhere.
  const Bytes8 color = Dxt1Bytes(0x8410, 0x8410, 0);
  std::memcpy(dxt2 + 8, color.data(), 8);
  Block out;
  EXPECT_EQ(DecodeDxt2Block(out.data(), dxt2), D3D_OK);
  const float a = 8 * 0.06666667f;
  const float r = 16 * 0.032258064f;
  const float g = 32 * 0.015873017f;
  // 16/31 and 32/63 both lie below alpha 8/15, so neither channel is clamped to 1.
  const float q = 1.0f / a;  // both channels lie below alpha, so both are divided
  for (int i = 0; i < 16; ++i) ExpectColor(out[i], {r * q, g * q, r * q, a}, "dxt2", i);

  // a0 = 0 <= a1 = 255 selects six-value mode. The index bytes give every pixel index 6, and alpha
  // 0 clears the colour on unpremultiplying.
  uint8_t dxt4[16] = {0, 255, 0xB6, 0x6D, 0xDB, 0xB6, 0x6D, 0xDB};  // every index 6: alpha 0
  std::memcpy(dxt4 + 8, color.data(), 8);
  EXPECT_EQ(DecodeDxt4Block(out.data(), dxt4), D3D_OK);
  for (int i = 0; i < 16; ++i) ExpectColor(out[i], {0, 0, 0, 0}, "dxt4", i);
}

// --- Encoding -----------------------------------------------------------------------------

using Encoder = HRESULT (*)(uint8_t*, const FloatColor*);
using Decoder = HRESULT (*)(FloatColor*, const uint8_t*);
struct Format {
  const char* name;
  Encoder encode;
  Decoder decode;
  size_t bytes;
  // Alpha tolerance in round trips: 1/15 for explicit 4-bit alpha, 1/255 for interpolated alpha,
  // and 0 so that DXT1 alpha is not compared.
  float alphaStep;  // 0 when alpha is 1 or 0 only
};
const Format kFormats[] = {
    {"DXT1", EncodeDxt1Block, DecodeDxt1Block, 8, 0},
    {"DXT2", EncodeDxt2Block, DecodeDxt2Block, 16, 1 / 15.0f},
    {"DXT3", EncodeDxt3Block, DecodeDxt3Block, 16, 1 / 15.0f},
    {"DXT4", EncodeDxt4Block, DecodeDxt4Block, 16, 1 / 255.0f},
    {"DXT5", EncodeDxt5Block, DecodeDxt5Block, 16, 1 / 255.0f},
};

std::vector<uint8_t> Encode(Encoder encode, const Block& pixels, size_t bytes) {
  // Pre-filled with 0xCD, so a byte the encoder leaves unwritten does not pass as a zero.
  std::vector<uint8_t> out(bytes, 0xCD);
  EXPECT_EQ(encode(out.data(), pixels.data()), D3D_OK);
  return out;
}

TEST(EncodeBlocks, ExactBytes) {
  Block mixed = Flat({0.2f, 0.4f, 0.6f, 0.0f});
  for (int i = 0; i < 16; i += 2) mixed[i].a = 1.0f;  // even pixels opaque, odd transparent
  // DXT1 alpha 0.49 is below one half, so the block is transparent: endpoints 0 and 0xFFFF, all
  // indices 3. For DXT5 transparent blocks, a0 = 255, a1 = 0 and every 3-bit index is 1, which
  // packs as 0x249249, that is bytes 0x49, 0x92, 0x24.
  const struct {
    const char* name;
    Encoder encode;
    Block pixels;
    std::vector<uint8_t> want;  // a prefix of the block
  } cases[] = {
      {"DXT1 all transparent",
       EncodeDxt1Block,
       Flat({0.7f, 0.1f, 0.9f, 0.49f}),
       {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"DXT1 opaque red",
       EncodeDxt1Block,
       Flat({1, 0, 0, 1}),
       {0x00, 0xF8, 0x00, 0xF8, 0x00, 0x00, 0x00, 0x00}},
      {"DXT3 opaque",
       EncodeDxt3Block,
       Flat({0.5f, 0.5f, 0.5f, 1}),
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"DXT3 transparent",
       EncodeDxt3Block,
       Flat({0.5f, 0.5f, 0.5f, 0}),
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"DXT3 flat colour",
       EncodeDxt3Block,
       Flat({0, 1, 0, 1}),
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0}},
      {"DXT5 opaque",
       EncodeDxt5Block,
       Flat({0.5f, 0.5f, 0.5f, 1}),
       {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"DXT5 transparent",
       EncodeDxt5Block,
       Flat({0.5f, 0.5f, 0.5f, 0}),
       {0xFF, 0x00, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24}},
      // Opaque pixels index 0 (255), transparent ones index 1 (0): 0 1 0 1 ... in 3-bit fields.
      {"DXT5 only 0 and 1",
       EncodeDxt5Block,
       mixed,
       {0xFF, 0x00, 0x08, 0x82, 0x20, 0x08, 0x82, 0x20}},
      {"DXT4 transparent",
       EncodeDxt4Block,
       Flat({0.5f, 0.5f, 0.5f, 0}),
       {0xFF, 0x00, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24}},
  };
  for (const auto& c : cases) {
    // Sixteen bytes are allocated for every format, including 8-byte DXT1, and only the listed
    // prefix is compared.
    const std::vector<uint8_t> got = Encode(c.encode, c.pixels, 16);
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(got[i], c.want[i]) << c.name << " byte " << i;
  }
}

// A block of two colours that 5:6:5 holds exactly (red and blue at the ends of a vertical
// split, with some green) decodes back exactly: end points, order and indices all agree.
TEST(EncodeBlocks, TwoExactColoursRoundTripExactly) {
  // Channels are whole multiples of 1/31 and 1/63, so each colour is an exact 5:6:5 value.
  const FloatColor left = {20 * 0.032258064f, 40 * 0.015873017f, 3 * 0.032258064f, 1};
  const FloatColor right = {2 * 0.032258064f, 9 * 0.015873017f, 29 * 0.032258064f, 1};
  Block pixels;
  // Columns 0 and 1 take left, and columns 2 and 3 take right.
  for (int i = 0; i < 16; ++i) pixels[i] = (i & 3) < 2 ? left : right;
  for (const Format& f : kFormats) {
    const std::vector<uint8_t> block = Encode(f.encode, pixels, f.bytes);
    Block out;
    f.decode(out.data(), block.data());
    for (int i = 0; i < 16; ++i) ExpectColor(out[i], pixels[i], f.name, i);
  }
}

TEST(EncodeBlocks, FlatBlocksRoundTripWithinOneStep) {
  const FloatColor colors[] = {{0, 0, 0, 1},
                               {1, 1, 1, 1},
                               {0.5f, 0.5f, 0.5f, 1},
                               {0.1f, 0.77f, 0.33f, 1},
                               {0.99f, 0.01f, 0.51f, 1},
                               {0.6f, 0.3f, 0.95f, 1},
                               {0.26f, 0.74f, 0.49f, 0.5f}};
  for (const Format& f : kFormats) {
    for (const FloatColor& c : colors) {
      const Block pixels = Flat(c);
      const std::vector<uint8_t> block = Encode(f.encode, pixels, f.bytes);
      Block out;
      f.decode(out.data(), block.data());
      // Premultiplied formats lose precision under alpha below 1; their round trip is checked
      // by the premultiplication test.
      if (c.a < 1 && (f.encode == EncodeDxt2Block || f.encode == EncodeDxt4Block)) {
        continue;
      }
      for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(testing::Message() << f.name << " " << c.r << "," << c.g << "," << c.b);
        // A tolerance of one 5:6:5 step per channel.
        EXPECT_NEAR(out[i].r, c.r, 1 / 31.0f);
        EXPECT_NEAR(out[i].g, c.g, 1 / 63.0f);
        EXPECT_NEAR(out[i].b, c.b, 1 / 31.0f);
        if (f.alphaStep > 0) {
          EXPECT_NEAR(out[i].a, c.a, f.alphaStep);
        }
      }
    }
  }
}

TEST(EncodeDxt1, OneTransparentPixelMakesAThreeColourBlock) {
  Block pixels;
  for (int i = 0; i < 16; ++i) pixels[i] = {i / 15.0f, 0.5f, 1 - i / 15.0f, 1};
  // Alpha 0.2 is below one half, so pixel 6 must be the block's only transparent pixel.
  pixels[6].a = 0.2f;
  const std::vector<uint8_t> block = Encode(EncodeDxt1Block, pixels, 8);
  EXPECT_LE(C0(block.data()), C1(block.data()));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(IndexOf(block.data(), i) == 3, i == 6) << i;
}

// A simple generator, so the blocks are the same on every platform and library.
struct Lcg {
  uint32_t state;
  uint32_t Next() {
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
    state = state * 1664525u + 1013904223u;
    return state;
  }
  // The top 24 bits scaled by 2^-24 give a value in [0, 1) that a float holds exactly.
  float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
};

// A few hundred blocks of every kind the encoders treat differently.
std::vector<Block> TestBlocks() {
  std::vector<Block> blocks;
  Lcg rng{12345};
  auto color = [&](float a) { return FloatColor{rng.Unit(), rng.Unit(), rng.Unit(), a}; };
  // The groups are 80 + 60 + 50 + 30 + 60 = 280 blocks, the count asserted below.
  for (int n = 0; n < 80; ++n) {  // noise
    Block b;
    for (FloatColor& c : b) c = color(rng.Unit());
    blocks.push_back(b);
  }
  for (int n = 0; n < 60; ++n) {  // gradients in one of three directions
    const FloatColor from = color(rng.Unit()), to = color(rng.Unit());
    Block b;
    for (int i = 0; i < 16; ++i) {
      const int x = i & 3, y = i >> 2;
      // Horizontal and vertical ramps use x or y (0–3) over 3, and diagonal ones use x + y (0–6)
      // over 6, so t always spans 0 to 1.
      const float t = (n % 3 == 0 ? x : n % 3 == 1 ? y : x + y) / (n % 3 == 2 ? 6.0f : 3.0f);
      b[i] = {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
              from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
    }
    blocks.push_back(b);
  }
  for (int n = 0; n < 50; ++n) {  // hard edges
    // a is opaque for odd n, and b2 is transparent for every fifth n. cut = 6 makes the whole
    // block b2, since x + y never exceeds 6.
    const FloatColor a = color(n % 2 ? 1.0f : rng.Unit()), b2 = color(n % 5 ? 1.0f : 0.0f);
    const int cut = n % 7;
    Block b;
    for (int i = 0; i < 16; ++i) b[i] = ((i & 3) + (i >> 2) > cut) ? a : b2;
    blocks.push_back(b);
  }
  for (int n = 0; n < 30; ++n) blocks.push_back(Flat(color(n % 3 ? 1.0f : rng.Unit())));  // flat
  for (int n = 0; n < 60; ++n) {  // alpha: levels 0 and 1, one middle level, near one half
    const float levels[] = {0.0f, 1.0f, 128 / 255.0f, rng.Unit(), 0.49f, 0.51f};
    const FloatColor c = color(1);
    Block b;
    for (int i = 0; i < 16; ++i) {
      b[i] = c;
      // Draws from the first 2 + n % 5 levels, so n % 5 == 0 blocks hold only alpha 0 and 1.
      b[i].a = levels[(rng.Next() >> 16) % (2 + n % 5)];
    }
    blocks.push_back(b);
  }
  return blocks;
}

uint64_t Fnv1a(uint64_t hash, const uint8_t* bytes, size_t n) {
  // XOR each byte in, then multiply by the 64-bit FNV prime.
  for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

// Every arithmetic step of the encoders shows in their output. The expected hash was computed
// once from the reviewed implementation; a change in any operation, its order, a constant or
// the compiler's treatment of floating point (contraction, x87, fast-math) changes it.
TEST(EncodeBlocks, OutputIsFixedToTheBit) {
  const std::vector<Block> blocks = TestBlocks();
  ASSERT_EQ(blocks.size(), 280u);
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const Format& f : kFormats) {
    for (const Block& b : blocks) {
      // The copy lets the loop check that encoding leaves the caller's pixels untouched.
      const Block copy = b;
      const std::vector<uint8_t> out = Encode(f.encode, b, f.bytes);
      hash = Fnv1a(hash, out.data(), out.size());
      EXPECT_EQ(std::memcmp(&copy, &b, sizeof b), 0) << "input changed";
    }
  }
  // All five formats are hashed in table order, so adding or reordering a format changes the
  // value.
  EXPECT_EQ(hash, 0x5D53F8C64598D083ull) << std::hex << hash;

  // The caller's rounding mode neither changes the output nor is lost.
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    uint64_t again = 0xCBF29CE484222325ull;
    for (const Format& f : kFormats)
      for (const Block& b : blocks) {
        std::vector<uint8_t> out(f.bytes);
        f.encode(out.data(), b.data());
        again = Fnv1a(again, out.data(), out.size());
      }
    // The encoders must hand back the caller's mode. Nearest is restored before the comparison so
    // that later tests run under the default mode.
    EXPECT_EQ(std::fegetround(), mode);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(again, hash) << mode;
  }
}

TEST(EncodeDxt3And5, ColourPartNeverHasFirstEndPointBelowSecond) {
  for (const Block& b : TestBlocks()) {
    for (Encoder e : {EncodeDxt3Block, EncodeDxt5Block}) {
      const std::vector<uint8_t> block = Encode(e, b, 16);
      // DXT3 and DXT5 colour parts must stay in four-colour mode, where index 3 is not black. With
      // equal endpoints the decoder is in three-colour mode, so only index 0 is used.
      EXPECT_GE(C0(block.data() + 8), C1(block.data() + 8));
      if (C0(block.data() + 8) == C1(block.data() + 8)) {
        for (int i = 0; i < 16; ++i) EXPECT_EQ(IndexOf(block.data() + 8, i), 0u);
      }
    }
  }
}

TEST(EncodeDxt5, ModeChoice) {
  // Alphas spread between 0.2 and 0.8, none at 0 or 1: eight values (a0 > a1).
  Block spread;
  // Alphas run from 0.2 to 0.2 + 0.04 × 15 = 0.8.
  for (int i = 0; i < 16; ++i) spread[i] = {0.5f, 0.5f, 0.5f, 0.2f + 0.04f * i};
  std::vector<uint8_t> block = Encode(EncodeDxt5Block, spread, 16);
  EXPECT_GT(block[0], block[1]);
  Block out;
  DecodeDxt5Block(out.data(), block.data());
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[i].a, spread[i].a, 0.05f) << i;

  // With transparent and opaque pixels among them: six values, exact 0 and 1 kept.
  spread[0].a = 0.0f;
  spread[15].a = 1.0f;
  block = Encode(EncodeDxt5Block, spread, 16);
  EXPECT_LE(block[0], block[1]);
  DecodeDxt5Block(out.data(), block.data());
  EXPECT_EQ(out[0].a, 0.0f);
  EXPECT_EQ(out[15].a, 1.0f);
}

// One alpha level strictly between 0 and 1 gives a ramp of no length. Opaque pixels must stay
// opaque and transparent ones transparent instead of all taking the middle level.
TEST(EncodeDxt5, SingleMiddleLevelKeepsOpaqueAndTransparentPixels) {
  const float middle = 128 / 255.0f;
  const struct {
    const char* name;
    float other;
  } cases[] = {{"with opaque", 1.0f}, {"with transparent", 0.0f}};
  for (const auto& c : cases) {
    Block pixels;
    // Every third pixel is at the middle level. Both endpoints must be 128, with the other pixels
    // on fixed index 6 or 7.
    for (int i = 0; i < 16; ++i) pixels[i] = {0.3f, 0.6f, 0.9f, (i % 3 == 0) ? middle : c.other};
    for (Encoder e : {EncodeDxt5Block, EncodeDxt4Block}) {
      const std::vector<uint8_t> block = Encode(e, pixels, 16);
      EXPECT_EQ(block[0], 128) << c.name;
      EXPECT_EQ(block[1], 128) << c.name;
      Block out;
      // DXT4's alpha half has the DXT5 layout, so the DXT5 decoder reads its alpha.
      DecodeDxt5Block(out.data(), block.data());
      for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i].a, pixels[i].a) << c.name << " pixel " << i;
    }
  }
}

TEST(EncodePremultiplied, EncodesThePremultipliedColour) {
  Block straight, premultiplied;
  for (int i = 0; i < 16; ++i) {
    const float a = (i % 4 + 1) * 0.25f;
    // Alpha cycles through 0.25, 0.5, 0.75 and 1 across each row of four.
    straight[i] = {1, i / 15.0f, 0.5f, a};
    premultiplied[i] = {a, i / 15.0f * a, 0.5f * a, a};
  }
  straight[3] = {1, 1, 1, 0.5f};
  premultiplied[3] = {0.5f, 0.5f, 0.5f, 0.5f};
  // Byte equality shows that DXT2 and DXT4 encode what DXT3 and DXT5 would encode for the
  // premultiplied pixels.
  EXPECT_EQ(Encode(EncodeDxt2Block, straight, 16), Encode(EncodeDxt3Block, premultiplied, 16));
  EXPECT_EQ(Encode(EncodeDxt4Block, straight, 16), Encode(EncodeDxt5Block, premultiplied, 16));
}

TEST(EncodeBlocks, OutOfRangeAndNanInputStayInsideTheBlock) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const FloatColor odd[] = {{nan, nan, nan, nan}, {-3, 7, 1e30f, 0.7f}, {1e-40f, -0.0f, 2, -1}};
  Block pixels;
  for (int i = 0; i < 16; ++i) pixels[i] = odd[i % 3];
  for (const Format& f : kFormats) {
    // Eight guard bytes of 0xAB past the block must survive NaN, huge, negative and denormal
    // inputs.
    std::vector<uint8_t> out(f.bytes + 8, 0xAB);
    EXPECT_EQ(f.encode(out.data(), pixels.data()), D3D_OK) << f.name;
    for (size_t i = f.bytes; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAB) << f.name;
  }
}

TEST(FloatToRgb565, ClampsAndRounds) {
  EXPECT_EQ(FloatToRgb565(1, 0, 0), 0xF800u);
  // Red 2 clamps to 31 and green -1 clamps to 0. Blue 0.5 × 31 = 15.5 rounds to 16, giving 0xF810.
  EXPECT_EQ(FloatToRgb565(2, -1, 0.5f), 0xF810u);
  EXPECT_EQ(FloatToRgb565(0, 1, 1), 0x07FFu);
  const FloatColor c = Rgb565ToFloat(0x8410);
  // Decoding and re-encoding 0x8410 must return the same bits.
  EXPECT_EQ(FloatToRgb565(c.r, c.g, c.b), 0x8410u);
}

}  // namespace
}  // namespace vellomir
