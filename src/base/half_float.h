// Small floating-point encodings of texture files: IEEE 754 binary16 ("half"), the unsigned
// 11- and 10-bit floats of packed R11G11B10 pixels, and the shared-exponent RGB9E5 pixel.
// Plain functions on bits, no tables: the pixel codecs and the block decoders both use them.
//
// Decoding is exact everywhere (every value of these formats is a float). Encoding rounds to
// nearest, ties to even, except RGB9E5, whose mantissas round half up as its published
// algorithm does.
#pragma once

#include <cstdint>
#include <cstring>

namespace vellomir {

namespace half_detail {

inline uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline float FromBits(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// Exponent 1..30 of a small float with `m` mantissa bits and bias 15, as a float.
inline float NormalSmall(uint32_t e, uint32_t mantissa, uint32_t m) {
  return FromBits(((e + 112) << 23) | (mantissa << (23 - m)));
}

// The magnitude `abs` (float bits without sign, finite) rounded to a float with a 5-bit
// exponent of bias 15 and `m` mantissa bits, ties to even. The result may be 31 << m or more
// (the value overflows); the caller decides what overflow becomes.
inline uint32_t RoundSmall(uint32_t abs, uint32_t m) {
  const uint32_t shift = 23 - m;
  if (abs >= 0x38800000u) {  // at least 2^-14: a normal small float
    // Rebias the exponent from 127 to 15, then round the dropped bits: add just under half,
    // plus one when the kept part is odd, so a tie goes to the even neighbour.
    const uint32_t rebased = abs - 0x38000000u;
    return (rebased + (1u << (shift - 1)) - 1 + ((rebased >> shift) & 1)) >> shift;
  }
  if (abs < 0x00800000u) return 0;  // float denormals are far below the smallest step
  // A denormal small float: the value in steps of 2^(-14-m).
  const uint32_t e = abs >> 23;
  const uint32_t mantissa = (abs & 0x7FFFFFu) | 0x800000u;
  const uint32_t s = 136 - m - e;  // value = mantissa >> s steps
  if (s > 24) return 0;            // below half a step (the mantissa is under 2^24)
  uint32_t q = mantissa >> s;
  const uint32_t rest = mantissa & ((1u << s) - 1);
  const uint32_t halfStep = 1u << (s - 1);
  if (rest > halfStep || (rest == halfStep && (q & 1) != 0)) ++q;
  return q;  // 1 << m when it rounds up into the smallest normal, whose bits are just that
}

// An unsigned small float (5-bit exponent, `m` mantissa bits) as a float.
inline float UnsignedSmallToFloat(uint32_t v, uint32_t m) {
  const uint32_t e = v >> m;
  const uint32_t mantissa = v & ((1u << m) - 1);
  if (e == 0) return static_cast<float>(mantissa) * FromBits((127u - 14 - m) << 23);
  if (e == 31) return FromBits(0x7F800000u | (mantissa << (23 - m)));
  return NormalSmall(e, mantissa, m);
}

// A float as an unsigned small float: negatives, -0 and NaN become 0; values past the largest
// finite one (infinity included) become the largest finite one.
inline uint32_t FloatToUnsignedSmall(float f, uint32_t m) {
  const uint32_t u = Bits(f);
  if ((u & 0x80000000u) != 0 || u > 0x7F800000u) return 0;
  const uint32_t largest = (31u << m) - 1;
  if (u == 0x7F800000u) return largest;
  const uint32_t v = RoundSmall(u, m);
  return v > largest ? largest : v;
}

}  // namespace half_detail

// binary16 to float, exact: denormals, infinities and NaN (payload kept) included.
inline float HalfToFloat(uint16_t h) {
  const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
  const uint32_t e = (h >> 10) & 31u;
  const uint32_t mantissa = h & 0x3FFu;
  if (e == 0) {
    const float v = static_cast<float>(mantissa) * half_detail::FromBits((127u - 24) << 23);
    return half_detail::FromBits(half_detail::Bits(v) | sign);
  }
  if (e == 31) return half_detail::FromBits(sign | 0x7F800000u | (mantissa << 13));
  return half_detail::FromBits(sign | half_detail::Bits(half_detail::NormalSmall(e, mantissa, 10)));
}

// float to binary16, ties to even; beyond the largest half (65504, or 65520 and up after
// rounding) infinity; NaN stays NaN (quiet, the payload's top bits kept); the sign is kept,
// also of zero.
inline uint16_t FloatToHalf(float f) {
  const uint32_t u = half_detail::Bits(f);
  const uint32_t sign = (u >> 16) & 0x8000u;
  const uint32_t abs = u & 0x7FFFFFFFu;
  if (abs > 0x7F800000u) return static_cast<uint16_t>(sign | 0x7E00u | ((abs >> 13) & 0x3FFu));
  if (abs == 0x7F800000u) return static_cast<uint16_t>(sign | 0x7C00u);
  const uint32_t v = half_detail::RoundSmall(abs, 10);
  return static_cast<uint16_t>(sign | (v >= 0x7C00u ? 0x7C00u : v));
}

// Packed R11G11B10 floats: red in bits 0-10, green 11-21 (5-bit exponent, 6-bit mantissa
// each), blue 22-31 (5-bit exponent, 5-bit mantissa); bias 15, no sign.
inline void UnpackR11G11B10F(uint32_t w, float rgb[3]) {
  rgb[0] = half_detail::UnsignedSmallToFloat(w & 0x7FFu, 6);
  rgb[1] = half_detail::UnsignedSmallToFloat((w >> 11) & 0x7FFu, 6);
  rgb[2] = half_detail::UnsignedSmallToFloat(w >> 22, 5);
}
// Negatives and NaN store 0 (the format has no sign, and a NaN pixel would poison filtering
// downstream); too large values and infinity store the largest finite value.
inline uint32_t PackR11G11B10F(float r, float g, float b) {
  return half_detail::FloatToUnsignedSmall(r, 6) | (half_detail::FloatToUnsignedSmall(g, 6) << 11) |
         (half_detail::FloatToUnsignedSmall(b, 5) << 22);
}

// RGB9E5: 9-bit mantissas red (bits 0-8), green (9-17), blue (18-26) and a shared exponent
// (27-31), bias 15, no implicit leading one: channel = mantissa * 2^(exponent - 24).
inline void UnpackRgb9e5(uint32_t w, float rgb[3]) {
  const float scale = half_detail::FromBits(((w >> 27) + 103u) << 23);  // 2^(e - 24)
  rgb[0] = static_cast<float>(w & 0x1FFu) * scale;
  rgb[1] = static_cast<float>((w >> 9) & 0x1FFu) * scale;
  rgb[2] = static_cast<float>((w >> 18) & 0x1FFu) * scale;
}

// The shared-exponent encoding: channels clamped to [0, 65408] (NaN to 0), the exponent chosen
// from the largest channel, mantissas rounded half up, and the exponent raised by one when the
// largest mantissa rounds up to 512.
inline uint32_t PackRgb9e5(float r, float g, float b) {
  constexpr float kLargest = 65408.0f;  // 511/512 * 2^16
  const auto clampChannel = [](float v) { return v > 0.0f ? (v < kLargest ? v : kLargest) : 0.0f; };
  const float c[3] = {clampChannel(r), clampChannel(g), clampChannel(b)};
  float largest = c[0] > c[1] ? c[0] : c[1];
  largest = largest > c[2] ? largest : c[2];
  // floor(log2(largest)), at least -16; exact from the float's exponent field.
  int32_t log2 = static_cast<int32_t>(half_detail::Bits(largest) >> 23) - 127;
  if (log2 < -16) log2 = -16;
  int32_t exponent = log2 + 16;  // 0..31
  // Mantissa of v with the exponent: floor(v * 2^(24 - exponent) + 0.5), in double so that
  // neither the scaling nor the half added rounds.
  const auto mantissa = [](float v, int32_t e) {
    const double scaled =
        static_cast<double>(v) *
        static_cast<double>(half_detail::FromBits(static_cast<uint32_t>(127 + 24 - e) << 23));
    return static_cast<uint32_t>(scaled + 0.5);
  };
  if (mantissa(largest, exponent) == 512) ++exponent;
  return mantissa(c[0], exponent) | (mantissa(c[1], exponent) << 9) |
         (mantissa(c[2], exponent) << 18) | (static_cast<uint32_t>(exponent) << 27);
}

}  // namespace vellomir
