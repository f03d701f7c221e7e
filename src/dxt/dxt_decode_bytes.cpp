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
constexpr float kOneFifth = 0.2f;
constexpr float kOneSeventh = 1.0f / 7.0f;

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

struct Rgb {
  float r, g, b;
};

inline Rgb Endpoint(uint32_t v) {
  return {static_cast<float>((v >> 11) & 31) * kInv31, static_cast<float>((v >> 5) & 63) * kInv63,
          static_cast<float>(v & 31) * kInv31};
}

inline Rgb Lerp(const Rgb& p0, const Rgb& p1, float w) {
  return {p0.r + (p1.r - p0.r) * w, p0.g + (p1.g - p0.g) * w, p0.b + (p1.b - p0.b) * w};
}

inline uint32_t Word(const Rgb& c, uint32_t alphaByte) {
  return (alphaByte << 24) | (Byte(c.r) << 16) | (Byte(c.g) << 8) | Byte(c.b);
}

// The four colours of a colour block as words, read with the three-colour rule; `alpha` is
// the alpha byte of the opaque entries (255 for DXT1, 0 where the caller adds its own alpha).
inline void ColourPalette(const uint8_t* block, uint32_t palette[4], uint32_t alpha) {
  const uint32_t c0 = Load16(block);
  const uint32_t c1 = Load16(block + 2);
  const Rgb p0 = Endpoint(c0);
  const Rgb p1 = Endpoint(c1);
  palette[0] = Word(p0, alpha);
  palette[1] = Word(p1, alpha);
  if (c0 > c1) {
    palette[2] = Word(Lerp(p0, p1, kOneThird), alpha);
    palette[3] = Word(Lerp(p0, p1, kTwoThirds), alpha);
  } else {
    palette[2] = Word(Lerp(p0, p1, 0.5f), alpha);
    palette[3] = 0;  // transparent black (its alpha is 0 in DXT1 too)
  }
}

void DecodeDxt1Bytes(const uint8_t* block, uint8_t* out, size_t pitch, uint32_t keepMask) {
  uint32_t palette[4];
  ColourPalette(block, palette, 255);
  for (uint32_t& p : palette) p &= keepMask;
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
  ColourPalette(block + 8, palette, 0);
  const uint32_t alphaMask = keepMask & 0xFF000000u;
  const uint32_t colourMask = keepMask & 0x00FFFFFFu;
  for (uint32_t& p : palette) p &= colourMask;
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
  // The eight alpha values as the float decoder computes them, then as bytes in bits 24-31.
  const uint32_t a0 = block[0];
  const uint32_t a1 = block[1];
  float v[8];
  v[0] = static_cast<float>(a0) * kInv255;
  v[1] = static_cast<float>(a1) * kInv255;
  if (a0 > a1) {
    for (int k = 1; k <= 6; ++k)
      v[k + 1] = (static_cast<float>(7 - k) * v[0] + static_cast<float>(k) * v[1]) * kOneSeventh;
  } else {
    for (int k = 1; k <= 4; ++k)
      v[k + 1] = (static_cast<float>(5 - k) * v[0] + static_cast<float>(k) * v[1]) * kOneFifth;
    v[6] = 0.0f;
    v[7] = 1.0f;
  }
  const uint32_t alphaMask = keepMask & 0xFF000000u;
  uint32_t alpha[8];
  for (int k = 0; k < 8; ++k) alpha[k] = (Byte(v[k]) << 24) & alphaMask;

  uint32_t palette[4];
  ColourPalette(block + 8, palette, 0);
  const uint32_t colourMask = keepMask & 0x00FFFFFFu;
  for (uint32_t& p : palette) p &= colourMask;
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

}  // namespace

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
