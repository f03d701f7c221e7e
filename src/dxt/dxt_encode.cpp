// Block encoding. Every quantisation inside a block is dithered by Floyd-Steinberg error
// diffusion confined to the 4x4 block; colour end points are searched in a weighted colour
// space where red and blue count less than green; alpha end points of the interpolated-alpha
// formats are refined on a one-dimensional ramp.
//
// The output is fixed to the bit by the order of the single-precision operations below. Keep
// every expression's grouping as it is: (a + b) + c is not a + (b + c) in floating point.
#include <bit>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#include <cfenv>
#endif

#include "dxt/dxt_block.h"
#include "dxt/dxt_constants.h"

namespace vellomir {

namespace {

using namespace dxt;  // the shared factors

// Luminance shares of red and blue relative to green, and their reciprocals, as stored bits.
const float kWeightR = std::bit_cast<float>(0x3E981530u);         // 0.29703665
const float kWeightB = std::bit_cast<float>(0x3DCE6734u);         // 0.10078278
const float kInverseWeightR = std::bit_cast<float>(0x4057762Eu);  // 3.3665881
const float kInverseWeightB = std::bit_cast<float>(0x411EC1DDu);  // 9.9223299

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr float kTooSmallToRefine = 0.000244140625f;   // 2^-12, squared box diagonal
constexpr float kColorConverged = 1.52587890625e-05f;  // 2^-16, squared correction
constexpr float kAlphaTooSmallToRefine = 0.00390625f;  // 1/256, alpha range
constexpr float kAlphaConverged = 0.015625f;           // 1/64, squared correction

// Integer part toward zero. Defined for every input (NaN and out-of-range values give
// INT32_MIN, as the processor's conversion does), and independent of the rounding mode.
inline int32_t Trunc(float x) {
#if defined(__SSE2__)
  return _mm_cvttss_si32(_mm_set_ss(x));
#else
  if (!(x > -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
#endif
}

// For the life of one encode: round-to-nearest arithmetic with denormals kept, whatever the
// caller's floating-point control word says; the caller's setting comes back afterwards. The
// exception masks are left as they are. The arithmetic runs in functions kept out of line, so
// the compiler cannot move any of it across the switch.
class NearestRounding {
 public:
#if defined(__SSE2__)
  // MXCSR: rounding control in bits 13-14, flush-to-zero bit 15, denormals-are-zero bit 6.
  NearestRounding() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ & ~0xE040u); }
  ~NearestRounding() { _mm_setcsr(saved_); }

 private:
  unsigned saved_;
#else
  NearestRounding() : saved_(std::fegetround()) { std::fesetround(FE_TONEAREST); }
  ~NearestRounding() { std::fesetround(saved_); }

 private:
  int saved_;
#endif
};

// t > 0 ? t : 0, then that < last ? that : last: in [0, last], NaN becomes 0. Spelled with
// maxss and minss, whose operand order gives exactly these comparisons, so that no branch
// depends on the data.
inline float ClampTo(float t, float last) {
#if defined(__SSE2__)
  return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(t), _mm_setzero_ps()), _mm_set_ss(last)));
#else
  const float lower = t > 0.0f ? t : 0.0f;
  return lower < last ? lower : last;
#endif
}

// Clamp to [0, 1]; NaN becomes 0.
inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Store32(uint8_t* p, uint32_t v) {
  Store16(p, v);
  Store16(p + 2, v >> 16);
}

// Error diffusion confined to the block: pixel i's error goes 7/16 right, 3/16 down-left,
// 5/16 down and 1/16 down-right; whatever would leave the block is dropped. T is float or Rgb.
template <class T>
inline void Diffuse(T error[16], int i, const T& e) {
  const int x = i & 3;
  if (x < 3) error[i + 1] += e * 0.4375f;
  if (i < 12) {
    if (x > 0) error[i + 3] += e * 0.1875f;
    error[i + 4] += e * 0.3125f;
    if (x < 3) error[i + 5] += e * 0.0625f;
  }
}

// Red, green and blue of one colour. Every operation works channel by channel with exactly
// the single-precision operation its scalar spelling names, so the SSE lanes (r, g, b, and an
// unused fourth kept at 0) give the same bits as three separate floats would.
#if defined(__SSE2__)
struct Rgb {
  __m128 v;
  Rgb() = default;
  explicit Rgb(__m128 x) : v(x) {}
  Rgb(float r, float g, float b) : v(_mm_setr_ps(r, g, b, 0.0f)) {}
  // r, g, b of a FloatColor (its alpha dropped).
  static Rgb Of(const FloatColor& c) {
    return Rgb(_mm_and_ps(_mm_loadu_ps(&c.r), _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0))));
  }
  float R() const { return _mm_cvtss_f32(v); }
  float G() const { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1)); }
  float B() const { return _mm_cvtss_f32(_mm_movehl_ps(v, v)); }
  Rgb& operator+=(const Rgb& o) {
    v = _mm_add_ps(v, o.v);
    return *this;
  }
  Rgb operator+(const Rgb& o) const { return Rgb(_mm_add_ps(v, o.v)); }
  Rgb operator-(const Rgb& o) const { return Rgb(_mm_sub_ps(v, o.v)); }
  Rgb operator*(const Rgb& o) const { return Rgb(_mm_mul_ps(v, o.v)); }
  Rgb operator*(float s) const { return Rgb(_mm_mul_ps(v, _mm_set1_ps(s))); }
  Rgb operator/(float s) const { return Rgb(_mm_div_ps(v, _mm_set1_ps(s))); }
};
// (a.r b.r + a.g b.g) + a.b b.b
inline float Dot(const Rgb& a, const Rgb& b) {
  const __m128 m = _mm_mul_ps(a.v, b.v);
  __m128 sum = _mm_add_ss(m, _mm_shuffle_ps(m, m, 1));
  sum = _mm_add_ss(sum, _mm_movehl_ps(m, m));
  return _mm_cvtss_f32(sum);
}
// Per channel: c < a ? c : a, and c > b ? c : b.
inline Rgb Min(const Rgb& c, const Rgb& a) { return Rgb(_mm_min_ps(c.v, a.v)); }
inline Rgb Max(const Rgb& c, const Rgb& b) { return Rgb(_mm_max_ps(c.v, b.v)); }
// Exchanges the green (1) and/or blue (2) channels of a and b.
inline void SwapChannels(Rgb* a, Rgb* b, bool green, bool blue) {
  const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(0, green ? -1 : 0, blue ? -1 : 0, 0));
  const __m128 x = _mm_and_ps(_mm_xor_ps(a->v, b->v), mask);
  a->v = _mm_xor_ps(a->v, x);
  b->v = _mm_xor_ps(b->v, x);
}
// Whether every channel's square lies below `limit`.
inline bool SquaresBelow(const Rgb& x, float limit) {
  const __m128 below = _mm_cmplt_ps(_mm_mul_ps(x.v, x.v), _mm_set1_ps(limit));
  return (_mm_movemask_ps(below) & 7) == 7;
}
// trunc(x x scale + 0.5) x inverse in every channel.
inline Rgb Quantize(const Rgb& x, const Rgb& scale, const Rgb& inverse) {
  const __m128 scaled = _mm_add_ps(_mm_mul_ps(x.v, scale.v), _mm_set1_ps(0.5f));
  return Rgb(_mm_mul_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(scaled)), inverse.v));
}
#else
struct Rgb {
  float r, g, b;
  Rgb() = default;
  Rgb(float red, float green, float blue) : r(red), g(green), b(blue) {}
  static Rgb Of(const FloatColor& c) { return {c.r, c.g, c.b}; }
  float R() const { return r; }
  float G() const { return g; }
  float B() const { return b; }
  Rgb& operator+=(const Rgb& o) {
    r += o.r;
    g += o.g;
    b += o.b;
    return *this;
  }
  Rgb operator+(const Rgb& o) const { return {r + o.r, g + o.g, b + o.b}; }
  Rgb operator-(const Rgb& o) const { return {r - o.r, g - o.g, b - o.b}; }
  Rgb operator*(const Rgb& o) const { return {r * o.r, g * o.g, b * o.b}; }
  Rgb operator*(float s) const { return {r * s, g * s, b * s}; }
  Rgb operator/(float s) const { return {r / s, g / s, b / s}; }
};
inline float Dot(const Rgb& a, const Rgb& b) { return a.r * b.r + a.g * b.g + a.b * b.b; }
inline Rgb Min(const Rgb& c, const Rgb& a) {
  return {c.r < a.r ? c.r : a.r, c.g < a.g ? c.g : a.g, c.b < a.b ? c.b : a.b};
}
inline Rgb Max(const Rgb& c, const Rgb& b) {
  return {c.r > b.r ? c.r : b.r, c.g > b.g ? c.g : b.g, c.b > b.b ? c.b : b.b};
}
inline void SwapChannels(Rgb* a, Rgb* b, bool green, bool blue) {
  if (green) std::swap(a->g, b->g);
  if (blue) std::swap(a->b, b->b);
}
inline bool SquaresBelow(const Rgb& x, float limit) {
  return x.r * x.r < limit && x.g * x.g < limit && x.b * x.b < limit;
}
inline Rgb Quantize(const Rgb& x, const Rgb& scale, const Rgb& inverse) {
  return {static_cast<float>(Trunc(x.r * scale.r + 0.5f)) * inverse.r,
          static_cast<float>(Trunc(x.g * scale.g + 0.5f)) * inverse.g,
          static_cast<float>(Trunc(x.b * scale.b + 0.5f)) * inverse.b};
}
#endif

// Ramp weight tables of the two colour modes (position 0 is end point A, the last is B).
constexpr float kFourA[4] = {1.0f, kTwoThirds, kOneThird, 0.0f};
constexpr float kFourB[4] = {0.0f, kOneThird, kTwoThirds, 1.0f};
constexpr float kThreeA[3] = {1.0f, 0.5f, 0.0f};
constexpr float kThreeB[3] = {0.0f, 0.5f, 1.0f};
// Ramp position to stored index: the palettes keep the end points at indices 0 and 1.
constexpr uint32_t kFourMap[4] = {0, 2, 3, 1};
constexpr uint32_t kThreeMap[3] = {0, 2, 1};

// Ramp weights of the alpha modes.
constexpr float kEightLo[8] = {1.0f,        6.0f / 7.0f, 5.0f / 7.0f, 4.0f / 7.0f,
                               3.0f / 7.0f, 2.0f / 7.0f, 1.0f / 7.0f, 0.0f};
constexpr float kEightHi[8] = {0.0f,        1.0f / 7.0f, 2.0f / 7.0f, 3.0f / 7.0f,
                               4.0f / 7.0f, 5.0f / 7.0f, 6.0f / 7.0f, 1.0f};
constexpr float kSixLo[6] = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f};
constexpr float kSixHi[6] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
constexpr uint32_t kEightMap[8] = {0, 2, 3, 4, 5, 6, 7, 1};
constexpr uint32_t kSixMap[6] = {0, 2, 3, 4, 5, 1};

// Ramp position of t in (0, n): the nearest whole step. The bound only matters for NaN.
inline uint32_t RampPosition(float t, uint32_t n) {
  const uint32_t k = static_cast<uint32_t>(Trunc(t + 0.5f));
  return k <= n ? k : 0;
}

#if defined(__SSE2__)
// Sixteen colours channel by channel, four pixels to a register: lane k of r[q] is the red of
// pixel 4 q + k. Work on the planes does, lane by lane, exactly what the per-pixel spelling
// does on one colour, so it gives the same bits; only sums across pixels must stay in order.
struct Planes {
  __m128 r[4], g[4], b[4];
};
inline Planes ToPlanes(const Rgb c[16]) {
  Planes p;
  for (int q = 0; q < 4; ++q) {
    __m128 x0 = c[4 * q].v, x1 = c[4 * q + 1].v, x2 = c[4 * q + 2].v, x3 = c[4 * q + 3].v;
    _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
    p.r[q] = x0;
    p.g[q] = x1;
    p.b[q] = x2;
  }
  return p;
}
#endif

// End points A and B (weighted space) of the line through the sixteen weighted colours.
[[gnu::noinline]] void FitColorEndPoints(const Rgb c[16], uint32_t m, Rgb* outA, Rgb* outB) {
  const float* wA = m == 4 ? kFourA : kThreeA;
  const float* wB = m == 4 ? kFourB : kThreeB;
  Rgb a(kWeightR, 1.0f, kWeightB);
  Rgb b(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 16; ++i) {
    a = Min(c[i], a);
    b = Max(c[i], b);
  }
  Rgb d = b - a;
  const float l = Dot(d, d);
  if (l < kSmallestNormal) {
    *outA = a;
    *outB = b;
    return;
  }

  // Which of the box's four diagonals the colours follow: project each colour's offset from
  // the centre on the box axes and see which sign pattern carries the most energy.
  const Rgb mid = (a + b) * 0.5f;
  float s[4] = {0.0f, 0.0f, 0.0f, 0.0f};
#if defined(__SSE2__)
  const Planes planes = ToPlanes(c);
  {
    const __m128 midR = _mm_set1_ps(mid.R()), midG = _mm_set1_ps(mid.G());
    const __m128 midB = _mm_set1_ps(mid.B());
    const __m128 dR = _mm_set1_ps(d.R()), dG = _mm_set1_ps(d.G()), dB = _mm_set1_ps(d.B());
    const __m128 lv = _mm_set1_ps(l);
    __m128 sums = _mm_setzero_ps();  // s[0] to s[3]
    for (int q = 0; q < 4; ++q) {
      const __m128 pr = _mm_div_ps(_mm_mul_ps(_mm_sub_ps(planes.r[q], midR), dR), lv);
      const __m128 pg = _mm_div_ps(_mm_mul_ps(_mm_sub_ps(planes.g[q], midG), dG), lv);
      const __m128 pb = _mm_div_ps(_mm_mul_ps(_mm_sub_ps(planes.b[q], midB), dB), lv);
      const __m128 plus = _mm_add_ps(pr, pg);
      const __m128 minus = _mm_sub_ps(pr, pg);
      __m128 s0 = _mm_add_ps(plus, pb), s1 = _mm_sub_ps(plus, pb);
      __m128 s2 = _mm_add_ps(minus, pb), s3 = _mm_sub_ps(minus, pb);
      s0 = _mm_mul_ps(s0, s0);
      s1 = _mm_mul_ps(s1, s1);
      s2 = _mm_mul_ps(s2, s2);
      s3 = _mm_mul_ps(s3, s3);
      // Rows become pixels: each pixel's four squares join the sums in pixel order.
      _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
      sums = _mm_add_ps(sums, s0);
      sums = _mm_add_ps(sums, s1);
      sums = _mm_add_ps(sums, s2);
      sums = _mm_add_ps(sums, s3);
    }
    _mm_storeu_ps(s, sums);
  }
#else
  for (int i = 0; i < 16; ++i) {
    const Rgb p = (c[i] - mid) * d / l;
    const float pr = p.R(), pg = p.G(), pb = p.B();
    const float s0 = pr + pg + pb;
    const float s1 = pr + pg - pb;
    const float s2 = pr - pg + pb;
    const float s3 = pr - pg - pb;
    s[0] += s0 * s0;
    s[1] += s1 * s1;
    s[2] += s2 * s2;
    s[3] += s3 * s3;
  }
#endif
  int best = 0;
  for (int k = 1; k < 4; ++k)
    if (s[k] > s[best]) best = k;
  SwapChannels(&a, &b, (best & 2) != 0, (best & 1) != 0);
  if (l < kTooSmallToRefine) {
    *outA = a;
    *outB = b;
    return;
  }

  // Least squares on the ramp: each colour pulls the end points by its share of its ramp entry.
  const float last = static_cast<float>(m - 1);
#if defined(__SSE2__)
  // Each step's factors, formed once with the same multiplications the loop spelled per pixel:
  // ka in the colour lanes and ka wA in the fourth, which meets an error of exactly 1 there
  // (1 - 0), so that lane's sum is weightA, added in the same order; likewise for B.
  __m128 kA[4], kB[4];
  for (uint32_t j = 0; j < m; ++j) {
    const float ka = wA[j] * 0.125f, kb = wB[j] * 0.125f;
    kA[j] = _mm_setr_ps(ka, ka, ka, ka * wA[j]);
    kB[j] = _mm_setr_ps(kb, kb, kb, kb * wB[j]);
  }
  const __m128 colourLanes = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128 oneInFourth = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
#endif
  for (int iteration = 0; iteration < 8; ++iteration) {
    Rgb ramp[4];
    for (uint32_t j = 0; j < m; ++j) ramp[j] = a * wA[j] + b * wB[j];
    d = b - a;
    const float len = Dot(d, d);
    if (len < kTooSmallToRefine) break;
    const float f = last / len;
    Rgb sa(0.0f, 0.0f, 0.0f);
    Rgb sb(0.0f, 0.0f, 0.0f);
    float weightA = 0.0f;
    float weightB = 0.0f;
#if defined(__SSE2__)
    // The steps of all sixteen colours first, four at a time: the same ((r + g) + b) x f and
    // clamps as below, lane by lane (minps gives `last` for NaN as the comparison does).
    alignas(16) uint32_t steps[16];  // byte offsets of the steps in the tables below
    {
      const __m128 aR = _mm_set1_ps(a.R()), aG = _mm_set1_ps(a.G()), aB = _mm_set1_ps(a.B());
      const __m128 dR = _mm_set1_ps(d.R()), dG = _mm_set1_ps(d.G()), dB = _mm_set1_ps(d.B());
      const __m128 fv = _mm_set1_ps(f), lastV = _mm_set1_ps(last);
      for (int q = 0; q < 4; ++q) {
        const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(planes.r[q], aR), dR),
                                                 _mm_mul_ps(_mm_sub_ps(planes.g[q], aG), dG)),
                                      _mm_mul_ps(_mm_sub_ps(planes.b[q], aB), dB));
        const __m128 t = _mm_mul_ps(dot, fv);
        const __m128 clamped = _mm_max_ps(_mm_min_ps(t, lastV), _mm_setzero_ps());
        const __m128i step = _mm_cvttps_epi32(_mm_add_ps(clamped, _mm_set1_ps(0.5f)));
        _mm_store_si128(reinterpret_cast<__m128i*>(steps + 4 * q), _mm_slli_epi32(step, 4));
      }
    }
    // The sums stay sequential in pixel order.
    __m128 rampAndOne[4];
    for (uint32_t j = 0; j < m; ++j)
      rampAndOne[j] = _mm_or_ps(_mm_and_ps(ramp[j].v, colourLanes), oneInFourth);
    __m128 sumA = _mm_setzero_ps(), sumB = _mm_setzero_ps();
    auto at = [&](const __m128* table, int i) {
      return _mm_load_ps(
          reinterpret_cast<const float*>(reinterpret_cast<const char*>(table) + steps[i]));
    };
    for (int i = 0; i < 16; ++i) {
      const __m128 e = _mm_sub_ps(at(rampAndOne, i), c[i].v);
      sumA = _mm_add_ps(sumA, _mm_mul_ps(e, at(kA, i)));
      sumB = _mm_add_ps(sumB, _mm_mul_ps(e, at(kB, i)));
    }
    sa = Rgb(_mm_and_ps(sumA, colourLanes));
    sb = Rgb(_mm_and_ps(sumB, colourLanes));
    weightA = _mm_cvtss_f32(_mm_shuffle_ps(sumA, sumA, 3));
    weightB = _mm_cvtss_f32(_mm_shuffle_ps(sumB, sumB, 3));
#else
    for (int i = 0; i < 16; ++i) {
      const float t = Dot(c[i] - a, d) * f;
      // t at or beyond the last step takes it; below that the nearest step, never below 0.
      // Clamping t first gives the same step without branches (NaN takes the last step).
      const float upper = t < last ? t : last;
      const uint32_t j = static_cast<uint32_t>(Trunc((upper > 0.0f ? upper : 0.0f) + 0.5f));
      const Rgb e = ramp[j] - c[i];
      const float ka = wA[j] * 0.125f;
      const float kb = wB[j] * 0.125f;
      weightA += ka * wA[j];
      sa += e * ka;
      weightB += kb * wB[j];
      sb += e * kb;
    }
#endif
    if (weightA > 0.0f) a = a - sa / weightA;
    if (weightB > 0.0f) b = b - sb / weightB;
    if (SquaresBelow(sa, kColorConverged) && SquaresBelow(sb, kColorConverged)) break;
  }
  *outA = a;
  *outB = b;
}

// Writes the 8-byte colour block. Without the transparent mode the block always has c0 > c1
// or c0 = c1 (four colours); with it, pixels of alpha below one half take the transparent
// index of a three-colour block.
[[gnu::noinline]] void EncodeColorBlock(const FloatColor pixels[16], uint8_t* out,
                                        bool transparentAllowed) {
  uint32_t m = 4;
  if (transparentAllowed) {
    int transparent = 0;
    for (int i = 0; i < 16; ++i) transparent += pixels[i].a < 0.5f ? 1 : 0;
    if (transparent == 16) {
      Store16(out, 0x0000);
      Store16(out + 2, 0xFFFF);
      Store32(out + 4, 0xFFFFFFFF);
      return;
    }
    if (transparent > 0) m = 3;
  }

  // First pass: the colours as 5:6:5 can hold them, dithered, then weighted.
  const Rgb weight(kWeightR, 1.0f, kWeightB);
  const Rgb scale(31.0f, 63.0f, 31.0f);
  const Rgb inverse(kInv31, kInv63, kInv31);
  Rgb weighted[16];
  {
    Rgb error[16];
    for (Rgb& e : error) e = Rgb(0.0f, 0.0f, 0.0f);
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      const Rgb v = Rgb::Of(pixels[i]) + error[i];
      const Rgb q = Quantize(v, scale, inverse);
      Diffuse(error, i, v - q);
      weighted[i] = q * weight;
    }
  }

  Rgb a, b;
  FitColorEndPoints(weighted, m, &a, &b);
  const Rgb inverseWeight(kInverseWeightR, 1.0f, kInverseWeightB);
  const Rgb ea = a * inverseWeight;
  const Rgb eb = b * inverseWeight;
  uint32_t c0 = FloatToRgb565(ea.R(), ea.G(), ea.B());
  uint32_t c1 = FloatToRgb565(eb.R(), eb.G(), eb.B());
  if (m == 4 && c0 == c1) {
    Store16(out, c0);
    Store16(out + 2, c1);
    Store32(out + 4, 0);
    return;
  }

  // The palette as it will decode, in weighted space, with the end points in stored order.
  Rgb p[4];
  p[0] = Rgb::Of(Rgb565ToFloat(c0)) * weight;
  p[1] = Rgb::Of(Rgb565ToFloat(c1)) * weight;
  const bool ordered = m == 3 ? c0 <= c1 : c0 > c1;
  if (!ordered) {
    const uint32_t t = c0;
    c0 = c1;
    c1 = t;
    const Rgb tp = p[0];
    p[0] = p[1];
    p[1] = tp;
  }
  const Rgb d = p[1] - p[0];
  if (m == 4) {
    p[2] = p[0] + d * kOneThird;
    p[3] = p[0] + d * kTwoThirds;
  } else {
    p[2] = p[0] + d * 0.5f;
  }
  const uint32_t n = m - 1;
  const float last = static_cast<float>(n);
  const float s = c0 == c1 ? 0.0f : last / Dot(d, d);
  const uint32_t* map = m == 4 ? kFourMap : kThreeMap;
  // The palette by ramp position, so a step finds its colour without going through its index.
  Rgb byStep[4];
  for (uint32_t k = 0; k < m; ++k) byStep[k] = p[map[k]];

  // Second pass: each pixel's nearest step along the palette line, dithered in weighted space.
  uint32_t indices = 0;
  Rgb error[16];
  for (Rgb& e : error) e = Rgb(0.0f, 0.0f, 0.0f);
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    uint32_t index;
    if (m == 3 && pixels[i].a < 0.5f) {
      index = 3;
    } else {
      const Rgb x = weight * Rgb::Of(pixels[i]) + error[i];
      // t <= 0 takes index 0, t >= n index 1, anything between the nearest step; clamping t
      // to [0, n] first gives the same step without branches (NaN takes position 0).
      const float t = Dot(x - p[0], d) * s;
      const uint32_t step = static_cast<uint32_t>(Trunc(ClampTo(t, last) + 0.5f));
      index = map[step];
      Diffuse(error, i, x - byStep[step]);
    }
    indices |= index << (2 * i);
  }
  Store16(out, c0);
  Store16(out + 2, c1);
  Store32(out + 4, indices);
}

// lo and hi of the alpha ramp (mode 8 or 6) through the sixteen quantised alphas.
void FitAlphaEndPoints(const float q[16], uint32_t mode, float* outLo, float* outHi) {
  const bool six = mode == 6;
  float lo = 1.0f;
  float hi = 0.0f;
  if (six) {
    for (int i = 0; i < 16; ++i) {
      if (q[i] > 0.0f && q[i] < lo) lo = q[i];
      if (q[i] < 1.0f && q[i] > hi) hi = q[i];
    }
  } else {
    lo = hi = q[0];
    for (int i = 1; i < 16; ++i) {
      lo = q[i] < lo ? q[i] : lo;
      hi = q[i] > hi ? q[i] : hi;
    }
  }
  const float* wLo = six ? kSixLo : kEightLo;
  const float* wHi = six ? kSixHi : kEightHi;
  const uint32_t n = mode - 1;
  const float last = static_cast<float>(n);
  for (int iteration = 0; iteration < 8 && hi - lo >= kAlphaTooSmallToRefine; ++iteration) {
    const float s = last / (hi - lo);
    float ramp[8];
    for (uint32_t k = 0; k < mode; ++k) ramp[k] = lo * wLo[k] + hi * wHi[k];
    float dLo = 0.0f, dHi = 0.0f, wwLo = 0.0f, wwHi = 0.0f;
    for (int i = 0; i < 16; ++i) {
      const float v = q[i];
      const float t = (v - lo) * s;
      uint32_t k;
      if (t > 0.0f && t < last) {
        k = RampPosition(t, n);
      } else if (t >= last) {
        if (six && v >= (hi + 1.0f) * 0.5f) continue;  // takes the fixed 1
        k = n;
      } else {
        if (six && v <= lo * 0.5f) continue;  // takes the fixed 0
        k = 0;
      }
      const float e = v - ramp[k];
      dLo += e * wLo[k];
      wwLo += wLo[k] * wLo[k];
      dHi += e * wHi[k];
      wwHi += wHi[k] * wHi[k];
    }
    if (wwLo > 0.0f) lo = lo + dLo / wwLo;
    if (wwHi > 0.0f) hi = hi + dHi / wwHi;
    if (hi < lo) {
      const float t = lo;
      lo = hi;
      hi = t;
    }
    if (dLo * dLo < kAlphaConverged && dHi * dHi < kAlphaConverged) break;
  }
  *outLo = Clamp01(lo);
  *outHi = Clamp01(hi);
}

// Bytes 0-7 of a DXT4/DXT5 block from the pixels' alpha.
[[gnu::noinline]] void EncodeInterpolatedAlpha(const FloatColor pixels[16], uint8_t* out) {
  float q[16];
  float lowest = pixels[0].a;
  float highest = pixels[0].a;
  {
    float error[16] = {};
    for (int i = 0; i < 16; ++i) {
      const float v = pixels[i].a + error[i];
      q[i] = static_cast<float>(Trunc(v * 255.0f + 0.5f)) * kInv255;
      if (q[i] < lowest) {
        lowest = q[i];
      } else if (q[i] > highest) {
        highest = q[i];
      }
      Diffuse(error, i, v - q[i]);
    }
  }
  if (lowest == 1.0f) {
    const uint8_t opaque[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    std::memcpy(out, opaque, 8);
    return;
  }
  // Six values whenever the block holds fully transparent or fully opaque pixels: that mode
  // keeps exact 0 and 1 besides its ramp.
  const bool six = lowest == 0.0f || highest == 1.0f;
  const uint32_t mode = six ? 6 : 8;
  float lo, hi;
  FitAlphaEndPoints(q, mode, &lo, &hi);
  const uint32_t l8 = static_cast<uint32_t>(Trunc(lo * 255.0f + 0.5f)) & 255;
  const uint32_t h8 = static_cast<uint32_t>(Trunc(hi * 255.0f + 0.5f)) & 255;
  const float pl = static_cast<float>(l8) * kInv255;
  const float ph = static_cast<float>(h8) * kInv255;
  float v[8];
  if (six) {
    out[0] = static_cast<uint8_t>(l8);
    out[1] = static_cast<uint8_t>(h8);
    v[0] = pl;
    v[1] = ph;
    for (int k = 1; k <= 4; ++k)
      v[k + 1] = (static_cast<float>(5 - k) * v[0] + static_cast<float>(k) * v[1]) * 0.2f;
    v[6] = 0.0f;
    v[7] = 1.0f;
  } else {
    if (l8 == h8) {
      const uint8_t flat[8] = {
          static_cast<uint8_t>(l8), static_cast<uint8_t>(h8), 0, 0, 0, 0, 0, 0};
      std::memcpy(out, flat, 8);
      return;
    }
    out[0] = static_cast<uint8_t>(h8);
    out[1] = static_cast<uint8_t>(l8);
    v[0] = ph;
    v[1] = pl;
    for (int k = 1; k <= 6; ++k)
      v[k + 1] = (static_cast<float>(7 - k) * v[0] + static_cast<float>(k) * v[1]) * (1.0f / 7.0f);
  }
  const uint32_t n = mode - 1;
  const float last = static_cast<float>(n);
  // Negative in the eight-value mode, where v[0] is the larger end point.
  const float s = v[0] == v[1] ? 0.0f : last / (v[1] - v[0]);
  const uint32_t* map = six ? kSixMap : kEightMap;
  uint32_t packed[2] = {0, 0};
  float error[16] = {};
  for (int i = 0; i < 16; ++i) {
    const float x = pixels[i].a + error[i];
    const float t = (x - v[0]) * s;
    uint32_t index;
    if (t <= 0.0f) {
      index = 0;
      if (six && x <= v[0] * 0.5f) {
        index = 6;
      } else if (six && s == 0.0f && x >= (v[1] + 1.0f) * 0.5f) {
        // A single level between 0 and 1 gives a ramp of no length, on which every t is 0;
        // opaque pixels must still reach the fixed 1.
        index = 7;
      }
    } else if (t >= last) {
      index = six && x >= (v[1] + 1.0f) * 0.5f ? 7 : 1;
    } else {
      index = map[RampPosition(t, n)];
    }
    Diffuse(error, i, x - v[index]);
    packed[i >> 3] = (packed[i >> 3] >> 3) | (index << 21);
  }
  for (int h = 0; h < 2; ++h) {
    out[2 + 3 * h] = static_cast<uint8_t>(packed[h]);
    out[3 + 3 * h] = static_cast<uint8_t>(packed[h] >> 8);
    out[4 + 3 * h] = static_cast<uint8_t>(packed[h] >> 16);
  }
}

// Bytes 0-7 of a DXT2/DXT3 block: 4-bit alphas, dithered.
[[gnu::noinline]] void EncodeExplicitAlpha(const FloatColor pixels[16], uint8_t* block) {
  uint32_t words[2] = {0, 0};
  float error[16] = {};
  for (int i = 0; i < 16; ++i) {
    const float v = pixels[i].a + error[i];
    const int32_t q = Trunc(v * 15.0f + 0.5f);
    // Each new pixel enters at the top nibble, so after eight the first sits lowest.
    words[i >> 3] = (words[i >> 3] >> 4) | (static_cast<uint32_t>(q) << 28);
    Diffuse(error, i, v - static_cast<float>(q) * kInv15);
  }
  Store32(block, words[0]);
  Store32(block + 4, words[1]);
}

}  // namespace

uint32_t FloatToRgb565(float r, float g, float b) {
  const uint32_t r5 = static_cast<uint32_t>(Trunc(Clamp01(r) * 31.0f + 0.5f));
  const uint32_t g6 = static_cast<uint32_t>(Trunc(Clamp01(g) * 63.0f + 0.5f));
  const uint32_t b5 = static_cast<uint32_t>(Trunc(Clamp01(b) * 31.0f + 0.5f));
  return (r5 << 11) | (g6 << 5) | b5;
}

[[gnu::noinline]] void PremultiplyBlock(FloatColor out[16], const FloatColor in[16]) {
  for (int i = 0; i < 16; ++i) {
    const FloatColor& c = in[i];
    out[i] = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
  }
}

HRESULT EncodeDxt1Block(uint8_t* block, const FloatColor pixels[16]) {
  NearestRounding rounding;
  EncodeColorBlock(pixels, block, true);
  return D3D_OK;
}

HRESULT EncodeDxt3Block(uint8_t* block, const FloatColor pixels[16]) {
  NearestRounding rounding;
  EncodeExplicitAlpha(pixels, block);
  EncodeColorBlock(pixels, block + 8, false);
  return D3D_OK;
}

HRESULT EncodeDxt5Block(uint8_t* block, const FloatColor pixels[16]) {
  NearestRounding rounding;
  EncodeInterpolatedAlpha(pixels, block);
  EncodeColorBlock(pixels, block + 8, false);
  return D3D_OK;
}

HRESULT EncodeDxt2Block(uint8_t* block, const FloatColor pixels[16]) {
  NearestRounding rounding;
  FloatColor premultiplied[16];
  PremultiplyBlock(premultiplied, pixels);
  return EncodeDxt3Block(block, premultiplied);
}

HRESULT EncodeDxt4Block(uint8_t* block, const FloatColor pixels[16]) {
  NearestRounding rounding;
  FloatColor premultiplied[16];
  PremultiplyBlock(premultiplied, pixels);
  return EncodeDxt5Block(block, premultiplied);
}

}  // namespace vellomir
