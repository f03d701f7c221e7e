// The BC encoders' bytes pinned by a hash. This file is built twice: into dxt_tests against the
// library, and into dxt_portable_tests with the encoders compiled without their vector paths.
// Both must give the expected hash: the vector and portable paths are the same arithmetic.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dxt/bc45_block.h"
#include "dxt/bc6h_block.h"

namespace vellomir {
namespace {

using Encoder = HRESULT (*)(uint8_t*, const FloatColor*);

struct Block {
  FloatColor texel[16];
};

uint32_t Next(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

// Blocks of many kinds, in any range: ramps, noise, fractions between byte steps, values at
// and beyond the extremes, NaN.
std::vector<Block> TestBlocks() {
  std::vector<Block> blocks;
  uint32_t state = 99;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int n = 0; n < 400; ++n) {
    Block b;
    const float centre = static_cast<float>(Next(&state) % 2001) / 1000.0f - 1.0f;
    const float amplitude = static_cast<float>(Next(&state) % 1000) / 1000.0f * (n % 3 + 1) / 3;
    for (int i = 0; i < 16; ++i) {
      float r = centre, g = -centre;
      switch (n % 5) {
        case 0: r += amplitude * static_cast<float>(i) / 15.0f; break;
        case 1: r += amplitude * (static_cast<float>(Next(&state) % 1001) / 1000.0f - 0.5f); break;
        case 2: r = static_cast<float>(Next(&state) % 4) / 3.0f; break;  // steps and extremes
        case 3: r = (i & 1) ? 1.5f : -0.25f; break;
        default: r = static_cast<float>(Next(&state) % 100000) / 99999.0f; break;
      }
      g += amplitude * static_cast<float>(i % 4) / 3.0f;
      if (n % 7 == 1) {  // beyond 1 for the half-float formats
        r *= 300.0f;
        g *= 0.001f;
      }
      if (n == 7 && i == 3) r = nan;
      b.texel[i] = {r, g, 0.5f, 1.0f};
    }
    blocks.push_back(b);
  }
  return blocks;
}

uint64_t Fnv1a(uint64_t hash, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

struct Format {
  Encoder encode;
  size_t bytes;
};

const Format kFormats[] = {
    {EncodeBc4UBlockFast, 8},  {EncodeBc4UBlock, 8},   {EncodeBc4UBlockHigh, 8},
    {EncodeBc4SBlockFast, 8},  {EncodeBc4SBlock, 8},   {EncodeBc4SBlockHigh, 8},
    {EncodeBc5UBlockFast, 16}, {EncodeBc5UBlock, 16},  {EncodeBc5UBlockHigh, 16},
    {EncodeBc5SBlockFast, 16}, {EncodeBc5SBlock, 16},  {EncodeBc5SBlockHigh, 16},
    {EncodeBc6hUBlock, 16},    {EncodeBc6hSBlock, 16},
};

uint64_t HashAll(const std::vector<Block>& blocks) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const Format& f : kFormats)
    for (const Block& b : blocks) {
      uint8_t out[16] = {};
      f.encode(out, b.texel);
      hash = Fnv1a(hash, out, f.bytes);
    }
  return hash;
}

// The expected hash was computed once from the reviewed encoders; any change to their
// arithmetic, their search or a compiler's treatment of it shows here.
TEST(BcEncodeBlocks, OutputIsFixedToTheBit) {
  const std::vector<Block> blocks = TestBlocks();
  const uint64_t hash = HashAll(blocks);
  EXPECT_EQ(hash, 0xCEE7B512493CC6FDull) << std::hex << hash;
  // The caller's rounding mode changes nothing and is kept.
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    const uint64_t again = HashAll(blocks);
    EXPECT_EQ(std::fegetround(), mode);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(again, hash) << mode;
  }
}

}  // namespace
}  // namespace vellomir
