#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dxt/bc7_block.h"

namespace vellomir {
namespace {

using Encoder = HRESULT (*)(uint8_t*, const FloatColor*);
struct Profile {
  const char* name;
  Encoder encode;
};
const Profile kProfiles[] = {
    {"fast", EncodeBc7BlockFast}, {"normal", EncodeBc7BlockNormal}, {"high", EncodeBc7BlockHigh}};

using Texels = std::array<uint8_t, 64>;  // R, G, B, A per pixel, raster order

std::array<FloatColor, 16> ToColours(const Texels& t) {
  std::array<FloatColor, 16> c;
  for (int i = 0; i < 16; ++i)
    c[i] = {t[4 * i] / 255.0f, t[4 * i + 1] / 255.0f, t[4 * i + 2] / 255.0f, t[4 * i + 3] / 255.0f};
  return c;
}

Texels RoundTrip(Encoder encode, const Texels& in) {
  const std::array<FloatColor, 16> colours = ToColours(in);
  uint8_t block[16];
  EXPECT_EQ(encode(block, colours.data()), D3D_OK);
  Texels out;
  DecodeBc7BlockBytes(out.data(), block);
  return out;
}

uint32_t SquaredError(const Texels& a, const Texels& b) {
  uint32_t sum = 0;
  for (int k = 0; k < 64; ++k) sum += static_cast<uint32_t>((a[k] - b[k]) * (a[k] - b[k]));
  return sum;
}

int LargestError(const Texels& a, const Texels& b) {
  int worst = 0;
  for (int k = 0; k < 64; ++k) worst = std::max(worst, std::abs(a[k] - b[k]));
  return worst;
}

Texels Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Texels t;
  for (int i = 0; i < 16; ++i) t[4 * i] = r, t[4 * i + 1] = g, t[4 * i + 2] = b, t[4 * i + 3] = a;
  return t;
}

TEST(EncodeBc7, FlatColoursAreExact) {
  const Texels colours[] = {Fill(0, 0, 0, 255),       Fill(255, 255, 255, 255), Fill(1, 2, 3, 255),
                            Fill(254, 127, 128, 255), Fill(37, 200, 91, 0),     Fill(0, 0, 0, 0),
                            Fill(255, 0, 255, 1),     Fill(129, 64, 253, 128)};
  for (const Profile& p : kProfiles)
    for (const Texels& c : colours) {
      const Texels out = RoundTrip(p.encode, c);
      EXPECT_EQ(SquaredError(out, c), 0u)
          << p.name << " colour " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << ","
          << int(c[3]) << " came back " << int(out[0]) << "," << int(out[1]) << "," << int(out[2])
          << "," << int(out[3]);
    }
}

// Blocks whose best encoding is known to be (nearly) lossless: two flat colours split along a
// partition's shape, a gradient on a line, a hard alpha edge over one colour. The bound is the
// largest channel error allowed per profile (fast, normal, high); a one-step error comes from
// the 8-bit rounding of the interpolation weights (21/64 of 255 is 84, not 85). Fast has no
// three-subset mode, hence its wider bound on three bands.
struct Fixture {
  const char* name;
  Texels texels;
  int bound[3];
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> f;
  Texels halves, ramp, alphaEdge, threeBands;
  for (int i = 0; i < 16; ++i) {
    const int x = i % 4, y = i / 4;
    const bool right = x >= 2;
    const uint8_t h[4] = {uint8_t(right ? 200 : 20), uint8_t(right ? 40 : 180),
                          uint8_t(right ? 10 : 90), 255};
    std::memcpy(&halves[4 * i], h, 4);
    const uint8_t r[4] = {uint8_t(85 * x), uint8_t(255 - 85 * x), uint8_t(60 + 20 * x), 255};
    std::memcpy(&ramp[4 * i], r, 4);
    const uint8_t a[4] = {90, 160, 30, uint8_t(y >= 2 ? 255 : 0)};
    std::memcpy(&alphaEdge[4 * i], a, 4);
    const uint8_t b[4] = {uint8_t(x == 0   ? 250
                                  : x == 1 ? 10
                                           : 120),
                          uint8_t(x == 0   ? 30
                                  : x == 1 ? 240
                                           : 120),
                          uint8_t(x == 0 ? 30 : 10), 255};
    std::memcpy(&threeBands[4 * i], b, 4);
  }
  f.push_back({"two colours in halves", halves, {1, 1, 1}});
  f.push_back({"ramp on a line", ramp, {2, 1, 1}});
  f.push_back({"alpha edge", alphaEdge, {1, 1, 1}});
  f.push_back({"three flat bands", threeBands, {12, 3, 3}});
  return f;
}

TEST(EncodeBc7, KnownBlocksComeBackNearlyExact) {
  for (int p = 0; p < 3; ++p)
    for (const Fixture& f : Fixtures())
      EXPECT_LE(LargestError(RoundTrip(kProfiles[p].encode, f.texels), f.texels), f.bound[p])
          << kProfiles[p].name << ": " << f.name;
}

// Blocks that make an encoder choose: noise, edges through noise, several colours, alpha
// that follows or ignores the colour.
std::vector<Texels> HardBlocks() {
  std::vector<Texels> blocks;
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state >> 24);
  };
  for (int kind = 0; kind < 6; ++kind)
    for (int n = 0; n < 12; ++n) {
      Texels t;
      const uint8_t base[2][4] = {{next(), next(), next(), next()},
                                  {next(), next(), next(), next()}};
      for (int i = 0; i < 16; ++i) {
        const int x = i % 4, y = i / 4;
        const int side = (x + y + n) % 4 < 2 ? 0 : 1;
        for (int c = 0; c < 4; ++c) {
          int v;
          switch (kind) {
            case 0: v = next(); break;                                           // noise
            case 1: v = base[side][c] + (next() & 15) - 8; break;                // noisy edge
            case 2: v = base[(x * y + n) % 2][c] + (c == 1 ? 8 * x : 0); break;  // two tones
            case 3: v = base[0][c] + (base[1][c] - base[0][c]) * (x + 2 * y) / 9; break;  // ramp
            case 4: v = c == 3 ? next() : base[side][c]; break;                    // noisy alpha
            default: v = (c == 3 ? 255 : base[0][c] + (next() & 31) - 16); break;  // grain
          }
          t[4 * i + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
      }
      blocks.push_back(t);
    }
  return blocks;
}

TEST(EncodeBc7, SlowerProfilesAreNeverWorseThanFast) {
  int block = 0;
  for (const Texels& t : HardBlocks()) {
    const uint32_t fast = SquaredError(RoundTrip(EncodeBc7BlockFast, t), t);
    const uint32_t normal = SquaredError(RoundTrip(EncodeBc7BlockNormal, t), t);
    const uint32_t high = SquaredError(RoundTrip(EncodeBc7BlockHigh, t), t);
    EXPECT_LE(normal, fast) << "block " << block;
    EXPECT_LE(high, fast) << "block " << block;
    ++block;
  }
}

TEST(EncodeBc7, ChannelsOutsideTheUnitRangeAreClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::array<FloatColor, 16> wild;
  Texels clamped;
  for (int i = 0; i < 16; ++i) {
    wild[i] = {i % 2 ? 7.5f : -3.0f, i % 3 ? nan : 0.5f, i % 5 ? -0.0f : 1e30f, 2.0f};
    const uint8_t c[4] = {uint8_t(i % 2 ? 255 : 0), uint8_t(i % 3 ? 0 : 128),
                          uint8_t(i % 5 ? 0 : 255), 255};
    std::memcpy(&clamped[4 * i], c, 4);
  }
  for (const Profile& p : kProfiles) {
    uint8_t fromWild[16], fromClamped[16];
    const std::array<FloatColor, 16> tame = ToColours(clamped);
    ASSERT_EQ(p.encode(fromWild, wild.data()), D3D_OK);
    ASSERT_EQ(p.encode(fromClamped, tame.data()), D3D_OK);
    EXPECT_EQ(std::memcmp(fromWild, fromClamped, 16), 0) << p.name;
  }
}

// The encoders' output, bit for bit, over a fixed set of blocks. A change here means a
// change of encoded files: deliberate (new search) or a compiler or flag that reorders the
// arithmetic.
TEST(EncodeBc7, OutputIsPinned) {
  const uint64_t pinned[3] = {0x2d3bf66a2d448b12ull, 0xd6a204561d28327dull, 0xe2ca227d19edd015ull};
  std::vector<Texels> blocks = HardBlocks();
  for (const Fixture& f : Fixtures()) blocks.push_back(f.texels);
  for (int p = 0; p < 3; ++p) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const Texels& t : blocks) {
      std::array<FloatColor, 16> colours = ToColours(t);
      // Values between the 8-bit steps, so the rounding of the input is pinned too.
      for (int i = 0; i < 16; ++i) colours[i].g = colours[i].g * 0.9973f + 0.0011f;
      uint8_t block[16];
      kProfiles[p].encode(block, colours.data());
      for (uint8_t byte : block) hash = (hash ^ byte) * 1099511628211ull;
    }
    EXPECT_EQ(hash, pinned[p]) << kProfiles[p].name << " 0x" << std::hex << hash;
  }
}

}  // namespace
}  // namespace vellomir
