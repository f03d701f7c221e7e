// The searching colour fit shared by the normal and high encoders: 8-bit tables of what the
// decoder makes of each end point pair, the principal axis, and least-squares refinement with
// the best rounding of each 5:6:5 channel. Errors are integer sums of squared 8-bit steps.
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dxt/dxt_constants.h"
#include "dxt/dxt_quality_common.h"

namespace vellomir::dxt {

namespace {

// Clamp to [0, 1]; NaN becomes 0.
inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// What a user reads back: a value in [0, 1] as 8 bits, trunc(v x 255 + 0.5).
inline int32_t To8(float v) { return static_cast<int32_t>(Clamp01(v) * 255.0f + 0.5f); }

void FillChannel(ChannelTable* t, uint32_t size, float inverse) {
  t->size = size;
  for (uint32_t a = 0; a < size; ++a) {
    // The decoder's own arithmetic: end point v x 1/31 (or 1/63), P0 + (P1 - P0) x w.
    const float pa = static_cast<float>(a) * inverse;
    t->expand[a] = static_cast<uint8_t>(To8(pa));
    for (uint32_t b = 0; b < size; ++b) {
      const float pb = static_cast<float>(b) * inverse;
      t->third[a * size + b] = static_cast<uint8_t>(To8(pa + (pb - pa) * kOneThird));
      t->half[a * size + b] = static_cast<uint8_t>(To8(pa + (pb - pa) * 0.5f));
    }
  }
  for (int32_t x = 0; x < 256; ++x) {
    int32_t bestEnd = 1 << 30, bestThird = 1 << 30, bestHalf = 1 << 30;
    for (uint32_t a = 0; a < size; ++a) {
      const int32_t e = t->expand[a] - x;
      if (e * e < bestEnd) {
        bestEnd = e * e;
        t->bestEnd[x] = static_cast<uint8_t>(a);
      }
      for (uint32_t b = 0; b < size; ++b) {
        const int32_t d3 = t->third[a * size + b] - x;
        if (d3 * d3 < bestThird) {
          bestThird = d3 * d3;
          t->bestThird[x][0] = static_cast<uint8_t>(a);
          t->bestThird[x][1] = static_cast<uint8_t>(b);
        }
        const int32_t d2 = t->half[a * size + b] - x;
        if (d2 * d2 < bestHalf) {
          bestHalf = d2 * d2;
          t->bestHalf[x][0] = static_cast<uint8_t>(a);
          t->bestHalf[x][1] = static_cast<uint8_t>(b);
        }
      }
    }
  }
}

QualityTables MakeTables() {
  QualityTables t;
  FillChannel(&t.five, 32, kInv31);
  FillChannel(&t.six, 64, kInv63);
  return t;
}

// Floor of n / d for d > 0, for |n| < 2^45 and d < 2^32: the quotient is at least 1 / d away
// from the next integer, far more than a double's rounding, so this is the exact floor (and
// far cheaper than an integer division).
inline int64_t FloorDiv(int64_t n, int64_t d) {
  const double q = static_cast<double>(n) / static_cast<double>(d);
  const int64_t t = static_cast<int64_t>(q);
  return static_cast<double>(t) > q ? t - 1 : t;
}

}  // namespace

const QualityTables& GetQualityTables() {
  static const QualityTables tables = MakeTables();
  return tables;
}

void LoadBlock8(Block8* block, const FloatColor pixels[16], bool transparentAllowed) {
  alignas(16) int32_t values[4][16];
  uint32_t transparent = 0;
#if defined(__SSE2__)
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  for (int q = 0; q < 16; q += 4) {
    __m128 c[4] = {_mm_loadu_ps(&pixels[q].r), _mm_loadu_ps(&pixels[q + 1].r),
                   _mm_loadu_ps(&pixels[q + 2].r), _mm_loadu_ps(&pixels[q + 3].r)};
    _MM_TRANSPOSE4_PS(c[0], c[1], c[2], c[3]);
    transparent |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmplt_ps(c[3], _mm_set1_ps(0.5f))))
                   << q;
    for (int k = 0; k < 4; ++k) {
      // max(v, 0) gives 0 for NaN, as Clamp01 does.
      const __m128 v = _mm_min_ps(_mm_max_ps(c[k], zero), one);
      const __m128i n =
          _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
      _mm_store_si128(reinterpret_cast<__m128i*>(&values[k][q]), n);
    }
  }
#else
  for (int i = 0; i < 16; ++i) {
    values[0][i] = To8(pixels[i].r);
    values[1][i] = To8(pixels[i].g);
    values[2][i] = To8(pixels[i].b);
    values[3][i] = To8(pixels[i].a);
    transparent |= (pixels[i].a < 0.5f ? 1u : 0u) << i;
  }
#endif
  block->active = transparentAllowed ? ~transparent & 0xFFFF : 0xFFFF;
  block->count = std::popcount(block->active);
  for (int i = 0; i < 16; ++i) block->activeLane[i] = (block->active >> i & 1) ? -1 : 0;
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 3; ++c) {
      block->rgb[i][c] = values[c][i];
      block->plane[c][i] = static_cast<float>(values[c][i]);
    }
    block->alpha[i] = values[3][i];
  }
}

int64_t AssignIndices(const Block8& block, bool three, ColorFit* fit) {
  const QualityTables& t = GetQualityTables();
  int32_t palette[4][3];
  for (int c = 0; c < 3; ++c) {
    const ChannelTable& ct = TableOf(t, c);
    const uint32_t a = Field(fit->c0, c), b = Field(fit->c1, c);
    palette[0][c] = ct.expand[a];
    palette[1][c] = ct.expand[b];
    if (three) {
      palette[2][c] = ct.half[a * ct.size + b];
      palette[3][c] = 0;  // transparent: never offered to an opaque pixel
    } else {
      palette[2][c] = ct.third[a * ct.size + b];
      palette[3][c] = ct.third[b * ct.size + a];
    }
  }
  const int entries = three ? 3 : 4;
  // Squared distances are sums of three squares of at most 255, and their total over the block
  // stays below 2^24: exact in single precision, so four pixels at a time give the very
  // integers the scalar loop gives.
#if defined(__SSE2__)
  __m128 pr[4], pg[4], pb[4];
  for (int k = 0; k < entries; ++k) {
    pr[k] = _mm_set1_ps(static_cast<float>(palette[k][0]));
    pg[k] = _mm_set1_ps(static_cast<float>(palette[k][1]));
    pb[k] = _mm_set1_ps(static_cast<float>(palette[k][2]));
  }
  __m128 sum = _mm_setzero_ps();
  for (int q = 0; q < 16; q += 4) {
    const __m128 r = _mm_load_ps(&block.plane[0][q]);
    const __m128 g = _mm_load_ps(&block.plane[1][q]);
    const __m128 b = _mm_load_ps(&block.plane[2][q]);
    __m128 best = _mm_set1_ps(3.0e38f);
    __m128i chosen = _mm_setzero_si128();
    for (int k = 0; k < entries; ++k) {
      const __m128 dr = _mm_sub_ps(r, pr[k]);
      const __m128 dg = _mm_sub_ps(g, pg[k]);
      const __m128 db = _mm_sub_ps(b, pb[k]);
      const __m128 d =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
      const __m128i closer = _mm_castps_si128(_mm_cmplt_ps(d, best));
      best = _mm_min_ps(d, best);
      chosen =
          _mm_or_si128(_mm_and_si128(closer, _mm_set1_epi32(k)), _mm_andnot_si128(closer, chosen));
    }
    // Pixels that take no colour hold the transparent index and add nothing.
    const __m128i on = _mm_load_si128(reinterpret_cast<const __m128i*>(&block.activeLane[q]));
    chosen = _mm_or_si128(_mm_and_si128(on, chosen), _mm_andnot_si128(on, _mm_set1_epi32(3)));
    _mm_store_si128(reinterpret_cast<__m128i*>(&fit->index[q]), chosen);
    sum = _mm_add_ps(sum, _mm_and_ps(best, _mm_castsi128_ps(on)));
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, sum);
  const int64_t total = static_cast<int64_t>((lanes[0] + lanes[1]) + (lanes[2] + lanes[3]));
#else
  int64_t total = 0;
  for (int i = 0; i < 16; ++i) {
    int32_t best = INT32_MAX;
    int32_t nearest = 0;
    for (int k = 0; k < entries; ++k) {
      const int32_t dr = palette[k][0] - block.rgb[i][0];
      const int32_t dg = palette[k][1] - block.rgb[i][1];
      const int32_t db = palette[k][2] - block.rgb[i][2];
      const int32_t d = dr * dr + dg * dg + db * db;
      if (d < best) {
        best = d;
        nearest = k;
      }
    }
    const bool active = block.activeLane[i] != 0;
    fit->index[i] = active ? nearest : 3;
    total += active ? best : 0;
  }
#endif
  fit->error = total;
  return total;
}

namespace {

// How many active pixels chose each palette entry, and their sum in each channel.
struct EntryStats {
  int64_t count[4];
  int64_t sum[4][3];
};

// Pixels that take no colour hold index 3, which only the three-colour mode (whose ramp
// gives it no weight) leaves them: they add nothing there.
void GatherStats(const Block8& block, const ColorFit& fit, EntryStats* stats) {
  *stats = {};
  for (int i = 0; i < 16; ++i) {
    const int k = fit.index[i];
    ++stats->count[k];
    for (int c = 0; c < 3; ++c) stats->sum[k][c] += block.rgb[i][c];
  }
}

// Least-squares end points of channel c for fixed indices, rounded to the pair of 5- or 6-bit
// values (within `reach` extra steps) whose palette fits those indices best. The ramp weights
// are scaled to integers (w0 + w1 = scale) so every sum is exact.
bool ChannelEndPoints(const EntryStats& stats, bool three, int c, const ChannelTable& ct, int reach,
                      uint32_t* q0, uint32_t* q1) {
  static constexpr int64_t kFour0[4] = {3, 0, 2, 1}, kFour1[4] = {0, 3, 1, 2};
  static constexpr int64_t kThree0[4] = {2, 0, 1, 0}, kThree1[4] = {0, 2, 1, 0};
  const int64_t* w0 = three ? kThree0 : kFour0;
  const int64_t* w1 = three ? kThree1 : kFour1;
  const int64_t scale = three ? 2 : 3;
  int64_t aa = 0, ab = 0, bb = 0, ax = 0, bx = 0;
  for (int k = 0; k < 4; ++k) {
    aa += stats.count[k] * w0[k] * w0[k];
    ab += stats.count[k] * w0[k] * w1[k];
    bb += stats.count[k] * w1[k] * w1[k];
    ax += w0[k] * stats.sum[k][c];
    bx += w1[k] * stats.sum[k][c];
  }
  const int64_t det = aa * bb - ab * ab;
  if (det <= 0) return false;
  // End point in channel steps: scale (ax bb - bx ab) / det x max / 255, floored.
  const int64_t top = static_cast<int64_t>(ct.size) - 1;
  const int64_t n0 = scale * (ax * bb - bx * ab) * top;
  const int64_t n1 = scale * (bx * aa - ax * ab) * top;
  const int64_t lo0 = FloorDiv(n0, det * 255), lo1 = FloorDiv(n1, det * 255);
  // The neighbouring steps, moved inside the channel's range when the fit lies outside it.
  auto clamp = [top](int64_t v) { return v < 0 ? 0 : v > top ? top : v; };
  const int64_t first0 = clamp(lo0 - reach), last0 = clamp(lo0 + 1 + reach);
  const int64_t first1 = clamp(lo1 - reach), last1 = clamp(lo1 + 1 + reach);
  int64_t best = INT64_MAX;
  for (int64_t a = first0; a <= last0; ++a) {
    for (int64_t b = first1; b <= last1; ++b) {
      int64_t v[4];
      v[0] = ct.expand[a];
      v[1] = ct.expand[b];
      if (three) {
        v[2] = ct.half[a * ct.size + b];
        v[3] = 0;
      } else {
        v[2] = ct.third[a * ct.size + b];
        v[3] = ct.third[b * ct.size + a];
      }
      // The channel's error less the pixels' own sum of squares (the same for every pair):
      // per entry, n v^2 - 2 v s.
      int64_t e = 0;
      for (int k = 0; k < 4; ++k) e += stats.count[k] * v[k] * v[k] - 2 * v[k] * stats.sum[k][c];
      if (e < best) {
        best = e;
        *q0 = static_cast<uint32_t>(a);
        *q1 = static_cast<uint32_t>(b);
      }
    }
  }
  return true;
}

}  // namespace

void RefineColorFit(const Block8& block, bool three, int rounds, int reach, ColorFit* fit) {
  const QualityTables& t = GetQualityTables();
  ColorFit current = *fit;
  for (int round = 0; round < rounds; ++round) {
    EntryStats stats;
    GatherStats(block, current, &stats);
    uint32_t q0[3], q1[3];
    bool solved = true;
    for (int c = 0; c < 3 && solved; ++c)
      solved = ChannelEndPoints(stats, three, c, TableOf(t, c), reach, &q0[c], &q1[c]);
    if (!solved) break;
    ColorFit next;
    next.c0 = Pack(q0);
    next.c1 = Pack(q1);
    AssignIndices(block, three, &next);
    if (next.error >= fit->error) break;
    *fit = next;
    current = next;
  }
}

void PolishColorFit(const Block8& block, bool three, int passes, ColorFit* fit) {
  static constexpr uint32_t kShift[3] = {11, 5, 0};
  static constexpr uint32_t kTop[3] = {31, 63, 31};
  // Steps of (c0, c1) in one channel: each end alone, both together, apart and closer.
  static constexpr int32_t kMoves[8][2] = {{-1, 0},  {1, 0}, {0, -1}, {0, 1},
                                           {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
  for (int pass = 0; pass < passes; ++pass) {
    bool moved = false;
    for (int c = 0; c < 3; ++c)
      for (const auto& move : kMoves) {
        const int32_t q0 = static_cast<int32_t>(Field(fit->c0, c)) + move[0];
        const int32_t q1 = static_cast<int32_t>(Field(fit->c1, c)) + move[1];
        const int32_t top = static_cast<int32_t>(kTop[c]);
        if (q0 < 0 || q0 > top || q1 < 0 || q1 > top) continue;
        const uint32_t mask = ~(kTop[c] << kShift[c]);
        ColorFit next;
        next.c0 = (fit->c0 & mask) | (static_cast<uint32_t>(q0) << kShift[c]);
        next.c1 = (fit->c1 & mask) | (static_cast<uint32_t>(q1) << kShift[c]);
        if (AssignIndices(block, three, &next) < fit->error) {
          *fit = next;
          moved = true;
        }
      }
    if (!moved) break;
  }
}

void PrincipalAxis(const Block8& block, float axis[3]) {
  // Sums of the active colours and of their products: at most 16 x 255^2, exact in floats.
  float sum[3], products[3][3];
#if defined(__SSE2__)
  const __m128i bits = _mm_setr_epi32(1, 2, 4, 8);
  __m128 s[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
  __m128 p[6] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(),
                 _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
  for (int q = 0; q < 16; q += 4) {
    const __m128i on = _mm_cmpeq_epi32(
        _mm_and_si128(_mm_set1_epi32(static_cast<int>(block.active >> q)), bits), bits);
    __m128 v[3];
    for (int c = 0; c < 3; ++c) {
      v[c] = _mm_and_ps(_mm_load_ps(&block.plane[c][q]), _mm_castsi128_ps(on));
      s[c] = _mm_add_ps(s[c], v[c]);
    }
    p[0] = _mm_add_ps(p[0], _mm_mul_ps(v[0], v[0]));
    p[1] = _mm_add_ps(p[1], _mm_mul_ps(v[0], v[1]));
    p[2] = _mm_add_ps(p[2], _mm_mul_ps(v[0], v[2]));
    p[3] = _mm_add_ps(p[3], _mm_mul_ps(v[1], v[1]));
    p[4] = _mm_add_ps(p[4], _mm_mul_ps(v[1], v[2]));
    p[5] = _mm_add_ps(p[5], _mm_mul_ps(v[2], v[2]));
  }
  auto total = [](__m128 x) {
    alignas(16) float f[4];
    _mm_store_ps(f, x);
    return (f[0] + f[1]) + (f[2] + f[3]);
  };
  for (int c = 0; c < 3; ++c) sum[c] = total(s[c]);
  products[0][0] = total(p[0]);
  products[0][1] = total(p[1]);
  products[0][2] = total(p[2]);
  products[1][1] = total(p[3]);
  products[1][2] = total(p[4]);
  products[2][2] = total(p[5]);
#else
  for (int a = 0; a < 3; ++a) {
    sum[a] = 0.0f;
    for (int b = a; b < 3; ++b) products[a][b] = 0.0f;
  }
  for (int i = 0; i < 16; ++i) {
    if (!(block.active >> i & 1)) continue;
    for (int a = 0; a < 3; ++a) {
      sum[a] += block.plane[a][i];
      for (int b = a; b < 3; ++b) products[a][b] += block.plane[a][i] * block.plane[b][i];
    }
  }
#endif
  // n^2 times the covariance, exact in integers, then as floats.
  float cov[3][3];
  for (int a = 0; a < 3; ++a)
    for (int b = a; b < 3; ++b) {
      const int64_t v = block.count * static_cast<int64_t>(products[a][b]) -
                        static_cast<int64_t>(sum[a]) * static_cast<int64_t>(sum[b]);
      cov[a][b] = cov[b][a] = static_cast<float>(v);
    }
  int start = 0;
  for (int a = 1; a < 3; ++a)
    if (cov[a][a] > cov[start][start]) start = a;
  float v[3] = {cov[0][start], cov[1][start], cov[2][start]};
  // Power iteration, each step scaled so its largest component has magnitude 1.
  for (int iteration = 0; iteration < 4; ++iteration) {
    float w[3];
    for (int a = 0; a < 3; ++a) w[a] = (cov[a][0] * v[0] + cov[a][1] * v[1]) + cov[a][2] * v[2];
    float largest = 0.0f;
    for (int a = 0; a < 3; ++a) {
      const float m = w[a] < 0.0f ? -w[a] : w[a];
      if (m > largest) largest = m;
    }
    if (!(largest > 0.0f)) break;
    const float inverse = 1.0f / largest;
    for (int a = 0; a < 3; ++a) v[a] = w[a] * inverse;
  }
  for (int a = 0; a < 3; ++a) axis[a] = v[a];
}

}  // namespace vellomir::dxt
