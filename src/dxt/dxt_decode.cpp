// Block decoding. All arithmetic is single precision with the constants below, each the float
// nearest its fraction.
#include <cstring>

#include "dxt/dxt_block.h"
#include "dxt/dxt_constants.h"

namespace vellomir {

namespace {

using namespace dxt;  // the shared factors
constexpr float kOneFifth = 0.2f;
constexpr float kOneSeventh = 1.0f / 7.0f;

// Reads the two bytes little-endian, so block bytes 0 and 1 give end point c0 with byte 1 in the
// high half.
inline uint32_t Load16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
inline uint32_t Load32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// P0 + (P1 - P0) x w in every channel, alpha included.
inline FloatColor Lerp(const FloatColor& p0, const FloatColor& p1, float w) {
  return {p0.r + (p1.r - p0.r) * w, p0.g + (p1.g - p0.g) * w, p0.b + (p1.b - p0.b) * w,
          p0.a + (p1.a - p0.a) * w};
}

// Replaces the alpha of every pixel by the eight-entry palette entry its 3-bit index picks.
void ApplyInterpolatedAlpha(FloatColor out[16], const uint8_t* alpha) {
  const uint32_t a0 = alpha[0];
  const uint32_t a1 = alpha[1];
  float v[8];
  v[0] = static_cast<float>(a0) * kInv255;
  v[1] = static_cast<float>(a1) * kInv255;
  // The order of the two stored alphas picks the ramp: a0 > a1 gives six entries between them at
  // k/7 steps (a0 = 255, a1 = 0, k = 1 gives 6/7), otherwise four at k/5 steps plus fixed 0 and 1.
  if (a0 > a1) {
    for (int k = 1; k <= 6; ++k)
      v[k + 1] = (static_cast<float>(7 - k) * v[0] + static_cast<float>(k) * v[1]) * kOneSeventh;
  } else {
    for (int k = 1; k <= 4; ++k)
      v[k + 1] = (static_cast<float>(5 - k) * v[0] + static_cast<float>(k) * v[1]) * kOneFifth;
    v[6] = 0.0f;
    v[7] = 1.0f;
  }
  // The 48 index bits split into two 24-bit halves of eight 3-bit indices each, pixels 0-7 in
  // bytes 2-4 and 8-15 in bytes 5-7.
  const uint32_t low = uint32_t{alpha[2]} | (uint32_t{alpha[3]} << 8) | (uint32_t{alpha[4]} << 16);
  const uint32_t high = uint32_t{alpha[5]} | (uint32_t{alpha[6]} << 8) | (uint32_t{alpha[7]} << 16);
  for (int k = 0; k < 8; ++k) {
    out[k].a = v[(low >> (3 * k)) & 7];
    out[8 + k].a = v[(high >> (3 * k)) & 7];
  }
}

void ApplyExplicitAlpha(FloatColor out[16], const uint8_t* alpha) {
  // Pixel i's 4-bit alpha is nibble i & 7 of word i >> 3; pixel 9 reads bits 4-7 of the second
  // word, and nibble 15 gives 15 x kInv15.
  const uint32_t words[2] = {Load32(alpha), Load32(alpha + 4)};
  for (int i = 0; i < 16; ++i)
    out[i].a = static_cast<float>((words[i >> 3] >> (4 * (i & 7))) & 15) * kInv15;
}

}  // namespace

FloatColor Rgb565ToFloat(uint32_t v) {
  return {static_cast<float>((v >> 11) & 31) * kInv31, static_cast<float>((v >> 5) & 63) * kInv63,
          static_cast<float>(v & 31) * kInv31, 1.0f};
}

HRESULT DecodeDxt1Block(FloatColor out[16], const uint8_t* block) {
  const uint32_t c0 = Load16(block);
  const uint32_t c1 = Load16(block + 2);
  const uint32_t indices = Load32(block + 4);
  FloatColor p[4];
  p[0] = Rgb565ToFloat(c0);
  p[1] = Rgb565ToFloat(c1);
  // Only a strict c0 > c1 gives four colours; equal end points take the three-colour branch, whose
  // index 3 is black with alpha 0.
  if (c0 > c1) {
    p[2] = Lerp(p[0], p[1], kOneThird);
    p[3] = Lerp(p[0], p[1], kTwoThirds);
  } else {
    p[2] = Lerp(p[0], p[1], 0.5f);
    p[3] = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  for (int i = 0; i < 16; ++i) out[i] = p[(indices >> (2 * i)) & 3];
  return D3D_OK;
}

HRESULT DecodeDxt3Block(FloatColor out[16], const uint8_t* block) {
  // The colour decode must come first: it writes alpha 1 or 0 into every pixel, and the explicit
  // alpha then overwrites all sixteen.
  DecodeDxt1Block(out, block + 8);
  ApplyExplicitAlpha(out, block);
  return D3D_OK;
}

HRESULT DecodeDxt5Block(FloatColor out[16], const uint8_t* block) {
  DecodeDxt1Block(out, block + 8);
  ApplyInterpolatedAlpha(out, block);
  return D3D_OK;
}

HRESULT DecodeDxt2Block(FloatColor out[16], const uint8_t* block) {
  // DXT2 shares DXT3's layout, so it reuses that decode and then divides out the stored alpha.
  DecodeDxt3Block(out, block);
  UnpremultiplyBlock(out);
  return D3D_OK;
}

HRESULT DecodeDxt4Block(FloatColor out[16], const uint8_t* block) {
  DecodeDxt5Block(out, block);
  UnpremultiplyBlock(out);
  return D3D_OK;
}

void UnpremultiplyBlock(FloatColor pixels[16]) {
  for (int i = 0; i < 16; ++i) {
    FloatColor& c = pixels[i];
    const float a = c.a;
    // Alpha 0 forces black; alpha 1 or any value outside (0, 1) leaves the colour untouched.
    if (a == 0.0f) {
      c.r = c.g = c.b = 0.0f;
    } else if (a > 0.0f && a < 1.0f) {
      // A premultiplied channel cannot exceed alpha; one that reaches it is full intensity.
      const float q = 1.0f / a;
      // For a = 0.5 a red of 0.25 becomes 0.5, while 0.5 or more gives exactly 1.
      c.r = c.r < a ? c.r * q : 1.0f;
      c.g = c.g < a ? c.g * q : 1.0f;
      c.b = c.b < a ? c.b * q : 1.0f;
    }
  }
}

}  // namespace vellomir
