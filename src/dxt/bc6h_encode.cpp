// BC6H encoding in the one-region mode with 10-bit end points (mode 11), in integers. The
// decoder interpolates unquantised 16-bit end points and scales the result to half-float
// bits, so the encoder works on half-float bits too: it fits the end points by least squares
// over the texels' weights and measures error as squared differences of half-float bits (for
// the signed format, of the bits read as sign and magnitude), which weighs every exponent range
// alike.
#include <cstdint>
#include <cstring>

#include "dxt/bc6h_block.h"
#include "dxt/bc6h_tables.h"

namespace vellomir {

namespace {

using bc6h::kWeights4;

constexpr int32_t kEndpointBits = 10;
constexpr int32_t kMaxCode = (1 << kEndpointBits) - 1;  // unsigned; signed codes are +-511

// The half float nearest a float, rounding halfway cases to even, by integer steps only (the
// caller's rounding mode cannot show). Unsigned: negative values and NaN give 0, values past
// the largest finite half give it. Signed: sign and magnitude, the magnitude likewise.
int32_t ToHalfValue(float f, bool isSigned) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const bool negative = (bits >> 31) != 0;
  const uint32_t magnitudeBits = bits & 0x7FFFFFFFu;
  if (magnitudeBits > 0x7F800000u) return 0;  // NaN
  if (negative && !isSigned) return 0;
  int32_t half;
  const int32_t exponent = static_cast<int32_t>(magnitudeBits >> 23) - 127;
  if (exponent >= 16) {
    half = 0x7BFF;  // beyond the largest finite half (65504), infinity included
  } else if (exponent < -25) {
    half = 0;
  } else {
    // Mantissa with its leading one, as a count of 2^-24 units shifted into half precision.
    const uint32_t mantissa = (magnitudeBits & 0x7FFFFFu) | 0x800000u;
    int32_t shift;  // right shift that brings the mantissa to the half's unit
    int32_t base;   // the half's exponent field contribution
    if (exponent < -14) {
      shift = 13 + (-14 - exponent);  // subnormal: units of 2^-24
      base = 0;
    } else {
      shift = 13;
      base = (exponent + 15) << 10;
    }
    uint32_t m = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1);
    const uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (m & 1))) ++m;
    // A normal mantissa carries its leading one (1024), which the exponent field already
    // stands for; a rounding carry into 2048 moves into the exponent by the same addition.
    half = exponent < -14 ? static_cast<int32_t>(m) : base + static_cast<int32_t>(m) - 1024;
    if (half > 0x7BFF) half = 0x7BFF;
  }
  return negative ? -half : half;
}

int32_t Unquantize(int32_t q, bool isSigned) {
  if (!isSigned) {
    if (q == 0) return 0;
    if (q == kMaxCode) return 0xFFFF;
    return ((q << 16) + 0x8000) >> kEndpointBits;
  }
  const int32_t m = q < 0 ? -q : q;
  int32_t u;
  if (m == 0)
    u = 0;
  else if (m >= (1 << (kEndpointBits - 1)) - 1)
    u = 0x7FFF;
  else
    u = ((m << 15) + 0x4000) >> (kEndpointBits - 1);
  return q < 0 ? -u : u;
}

// The decoder's half for an interpolated value, as sign and magnitude.
inline int32_t Finish(int32_t v, bool isSigned) {
  if (!isSigned) return (v * 31) >> 6;
  return v < 0 ? -(((-v) * 31) >> 5) : (v * 31) >> 5;
}

// The code whose unquantised value is nearest u (an unquantised-domain target); targets
// beyond the ends of the range take the end codes.
int32_t Quantize(int64_t u, bool isSigned) {
  const int32_t lowest = isSigned ? -511 : 0;
  const int32_t highest = isSigned ? 511 : kMaxCode;
  const int64_t range = isSigned ? 0x7FFF : 0xFFFF;
  const int64_t steps = isSigned ? 511 : kMaxCode;
  if (u <= (isSigned ? -range : 0)) return lowest;
  if (u >= range) return highest;
  const int64_t guess = (u >= 0 ? u * steps + range / 2 : u * steps - range / 2) / range;
  int32_t best = lowest;
  int64_t bestError = INT64_MAX;
  for (int64_t q = guess - 2; q <= guess + 2; ++q) {
    if (q < lowest || q > highest) continue;
    const int64_t d = Unquantize(static_cast<int32_t>(q), isSigned) - u;
    if (d * d < bestError) {
      bestError = d * d;
      best = static_cast<int32_t>(q);
    }
  }
  return best;
}

// The nearest code at or below u (down) or at or above u (up), within the code range.
int32_t QuantizeOutward(int64_t u, bool isSigned, bool up) {
  int32_t q = Quantize(u, isSigned);
  const int32_t lowest = isSigned ? -511 : 0;
  const int32_t highest = isSigned ? 511 : kMaxCode;
  if (up && Unquantize(q, isSigned) < u && q < highest) ++q;
  if (!up && Unquantize(q, isSigned) > u && q > lowest) --q;
  return q;
}

struct Fit {
  int32_t code[2][3];  // end point codes: A, B per channel
  uint8_t index[16];
  int64_t error = INT64_MAX;
};

// Best index per texel for end points `code`, and the total squared error in half units.
void Assign(const int32_t target[16][3], bool isSigned, Fit* fit) {
  int32_t a[3], b[3];
  for (int c = 0; c < 3; ++c) {
    a[c] = Unquantize(fit->code[0][c], isSigned);
    b[c] = Unquantize(fit->code[1][c], isSigned);
  }
  int32_t palette[16][3];
  for (int k = 0; k < 16; ++k)
    for (int c = 0; c < 3; ++c)
      palette[k][c] =
          Finish((a[c] * (64 - kWeights4[k]) + b[c] * kWeights4[k] + 32) >> 6, isSigned);
  int64_t total = 0;
  for (int i = 0; i < 16; ++i) {
    int64_t best = INT64_MAX;
    uint8_t bestIndex = 0;
    for (int k = 0; k < 16; ++k) {
      int64_t e = 0;
      for (int c = 0; c < 3; ++c) {
        const int64_t d = palette[k][c] - target[i][c];
        e += d * d;
      }
      if (e < best) {
        best = e;
        bestIndex = static_cast<uint8_t>(k);
      }
    }
    fit->index[i] = bestIndex;
    total += best;
  }
  fit->error = total;
}

// Rounded a / b for b > 0, in integers.
inline int64_t DivideRounded(int64_t a, int64_t b) {
  return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

// End points that fit the current indices best: 31 ((64 - w) A + w B) = K half for every texel
// in the least-squares sense, K = 4096 unsigned, 2048 signed. False when the weights are all
// equal.
bool Refit(const int32_t target[16][3], bool isSigned, Fit* fit) {
  int64_t uu = 0, uw = 0, ww = 0, uh[3] = {}, wh[3] = {};
  for (int i = 0; i < 16; ++i) {
    const int64_t w = kWeights4[fit->index[i]], u = 64 - w;
    uu += u * u;
    uw += u * w;
    ww += w * w;
    for (int c = 0; c < 3; ++c) {
      uh[c] += u * target[i][c];
      wh[c] += w * target[i][c];
    }
  }
  const int64_t det = uu * ww - uw * uw;
  if (det == 0) return false;
  const int64_t k = isSigned ? 2048 : 4096;
  for (int c = 0; c < 3; ++c) {
    const int64_t a = DivideRounded(k * (ww * uh[c] - uw * wh[c]), 31 * det);
    const int64_t b = DivideRounded(k * (uu * wh[c] - uw * uh[c]), 31 * det);
    fit->code[0][c] = Quantize(a, isSigned);
    fit->code[1][c] = Quantize(b, isSigned);
  }
  return true;
}

HRESULT Encode(uint8_t* block, const FloatColor pixels[16], bool isSigned) {
  int32_t target[16][3];
  for (int i = 0; i < 16; ++i) {
    target[i][0] = ToHalfValue(pixels[i].r, isSigned);
    target[i][1] = ToHalfValue(pixels[i].g, isSigned);
    target[i][2] = ToHalfValue(pixels[i].b, isSigned);
  }
  // Start from the corners of the bounding box along the diagonal the texels spread along
  // most: green and blue rise or fall with red (four diagonals), scored by the spread of the
  // projections.
  int32_t low[3], high[3];
  for (int c = 0; c < 3; ++c) {
    low[c] = high[c] = target[0][c];
    for (int i = 1; i < 16; ++i) {
      low[c] = target[i][c] < low[c] ? target[i][c] : low[c];
      high[c] = target[i][c] > high[c] ? target[i][c] : high[c];
    }
  }
  int bestDiagonal = 0;
  int64_t bestSpread = -1;
  for (int d = 0; d < 4; ++d) {
    const int sg = (d & 1) ? -1 : 1, sb = (d & 2) ? -1 : 1;
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (int i = 0; i < 16; ++i) {
      const int64_t p = int64_t{target[i][0]} + sg * target[i][1] + sb * target[i][2];
      lo = p < lo ? p : lo;
      hi = p > hi ? p : hi;
    }
    if (hi - lo > bestSpread) {
      bestSpread = hi - lo;
      bestDiagonal = d;
    }
  }
  // The end points' halves in the unquantised domain: half x K / (31 x 64), K as in Refit.
  // Two starts: the nearest codes, and codes quantised outwards so that they bracket every
  // texel; each is refined, the better kept.
  const int64_t k = isSigned ? 2048 : 4096;
  const bool flip[3] = {false, (bestDiagonal & 1) != 0, (bestDiagonal & 2) != 0};
  Fit best;
  for (int start = 0; start < 2; ++start) {
    Fit fit;
    for (int c = 0; c < 3; ++c) {
      const int64_t lowValue = DivideRounded(low[c] * k, 31 * 64);
      const int64_t highValue = DivideRounded(high[c] * k, 31 * 64);
      const int32_t lowCode =
          start == 0 ? Quantize(lowValue, isSigned) : QuantizeOutward(lowValue, isSigned, false);
      const int32_t highCode =
          start == 0 ? Quantize(highValue, isSigned) : QuantizeOutward(highValue, isSigned, true);
      fit.code[0][c] = flip[c] ? highCode : lowCode;
      fit.code[1][c] = flip[c] ? lowCode : highCode;
    }
    Assign(target, isSigned, &fit);
    for (int round = 0; round < 3 && fit.error > 0; ++round) {
      Fit next = fit;
      if (!Refit(target, isSigned, &next)) break;
      Assign(target, isSigned, &next);
      if (next.error >= fit.error) break;
      fit = next;
    }
    if (fit.error < best.error) best = fit;
  }
  // Texel 0's index is stored in 3 bits: its top bit must be 0, which swapping the end
  // points (and mirroring every index) guarantees.
  if (best.index[0] >= 8) {
    for (int c = 0; c < 3; ++c) {
      const int32_t t = best.code[0][c];
      best.code[0][c] = best.code[1][c];
      best.code[1][c] = t;
    }
    for (uint8_t& index : best.index) index = static_cast<uint8_t>(15 - index);
  }
  // Mode 11: mode bits 00011, then rw gw bw rx gx bx of 10 bits each, then the indices.
  uint64_t low64 = 0x03, high64 = 0;
  uint32_t position = 5;
  const auto put = [&](uint64_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i, ++position) {
      const uint64_t bit = (value >> i) & 1;
      if (position < 64)
        low64 |= bit << position;
      else
        high64 |= bit << (position - 64);
    }
  };
  for (int e = 0; e < 2; ++e)
    for (int c = 0; c < 3; ++c)
      put(static_cast<uint64_t>(best.code[e][c]) & static_cast<uint64_t>(kMaxCode), kEndpointBits);
  for (int i = 0; i < 16; ++i) put(best.index[i], i == 0 ? 3 : 4);
  for (int b = 0; b < 8; ++b) {
    block[b] = static_cast<uint8_t>(low64 >> (8 * b));
    block[8 + b] = static_cast<uint8_t>(high64 >> (8 * b));
  }
  return D3D_OK;
}

}  // namespace

HRESULT EncodeBc6hUBlock(uint8_t* block, const FloatColor pixels[16]) {
  return Encode(block, pixels, false);
}
HRESULT EncodeBc6hSBlock(uint8_t* block, const FloatColor pixels[16]) {
  return Encode(block, pixels, true);
}

}  // namespace vellomir
