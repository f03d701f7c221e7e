// The encoders' bytes on inputs beyond the reviewed [0, 1] set: values a photograph gives
// (8-bit steps), hostile floats (NaN, infinities, out of range, denormals), flat, two-colour
// and nearly flat blocks. Each family's hash was taken from the scalar implementation before
// any of its arithmetic was rearranged; a faster encoder must reproduce every byte.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "dxt/dxt_block.h"

namespace vellomir {
namespace {

using Block = std::array<FloatColor, 16>;

// Xorshift generator with shifts 13, 17 and 5; a zero state would stay zero forever, so the seed
// must be nonzero. Every pinned hash depends on this exact stream.
struct Rng {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  // Keeps the top 24 bits, so the result is a multiple of 2^-24 in [0, 1) and exactly
  // representable as a float; for example, Next() >> 8 = 8388608 gives 0.5.
  float Unit() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
  // Keeps the top 8 bits, giving k times 1/255 for k from 0 to 255: the levels an 8-bit source
  // produces.
  float Byte() { return static_cast<float>(Next() >> 24) * (1.0f / 255.0f); }
};

// Floats no encoder may trip over.
float Hostile(Rng& rng) {
  // NaN, both infinities, negative zero, finite values outside [0, 1], denormals and the largest
  // finite float.
  const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          -0.0f,
                          -1.5f,
                          2.5f,
                          1e30f,
                          -1e30f,
                          std::numeric_limits<float>::denorm_min(),
                          std::bit_cast<float>(0x00400000u),
                          std::numeric_limits<float>::max(),
                          0.5f};
  // The pick is taken modulo the table size, so adding or reordering an entry changes the values
  // every family draws and with them all pinned hashes.
  return values[rng.Next() % std::size(values)];
}

using Family = Block (*)(Rng&, int);

// A random 8-bit base colour, with each channel offset by up to half of a spread of at most
// 63/255; alpha is 1 unless Next() % 4 is zero, roughly one texel in four.
Block PhotoLike(Rng& rng, int) {  // 8-bit samples near one colour, as neighbouring texels are
  Block b;
  const float r = rng.Byte(), g = rng.Byte(), bl = rng.Byte();
  // For example, Next() % 64 = 40 gives a spread of 40/255, so the offsets stay within about
  // ±20/255 of the base.
  const float spread = static_cast<float>(rng.Next() % 64) / 255.0f;
  for (FloatColor& c : b)
    c = {r + (rng.Byte() - 0.5f) * spread, g + (rng.Byte() - 0.5f) * spread,
         bl + (rng.Byte() - 0.5f) * spread, rng.Next() % 4 ? 1.0f : rng.Byte()};
  // Alpha is left alone, since it is already 1 or a Byte() level; only the colour channels can
  // have drifted off the 8-bit grid.
  for (FloatColor& c : b) {  // back onto 8-bit steps, clamped as a reader would give them
    float* ch[3] = {&c.r, &c.g, &c.b};
    for (float* v : ch) {
      // Clamp first, then round half up by truncating x * 255 + 0.5: 0.3 gives 76.5 + 0.5 = 77, so
      // the channel becomes 77/255.
      const float x = *v < 0.0f ? 0.0f : *v > 1.0f ? 1.0f : *v;
      *v = static_cast<float>(static_cast<int>(x * 255.0f + 0.5f)) * (1.0f / 255.0f);
    }
  }
  return b;
}

// Each colour channel is replaced by a hostile value with probability about one in three; alpha
// can be replaced only for odd n, so even n keeps alpha in [0, 1).
Block HostileMix(Rng& rng, int n) {  // some channels hostile, the rest ordinary
  Block b;
  for (FloatColor& c : b) {
    c = {rng.Unit(), rng.Unit(), rng.Unit(), rng.Unit()};
    if (rng.Next() % 3 == 0) c.r = Hostile(rng);
    if (rng.Next() % 3 == 0) c.g = Hostile(rng);
    if (rng.Next() % 3 == 0) c.b = Hostile(rng);
    // The && short-circuits, so for even n no number is drawn for alpha, and the stream advances
    // differently from odd n.
    if (n % 2 && rng.Next() % 3 == 0) c.a = Hostile(rng);
  }
  return b;
}

// Colour channels fall in [-2, 4) and alpha in [-1, 2); no NaN or infinity ever appears.
Block OutOfRange(Rng& rng, int) {  // HDR-like values and negatives, finite
  Block b;
  for (FloatColor& c : b)
    c = {rng.Unit() * 6.0f - 2.0f, rng.Unit() * 6.0f - 2.0f, rng.Unit() * 6.0f - 2.0f,
         rng.Unit() * 3.0f - 1.0f};
  return b;
}

// When n is a multiple of 3, both colours get a random alpha; otherwise both are opaque. The two
// colours may come out equal.
Block TwoColour(Rng& rng, int n) {  // two colours in a pattern, alpha 1 or both levels
  const FloatColor a{rng.Byte(), rng.Byte(), rng.Byte(), n % 3 ? 1.0f : rng.Byte()};
  const FloatColor c{rng.Byte(), rng.Byte(), rng.Byte(), n % 3 ? 1.0f : rng.Byte()};
  const uint32_t pattern = rng.Next();
  Block b;
  // Only the low 16 bits of the pattern are used: bit i picks a for texel i, and c otherwise.
  for (int i = 0; i < 16; ++i) b[i] = (pattern >> i) & 1 ? a : c;
  return b;
}

Block NearlyFlat(Rng& rng, int n) {  // differences near the refinement thresholds
  const float base[3] = {rng.Unit(), rng.Unit(), rng.Unit()};
  // Adding n << 20 to the bit pattern makes the step grow with n, because positive floats order
  // the same way as their bit patterns; n runs from 0 to 39, so there are 40 step sizes.
  const float step = std::bit_cast<float>(0x3A800000u + (static_cast<uint32_t>(n) << 20));
  Block b;
  // Each colour channel sits 0, 1 or 2 steps above its base, and alpha is 1 or one step below it.
  for (FloatColor& c : b)
    c = {base[0] + step * static_cast<float>(rng.Next() % 3),
         base[1] + step * static_cast<float>(rng.Next() % 3),
         base[2] + step * static_cast<float>(rng.Next() % 3), 1.0f - step * (rng.Next() % 2)};
  return b;
}

Block Flat(Rng& rng, int n) {
  // Every fourth n puts a hostile value in red; odd n keeps alpha at 1.
  const FloatColor c{n % 4 == 0 ? Hostile(rng) : rng.Unit(), rng.Unit(), rng.Unit(),
                     n % 2 ? 1.0f : rng.Unit()};
  Block b;
  b.fill(c);
  return b;
}

uint64_t Fnv1a(uint64_t hash, const uint8_t* bytes, size_t n) {
  // 64-bit FNV-1a: the byte is XORed in before multiplying by the prime; the caller supplies the
  // offset basis.
  for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

// 400 blocks per family and format; n % 40 cycles each family's parameter through 40 values ten
// times.
TEST(EncodeBlocks, BytesPinnedBeyondTheUnitRange) {
  using Encoder = HRESULT (*)(uint8_t*, const FloatColor*);
  const struct {
    const char* name;
    Encoder encode;
    size_t bytes;
  } formats[] = {{"DXT1", EncodeDxt1Block, 8},
                 {"DXT2", EncodeDxt2Block, 16},
                 {"DXT3", EncodeDxt3Block, 16},
                 {"DXT4", EncodeDxt4Block, 16},
                 {"DXT5", EncodeDxt5Block, 16}};
  const struct {
    const char* name;
    Family make;
    uint64_t hash[5];  // per format, in the order above
  } families[] = {
      {"photo-like",
       PhotoLike,
       {0xAEEE69C6823F7838ull, 0x82AE781C69FF97BCull, 0xA8DA8AAB7C6EE70Dull, 0x4B3AEE60B3ED09D3ull,
        0x1D484F5BA6DCB5F6ull}},
      {"hostile",
       HostileMix,
       {0x30AD5C0D15FA7CFEull, 0xD46FD726A9DDDECEull, 0x492C9809C90E7034ull, 0xB50A32056F4E00FFull,
        0x9C841750ABD59401ull}},
      {"out of range",
       OutOfRange,
       {0xFCAD77278BC27D0Full, 0xB840053E7BEE438Full, 0x673219C2E137FB82ull, 0xEA34000B189A9539ull,
        0xDC938DCCAFE6FBC4ull}},
      {"two colours",
       TwoColour,
       {0x4D310658D2A8FBA6ull, 0xEF034973EBC15C41ull, 0x257DC37F00364772ull, 0xE3F684C31F42ECD6ull,
        0x235C369256B3FE31ull}},
      {"nearly flat",
       NearlyFlat,
       {0x1718D6E5390A1166ull, 0x9A21385051430227ull, 0x01EE8F95BE089258ull, 0x628CD212C970349Eull,
        0x62566FDF7FC1B3D5ull}},
      {"flat",
       Flat,
       {0xA25A9C4550267733ull, 0xA26DD83FE783A934ull, 0xAA4FA1EDCF771E10ull, 0x61466E26599F8A07ull,
        0x2515C9A3339109C7ull}},
  };
  for (const auto& family : families) {
    for (size_t f = 0; f < std::size(formats); ++f) {
      // The generator is reseeded for each format, so all five formats of a family see identical
      // blocks and their hashes differ only by encoder.
      Rng rng{0x9E3779B9u};
      uint64_t hash = 0xCBF29CE484222325ull;
      for (int n = 0; n < 400; ++n) {
        const Block b = family.make(rng, n % 40);
        // Room for the largest block; only the format's own byte count is hashed, so DXT1's 8
        // bytes are all that count. The HRESULT is not checked, only the bytes.
        uint8_t out[16];
        formats[f].encode(out, b.data());
        hash = Fnv1a(hash, out, formats[f].bytes);
      }
      // The produced value is printed in hex, so a mismatch shows what the encoder now gives.
      EXPECT_EQ(hash, family.hash[f])
          << family.name << " " << formats[f].name << " 0x" << std::hex << hash;
    }
  }
}

}  // namespace
}  // namespace vellomir
