// Block decoding to 8-bit words. The palettes are computed with the very operations of
// dxt_decode.cpp (same constants, same order, single precision, no contraction: this library's
// build pins that), then each entry is rounded as an 8-bit encoder rounds a channel.
#include "dxt/dxt_decode_bytes.h"

#include <cstring>

#include "dxt/dxt_block.h"
#include "dxt/dxt_constants.h"
#include "platform/api/d3d8_types.h"

namespace vellomir {

namespace {

using namespace dxt;  // the shared factors

inline uint32_t Load16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store16Bytes(uint8_t* p, const uint32_t words[4]) { std::memcpy(p, words, 16); }

// The 8-bit code of a channel value in [0, 1]: floor(v x 255 + 0.5); the sum is positive, so
// truncation is the floor.
inline uint32_t Byte(float v) { return static_cast<uint32_t>(v * 255.0f + 0.5f); }

// The 8-bit codes of every colour a 5- or 6-bit channel of a colour block can decode to: the
// end points, and the blends at 1/3, 2/3 and 1/2 of every ordered pair of end points, each
// computed as the float decoder computes it (p0 + (p1 - p0) x w) and then rounded. 15 KiB,
// filled once.
struct ChannelTables {
  uint8_t end5[32], end6[64];
  uint8_t third5[32 * 32], twoThirds5[32 * 32], half5[32 * 32];
  uint8_t third6[64 * 64], twoThirds6[64 * 64], half6[64 * 64];

  ChannelTables() {
    Fill(31, kInv31, end5, third5, twoThirds5, half5);
    Fill(63, kInv63, end6, third6, twoThirds6, half6);
  }
  static void Fill(uint32_t largest, float inverse, uint8_t* end, uint8_t* third,
                   uint8_t* twoThirds, uint8_t* half) {
    const uint32_t n = largest + 1;
    for (uint32_t a = 0; a < n; ++a) {
      const float p0 = static_cast<float>(a) * inverse;
      end[a] = static_cast<uint8_t>(Byte(p0));
      for (uint32_t b = 0; b < n; ++b) {
        const float p1 = static_cast<float>(b) * inverse;
        third[a * n + b] = static_cast<uint8_t>(Byte(p0 + (p1 - p0) * kOneThird));
        twoThirds[a * n + b] = static_cast<uint8_t>(Byte(p0 + (p1 - p0) * kTwoThirds));
        half[a * n + b] = static_cast<uint8_t>(Byte(p0 + (p1 - p0) * 0.5f));
      }
    }
  }
};

const ChannelTables& Tables() {
  static const ChannelTables tables;
  return tables;
}

// The four colours of a colour block as words, read with the three-colour rule; `alpha` is
// bits 24-31 of the opaque entries (0 where the caller adds its own alpha).
inline void ColourPalette(const ChannelTables& t, const uint8_t* block, uint32_t palette[4],
                          uint32_t alpha) {
  const uint32_t c0 = Load16(block);
  const uint32_t c1 = Load16(block + 2);
  const uint32_t r0 = c0 >> 11, g0 = (c0 >> 5) & 63, b0 = c0 & 31;
  const uint32_t r1 = c1 >> 11, g1 = (c1 >> 5) & 63, b1 = c1 & 31;
  const uint32_t a = alpha;
  palette[0] = a | (uint32_t{t.end5[r0]} << 16) | (uint32_t{t.end6[g0]} << 8) | t.end5[b0];
  palette[1] = a | (uint32_t{t.end5[r1]} << 16) | (uint32_t{t.end6[g1]} << 8) | t.end5[b1];
  const uint32_t r = r0 * 32 + r1, g = g0 * 64 + g1, b = b0 * 32 + b1;
  if (c0 > c1) {
    palette[2] = a | (uint32_t{t.third5[r]} << 16) | (uint32_t{t.third6[g]} << 8) | t.third5[b];
    palette[3] =
        a | (uint32_t{t.twoThirds5[r]} << 16) | (uint32_t{t.twoThirds6[g]} << 8) | t.twoThirds5[b];
  } else {
    palette[2] = a | (uint32_t{t.half5[r]} << 16) | (uint32_t{t.half6[g]} << 8) | t.half5[b];
    palette[3] = 0;  // transparent black (its alpha is 0 in DXT1 too)
  }
}

void DecodeDxt1Bytes(const uint8_t* block, uint8_t* out, size_t pitch, uint32_t keepMask) {
  // Only alpha is ever masked; it is masked here, in the words, rather than in the palette
  // afterwards (a store and reload of the whole palette per block).
  uint32_t palette[4];
  ColourPalette(Tables(), block, palette, keepMask & 0xFF000000u);
  uint32_t indices = Load32(block + 4);
  for (int r = 0; r < 4; ++r, indices >>= 8, out += pitch) {
    const uint32_t row[4] = {palette[indices & 3], palette[(indices >> 2) & 3],
                             palette[(indices >> 4) & 3], palette[(indices >> 6) & 3]};
    Store16Bytes(out, row);
  }
}

// Alpha byte of each explicit 4-bit code, in bits 24-31.
struct ExplicitAlpha {
  uint32_t word[16];
  ExplicitAlpha() {
    for (uint32_t i = 0; i < 16; ++i) word[i] = Byte(static_cast<float>(i) * kInv15) << 24;
  }
};

void DecodeDxt3Bytes(const uint8_t* block, uint8_t* out, size_t pitch, uint32_t keepMask) {
  static const ExplicitAlpha kAlpha;
  uint32_t palette[4];
  ColourPalette(Tables(), block + 8, palette, 0);
  const uint32_t alphaMask = keepMask & 0xFF000000u;
  uint32_t indices = Load32(block + 12);
  for (int r = 0; r < 4; ++r, indices >>= 8, out += pitch) {
    uint32_t alpha = Load16(block + 2 * r);
    uint32_t row[4];
    for (int c = 0; c < 4; ++c, alpha >>= 4)
      row[c] = palette[(indices >> (2 * c)) & 3] | (kAlpha.word[alpha & 15] & alphaMask);
    Store16Bytes(out, row);
  }
}

void DecodeDxt5Bytes(const uint8_t* block, uint8_t* out, size_t pitch, uint32_t keepMask) {
  // The eight alpha bytes. The float decoder's value of entry k lies within a few units of
  // 2^-24 of m/7 x 1/255 (m/5 x 1/255 in the six-value order), m = (7 - k) a0 + k a1 (or
  // (5 - k) a0 + k a1); m/7 is never nearer than 1/14 to a half-integer (m/5 than 1/10), so
  // the decoder's rounding to a byte is exactly the rounding of the fraction, (2m + 7) / 14
  // (or (2m + 5) / 10) in integers. The end points come back as the bytes they are.
  const uint32_t a0 = block[0];
  const uint32_t a1 = block[1];
  const uint32_t alphaMask = keepMask & 0xFF000000u;
  // Written out entry by entry: a loop here is turned into vector code whose results are
  // stored and reloaded one by one, which costs more than the arithmetic.
  const auto word = [alphaMask](uint32_t byte) { return (byte << 24) & alphaMask; };
  uint32_t alpha[8];
  alpha[0] = word(a0);
  alpha[1] = word(a1);
  if (a0 > a1) {
    alpha[2] = word((12 * a0 + 2 * a1 + 7) / 14);
    alpha[3] = word((10 * a0 + 4 * a1 + 7) / 14);
    alpha[4] = word((8 * a0 + 6 * a1 + 7) / 14);
    alpha[5] = word((6 * a0 + 8 * a1 + 7) / 14);
    alpha[6] = word((4 * a0 + 10 * a1 + 7) / 14);
    alpha[7] = word((2 * a0 + 12 * a1 + 7) / 14);
  } else {
    alpha[2] = word((8 * a0 + 2 * a1 + 5) / 10);
    alpha[3] = word((6 * a0 + 4 * a1 + 5) / 10);
    alpha[4] = word((4 * a0 + 6 * a1 + 5) / 10);
    alpha[5] = word((2 * a0 + 8 * a1 + 5) / 10);
    alpha[6] = 0;
    alpha[7] = alphaMask;
  }

  uint32_t palette[4];
  ColourPalette(Tables(), block + 8, palette, 0);
  // 48 bits of 3-bit indices, texel 0 lowest.
  uint64_t alphaIndices = 0;
  std::memcpy(&alphaIndices, block + 2, 6);
  uint32_t indices = Load32(block + 12);
  for (int r = 0; r < 4; ++r, indices >>= 8, alphaIndices >>= 12, out += pitch) {
    const uint32_t row[4] = {
        palette[indices & 3] | alpha[alphaIndices & 7],
        palette[(indices >> 2) & 3] | alpha[(alphaIndices >> 3) & 7],
        palette[(indices >> 4) & 3] | alpha[(alphaIndices >> 6) & 7],
        palette[(indices >> 6) & 3] | alpha[(alphaIndices >> 9) & 7],
    };
    Store16Bytes(out, row);
  }
}

// DXT2 and DXT4 divide each texel's colour by its own alpha: the float decoder's texels,
// rounded channel by channel.
template <HRESULT (*Decode)(FloatColor*, const uint8_t*)>
void DecodeThroughFloat(const uint8_t* block, uint8_t* out, size_t pitch, uint32_t keepMask) {
  FloatColor texels[16];
  Decode(texels, block);
  for (int r = 0; r < 4; ++r, out += pitch) {
    uint32_t row[4];
    for (int c = 0; c < 4; ++c) {
      const FloatColor& t = texels[4 * r + c];
      row[c] = ((Byte(t.a) << 24) | (Byte(t.r) << 16) | (Byte(t.g) << 8) | Byte(t.b)) & keepMask;
    }
    Store16Bytes(out, row);
  }
}

// A run of blocks: the block function inlines here, so the run costs one call.
template <DxtByteDecoder Block, size_t kBlockBytes>
void DecodeRun(const uint8_t* blocks, uint32_t count, uint8_t* out, size_t pitch,
               uint32_t keepMask) {
  for (uint32_t i = 0; i < count; ++i)
    Block(blocks + kBlockBytes * i, out + 16 * static_cast<size_t>(i), pitch, keepMask);
}

}  // namespace

DxtByteRunDecoder GetDxtByteRunDecoder(uint32_t format) {
  switch (format) {
    case D3DFMT_DXT1: return DecodeRun<DecodeDxt1Bytes, 8>;
    case D3DFMT_DXT2: return DecodeRun<DecodeThroughFloat<DecodeDxt2Block>, 16>;
    case D3DFMT_DXT3: return DecodeRun<DecodeDxt3Bytes, 16>;
    case D3DFMT_DXT4: return DecodeRun<DecodeThroughFloat<DecodeDxt4Block>, 16>;
    case D3DFMT_DXT5: return DecodeRun<DecodeDxt5Bytes, 16>;
    default: return nullptr;
  }
}

DxtByteDecoder GetDxtByteDecoder(uint32_t format) {
  switch (format) {
    case D3DFMT_DXT1: return DecodeDxt1Bytes;
    case D3DFMT_DXT2: return DecodeThroughFloat<DecodeDxt2Block>;
    case D3DFMT_DXT3: return DecodeDxt3Bytes;
    case D3DFMT_DXT4: return DecodeThroughFloat<DecodeDxt4Block>;
    case D3DFMT_DXT5: return DecodeDxt5Bytes;
    default: return nullptr;
  }
}

}  // namespace vellomir
