// BC4 and BC5 encoding, in integers. Values are in sixteenths of an end-point step, so a
// palette value of the eight-value palette at step j from `lo` to `hi` is
// 16 ((7 - j) lo + j hi) / 7, and every error below is scaled by the step count to stay whole.
#include <cstdint>

// SSE2 paths beside portable ones that do the same integer arithmetic; a test build defines
// VELLOMIR_PORTABLE_BLOCKS to check that both give the same bytes.
#if defined(__SSE2__) && !defined(VELLOMIR_PORTABLE_BLOCKS)
#define VELLOMIR_BC_SSE2 1
#include <emmintrin.h>
#endif

#include "dxt/bc45_block.h"

namespace vellomir {

namespace {

constexpr int32_t kSub = 16;  // sub-steps per end-point step

// The range of one kind of channel, in end-point steps.
struct Range {
  int32_t bottom;  // 0 or -127
  int32_t top;     // 255 or 127
};

// The sixteen values of a channel block, and the same times 7 and times 5: every error below is
// scaled by the palette's step count to stay whole, and fits 16 bits with its sign.
struct Pixels {
  int32_t v[16];
  alignas(16) int16_t times7[16];
  alignas(16) int16_t times5[16];
};

// A candidate encoding and its error, E^2 summed over the pixels where E = steps x value -
// 16 x palette numerator, then weighted by (35 / steps)^2 so both palettes compare.
struct Candidate {
  int64_t error = INT64_MAX;
  int32_t lo = 0;
  int32_t hi = 0;
  bool eight = true;
  int16_t step[16] = {};  // as Evaluate gives them
};

// Indices and error of the palette lo..hi (lo <= hi) with kSteps steps; kExtremes adds the
// range's bottom and top (the six-value palette). step[i] receives the step from lo, or -1
// (bottom) and -2 (top) when pixel i takes an extreme.
//
// With t = steps x value - 16 steps lo, the nearest step j is floor((2 t + span) / (2 span)) in
// 0..steps (span = 16 (hi - lo)), i.e. the count of k in 0..steps-1 with t >= (2 k + 1) span / 2
// (a whole number: span is even). t, the thresholds, j x span and every error fit in 16 bits
// with sign (at most 7 x 4080 in size); squares are summed in 32.
template <int32_t kSteps, bool kExtremes>
int64_t EvaluatePalette(const int16_t target[16], int32_t lo, int32_t hi, const Range& range,
                        int16_t step[16]) {
  const int32_t span = kSub * (hi - lo);
  const int32_t base = kSteps * kSub * lo;
  const int32_t lowExtreme = kSteps * kSub * range.bottom;
  const int32_t highExtreme = kSteps * kSub * range.top;
  int64_t error = 0;
#if defined(VELLOMIR_BC_SSE2)
  const __m128i vBase = _mm_set1_epi16(static_cast<int16_t>(base));
  const __m128i vSpan = _mm_set1_epi16(static_cast<int16_t>(span));
  const __m128i firstThreshold = _mm_set1_epi16(static_cast<int16_t>(span / 2 - 1));
  __m128i sum = _mm_setzero_si128();
  for (int half = 0; half < 2; ++half) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(target + 8 * half));
    const __m128i t = _mm_sub_epi16(x, vBase);
    __m128i j = _mm_setzero_si128();
    __m128i threshold = firstThreshold;  // (2 k + 1) span / 2 - 1
    for (int32_t k = 0; k < kSteps; ++k) {
      j = _mm_sub_epi16(j, _mm_cmpgt_epi16(t, threshold));
      threshold = _mm_add_epi16(threshold, vSpan);
    }
    __m128i e = _mm_sub_epi16(t, _mm_mullo_epi16(j, vSpan));
    __m128i s = j;
    if constexpr (kExtremes) {
      const __m128i zero = _mm_setzero_si128();
      const auto absolute = [&](__m128i a) { return _mm_max_epi16(a, _mm_sub_epi16(zero, a)); };
      const __m128i eLow = _mm_sub_epi16(x, _mm_set1_epi16(static_cast<int16_t>(lowExtreme)));
      const __m128i eHigh = _mm_sub_epi16(x, _mm_set1_epi16(static_cast<int16_t>(highExtreme)));
      // Strictly nearer extremes win, the bottom before the top.
      __m128i useLow = _mm_cmpgt_epi16(absolute(e), absolute(eLow));
      e = _mm_or_si128(_mm_and_si128(useLow, eLow), _mm_andnot_si128(useLow, e));
      s = _mm_or_si128(_mm_and_si128(useLow, _mm_set1_epi16(-1)), _mm_andnot_si128(useLow, s));
      __m128i useHigh = _mm_cmpgt_epi16(absolute(e), absolute(eHigh));
      e = _mm_or_si128(_mm_and_si128(useHigh, eHigh), _mm_andnot_si128(useHigh, e));
      s = _mm_or_si128(_mm_and_si128(useHigh, _mm_set1_epi16(-2)), _mm_andnot_si128(useHigh, s));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(step + 8 * half), s);
    sum = _mm_add_epi32(sum, _mm_madd_epi16(e, e));
  }
  alignas(16) int32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
  for (int32_t lane : lanes) error += lane;
#else
  for (int i = 0; i < 16; ++i) {
    const int32_t t = target[i] - base;
    int32_t j = 0;
    for (int32_t k = 0; k < kSteps; ++k) j += t >= (2 * k + 1) * span / 2 ? 1 : 0;
    int32_t e = t - j * span;
    int32_t s = j;
    if constexpr (kExtremes) {
      const int32_t eLow = target[i] - lowExtreme;
      const int32_t eHigh = target[i] - highExtreme;
      const auto absolute = [](int32_t a) { return a < 0 ? -a : a; };
      if (absolute(e) > absolute(eLow)) {
        e = eLow;
        s = -1;
      }
      if (absolute(e) > absolute(eHigh)) {
        e = eHigh;
        s = -2;
      }
    }
    step[i] = static_cast<int16_t>(s);
    error += e * e;
  }
#endif
  return error * (kSteps == 7 ? 25 : 49);
}

inline int64_t Evaluate(const Pixels& p, int32_t lo, int32_t hi, bool eight, const Range& range,
                        int16_t step[16]) {
  return eight ? EvaluatePalette<7, false>(p.times7, lo, hi, range, step)
               : EvaluatePalette<5, true>(p.times5, lo, hi, range, step);
}

// a / b (b > 0) rounded to nearest, halves up, whatever the caller's rounding mode: the
// quotient in double, truncated, is off by at most one from the answer, which integer
// products settle.
inline int64_t DivideRounded(int64_t a, int64_t b) {
  int64_t k = static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
  // The answer k satisfies (2 k - 1) b <= 2 a < (2 k + 1) b. |a| < 2^33, b < 2^25.
  while (2 * a >= (2 * k + 1) * b) ++k;
  while (2 * a < (2 * k - 1) * b) --k;
  return k;
}

// The end points that fit the pixels' steps best in the least-squares sense, clamped to the
// range; false when the steps do not determine them (all pixels on one step, or none).
bool Refit(const Pixels& p, const int16_t step[16], int32_t steps, const Range& range, int32_t* lo,
           int32_t* hi) {
  // With u = steps - j, weights 0 for pixels on an extreme: a = sum u^2, b = sum u j,
  // c = sum j^2, x = sum u (steps v), y = sum j (steps v). At most 16 x 49 and 16 x 7 x 28560:
  // 32 bits hold them.
  const int16_t* target = steps == 7 ? p.times7 : p.times5;
  int32_t a = 0, b = 0, c = 0, x = 0, y = 0;
#if defined(VELLOMIR_BC_SSE2)
  const __m128i vSteps = _mm_set1_epi16(static_cast<int16_t>(steps));
  const __m128i zero = _mm_setzero_si128();
  __m128i sa = zero, sb = zero, sc = zero, sx = zero, sy = zero;
  for (int half = 0; half < 2; ++half) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + 8 * half));
    const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(target + 8 * half));
    const __m128i used = _mm_cmpgt_epi16(s, _mm_set1_epi16(-1));
    const __m128i j = _mm_and_si128(s, used);
    const __m128i u = _mm_and_si128(_mm_sub_epi16(vSteps, j), used);
    sa = _mm_add_epi32(sa, _mm_madd_epi16(u, u));
    sb = _mm_add_epi32(sb, _mm_madd_epi16(u, j));
    sc = _mm_add_epi32(sc, _mm_madd_epi16(j, j));
    sx = _mm_add_epi32(sx, _mm_madd_epi16(u, t));
    sy = _mm_add_epi32(sy, _mm_madd_epi16(j, t));
  }
  const auto total = [](__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
  };
  a = total(sa);
  b = total(sb);
  c = total(sc);
  x = total(sx);
  y = total(sy);
#else
  for (int i = 0; i < 16; ++i) {
    const int32_t used = step[i] >= 0 ? 1 : 0;
    const int32_t j = step[i] * used;
    const int32_t u = (steps - j) * used;
    a += u * u;
    b += u * j;
    c += j * j;
    x += u * target[i];
    y += j * target[i];
  }
#endif
  // (steps - j) lo + j hi = steps v / 16 for every pixel, in the least-squares sense.
  const int64_t det = int64_t{a} * c - int64_t{b} * b;
  if (det == 0) return false;
  int64_t l = DivideRounded(int64_t{c} * x - int64_t{b} * y, det * kSub);
  int64_t h = DivideRounded(int64_t{a} * y - int64_t{b} * x, det * kSub);
  if (l > h) {
    const int64_t t = l;
    l = h;
    h = t;
  }
  l = l < range.bottom ? range.bottom : (l > range.top ? range.top : l);
  h = h < range.bottom ? range.bottom : (h > range.top ? range.top : h);
  *lo = static_cast<int32_t>(l);
  *hi = static_cast<int32_t>(h);
  return true;
}

// Scores lo..hi in one palette and keeps it in *best when it is better. The eight-value
// palette needs e0 > e1, so lo < hi there (an equal pair is widened by one step).
inline void Try(const Pixels& p, int32_t lo, int32_t hi, bool eight, const Range& range,
                Candidate* best, int16_t step[16]) {
  if (eight && lo == hi) {
    if (hi < range.top)
      ++hi;
    else
      --lo;
  }
  const int64_t error = Evaluate(p, lo, hi, eight, range, step);
  if (error >= best->error) return;
  best->error = error;
  best->lo = lo;
  best->hi = hi;
  best->eight = eight;
  for (int i = 0; i < 16; ++i) best->step[i] = step[i];
}

// Starts from lo..hi, then refits by least squares while that helps (at most `rounds`).
void Descend(const Pixels& p, int32_t lo, int32_t hi, bool eight, const Range& range, int rounds,
             Candidate* best) {
  int16_t step[16];
  Candidate local;
  Try(p, lo, hi, eight, range, &local, step);
  for (int r = 0; r < rounds; ++r) {
    const int64_t before = local.error;
    const int32_t lastLo = lo, lastHi = hi;
    if (!Refit(p, step, eight ? 7 : 5, range, &lo, &hi)) break;
    if (lo == lastLo && hi == lastHi) break;  // nothing new to score
    Try(p, lo, hi, eight, range, &local, step);
    if (local.error >= before) break;
    // Try leaves step[] at the last evaluation, which is the one kept.
  }
  if (local.error < best->error) *best = local;
}

// Tries every pair within `radius` of the candidate's, in its own palette, until none helps.
void SearchAround(const Pixels& p, bool eight, const Range& range, int32_t radius, Candidate* c) {
  int16_t step[16];
  for (int round = 0; round < 4; ++round) {
    const int32_t lo = c->lo, hi = c->hi;
    const int64_t before = c->error;
    for (int32_t dl = -radius; dl <= radius; ++dl)
      for (int32_t dh = -radius; dh <= radius; ++dh) {
        const int32_t l = lo + dl, h = hi + dh;
        if (l < range.bottom || h > range.top || l > h || (eight && l == h)) continue;
        Try(p, l, h, eight, range, c, step);
      }
    if (c->error >= before) break;
  }
}

// Eight values: e0 = hi, e1 = lo; step j is index 1 (j = 0), 0 (j = 7) or 8 - j.
// Six values: e0 = lo, e1 = hi; step j is index 0, 1 (j = 5) or j + 1; the extremes 6 and 7.
void Pack(uint8_t block[8], const Candidate& c) {
  const int32_t e0 = c.eight ? c.hi : c.lo;
  const int32_t e1 = c.eight ? c.lo : c.hi;
  block[0] = static_cast<uint8_t>(e0 & 0xFF);
  block[1] = static_cast<uint8_t>(e1 & 0xFF);
  uint64_t bits = 0;
#if defined(VELLOMIR_BC_SSE2)
  // The same mapping on vectors: eight values take (8 - j) & 7 with bit 0 flipped at j = 0
  // and 7; six values take j + 1 inside, 0 and 1 at the ends, 6 and 7 for the extremes. Then
  // pairs of 3-bit indices, and pairs of those, are merged by multiply-adds.
  __m128i merged[2];
  for (int half = 0; half < 2; ++half) {
    const __m128i j = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.step + 8 * half));
    __m128i index;
    if (c.eight) {
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi16(j, _mm_setzero_si128()),
                                        _mm_cmpeq_epi16(j, _mm_set1_epi16(7)));
      index = _mm_and_si128(_mm_sub_epi16(_mm_set1_epi16(8), j), _mm_set1_epi16(7));
      index = _mm_xor_si128(index, _mm_and_si128(ends, _mm_set1_epi16(1)));
    } else {
      const auto pick = [](__m128i where, __m128i value, __m128i otherwise) {
        return _mm_or_si128(_mm_and_si128(where, value), _mm_andnot_si128(where, otherwise));
      };
      index = _mm_add_epi16(j, _mm_set1_epi16(1));
      index = pick(_mm_cmpeq_epi16(j, _mm_setzero_si128()), _mm_setzero_si128(), index);
      index = pick(_mm_cmpeq_epi16(j, _mm_set1_epi16(5)), _mm_set1_epi16(1), index);
      index = pick(_mm_cmpeq_epi16(j, _mm_set1_epi16(-1)), _mm_set1_epi16(6), index);
      index = pick(_mm_cmpeq_epi16(j, _mm_set1_epi16(-2)), _mm_set1_epi16(7), index);
    }
    merged[half] = _mm_madd_epi16(index, _mm_set1_epi32(0x00080001));  // 6 bits per lane
  }
  const __m128i sixes = _mm_packs_epi32(merged[0], merged[1]);                // 8 lanes of 6 bits
  const __m128i twelves = _mm_madd_epi16(sixes, _mm_set1_epi32(0x00400001));  // 4 x 12 bits
  alignas(16) uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), twelves);
  for (int k = 0; k < 4; ++k) bits |= uint64_t{lanes[k]} << (12 * k);
#else
  // Index by step; the six-value table starts at step -2 (top extreme).
  static constexpr uint8_t kIndex[2][8] = {{7, 6, 0, 2, 3, 4, 5, 1}, {1, 7, 6, 5, 4, 3, 2, 0}};
  const uint8_t* table = kIndex[c.eight ? 1 : 0] + (c.eight ? 0 : 2);
  for (int i = 0; i < 16; ++i) bits |= uint64_t{table[c.step[i]]} << (3 * i);
#endif
  for (int k = 0; k < 6; ++k) block[2 + k] = static_cast<uint8_t>(bits >> (8 * k));
}

inline int32_t FloorStep(int32_t v) { return v >> 4; }  // arithmetic: floor for negatives
inline int32_t CeilStep(int32_t v) { return -((-v) >> 4); }

// Channel value of a float in sixteenths of a step, clamped; NaN reads as the bottom. In
// double, the product and the half are exact, so the caller's rounding mode cannot show.
inline int32_t ToSub(float f, bool isSigned) {
  if (isSigned) {
    const double c = f > -1.0f ? (f < 1.0f ? f : 1.0f) : -1.0f;
    const double x = c * (127 * kSub);
    return x >= 0.0 ? static_cast<int32_t>(x + 0.5) : -static_cast<int32_t>(-x + 0.5);
  }
  const double c = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
  return static_cast<int32_t>(c * (255 * kSub) + 0.5);
}

HRESULT EncodeChannels(uint8_t* block, const FloatColor pixels[16], int channels, bool isSigned,
                       Bc4Search search) {
  for (int ch = 0; ch < channels; ++ch) {
    int32_t v[16];
    for (int i = 0; i < 16; ++i) v[i] = ToSub(ch == 0 ? pixels[i].r : pixels[i].g, isSigned);
    EncodeBc4Channel(block + 8 * ch, v, isSigned, search);
  }
  return D3D_OK;
}

}  // namespace

void EncodeBc4Channel(uint8_t block[8], const int32_t values[16], bool isSigned, Bc4Search search) {
  const Range range = isSigned ? Range{-127, 127} : Range{0, 255};
  Pixels p;
  const int32_t* v = p.v;
  const int32_t lowest = kSub * range.bottom, highest = kSub * range.top;
  int32_t minV, maxV;
#if defined(VELLOMIR_BC_SSE2)
  {
    // Saturating to 16 bits first cannot change a clamp to +-4080.
    const __m128i bottom = _mm_set1_epi16(static_cast<int16_t>(lowest));
    const __m128i top = _mm_set1_epi16(static_cast<int16_t>(highest));
    __m128i low = top, high = bottom;
    for (int half = 0; half < 2; ++half) {
      const __m128i* in = reinterpret_cast<const __m128i*>(values + 8 * half);
      __m128i x = _mm_packs_epi32(_mm_loadu_si128(in), _mm_loadu_si128(in + 1));
      x = _mm_min_epi16(_mm_max_epi16(x, bottom), top);
      low = _mm_min_epi16(low, x);
      high = _mm_max_epi16(high, x);
      _mm_store_si128(reinterpret_cast<__m128i*>(p.times7 + 8 * half),
                      _mm_mullo_epi16(x, _mm_set1_epi16(7)));
      _mm_store_si128(reinterpret_cast<__m128i*>(p.times5 + 8 * half),
                      _mm_mullo_epi16(x, _mm_set1_epi16(5)));
      const __m128i sign = _mm_srai_epi16(x, 15);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p.v + 8 * half), _mm_unpacklo_epi16(x, sign));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p.v + 8 * half + 4), _mm_unpackhi_epi16(x, sign));
    }
    low = _mm_min_epi16(low, _mm_srli_si128(low, 8));
    high = _mm_max_epi16(high, _mm_srli_si128(high, 8));
    low = _mm_min_epi16(low, _mm_srli_si128(low, 4));
    high = _mm_max_epi16(high, _mm_srli_si128(high, 4));
    low = _mm_min_epi16(low, _mm_srli_si128(low, 2));
    high = _mm_max_epi16(high, _mm_srli_si128(high, 2));
    minV = static_cast<int16_t>(_mm_cvtsi128_si32(low) & 0xFFFF);
    maxV = static_cast<int16_t>(_mm_cvtsi128_si32(high) & 0xFFFF);
  }
#else
  minV = INT32_MAX;
  maxV = INT32_MIN;
  for (int i = 0; i < 16; ++i) {
    const int32_t x = values[i] < lowest ? lowest : (values[i] > highest ? highest : values[i]);
    p.v[i] = x;
    p.times7[i] = static_cast<int16_t>(7 * x);
    p.times5[i] = static_cast<int16_t>(5 * x);
    minV = x < minV ? x : minV;
    maxV = x > maxV ? x : maxV;
  }
#endif
  Candidate best;
  const int rounds = search == Bc4Search::Fast ? 1 : 3;
  Descend(p, FloorStep(minV), CeilStep(maxV), true, range, rounds, &best);
  if (search != Bc4Search::Fast && best.error != 0) {
    // The six-value palette spans the pixels that its fixed extremes do not serve.
    int32_t innerMin = INT32_MAX, innerMax = INT32_MIN;
    for (int i = 0; i < 16; ++i) {
      if (v[i] == kSub * range.bottom || v[i] == kSub * range.top) continue;
      innerMin = v[i] < innerMin ? v[i] : innerMin;
      innerMax = v[i] > innerMax ? v[i] : innerMax;
    }
    if (innerMin > innerMax) innerMin = innerMax = 0;  // only extremes: any pair serves
    Candidate six;
    Descend(p, FloorStep(innerMin), CeilStep(innerMax), false, range, rounds, &six);
    if (search == Bc4Search::High) {
      SearchAround(p, true, range, 2, &best);
      SearchAround(p, false, range, 2, &six);
    }
    if (six.error < best.error) best = six;
  }
  Pack(block, best);
}

HRESULT EncodeBc4UBlockFast(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeChannels(block, pixels, 1, false, Bc4Search::Fast);
}
HRESULT EncodeBc4UBlock(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeChannels(block, pixels, 1, false, Bc4Search::Normal);
}
HRESULT EncodeBc4UBlockHigh(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeChannels(block, pixels, 1, false, Bc4Search::High);
}
HRESULT EncodeBc4SBlockFast(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeChannels(block, pixels, 1, true, Bc4Search::Fast);
}
HRESULT EncodeBc4SBlock(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeChannels(block, pixels, 1, true, Bc4Search::Normal);
}
HRESULT EncodeBc4SBlockHigh(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeChannels(block, pixels, 1, true, Bc4Search::High);
}
HRESULT EncodeBc5UBlockFast(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeChannels(block, pixels, 2, false, Bc4Search::Fast);
}
HRESULT EncodeBc5UBlock(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeChannels(block, pixels, 2, false, Bc4Search::Normal);
}
HRESULT EncodeBc5UBlockHigh(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeChannels(block, pixels, 2, false, Bc4Search::High);
}
HRESULT EncodeBc5SBlockFast(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeChannels(block, pixels, 2, true, Bc4Search::Fast);
}
HRESULT EncodeBc5SBlock(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeChannels(block, pixels, 2, true, Bc4Search::Normal);
}
HRESULT EncodeBc5SBlockHigh(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeChannels(block, pixels, 2, true, Bc4Search::High);
}

}  // namespace vellomir
