// BC7 block encoding.
//
// Every candidate mode fits each subset's pixels with a line: the principal axis of the
// pixels gives the first end points, then least-squares passes move them to the best real
// values for the indices chosen, and each real end point is rounded to the stored precision
// under every p-bit choice, keeping whichever decodes with the least error. Partitions are
// ranked by a cheap estimate (the squared distance of the pixels from each subset's best line)
// and only the best-ranked ones get the full fit. Errors are exact: every candidate is scored
// on the very 8-bit texels the decoder will produce.
//
// Determinism: channel values and errors are integers; the real-valued steps (axis, least
// squares, projections) run in single precision in a fixed order, and every conversion to an
// integer is a truncation of a clamped non-negative value.
#include <algorithm>
#include <cstring>
#include <utility>

#include "dxt/bc7_block.h"
#include "dxt/bc7_tables.h"

namespace vellomir {
namespace {

using bc7::ModeInfo;

// How much work one profile spends.
struct Effort {
  int refinePasses;    // least-squares passes after the axis fit
  int allPbits;        // score every p-bit choice: 0 never (only the one nearest the real end
                       // points), 1 on the last pass, 2 on every pass
  bool exactIndices;   // check the neighbours of the projected index
  bool perturb;        // try +-1 on every stored end-point channel
  int preselect;       // two-subset partitions kept by their match with a 2-means split
  int mode1, mode3;    // opaque: partitions fully fitted (0 skips the mode)
  int mode0, mode2;    // opaque, three subsets
  int mode5Rotations;  // opaque: 0 skips mode 5, 1 plain, 4 every rotation
  int mode4Rotations;
  int mode7;           // blocks with alpha: partitions fully fitted
  int alphaRotations;  // blocks with alpha: rotations of modes 4 and 5
  int finalists;       // partitions refined in full after a quick fit of every candidate
                       // (0: every candidate in full)
  uint32_t enough;     // squared error at which mode 6 ends the search (0: never)
};

constexpr Effort kFast = {1, 0, false, false, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 256};
constexpr Effort kNormal = {2, 2, true, false, 12, 4, 4, 0, 0, 1, 0, 4, 4, 1, 64};
constexpr Effort kHigh = {3, 2, true, true, 64, 24, 12, 8, 8, 4, 4, 16, 4, 3, 0};
// The quick fit that screens partitions.
constexpr Effort kScreen = {1, 0, false, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Stored value for an 8-bit target at each precision: [stored bits][p-bit + 1][target],
// p-bit -1 meaning none. Filled once.
struct QuantTables {
  uint8_t quant[9][3][256];
  uint8_t widen[9][3][256];  // stored value -> 8-bit value
};

const QuantTables& Quant() {
  static const QuantTables tables = [] {
    QuantTables t{};
    for (int bits = 4; bits <= 8; ++bits)
      for (int p = -1; p <= 1; ++p) {
        const int levels = 1 << bits;
        if (p >= 0 && bits == 8) continue;
        for (int q = 0; q < levels; ++q)
          t.widen[bits][p + 1][q] = static_cast<uint8_t>(
              p < 0 ? bc7::Widen(q, bits) : bc7::Widen((q << 1) | p, bits + 1));
        for (int target = 0; target < 256; ++target) {
          int best = 0, bestDiff = 1 << 30;
          for (int q = 0; q < levels; ++q) {
            const int d = std::abs(t.widen[bits][p + 1][q] - target);
            if (d < bestDiff) bestDiff = d, best = q;
          }
          t.quant[bits][p + 1][target] = static_cast<uint8_t>(best);
        }
      }
    return t;
  }();
  return tables;
}

// For a projection t in 0..64 (units of 1/64 of the way from e0 to e1), the nearest weight.
struct NearestTables {
  uint8_t index[5][65];  // [index bits][t]
};
const NearestTables& Nearest() {
  static const NearestTables tables = [] {
    NearestTables n{};
    for (int bits = 2; bits <= 4; ++bits) {
      const uint8_t* w = bc7::WeightsFor(bits);
      for (int t = 0; t < 65; ++t) {
        int best = 0;
        for (int k = 1; k < (1 << bits); ++k)
          if (std::abs(w[k] - t) < std::abs(w[best] - t)) best = k;
        n.index[bits][t] = static_cast<uint8_t>(best);
      }
    }
    return n;
  }();
  return tables;
}

// For every 8-bit value, two 7-bit end points whose mix at weight 21 (index 1 of a 2-bit set)
// is that value exactly (every value has such a pair): a flat block in mode 5 is then exact in
// every channel.
struct SolidTable {
  uint8_t end[256][2];
};
const SolidTable& Solid() {
  static const SolidTable table = [] {
    SolidTable t{};
    int bestGap[256];
    for (int v = 0; v < 256; ++v) bestGap[v] = 1 << 30;
    for (int a = 0; a < 128; ++a)
      for (int b = 0; b < 128; ++b) {
        const int ea = bc7::Widen(a, 7), eb = bc7::Widen(b, 7);
        const int v = (ea * (64 - bc7::kWeights2[1]) + eb * bc7::kWeights2[1] + 32) >> 6;
        // Prefer close end points: the pair then also suits a block that is nearly flat.
        const int gap = std::abs(ea - eb);
        if (gap < bestGap[v]) {
          bestGap[v] = gap;
          t.end[v][0] = static_cast<uint8_t>(a);
          t.end[v][1] = static_cast<uint8_t>(b);
        }
      }
    return t;
  }();
  return table;
}

struct Fit {
  int q[2][4] = {};  // stored end points per channel
  int p[2] = {};     // p-bits (or -1)
  uint8_t index[16] = {};
  uint32_t error = 0;
  uint32_t fastError = 0;  // what the fast profile's passes reached on the same subset
};

struct FitParams {
  int bits;       // stored bits per channel
  int pbits;      // 0 none, 1 per end point, 2 shared
  int indexBits;  // 2, 3 or 4
};

inline int ClampByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<int>(v + 0.5f);
}

// The subset fitter for NC channels. px holds the subset's n pixels.
template <int NC>
class SubsetFitter {
 public:
  SubsetFitter(const int (*px)[4], int n, const FitParams& fp, const Effort& effort)
      : px_(px), n_(n), fp_(fp), effort_(effort), q_(Quant()) {}
  SubsetFitter(const SubsetFitter&) = delete;
  SubsetFitter& operator=(const SubsetFitter&) = delete;

  Fit Run() {
    float e0[NC], e1[NC];
    AxisEnds(e0, e1);
    Fit best = Passes(e0, e1);
    uint32_t fastError = best.error;
    if (!SamePasses(effort_, kFast)) {
      // The fast profile's passes from the same start too: a slower profile then never ends
      // worse than the fast one on the same subset.
      const Effort own = effort_;
      effort_ = kFast;
      const Fit base = Passes(e0, e1);
      effort_ = own;
      fastError = base.error;
      if (base.error < best.error) best = base;
    }
    if (effort_.perturb && best.error > 0) Perturb(&best);
    best.fastError = fastError;
    return best;
  }

 private:
  static bool SamePasses(const Effort& a, const Effort& b) {
    return a.refinePasses == b.refinePasses && a.allPbits == b.allPbits &&
           a.exactIndices == b.exactIndices;
  }

  // Rounds the axis end points, then alternates least squares and rounding.
  Fit Passes(const float axis0[NC], const float axis1[NC]) const {
    float e0[NC], e1[NC];
    std::memcpy(e0, axis0, sizeof e0);
    std::memcpy(e1, axis1, sizeof e1);
    Fit best;
    best.error = UINT32_MAX;
    TryAllPbits(e0, e1, effort_.allPbits == 2, &best);
    for (int pass = 0; pass < effort_.refinePasses; ++pass) {
      if (!LeastSquares(best, e0, e1)) break;
      const uint32_t before = best.error;
      const bool last = pass + 1 == effort_.refinePasses;
      TryAllPbits(e0, e1, effort_.allPbits == 2 || (effort_.allPbits == 1 && last), &best);
      if (best.error >= before) break;
    }
    return best;
  }

  // Mean and principal axis, then the extreme projections along it.
  void AxisEnds(float e0[NC], float e1[NC]) const {
    float mean[NC] = {};
    for (int i = 0; i < n_; ++i)
      for (int c = 0; c < NC; ++c) mean[c] += static_cast<float>(px_[i][c]);
    const float invN = 1.0f / static_cast<float>(n_);
    for (int c = 0; c < NC; ++c) mean[c] *= invN;
    float cov[NC][NC] = {};
    for (int i = 0; i < n_; ++i) {
      float d[NC];
      for (int c = 0; c < NC; ++c) d[c] = static_cast<float>(px_[i][c]) - mean[c];
      for (int a = 0; a < NC; ++a)
        for (int b = a; b < NC; ++b) cov[a][b] += d[a] * d[b];
    }
    for (int a = 0; a < NC; ++a)
      for (int b = 0; b < a; ++b) cov[a][b] = cov[b][a];
    // Power iteration from the channel of the largest spread.
    float axis[NC];
    int top = 0;
    for (int c = 1; c < NC; ++c)
      if (cov[c][c] > cov[top][top]) top = c;
    for (int c = 0; c < NC; ++c) axis[c] = cov[top][c];
    for (int it = 0; it < 3; ++it) {
      float next[NC];
      float largest = 0.0f;
      for (int a = 0; a < NC; ++a) {
        float s = 0.0f;
        for (int b = 0; b < NC; ++b) s += cov[a][b] * axis[b];
        next[a] = s;
        const float m = s < 0.0f ? -s : s;
        if (m > largest) largest = m;
      }
      if (!(largest > 1e-12f)) break;
      const float inv = 1.0f / largest;
      for (int c = 0; c < NC; ++c) axis[c] = next[c] * inv;
    }
    float len2 = 0.0f;
    for (int c = 0; c < NC; ++c) len2 += axis[c] * axis[c];
    if (!(len2 > 1e-12f)) {
      for (int c = 0; c < NC; ++c) e0[c] = e1[c] = mean[c];
      return;
    }
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < n_; ++i) {
      float t = 0.0f;
      for (int c = 0; c < NC; ++c) t += (static_cast<float>(px_[i][c]) - mean[c]) * axis[c];
      if (t < lo) lo = t;
      if (t > hi) hi = t;
    }
    lo /= len2;
    hi /= len2;
    for (int c = 0; c < NC; ++c) {
      e0[c] = mean[c] + axis[c] * lo;
      e1[c] = mean[c] + axis[c] * hi;
    }
  }

  void TryAllPbits(const float e0[NC], const float e1[NC], bool all, Fit* best) const {
    if (fp_.pbits == 0) {
      TryPbits(e0, e1, -1, -1, best);
    } else if (!all) {
      // The p-bits that round the real end points best.
      const uint32_t a0 = RoundingError(e0, 0), a1 = RoundingError(e0, 1);
      const uint32_t b0 = RoundingError(e1, 0), b1 = RoundingError(e1, 1);
      if (fp_.pbits == 2) {
        const int p = a1 + b1 < a0 + b0 ? 1 : 0;
        TryPbits(e0, e1, p, p, best);
      } else {
        TryPbits(e0, e1, a1 < a0 ? 1 : 0, b1 < b0 ? 1 : 0, best);
      }
    } else if (fp_.pbits == 2) {
      TryPbits(e0, e1, 0, 0, best);
      TryPbits(e0, e1, 1, 1, best);
    } else {
      for (int p = 0; p < 4; ++p) TryPbits(e0, e1, p & 1, p >> 1, best);
    }
  }

  uint32_t RoundingError(const float e[NC], int p) const {
    uint32_t sum = 0;
    for (int c = 0; c < NC; ++c) {
      const int t = ClampByte(e[c]);
      const int d = q_.widen[fp_.bits][p + 1][q_.quant[fp_.bits][p + 1][t]] - t;
      sum += static_cast<uint32_t>(d * d);
    }
    return sum;
  }

  void TryPbits(const float e0[NC], const float e1[NC], int p0, int p1, Fit* best) const {
    Fit f;
    f.p[0] = p0;
    f.p[1] = p1;
    for (int c = 0; c < NC; ++c) {
      f.q[0][c] = q_.quant[fp_.bits][p0 + 1][ClampByte(e0[c])];
      f.q[1][c] = q_.quant[fp_.bits][p1 + 1][ClampByte(e1[c])];
    }
    f.error = Score(&f, best->error);
    if (f.error < best->error) *best = f;
  }

  // Chooses the indices for the stored end points in f and returns the error (stops counting
  // once it reaches `limit`).
  uint32_t Score(Fit* f, uint32_t limit) const {
    int a[NC], b[NC], d[NC];
    int dd = 0;
    for (int c = 0; c < NC; ++c) {
      a[c] = q_.widen[fp_.bits][f->p[0] + 1][f->q[0][c]];
      b[c] = q_.widen[fp_.bits][f->p[1] + 1][f->q[1][c]];
      d[c] = b[c] - a[c];
      dd += d[c] * d[c];
    }
    const int levels = 1 << fp_.indexBits;
    const uint8_t* w = bc7::WeightsFor(fp_.indexBits);
    int palette[16][NC];
    for (int k = 0; k < levels; ++k)
      for (int c = 0; c < NC; ++c) palette[k][c] = (a[c] * (64 - w[k]) + b[c] * w[k] + 32) >> 6;
    const uint8_t* nearest = Nearest().index[fp_.indexBits];
    const float scale = dd > 0 ? 64.0f / static_cast<float>(dd) : 0.0f;
    uint32_t total = 0;
    for (int i = 0; i < n_; ++i) {
      int proj = 0;
      for (int c = 0; c < NC; ++c) proj += (px_[i][c] - a[c]) * d[c];
      int k = nearest[ClampT(static_cast<float>(proj) * scale)];
      uint32_t e = Distance(palette[k], px_[i]);
      if (effort_.exactIndices) {
        if (k > 0) {
          const uint32_t e2 = Distance(palette[k - 1], px_[i]);
          if (e2 < e) e = e2, k = k - 1;
        }
        if (k + 1 < levels) {
          const uint32_t e2 = Distance(palette[k + 1], px_[i]);
          if (e2 < e) e = e2, k = k + 1;
        }
      }
      f->index[i] = static_cast<uint8_t>(k);
      total += e;
      if (total >= limit) return total;
    }
    return total;
  }

  static int ClampT(float t) {
    if (!(t > 0.0f)) return 0;
    if (t >= 64.0f) return 64;
    return static_cast<int>(t + 0.5f);
  }

  static uint32_t Distance(const int* p, const int* x) {
    uint32_t s = 0;
    for (int c = 0; c < NC; ++c) {
      const int d = p[c] - x[c];
      s += static_cast<uint32_t>(d * d);
    }
    return s;
  }

  // The real end points that best reproduce the pixels with f's indices; false when the
  // indices do not pin both ends down (all equal).
  bool LeastSquares(const Fit& f, float e0[NC], float e1[NC]) const {
    const uint8_t* w = bc7::WeightsFor(fp_.indexBits);
    float s00 = 0.0f, s01 = 0.0f, s11 = 0.0f;
    float r0[NC] = {}, r1[NC] = {};
    for (int i = 0; i < n_; ++i) {
      const float t = static_cast<float>(w[f.index[i]]) * (1.0f / 64.0f);
      const float u = 1.0f - t;
      s00 += u * u;
      s01 += u * t;
      s11 += t * t;
      for (int c = 0; c < NC; ++c) {
        const float x = static_cast<float>(px_[i][c]);
        r0[c] += u * x;
        r1[c] += t * x;
      }
    }
    const float det = s00 * s11 - s01 * s01;
    if (!(det > 1e-6f)) return false;
    const float inv = 1.0f / det;
    for (int c = 0; c < NC; ++c) {
      e0[c] = (s11 * r0[c] - s01 * r1[c]) * inv;
      e1[c] = (s00 * r1[c] - s01 * r0[c]) * inv;
    }
    return true;
  }

  // Coordinate descent on the stored values: each channel of each end one step up or down.
  void Perturb(Fit* best) const {
    const int top = (1 << fp_.bits) - 1;
    for (int round = 0; round < 2; ++round) {
      bool improved = false;
      for (int e = 0; e < 2; ++e)
        for (int c = 0; c < NC; ++c)
          for (int step = -1; step <= 1; step += 2) {
            const int v = best->q[e][c] + step;
            if (v < 0 || v > top) continue;
            Fit f = *best;
            f.q[e][c] = v;
            f.error = Score(&f, best->error);
            if (f.error < best->error) *best = f, improved = true;
          }
      if (!improved || best->error == 0) break;
    }
  }

  const int (*px_)[4];
  int n_;
  FitParams fp_;
  Effort effort_;  // a copy: the fast passes swap it for a moment
  const QuantTables& q_;
};

template <int NC>
Fit FitSubset(const int (*px)[4], int n, const FitParams& fp, const Effort& effort) {
  return SubsetFitter<NC>(px, n, fp, effort).Run();
}

inline int PopCount16(uint32_t v) {
  v = v - ((v >> 1) & 0x5555u);
  v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
  v = (v + (v >> 4)) & 0x0F0Fu;
  return static_cast<int>((v + (v >> 8)) & 0x1Fu);
}

// Writes fields from bit 0 upwards.
class BitWriter {
 public:
  // 0 <= v < 2^n, 1 <= n <= 8
  void Put(uint32_t v, int n) {
    if (pos_ < 64) {
      lo_ |= uint64_t{v} << pos_;
      if (pos_ + n > 64) hi_ |= uint64_t{v} >> (64 - pos_);
    } else {
      hi_ |= uint64_t{v} << (pos_ - 64);
    }
    pos_ += n;
  }
  void Store(uint8_t out[16]) const {
    for (int k = 0; k < 8; ++k) {
      out[k] = static_cast<uint8_t>(lo_ >> (8 * k));
      out[8 + k] = static_cast<uint8_t>(hi_ >> (8 * k));
    }
  }

 private:
  uint64_t lo_ = 0, hi_ = 0;
  int pos_ = 0;
};

// A chosen encoding of the block in any mode, before it is written.
struct Candidate {
  uint32_t error = UINT32_MAX;
  int mode = 6;
  int partition = 0;
  int rotation = 0;
  int selector = 0;
  int ep[6][4] = {};  // stored end points, [subset * 2 + end][channel R, G, B, A]
  int pb[6] = {};     // p-bits per end point
  uint8_t index[16] = {};
  uint8_t index2[16] = {};
};

// Makes the anchor's index top bit zero: swaps a subset's ends and mirrors its indices.
void FixAnchor(uint8_t* index, int indexBits, int anchor, const uint8_t* subsetOf, int s, int* ep0,
               int* ep1, int channels, int firstChannel, int* p0, int* p1) {
  const int top = (1 << indexBits) - 1;
  if (index[anchor] < (1 << (indexBits - 1))) return;
  for (int i = 0; i < 16; ++i)
    if (subsetOf[i] == s) index[i] = static_cast<uint8_t>(top - index[i]);
  for (int c = firstChannel; c < firstChannel + channels; ++c) std::swap(ep0[c], ep1[c]);
  if (p0) std::swap(*p0, *p1);
}

void Write(const Candidate& k, uint8_t out[16]) {
  const ModeInfo& m = bc7::kModes[k.mode];
  Candidate c = k;
  uint8_t subsetOf[16];
  for (int i = 0; i < 16; ++i)
    subsetOf[i] = static_cast<uint8_t>(bc7::SubsetOf(m.subsets, c.partition, i));
  if (m.secondIndexBits) {
    // Colour (R, G, B) with one index set, alpha with the other; the selector decides which
    // set has which width.
    const int colorBits = c.selector ? m.secondIndexBits : m.indexBits;
    const int alphaBits = c.selector ? m.indexBits : m.secondIndexBits;
    FixAnchor(c.index, colorBits, 0, subsetOf, 0, c.ep[0], c.ep[1], 3, 0, nullptr, nullptr);
    FixAnchor(c.index2, alphaBits, 0, subsetOf, 0, c.ep[0], c.ep[1], 1, 3, nullptr, nullptr);
  } else {
    const int channels = m.alphaBits ? 4 : 3;
    for (int s = 0; s < m.subsets; ++s)
      FixAnchor(c.index, m.indexBits, bc7::AnchorOf(m.subsets, c.partition, s), subsetOf, s,
                c.ep[2 * s], c.ep[2 * s + 1], channels, 0, m.pbits == 1 ? &c.pb[2 * s] : nullptr,
                m.pbits == 1 ? &c.pb[2 * s + 1] : nullptr);
  }
  BitWriter w;
  w.Put(1u << c.mode, c.mode + 1);
  if (m.partitionBits) w.Put(static_cast<uint32_t>(c.partition), m.partitionBits);
  if (m.rotationBits) w.Put(static_cast<uint32_t>(c.rotation), m.rotationBits);
  if (m.selectorBits) w.Put(static_cast<uint32_t>(c.selector), 1);
  const int ends = 2 * m.subsets;
  for (int ch = 0; ch < 3; ++ch)
    for (int e = 0; e < ends; ++e) w.Put(static_cast<uint32_t>(c.ep[e][ch]), m.colorBits);
  if (m.alphaBits)
    for (int e = 0; e < ends; ++e) w.Put(static_cast<uint32_t>(c.ep[e][3]), m.alphaBits);
  if (m.pbits == 1)
    for (int e = 0; e < ends; ++e) w.Put(static_cast<uint32_t>(c.pb[e]), 1);
  if (m.pbits == 2)
    for (int s = 0; s < m.subsets; ++s) w.Put(static_cast<uint32_t>(c.pb[2 * s]), 1);
  const uint32_t anchors = bc7::AnchorMask(m.subsets, c.partition);
  if (m.secondIndexBits) {
    // The narrower (first) set is stored first.
    const uint8_t* first = c.selector ? c.index2 : c.index;
    const uint8_t* second = c.selector ? c.index : c.index2;
    for (int i = 0; i < 16; ++i) w.Put(first[i], m.indexBits - (i == 0));
    for (int i = 0; i < 16; ++i) w.Put(second[i], m.secondIndexBits - (i == 0));
  } else {
    for (int i = 0; i < 16; ++i)
      w.Put(c.index[i], m.indexBits - static_cast<int>((anchors >> i) & 1));
  }
  w.Store(out);
}

class BlockEncoder {
 public:
  BlockEncoder(const uint8_t rgba[64], const Effort& effort) : effort_(effort) {
    opaque_ = true;
    for (int i = 0; i < 16; ++i) {
      for (int c = 0; c < 4; ++c) px_[i][c] = rgba[4 * i + c];
      if (px_[i][3] != 255) opaque_ = false;
    }
  }

  void Encode(uint8_t out[16]) {
    if (TrySolid()) {
      Write(best_, out);
      return;
    }
    TryMean();
    const uint32_t meanError = best_.error;
    const uint32_t fastError = std::min(meanError, TryOneSet(6));
    // Stop only where the fast profile stops too (with no less error), so that no profile
    // ends worse than fast.
    if (best_.error <= effort_.enough && fastError <= kFast.enough) {
      Write(best_, out);
      return;
    }
    if (opaque_) {
      if (effort_.mode1) TryPartitioned(1, effort_.mode1);
      if (effort_.mode3) TryPartitioned(3, effort_.mode3);
      if (effort_.mode0) TryPartitioned(0, effort_.mode0);
      if (effort_.mode2) TryPartitioned(2, effort_.mode2);
      for (int r = 0; r < effort_.mode5Rotations; ++r) TrySplit(5, r, 0);
      for (int r = 0; r < effort_.mode4Rotations; ++r) {
        TrySplit(4, r, 0);
        TrySplit(4, r, 1);
      }
    } else {
      for (int r = 0; r < effort_.alphaRotations; ++r) {
        TrySplit(5, r, 0);
        TrySplit(4, r, 0);
        TrySplit(4, r, 1);
      }
      if (effort_.mode7) TryPartitioned(7, effort_.mode7);
    }
    Write(best_, out);
  }

 private:
  FitParams ParamsOf(const ModeInfo& m) const { return {m.colorBits, m.pbits, m.indexBits}; }

  // A block of one colour: mode 5 with every colour index 1 and the alpha stored exactly.
  bool TrySolid() {
    for (int i = 1; i < 16; ++i)
      if (std::memcmp(px_[i], px_[0], sizeof px_[0]) != 0) return false;
    SetFlat(px_[0], 0);
    return true;
  }

  // The block's rounded mean colour everywhere: the floor under every other candidate, so no
  // block ever comes back worse than its flat average.
  void TryMean() {
    int mean[4];
    for (int c = 0; c < 4; ++c) {
      int sum = 8;
      for (int i = 0; i < 16; ++i) sum += px_[i][c];
      mean[c] = sum >> 4;
    }
    uint32_t error = 0;
    for (int i = 0; i < 16; ++i)
      for (int c = 0; c < 4; ++c)
        error += static_cast<uint32_t>((px_[i][c] - mean[c]) * (px_[i][c] - mean[c]));
    SetFlat(mean, error);
  }

  void SetFlat(const int colour[4], uint32_t error) {
    const SolidTable& t = Solid();
    best_ = Candidate();
    best_.error = error;
    best_.mode = 5;
    for (int c = 0; c < 3; ++c) {
      best_.ep[0][c] = t.end[colour[c]][0];
      best_.ep[1][c] = t.end[colour[c]][1];
    }
    best_.ep[0][3] = best_.ep[1][3] = colour[3];
    std::memset(best_.index, 1, 16);
  }

  // Mode 6: every pixel, four channels, one index set. Returns the fast profile's error for
  // it.
  uint32_t TryOneSet(int mode) {
    const ModeInfo& m = bc7::kModes[mode];
    const Fit f = FitSubset<4>(px_, 16, ParamsOf(m), effort_);
    if (f.error >= best_.error) return f.fastError;
    best_.error = f.error;
    best_.mode = mode;
    best_.partition = 0;
    for (int e = 0; e < 2; ++e) {
      for (int c = 0; c < 4; ++c) best_.ep[e][c] = f.q[e][c];
      best_.pb[e] = f.p[e];
    }
    std::memcpy(best_.index, f.index, 16);
    return f.fastError;
  }

  // Modes 4 and 5: colour and one channel apart, after swapping `rotation`'s channel into
  // alpha.
  void TrySplit(int mode, int rotation, int selector) {
    const ModeInfo& m = bc7::kModes[mode];
    int colour[16][4], scalar[16][4];
    for (int i = 0; i < 16; ++i) {
      for (int c = 0; c < 4; ++c) colour[i][c] = px_[i][c];
      if (rotation) std::swap(colour[i][3], colour[i][rotation - 1]);
      scalar[i][0] = colour[i][3];
    }
    const int colorIndexBits = selector ? m.secondIndexBits : m.indexBits;
    const int alphaIndexBits = selector ? m.indexBits : m.secondIndexBits;
    const Fit a = FitSubset<1>(scalar, 16, {m.alphaBits, 0, alphaIndexBits}, effort_);
    if (a.error >= best_.error) return;
    const Fit c = FitSubset<3>(colour, 16, {m.colorBits, 0, colorIndexBits}, effort_);
    const uint32_t error = a.error + c.error;
    if (error >= best_.error) return;
    best_.error = error;
    best_.mode = mode;
    best_.partition = 0;
    best_.rotation = rotation;
    best_.selector = selector;
    for (int e = 0; e < 2; ++e) {
      for (int ch = 0; ch < 3; ++ch) best_.ep[e][ch] = c.q[e][ch];
      best_.ep[e][3] = a.q[e][0];
    }
    std::memcpy(best_.index, c.index, 16);
    std::memcpy(best_.index2, a.index, 16);
  }

  // Modes 0-3 and 7: the `tries` best-ranked partitions, each subset fitted on its own.
  void TryPartitioned(int mode, int tries) {
    const ModeInfo& m = bc7::kModes[mode];
    const FitParams fp = ParamsOf(m);
    int order[64];
    int ranked;
    if (m.subsets == 2 && sharedCount_ >= 0) {
      // Modes 1 and 3 (and 7) share the two-subset shapes chosen for the first of them.
      ranked = sharedCount_;
      std::memcpy(order, shared_, sizeof(int) * ranked);
    } else {
      if (m.subsets == 2) {
        // Shapes that match a 2-means split of the pixels, then the best of those by line
        // error.
        int matched[64];
        const int kept = MatchSplit(std::max(effort_.preselect, tries), matched);
        ranked = kept <= tries ? (std::memcpy(order, matched, sizeof(int) * kept), kept)
                 : m.alphaBits ? Rank<4>(m, matched, kept, tries, order)
                               : Rank<3>(m, matched, kept, tries, order);
      } else {
        int all[64];
        const int count = 1 << m.partitionBits;
        for (int p = 0; p < count; ++p) all[p] = p;
        ranked = Rank<3>(m, all, count, std::min(tries, count), order);
      }
      if (effort_.finalists && ranked > effort_.finalists) {
        // Quick fits of every candidate; the best few go on to the full fit.
        uint32_t quick[64];
        int best[64];
        int kept = 0;
        for (int t = 0; t < ranked; ++t) {
          Candidate c;
          const uint32_t e = FitPartition(m, order[t], fp, kScreen, UINT32_MAX, &c);
          int at = kept < effort_.finalists ? kept++ : effort_.finalists;
          while (at > 0 && quick[at - 1] > e) {
            if (at < effort_.finalists) quick[at] = quick[at - 1], best[at] = best[at - 1];
            --at;
          }
          if (at < effort_.finalists) quick[at] = e, best[at] = order[t];
        }
        std::memcpy(order, best, sizeof(int) * kept);
        ranked = kept;
        // The fast profile's choice (the closest match) stays in, so that a slower profile
        // never ends worse than the fast one.
        if (m.subsets == 2) {
          int closest;
          MatchSplit(1, &closest);
          if (std::find(order, order + ranked, closest) == order + ranked)
            order[ranked++] = closest;
        }
      }
      if (m.subsets == 2) {
        sharedCount_ = ranked;
        std::memcpy(shared_, order, sizeof(int) * ranked);
      }
    }
    for (int t = 0; t < ranked; ++t) {
      Candidate c;
      const uint32_t total = FitPartition(m, order[t], fp, effort_, best_.error, &c);
      if (total < best_.error) {
        c.mode = mode;
        c.error = total;
        best_ = c;
      }
    }
  }

  // Fits each subset of partition p; stops once the error reaches `limit`.
  uint32_t FitPartition(const ModeInfo& m, int p, const FitParams& fp, const Effort& effort,
                        uint32_t limit, Candidate* c) const {
    c->partition = p;
    uint32_t total = 0;
    for (int s = 0; s < m.subsets && total < limit; ++s) {
      int sub[16][4];
      int members[16];
      int n = 0;
      const uint8_t* subsetOf = bc7::kSubsetTable.of[m.subsets - 1][p];
      for (int i = 0; i < 16; ++i)
        if (subsetOf[i] == s) {
          std::memcpy(sub[n], px_[i], sizeof sub[n]);
          members[n++] = i;
        }
      const Fit f =
          m.alphaBits ? FitSubset<4>(sub, n, fp, effort) : FitSubset<3>(sub, n, fp, effort);
      total += f.error;
      for (int e = 0; e < 2; ++e) {
        for (int ch = 0; ch < 4; ++ch) c->ep[2 * s + e][ch] = f.q[e][ch];
        c->pb[2 * s + e] = f.p[e];
      }
      for (int k = 0; k < n; ++k) c->index[members[k]] = f.index[k];
    }
    return total;
  }

  // Orders partitions by the estimated error of fitting each subset with a line and returns
  // how many of the best it put in `order` (at most keepCount). The sums of each subset come
  // from per-pixel moments; for two subsets, subset 0 is the whole block less subset 1.
  template <int NC>
  int Rank(const ModeInfo& m, const int* candidates, int count, int keepCount, int order[64]) {
    constexpr int K = MomentCount<NC>();
    alignas(16) int moments[16][K];
    alignas(16) int total[K] = {};
    for (int i = 0; i < 16; ++i) {
      int* mo = moments[i];
      mo[0] = 1;
      for (int c = 0; c < NC; ++c) mo[1 + c] = px_[i][c];
      int k = 1 + NC;
      for (int a = 0; a < NC; ++a)
        for (int b = a; b < NC; ++b) mo[k++] = px_[i][a] * px_[i][b];
      for (; k < K; ++k) mo[k] = 0;
      for (int q = 0; q < K; ++q) total[q] += mo[q];
    }
    const float levels = static_cast<float>((1 << m.indexBits) - 1);
    const float keep = 1.0f - 1.0f / (levels * levels);
    float estimate[64];
    int kept = 0;
    for (int t = 0; t < count; ++t) {
      const int p = candidates[t];
      alignas(16) int sums[3][K];
      if (m.subsets == 2) {
        uint32_t mask = bc7::kPartitions2[p];
        std::memset(sums[1], 0, sizeof sums[1]);
        while (mask) {
          const int i = __builtin_ctz(mask);
          mask &= mask - 1;
          for (int k = 0; k < K; ++k) sums[1][k] += moments[i][k];
        }
        for (int k = 0; k < K; ++k) sums[0][k] = total[k] - sums[1][k];
      } else {
        std::memset(sums, 0, sizeof sums);
        const uint32_t shape = bc7::kPartitions3[p];
        for (int i = 0; i < 16; ++i) {
          int* to = sums[(shape >> (2 * i)) & 3];
          for (int k = 0; k < K; ++k) to[k] += moments[i][k];
        }
      }
      float error = 0.0f;
      for (int s = 0; s < m.subsets; ++s) error += LineError<NC>(sums[s], keep);
      // Insertion into the sorted list of the best `keepCount` so far; ties keep the
      // lower partition number first.
      int at = kept < keepCount ? kept++ : keepCount;
      while (at > 0 && estimate[at - 1] > error) {
        if (at < keepCount) {
          estimate[at] = estimate[at - 1];
          order[at] = order[at - 1];
        }
        --at;
      }
      if (at < keepCount) {
        estimate[at] = error;
        order[at] = p;
      }
    }
    return kept;
  }

  // The two-subset shapes nearest (fewest pixels in the other subset) to a 2-means split of
  // the pixels, best first, ties to the lower number; returns how many (keepCount).
  int MatchSplit(int keepCount, int order[64]) {
    if (!splitReady_) {
      split_ = TwoMeans();
      splitReady_ = true;
    }
    int distance[64];
    int kept = 0;
    for (int p = 0; p < 64; ++p) {
      int d = PopCount16(split_ ^ bc7::kPartitions2[p]);
      if (d > 8) d = 16 - d;
      int at = kept < keepCount ? kept++ : keepCount;
      while (at > 0 && distance[at - 1] > d) {
        if (at < keepCount) {
          distance[at] = distance[at - 1];
          order[at] = order[at - 1];
        }
        --at;
      }
      if (at < keepCount) {
        distance[at] = d;
        order[at] = p;
      }
    }
    return kept;
  }

  // Splits the pixels in two: first by the side of the mean along the principal axis, then
  // two rounds of moving each pixel to the nearer centroid. Bit i set: pixel i in the second
  // group.
  uint32_t TwoMeans() const {
    float mean[4] = {};
    for (int i = 0; i < 16; ++i)
      for (int c = 0; c < 4; ++c) mean[c] += static_cast<float>(px_[i][c]);
    for (int c = 0; c < 4; ++c) mean[c] *= 1.0f / 16.0f;
    float cov[4][4] = {};
    for (int i = 0; i < 16; ++i) {
      float d[4];
      for (int c = 0; c < 4; ++c) d[c] = static_cast<float>(px_[i][c]) - mean[c];
      for (int a = 0; a < 4; ++a)
        for (int b = a; b < 4; ++b) cov[a][b] += d[a] * d[b];
    }
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < a; ++b) cov[a][b] = cov[b][a];
    float axis[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int it = 0; it < 3; ++it) {
      float next[4], largest = 0.0f;
      for (int a = 0; a < 4; ++a) {
        next[a] =
            cov[a][0] * axis[0] + cov[a][1] * axis[1] + cov[a][2] * axis[2] + cov[a][3] * axis[3];
        const float m = next[a] < 0.0f ? -next[a] : next[a];
        if (m > largest) largest = m;
      }
      if (!(largest > 1e-12f)) break;
      for (int c = 0; c < 4; ++c) axis[c] = next[c] / largest;
    }
    uint32_t mask = 0;
    for (int i = 0; i < 16; ++i) {
      float t = 0.0f;
      for (int c = 0; c < 4; ++c) t += (static_cast<float>(px_[i][c]) - mean[c]) * axis[c];
      if (t > 0.0f) mask |= 1u << i;
    }
    for (int round = 0; round < 2; ++round) {
      int sum[2][4] = {}, n[2] = {};
      for (int i = 0; i < 16; ++i) {
        const int g = static_cast<int>((mask >> i) & 1);
        ++n[g];
        for (int c = 0; c < 4; ++c) sum[g][c] += px_[i][c];
      }
      if (n[0] == 0 || n[1] == 0) break;
      float centre[2][4];
      for (int g = 0; g < 2; ++g)
        for (int c = 0; c < 4; ++c)
          centre[g][c] = static_cast<float>(sum[g][c]) / static_cast<float>(n[g]);
      uint32_t next = 0;
      for (int i = 0; i < 16; ++i) {
        float d0 = 0.0f, d1 = 0.0f;
        for (int c = 0; c < 4; ++c) {
          const float x = static_cast<float>(px_[i][c]);
          d0 += (x - centre[0][c]) * (x - centre[0][c]);
          d1 += (x - centre[1][c]) * (x - centre[1][c]);
        }
        if (d1 < d0) next |= 1u << i;
      }
      if (next == mask) break;
      mask = next;
    }
    return mask;
  }

  // Count, channel sums, products of channel pairs; padded to whole vectors.
  template <int NC>
  static constexpr int MomentCount() {
    return (1 + NC + NC * (NC + 1) / 2 + 3) & ~3;
  }

  // Scatter of a subset's pixels less (most of) the part along their principal axis.
  template <int NC>
  static float LineError(const int* sums, float keep) {
    const int n = sums[0];
    if (n < 2) return 0.0f;
    float scatter[NC][NC];
    const float invN = 1.0f / static_cast<float>(n);
    float trace = 0.0f;
    int k = 1 + NC;
    for (int a = 0; a < NC; ++a)
      for (int b = a; b < NC; ++b, ++k) {
        scatter[a][b] = static_cast<float>(sums[k]) -
                        static_cast<float>(sums[1 + a]) * static_cast<float>(sums[1 + b]) * invN;
        scatter[b][a] = scatter[a][b];
      }
    for (int a = 0; a < NC; ++a) trace += scatter[a][a];
    // Largest eigenvalue: Rayleigh quotient after one power step from the widest channel.
    int top = 0;
    for (int c = 1; c < NC; ++c)
      if (scatter[c][c] > scatter[top][top]) top = c;
    float v[NC], w[NC];
    for (int c = 0; c < NC; ++c) v[c] = scatter[top][c];
    for (int a = 0; a < NC; ++a) {
      w[a] = 0.0f;
      for (int b = 0; b < NC; ++b) w[a] += scatter[a][b] * v[b];
    }
    float vw = 0.0f, vv = 0.0f;
    for (int c = 0; c < NC; ++c) {
      vw += v[c] * w[c];
      vv += v[c] * v[c];
    }
    const float lambda = vv > 1e-12f ? vw / vv : 0.0f;
    return trace - lambda * keep;
  }

  const Effort& effort_;
  int px_[16][4];
  bool opaque_;
  bool splitReady_ = false;
  int sharedCount_ = -1;
  int shared_[64];
  uint32_t split_ = 0;
  Candidate best_;
};

void Gather(uint8_t rgba[64], const FloatColor pixels[16]) {
  for (int i = 0; i < 16; ++i) {
    const float v[4] = {pixels[i].r, pixels[i].g, pixels[i].b, pixels[i].a};
    for (int c = 0; c < 4; ++c) rgba[4 * i + c] = static_cast<uint8_t>(ClampByte(v[c] * 255.0f));
  }
}

const Effort& EffortOf(Bc7Effort effort) {
  return effort == Bc7Effort::Fast ? kFast : effort == Bc7Effort::High ? kHigh : kNormal;
}

HRESULT EncodeFloat(uint8_t* block, const FloatColor pixels[16], Bc7Effort effort) {
  uint8_t rgba[64];
  Gather(rgba, pixels);
  EncodeBc7BlockBytes(block, rgba, effort);
  return D3D_OK;
}

}  // namespace

void EncodeBc7BlockBytes(uint8_t block[16], const uint8_t rgba[64], Bc7Effort effort) {
  BlockEncoder(rgba, EffortOf(effort)).Encode(block);
}

HRESULT EncodeBc7BlockFast(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeFloat(block, pixels, Bc7Effort::Fast);
}
HRESULT EncodeBc7BlockNormal(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeFloat(block, pixels, Bc7Effort::Normal);
}
HRESULT EncodeBc7BlockHigh(uint8_t* block, const FloatColor pixels[16]) {
  return EncodeFloat(block, pixels, Bc7Effort::High);
}

}  // namespace vellomir
