/*
 * Measures the DXT1 to DXT5 block encoders' Exact, Normal and High variants by decoding their
 * blocks and summing squared 8-bit errors against the input, with premultiplied formats compared
 * against premultiplied input. HardBlocks supplies a fixed table of awkward patterns, gradients
 * and seeded noise that most tests share. The tests check that Normal and High never lose to Exact
 * on any block, that DXT1 totals match or beat stb_dxt and libsquish, that DXT1 three-colour mode
 * and DXT5 alpha end points are chosen optimally, and that DXT3 alpha rounds to the nearest step.
 * Further tests check that a blit encodes with the destination's quality, and that the output
 * bytes match pinned hashes under every rounding mode.
 */
#include "dxt/dxt_quality.h"

#include <gtest/gtest.h>
#include <squish.h>
#include <stb/stb_dxt.h>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "blit/blit.h"
#include "dxt/dxt_block.h"
#include "pixel/pixel_codec.h"

namespace vellomir {
namespace {

using Block = std::array<FloatColor, 16>;
using Encode = HRESULT (*)(uint8_t*, const FloatColor*);
using Decode = HRESULT (*)(FloatColor*, const uint8_t*);

struct Format {
  const char* name;
  size_t bytes;
  Encode exact, normal, high;
  Decode decode;  // for DXT2/DXT4 the straight decoder: errors are measured premultiplied
  // When set, Error multiplies the expected colour by its alpha before comparing, because those
  // encoders store premultiplied colour.
  bool premultiplied;
};

// Tests index this table directly: entry 0 is DXT1 and entry 4 is DXT5.
const Format kFormats[] = {
    {"DXT1", 8, EncodeDxt1Block, EncodeDxt1BlockNormal, EncodeDxt1BlockHigh, DecodeDxt1Block,
     false},
    {"DXT2", 16, EncodeDxt2Block, EncodeDxt2BlockNormal, EncodeDxt2BlockHigh, DecodeDxt3Block,
     true},
    {"DXT3", 16, EncodeDxt3Block, EncodeDxt3BlockNormal, EncodeDxt3BlockHigh, DecodeDxt3Block,
     false},
    {"DXT4", 16, EncodeDxt4Block, EncodeDxt4BlockNormal, EncodeDxt4BlockHigh, DecodeDxt5Block,
     true},
    {"DXT5", 16, EncodeDxt5Block, EncodeDxt5BlockNormal, EncodeDxt5BlockHigh, DecodeDxt5Block,
     false},
};

// What a user reads back in 8 bits.
int To8(float v) {
  // Clamps to [0, 1] and rounds half up; NaN fails v > 0 and reads as 0. For example, 0.5 gives
  // 127.5 + 0.5, which becomes 128.
  return static_cast<int>((v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) * 255.0f + 0.5f);
}

// Squared 8-bit error, red, green, blue and alpha, of `block` decoded against `in`.
int64_t Error(const Format& f, const uint8_t* block, const Block& in) {
  FloatColor out[16];
  f.decode(out, block);
  int64_t sum = 0;
  for (int i = 0; i < 16; ++i) {
    FloatColor want = in[i];
    if (f.premultiplied) want = {want.r * want.a, want.g * want.a, want.b * want.a, want.a};
    const int d[4] = {To8(out[i].r) - To8(want.r), To8(out[i].g) - To8(want.g),
                      To8(out[i].b) - To8(want.b), To8(out[i].a) - To8(want.a)};
    // There are 64 squared differences, so one block's error is at most 64 × 255² = 4,161,600.
    for (int v : d) sum += v * v;
  }
  return sum;
}

int64_t EncodedError(const Format& f, Encode encode, const Block& in) {
  uint8_t block[16] = {};
  encode(block, in.data());
  return Error(f, block, in);
}

Block Pattern(FloatColor a, FloatColor b, uint16_t mask) {
  Block out;
  // Texel i lies in row i >> 2 and column i & 3; a set bit i selects b.
  for (int i = 0; i < 16; ++i) out[i] = (mask >> i & 1) ? b : a;
  return out;
}

Block Gradient(FloatColor from, FloatColor to, int dx, int dy) {
  Block out;
  for (int i = 0; i < 16; ++i) {
    // For dx = 1 and dy = 0, t is column/3; for dx = dy = 1, t is (column + row)/6, which reaches
    // 1 at texel 15. Both zero would divide by zero.
    const float t =
        static_cast<float>((i & 3) * dx + (i >> 2) * dy) / static_cast<float>(3 * (dx + dy));
    out[i] = {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
              from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
  }
  return out;
}

struct Named {
  std::string name;
  Block block;
};

// Blocks that trouble a block encoder: two colours, near colours, gradients, black beside
// colour, alpha edges and ramps, flat colours between the 5:6:5 steps.
std::vector<Named> HardBlocks() {
  const FloatColor black{0, 0, 0, 1}, white{1, 1, 1, 1}, red{1, 0, 0, 1}, blue{0, 0, 1, 1},
      orange{1, 0.55f, 0.1f, 1}, teal{0.1f, 0.6f, 0.55f, 1}, gray{0.5f, 0.5f, 0.5f, 1},
      clear{0.3f, 0.7f, 0.2f, 0}, half{0.9f, 0.2f, 0.4f, 0.5f};
  std::vector<Named> v = {
      {"black/white checker", Pattern(black, white, 0xA5A5)},
      {"red/blue halves", Pattern(red, blue, 0xFF00)},
      {"one red pixel on black", Pattern(black, red, 0x0020)},
      {"near grays", Pattern({0.50f, 0.50f, 0.50f, 1}, {0.52f, 0.52f, 0.52f, 1}, 0x3C3C)},
      {"black with orange and teal",
       [&] {
         Block b = Pattern(black, orange, 0x0F0F);
         // Mask 0x0F0F makes rows 0 and 2 orange, so texel 10 was orange and texel 15 black before
         // both become teal.
         b[15] = b[10] = teal;
         return b;
       }()},
      {"black with one colour", Pattern(black, teal, 0x6666)},
      {"gray ramp across", Gradient(black, white, 1, 0)},
      {"colour ramp diagonal", Gradient(orange, blue, 1, 1)},
      {"short ramp", Gradient(gray, {0.55f, 0.52f, 0.5f, 1}, 0, 1)},
      {"three colours: ends and middle",
       [&] {
         Block b = Pattern(black, red, 0xF000);
         // Row 3 is red (mask 0xF000), row 1 becomes 128/255 red, and rows 0 and 2 stay black.
         for (int i = 4; i < 8; ++i) b[i] = {128 / 255.0f, 0, 0, 1};
         return b;
       }()},
      {"flat between steps", Pattern({0.51f, 0.23f, 0.77f, 1}, {0.51f, 0.23f, 0.77f, 1}, 0)},
      {"alpha edge", Pattern(clear, orange, 0x00FF)},
      {"alpha edge, same colour", Pattern({0.3f, 0.7f, 0.2f, 0}, {0.3f, 0.7f, 0.2f, 1}, 0x0F0F)},
      {"alpha ramp", Gradient({0.2f, 0.4f, 0.6f, 0}, {0.2f, 0.4f, 0.6f, 1}, 1, 1)},
      {"half alpha and opaque", Pattern(half, teal, 0x8421)},
      {"alpha near one half",
       Pattern({0.5f, 0.5f, 0.5f, 0.49f}, {0.5f, 0.5f, 0.5f, 0.51f}, 0x5555)},
  };
  // A fixed seed makes the noise blocks identical on every run; the hashes pinned in
  // OutputIsFixedToTheBit depend on them.
  uint32_t seed = 12345;
  auto unit = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int n = 0; n < 24; ++n) {
    Block b;
    // Only n divisible by 3 (eight of the 24 blocks) get random alpha.
    for (FloatColor& c : b) c = {unit(), unit(), unit(), n % 3 ? 1.0f : unit()};
    v.push_back({"noise " + std::to_string(n), b});
  }
  return v;
}

TEST(EncodeQuality, NeverWorseThanExactOnHardBlocks) {
  for (const Named& n : HardBlocks())
    for (const Format& f : kFormats) {
      // Exact is the baseline, and EXPECT_LE lets ties pass.
      const int64_t exact = EncodedError(f, f.exact, n.block);
      EXPECT_LE(EncodedError(f, f.normal, n.block), exact) << f.name << " normal: " << n.name;
      EXPECT_LE(EncodedError(f, f.high, n.block), exact) << f.name << " high: " << n.name;
    }
}

// The peers as oracles: over the table, normal leaves no more error than stb_dxt's high
// quality mode and high no more than libsquish's cluster fit (colour only, opaque DXT1).
TEST(EncodeQuality, AtLeastAsGoodAsPeersOverTheTable) {
  // The comparison is on totals over the whole table, so one block may lose to a peer as long as
  // the sums hold.
  int64_t normal = 0, high = 0, stb = 0, squish = 0;
  for (const Named& n : HardBlocks()) {
    Block opaque = n.block;
    // Alpha is forced to 1 so that every encoder, the peers included, codes the same opaque
    // colours.
    for (FloatColor& c : opaque) c.a = 1.0f;
    uint8_t rgba[64], block[8];
    for (int i = 0; i < 16; ++i) {
      rgba[4 * i] = static_cast<uint8_t>(To8(opaque[i].r));
      rgba[4 * i + 1] = static_cast<uint8_t>(To8(opaque[i].g));
      rgba[4 * i + 2] = static_cast<uint8_t>(To8(opaque[i].b));
      rgba[4 * i + 3] = 255;
    }
    normal += EncodedError(kFormats[0], EncodeDxt1BlockNormal, opaque);
    high += EncodedError(kFormats[0], EncodeDxt1BlockHigh, opaque);
    // The alpha argument 0 asks stb_dxt for a colour-only DXT1 block.
    stb_compress_dxt_block(block, rgba, 0, STB_DXT_HIGHQUAL);
    // The peers' blocks go through DecodeDxt1Block and Error just like ours, so all four totals
    // are measured the same way.
    stb += Error(kFormats[0], block, opaque);
    squish::Compress(rgba, block, squish::kDxt1 | squish::kColourClusterFit);
    squish += Error(kFormats[0], block, opaque);
  }
  EXPECT_LE(normal, stb);
  EXPECT_LE(high, squish);
}

// Two colours and their exact midpoint: only the three-colour mode holds all three. DXT1
// takes it (never the transparent index for an opaque pixel); the four-colour-only formats
// must not.
TEST(EncodeQuality, ThreeColourModeWhereItWins) {
  // Row 0 is black, row 3 is red, and rows 1 and 2 are the 128/255 red midpoint.
  Block b = Pattern({0, 0, 0, 1}, {1, 0, 0, 1}, 0xF000);
  for (int i = 4; i < 12; ++i) b[i] = {128 / 255.0f, 0, 0, 1};
  for (Encode e : {EncodeDxt1BlockNormal, EncodeDxt1BlockHigh}) {
    uint8_t block[8];
    e(block, b.data());
    // End points are little-endian 16-bit values; c0 <= c1 is what selects DXT1's three-colour
    // mode.
    const uint32_t c0 = block[0] | block[1] << 8, c1 = block[2] | block[3] << 8;
    EXPECT_LE(c0, c1);
    EXPECT_EQ(Error(kFormats[0], block, b), 0);
  }
  for (Encode e : {EncodeDxt5BlockNormal, EncodeDxt5BlockHigh, EncodeDxt3BlockHigh}) {
    uint8_t block[16];
    e(block, b.data());
    // In DXT3 and DXT5 the colour half starts at byte 8. Any c0 > c1 passes, and so do all-zero
    // indices, since every texel then decodes to c0 whatever the order.
    const uint32_t c0 = block[8] | block[9] << 8, c1 = block[10] | block[11] << 8;
    uint32_t indices;
    std::memcpy(&indices, block + 12, 4);
    EXPECT_TRUE(c0 > c1 || indices == 0) << c0 << " " << c1 << " " << indices;
  }
  // Opaque DXT1 blocks decode opaque everywhere, whichever mode they take.
  for (const Named& n : HardBlocks()) {
    Block opaque = n.block;
    for (FloatColor& c : opaque) c.a = 1.0f;
    for (Encode e : {EncodeDxt1BlockNormal, EncodeDxt1BlockHigh}) {
      uint8_t block[8];
      FloatColor out[16];
      e(block, opaque.data());
      DecodeDxt1Block(out, block);
      // Alpha must come back exactly 1, so the transparent index of three-colour mode is never
      // given to an opaque texel.
      for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i].a, 1.0f) << n.name << " pixel " << i;
    }
  }
}

// The least alpha error any end point pair can give, by trying all 65536 of them through the
// decoder itself.
int64_t BestAlphaError(const std::array<int, 16>& alpha) {
  int64_t best = std::numeric_limits<int64_t>::max();
  uint8_t block[16] = {};
  block[2] = 0x88;  // pixel k of 0-7 takes index k: 0, 1, ..., 7
  block[3] = 0xC6;
  block[4] = 0xFA;
  FloatColor out[16];
  // Tries all 65,536 (a0, a1) pairs, so both orderings and thus both of DXT5's interpolation modes
  // are covered; only decoded texels 0 to 7 are read.
  for (int a0 = 0; a0 < 256; ++a0)
    for (int a1 = 0; a1 < 256; ++a1) {
      block[0] = static_cast<uint8_t>(a0);
      block[1] = static_cast<uint8_t>(a1);
      DecodeDxt5Block(out, block);
      int64_t sum = 0;
      for (int v : alpha) {
        int64_t nearest = std::numeric_limits<int64_t>::max();
        for (int k = 0; k < 8; ++k) {
          const int64_t d = To8(out[k].a) - v;
          nearest = std::min(nearest, d * d);
        }
        sum += nearest;
      }
      best = std::min(best, sum);
    }
  return best;
}

TEST(EncodeQuality, Dxt5AlphaEndPointsAreTheBestPair) {
  // Two levels, levels at the extremes plus one between, three uneven levels, a narrow ramp, and a
  // spread mix.
  const std::array<int, 16> cases[] = {
      {37, 37, 200, 200, 37, 200, 37, 200, 37, 37, 37, 37, 200, 200, 200, 200},
      {0, 255, 90, 90, 0, 255, 90, 0, 255, 0, 0, 0, 255, 255, 90, 90},
      {10, 20, 200, 10, 20, 200, 10, 20, 200, 10, 20, 200, 10, 20, 200, 200},
      {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115},
      {0, 60, 61, 255, 0, 60, 61, 255, 0, 60, 61, 255, 30, 30, 30, 30},
  };
  for (const auto& alpha : cases) {
    Block b;
    for (int i = 0; i < 16; ++i) b[i] = {0.5f, 0.5f, 0.5f, alpha[i] / 255.0f};
    uint8_t block[16];
    EncodeDxt5BlockHigh(block, b.data());
    FloatColor out[16];
    DecodeDxt5Block(out, block);
    int64_t error = 0;
    for (int i = 0; i < 16; ++i) error += (To8(out[i].a) - alpha[i]) * (To8(out[i].a) - alpha[i]);
    // Exact equality: the High encoder must reach the optimum over all pairs, not merely come
    // close.
    EXPECT_EQ(error, BestAlphaError(alpha)) << alpha[0] << " " << alpha[1] << " " << alpha[2];
  }
}

TEST(EncodeQuality, ExplicitAlphaTakesTheNearestStep) {
  for (int v = 0; v < 256; ++v) {
    const Block b = Pattern({0.2f, 0.4f, 0.6f, v / 255.0f}, {0.2f, 0.4f, 0.6f, v / 255.0f}, 0);
    for (Encode e : {EncodeDxt3BlockNormal, EncodeDxt3BlockHigh}) {
      uint8_t block[16];
      e(block, b.data());
      FloatColor out[16];
      DecodeDxt3Block(out, block);
      // DXT3 stores 4-bit alpha in steps of 17. For example, v = 8 gives 16/17 = 0, so the nearest
      // step is 0, while v = 9 gives 17/17 = 1, so it is 17.
      const int nearest = (v + 8) / 17 * 17;
      // ASSERT stops at the first mismatching level, rather than reporting all 16 texels for each
      // of 256 values.
      for (int i = 0; i < 16; ++i) ASSERT_EQ(To8(out[i].a), nearest) << v;
    }
  }
}

// A blit into a block format writes with the encoder of the destination's quality; Fast is
// Normal for these formats, and a description that says nothing writes Exact.
TEST(EncodeQuality, BlitWritesWithTheDestinationsQuality) {
  std::array<uint8_t, 8 * 8 * 4> argb;
  uint32_t seed = 99;
  for (size_t i = 0; i < argb.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    // In A8R8G8B8 memory, byte 3 of each pixel is alpha, and i / 32 is the row: odd rows are
    // opaque and even rows have random alpha.
    argb[i] = static_cast<uint8_t>(i % 4 == 3 ? ((i / 32) % 2 ? 255 : seed >> 24) : seed >> 24);
  }
  ImageDesc source{};
  source.bits = argb.data();
  source.format = D3DFMT_A8R8G8B8;
  source.rowPitch = 32;
  source.bounds = {0, 0, 8, 8, 0, 1};
  source.region = source.bounds;
  // The texels the encoders see, as the source's codec decodes them, block by block.
  Block texels[4];
  {
    // The expected blocks are encoded from these decoded floats, so the comparison uses the same
    // texel values that the source's codec produces.
    std::unique_ptr<PixelCodec> codec = CreatePixelCodec(source);
    ASSERT_NE(codec, nullptr);
    FloatColor row[8];
    for (uint32_t y = 0; y < 8; ++y) {
      codec->DecodeRow(y, 0, row);
      // 2 × 2 blocks are numbered in row order as (y/4)*2 + x/4; within a block, texels are
      // ordered as (y&3)*4 + (x&3).
      for (uint32_t x = 0; x < 8; ++x) texels[(y / 4) * 2 + x / 4][(y & 3) * 4 + (x & 3)] = row[x];
    }
  }
  for (const Format& f : {kFormats[0], kFormats[4]}) {
    // Indexed by the quality value itself, so the loop relies on EncodeExact through EncodeHigh
    // being 0 to 3 in the order Exact, Fast, Normal, High.
    const Encode expected[4] = {f.exact, f.normal, f.normal, f.high};
    for (uint32_t quality = EncodeExact; quality <= EncodeHigh; ++quality) {
      // Filled with 0xCD so that any block the blit did not write fails the comparison.
      std::vector<uint8_t> written(4 * f.bytes, 0xCD);
      ImageDesc destination{};
      destination.bits = written.data();
      destination.format = f.name[3] == '1' ? D3DFMT_DXT1 : D3DFMT_DXT5;
      // An 8-pixel row holds two blocks.
      destination.rowPitch = static_cast<uint32_t>(2 * f.bytes);
      destination.bounds = {0, 0, 8, 8, 0, 1};
      destination.region = destination.bounds;
      destination.quality = quality;
      ASSERT_EQ(Blit(destination, source, FilterNone), D3D_OK);
      for (int b = 0; b < 4; ++b) {
        uint8_t want[16];
        expected[quality](want, texels[b].data());
        EXPECT_EQ(std::memcmp(want, &written[b * f.bytes], f.bytes), 0)
            << f.name << " quality " << quality << " block " << b;
      }
    }
  }
}

uint64_t Fnv1a(uint64_t hash, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

// Hashes format by format, and each format over every block, into one running value.
uint64_t HashAll(bool high, const std::vector<Block>& blocks) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const Format& f : kFormats)
    for (const Block& b : blocks) {
      uint8_t out[16] = {};
      (high ? f.high : f.normal)(out, b.data());
      hash = Fnv1a(hash, out, f.bytes);
    }
  return hash;
}

// Every step of the searches shows in the bytes. The expected hashes were computed once from
// the reviewed encoders; a changed operation, order, table or compiler treatment of floating
// point changes them, and so would the caller's rounding mode if it leaked in.
TEST(EncodeQuality, OutputIsFixedToTheBit) {
  std::vector<Block> blocks;
  for (const Named& n : HardBlocks()) blocks.push_back(n.block);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Adds a block of NaN, infinities and out-of-range values, so its bytes are pinned too.
  blocks.push_back(Pattern({nan, -1.0f, 2.0f, nan}, {inf, 0.5f, -inf, 0.7f}, 0x1234));
  // Kept to check that no encoder writes through its input pointer.
  const Block copy = blocks.back();
  const uint64_t normal = HashAll(false, blocks), high = HashAll(true, blocks);
  EXPECT_EQ(std::memcmp(&copy, &blocks.back(), sizeof copy), 0) << "input changed";
  EXPECT_EQ(normal, 0x5aca143b319aac61ull) << std::hex << normal;
  EXPECT_EQ(high, 0xb2190d35126113bfull) << std::hex << high;
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    const uint64_t n = HashAll(false, blocks), h = HashAll(true, blocks);
    // The encoders must leave the caller's rounding mode exactly as they found it.
    EXPECT_EQ(std::fegetround(), mode);
    // Restored before the hash checks and the next mode, so that a failure does not leave later
    // tests running in a directed mode.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(n, normal) << mode;
    EXPECT_EQ(h, high) << mode;
  }
}

}  // namespace
}  // namespace vellomir
