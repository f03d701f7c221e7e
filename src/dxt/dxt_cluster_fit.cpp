// Cluster fit: with the colours ordered along the principal axis, each palette entry takes a
// contiguous run of them; every way of cutting the order into the ramp's runs is scored by the
// error its least-squares end points leave. All sums are integers and the scores are compared
// as exact fractions, so the choice never depends on rounding.
#include "dxt/dxt_quality_common.h"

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
    // Runs: A (3, 0), one third (2, 1), two thirds (1, 2), B (0, 3).
    for (int i0 = 0; i0 <= n; ++i0)
      for (int i1 = i0; i1 <= n; ++i1)
        for (int i2 = i1; i2 <= n; ++i2) {
          int64_t ax[3];
          for (int c = 0; c < 3; ++c) ax[c] = prefix[i0][c] + prefix[i1][c] + prefix[i2][c];
          consider(5 * i0 + 3 * i1 + i2, 2 * (i2 - i0), 9 * count - i0 - 3 * i1 - 5 * i2, ax, 3, i0,
                   i1, i2);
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
