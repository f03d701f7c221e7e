// Cluster fit: with the colours ordered along the principal axis, each palette entry takes a
// contiguous run of them; every way of cutting the order into the ramp's runs is scored by the
// error its least-squares end points leave. All sums are integers and the scores are compared
// as exact fractions, so the choice never depends on rounding.
#include "dxt/dxt_quality_common.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellomir::dxt {

void ClusterFitIndices(const Block8& block, bool three, const float axis[3], ColorFit* fit) {
  // The active pixels, ordered by their projection on the axis (ties by pixel number).
  int order[16];
  float key[16];
  int n = 0;
  for (int i = 0; i < 16; ++i) {
    if (!(block.active >> i & 1)) continue;
    const float t = (static_cast<float>(block.rgb[i][0]) * axis[0] +
                     static_cast<float>(block.rgb[i][1]) * axis[1]) +
                    static_cast<float>(block.rgb[i][2]) * axis[2];
    int at = n++;
    while (at > 0 && key[at - 1] > t) {
      key[at] = key[at - 1];
      order[at] = order[at - 1];
      --at;
    }
    key[at] = t;
    order[at] = i;
  }
  // prefix[k]: sum of the first k ordered colours.
  int64_t prefix[17][3];
  prefix[0][0] = prefix[0][1] = prefix[0][2] = 0;
  for (int k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c) prefix[k + 1][c] = prefix[k][c] + block.rgb[order[k]][c];
  const int64_t* total = prefix[n];

  // With the ramp weights scaled to integers (w0 + w1 = s; aa = sum w0^2, ab = sum w0 w1,
  // bb = sum w1^2, ax = sum w0 x, bx = sum w1 x), the least-squares end points leave the error
  // sum x^2 - score / det, score = bb |ax|^2 - 2 ab (ax . bx) + aa |bx|^2, det = aa bb - ab^2:
  // the best split has the largest score / det.
  int64_t bestScore = -1, bestDet = 1;
  int cut[3] = {0, 0, 0};
  auto consider = [&](int64_t aa, int64_t ab, int64_t bb, const int64_t ax[3], int64_t s, int i0,
                      int i1, int i2) {
    const int64_t det = aa * bb - ab * ab;
    if (det <= 0) return;
    int64_t axax = 0, axbx = 0, bxbx = 0;
    for (int c = 0; c < 3; ++c) {
      const int64_t bx = s * total[c] - ax[c];
      axax += ax[c] * ax[c];
      axbx += ax[c] * bx;
      bxbx += bx * bx;
    }
    const int64_t score = bb * axax - 2 * ab * axbx + aa * bxbx;
    if (score * bestDet > bestScore * det) {
      bestScore = score;
      bestDet = det;
      cut[0] = i0;
      cut[1] = i1;
      cut[2] = i2;
    }
  };

  const int64_t count = n;
  if (three) {
    // Runs: end point A (weight 2, 0), the midpoint (1, 1), end point B (0, 2).
    for (int i0 = 0; i0 <= n; ++i0)
      for (int i1 = i0; i1 <= n; ++i1) {
        int64_t ax[3];
        for (int c = 0; c < 3; ++c) ax[c] = prefix[i0][c] + prefix[i1][c];
        consider(3 * i0 + i1, i1 - i0, 4 * count - 3 * i1 - i0, ax, 2, i0, i1, n);
      }
  } else {
    // Runs: A (3, 0), one third (2, 1), two thirds (1, 2), B (0, 3). The splits are many, so
    // they are scored in single precision, four at a time along the last cut; the scalar
    // spelling does the same operations in the same order and keeps the first best split, as
    // the lanes do once their bests are compared by split order.
    float plane[3][20] = {};
    for (int k = 0; k <= n; ++k)
      for (int c = 0; c < 3; ++c) plane[c][k] = static_cast<float>(prefix[k][c]);
    float thrice[3];
    for (int c = 0; c < 3; ++c) thrice[c] = static_cast<float>(3 * total[c]);
    float bestRatio = -1.0f;
    int32_t bestSplit = -1;
#if defined(__SSE2__)
    __m128 laneRatio = _mm_set1_ps(-1.0f);
    __m128i laneSplit = _mm_set1_epi32(-1);
    const __m128i steps = _mm_setr_epi32(0, 1, 2, 3);
#endif
    for (int i0 = 0; i0 <= n; ++i0)
      for (int i1 = i0; i1 <= n; ++i1) {
        float base[3];
        for (int c = 0; c < 3; ++c) base[c] = plane[c][i0] + plane[c][i1];
        const int32_t first = (i0 * 17 + i1) * 17;
#if defined(__SSE2__)
        for (int i2 = i1; i2 <= n; i2 += 4) {
          const __m128i j = _mm_add_epi32(_mm_set1_epi32(i2), steps);
          const __m128 jf = _mm_cvtepi32_ps(j);
          const __m128 aa = _mm_add_ps(_mm_set1_ps(static_cast<float>(5 * i0 + 3 * i1)), jf);
          const __m128 ab =
              _mm_mul_ps(_mm_set1_ps(2.0f), _mm_sub_ps(jf, _mm_set1_ps(static_cast<float>(i0))));
          const __m128 bb = _mm_sub_ps(_mm_set1_ps(static_cast<float>(9 * n - i0 - 3 * i1)),
                                       _mm_mul_ps(_mm_set1_ps(5.0f), jf));
          __m128 ax[3], bx[3];
          for (int c = 0; c < 3; ++c) {
            ax[c] = _mm_add_ps(_mm_set1_ps(base[c]), _mm_loadu_ps(&plane[c][i2]));
            bx[c] = _mm_sub_ps(_mm_set1_ps(thrice[c]), ax[c]);
          }
          auto dot = [](const __m128 a[3], const __m128 b[3]) {
            return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a[0], b[0]), _mm_mul_ps(a[1], b[1])),
                              _mm_mul_ps(a[2], b[2]));
          };
          const __m128 score = _mm_add_ps(
              _mm_sub_ps(_mm_mul_ps(bb, dot(ax, ax)), _mm_mul_ps(_mm_add_ps(ab, ab), dot(ax, bx))),
              _mm_mul_ps(aa, dot(bx, bx)));
          const __m128 det = _mm_sub_ps(_mm_mul_ps(aa, bb), _mm_mul_ps(ab, ab));
          const __m128 ratio = _mm_div_ps(score, det);
          const __m128i inside = _mm_cmplt_epi32(j, _mm_set1_epi32(n + 1));
          const __m128 better = _mm_and_ps(
              _mm_and_ps(_mm_cmpgt_ps(det, _mm_setzero_ps()), _mm_cmpgt_ps(ratio, laneRatio)),
              _mm_castsi128_ps(inside));
          laneRatio = _mm_or_ps(_mm_and_ps(better, ratio), _mm_andnot_ps(better, laneRatio));
          const __m128i split = _mm_add_epi32(_mm_set1_epi32(first), j);
          laneSplit = _mm_or_si128(_mm_and_si128(_mm_castps_si128(better), split),
                                   _mm_andnot_si128(_mm_castps_si128(better), laneSplit));
        }
#else
        for (int i2 = i1; i2 <= n; ++i2) {
          const float jf = static_cast<float>(i2);
          const float aa = static_cast<float>(5 * i0 + 3 * i1) + jf;
          const float ab = 2.0f * (jf - static_cast<float>(i0));
          const float bb = static_cast<float>(9 * n - i0 - 3 * i1) - 5.0f * jf;
          float ax[3], bx[3];
          for (int c = 0; c < 3; ++c) {
            ax[c] = base[c] + plane[c][i2];
            bx[c] = thrice[c] - ax[c];
          }
          auto dot = [](const float a[3], const float b[3]) {
            return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
          };
          const float score = (bb * dot(ax, ax) - (ab + ab) * dot(ax, bx)) + aa * dot(bx, bx);
          const float det = aa * bb - ab * ab;
          const float ratio = score / det;
          if (det > 0.0f && ratio > bestRatio) {
            bestRatio = ratio;
            bestSplit = first + i2;
          }
        }
#endif
      }
#if defined(__SSE2__)
    alignas(16) float ratios[4];
    alignas(16) int32_t splits[4];
    _mm_store_ps(ratios, laneRatio);
    _mm_store_si128(reinterpret_cast<__m128i*>(splits), laneSplit);
    for (int k = 0; k < 4; ++k)
      if (splits[k] >= 0 &&
          (ratios[k] > bestRatio || (ratios[k] == bestRatio && splits[k] < bestSplit))) {
        bestRatio = ratios[k];
        bestSplit = splits[k];
      }
#endif
    if (bestSplit >= 0) {
      cut[0] = bestSplit / (17 * 17);
      cut[1] = bestSplit / 17 % 17;
      cut[2] = bestSplit % 17;
    }
  }

  // Palette entries of the runs, in order along the axis.
  static constexpr int32_t kFourEntries[4] = {0, 2, 3, 1};
  static constexpr int32_t kThreeEntries[4] = {0, 2, 1, 1};
  const int32_t* entries = three ? kThreeEntries : kFourEntries;
  for (int i = 0; i < 16; ++i) fit->index[i] = 3;
  for (int k = 0; k < n; ++k) {
    const int run = k < cut[0] ? 0 : k < cut[1] ? 1 : k < cut[2] ? 2 : 3;
    fit->index[order[k]] = entries[run];
  }
  fit->error = INT64_MAX;
}

}  // namespace vellomir::dxt
