// The normal and high block encoders: which colour modes a format may use, how the colour
// fits are started and compared, the alpha encoders, and the block layouts.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#else
#include <cfenv>
#endif

#include "dxt/dxt_block.h"
#include "dxt/dxt_quality.h"
#include "dxt/dxt_quality_common.h"

namespace vellomir {

namespace {

using namespace dxt;

enum class Effort { kNormal, kHigh };

// For the life of one encode: round-to-nearest with denormals kept, whatever the caller set
// (the tables filled on first use depend on it too); the caller's setting comes back after.
class NearestRounding {
 public:
#if defined(__SSE2__)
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

inline void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Store32(uint8_t* p, uint32_t v) {
  Store16(p, v);
  Store16(p + 2, v >> 16);
}

// An 8-bit colour to 5:6:5, each channel rounded to its nearest step.
uint32_t Round565(const int32_t rgb[3]) {
  const uint32_t q[3] = {static_cast<uint32_t>((rgb[0] * 31 + 127) / 255),
                         static_cast<uint32_t>((rgb[1] * 63 + 127) / 255),
                         static_cast<uint32_t>((rgb[2] * 31 + 127) / 255)};
  return Pack(q);
}

// Whether every active pixel has one colour (then in *rgb).
bool IsFlat(const Block8& block, int32_t rgb[3]) {
  int first = 0;
  while (!(block.active >> first & 1)) ++first;
  for (int c = 0; c < 3; ++c) rgb[c] = block.rgb[first][c];
  for (int i = first + 1; i < 16; ++i) {
    if (!(block.active >> i & 1)) continue;
    if (block.rgb[i][0] != rgb[0] || block.rgb[i][1] != rgb[1] || block.rgb[i][2] != rgb[2])
      return false;
  }
  return true;
}

// One colour: per channel the nearest end point, or the pair whose one-third entry (midpoint
// in the three-colour mode) comes nearest, whichever leaves less error over the three.
ColorFit FlatFit(const Block8& block, bool three, const int32_t rgb[3]) {
  const QualityTables& t = GetQualityTables();
  uint32_t end[3], q0[3], q1[3];
  for (int c = 0; c < 3; ++c) {
    const ChannelTable& ct = TableOf(t, c);
    end[c] = ct.bestEnd[rgb[c]];
    q0[c] = three ? ct.bestHalf[rgb[c]][0] : ct.bestThird[rgb[c]][0];
    q1[c] = three ? ct.bestHalf[rgb[c]][1] : ct.bestThird[rgb[c]][1];
  }
  ColorFit single, between;
  single.c0 = single.c1 = Pack(end);
  between.c0 = Pack(q0);
  between.c1 = Pack(q1);
  AssignIndices(block, three, &single);
  AssignIndices(block, three, &between);
  return between.error < single.error ? between : single;
}

// The largest difference between two active pixels in one channel, in 8-bit steps.
int32_t Span(const Block8& block) {
  int32_t span = 0;
  for (int c = 0; c < 3; ++c) {
    int32_t lowest = 255, highest = 0;
    for (int i = 0; i < 16; ++i) {
      if (!(block.active >> i & 1)) continue;
      lowest = block.rgb[i][c] < lowest ? block.rgb[i][c] : lowest;
      highest = block.rgb[i][c] > highest ? block.rgb[i][c] : highest;
    }
    span = highest - lowest > span ? highest - lowest : span;
  }
  return span;
}
constexpr int32_t kLowContrast = 24;  // 8-bit steps: three 5-bit steps

// The colours' extremes along the axis as first end points, refined; at high effort also the
// best cluster split, refined with a wider rounding search, and the better of the two kept.
ColorFit AxisFit(const Block8& block, bool three, Effort effort, const float axis[3]) {
  int low = -1, high = -1;
  float lowest = 0.0f, highest = 0.0f;
  for (int i = 0; i < 16; ++i) {
    if (!(block.active >> i & 1)) continue;
    const float t = (static_cast<float>(block.rgb[i][0]) * axis[0] +
                     static_cast<float>(block.rgb[i][1]) * axis[1]) +
                    static_cast<float>(block.rgb[i][2]) * axis[2];
    if (low < 0 || t < lowest) {
      low = i;
      lowest = t;
    }
    if (high < 0 || t > highest) {
      high = i;
      highest = t;
    }
  }
  const int rounds = effort == Effort::kHigh ? 4 : 2;
  ColorFit fit;
  fit.c0 = Round565(block.rgb[high]);
  fit.c1 = Round565(block.rgb[low]);
  AssignIndices(block, three, &fit);
  RefineColorFit(block, three, rounds, 0, &fit);
  // The extremes drawn an eighth of the way in: a ramp finer than the palette fits best with
  // end points inside it, a local optimum that refinement from the extremes does not leave.
  {
    int32_t inner[2][3];
    for (int c = 0; c < 3; ++c) {
      const int32_t span = block.rgb[high][c] - block.rgb[low][c];
      inner[0][c] = block.rgb[high][c] - span / 8;
      inner[1][c] = block.rgb[low][c] + span / 8;
    }
    ColorFit inset;
    inset.c0 = Round565(inner[0]);
    inset.c1 = Round565(inner[1]);
    AssignIndices(block, three, &inset);
    RefineColorFit(block, three, rounds, 0, &inset);
    if (inset.error < fit.error) fit = inset;
  }
  if (effort == Effort::kHigh) {
    ColorFit cluster;
    ClusterFitIndices(block, three, axis, &cluster);
    RefineColorFit(block, three, 4, 1, &cluster);
    if (cluster.error < fit.error) fit = cluster;
  }
  if (effort == Effort::kHigh) {
    PolishColorFit(block, three, 8, &fit);
  } else if (Span(block) <= kLowContrast) {
    // Where the colours span a few 5:6:5 steps the rounding of the end points is most of the
    // error, and the best pair often lies a step or two from the least-squares one.
    PolishColorFit(block, three, 1, &fit);
  }
  return fit;
}

// A three-colour block stores c0 <= c1; the midpoint is computed from the stored order, so
// the indices are chosen again once the order is settled.
void OrderThree(const Block8& block, ColorFit* fit) {
  if (fit->c0 <= fit->c1) return;
  const uint32_t t = fit->c0;
  fit->c0 = fit->c1;
  fit->c1 = t;
  AssignIndices(block, true, fit);
}

// Bytes of a colour block. Four colours need c0 > c1 (equal end points decode as one colour
// at indices 0 to 2, so every pixel takes 0); three colours are already ordered.
void WriteColor(uint8_t* out, bool three, ColorFit fit) {
  uint32_t flip = 0;
  if (!three && fit.c0 < fit.c1) {
    const uint32_t t = fit.c0;
    fit.c0 = fit.c1;
    fit.c1 = t;
    flip = 1;  // 0 <-> 1, 2 <-> 3: the same palette seen from the other end
  }
  uint32_t indices = 0;
  if (three || fit.c0 != fit.c1)
    for (int i = 0; i < 16; ++i) indices |= (static_cast<uint32_t>(fit.index[i]) ^ flip) << (2 * i);
  Store16(out, fit.c0);
  Store16(out + 2, fit.c1);
  Store32(out + 4, indices);
}

void EncodeColor(const Block8& block, uint8_t* out, bool dxt1, Effort effort) {
  if (block.count == 0) {
    Store16(out, 0x0000);
    Store16(out + 2, 0xFFFF);
    Store32(out + 4, 0xFFFFFFFF);
    return;
  }
  int32_t rgb[3];
  const bool flat = IsFlat(block, rgb);
  float axis[3] = {0.0f, 0.0f, 0.0f};
  if (!flat) PrincipalAxis(block, axis);
  // Opaque pixels never take the transparent index: a user's alpha would change.
  const bool opaque = block.count == 16;
  ColorFit best;
  bool three = false;
  if (opaque) best = flat ? FlatFit(block, false, rgb) : AxisFit(block, false, effort, axis);
  if (dxt1) {
    ColorFit fit;
    if (flat) {
      fit = FlatFit(block, true, rgb);
    } else if (opaque && effort == Effort::kNormal) {
      // The four-colour end points are a close start: the three-colour ramp spans the same
      // colours. One refinement says whether its midpoint serves the block better.
      fit.c0 = best.c0;
      fit.c1 = best.c1;
      AssignIndices(block, true, &fit);
      RefineColorFit(block, true, 1, 0, &fit);
    } else {
      fit = AxisFit(block, true, effort, axis);
    }
    OrderThree(block, &fit);
    if (!opaque || fit.error < best.error) {
      best = fit;
      three = true;
    }
  }
  WriteColor(out, three, best);
}

// The interpolated alpha palette of end points a0, a1 as the decoder gives it in 8 bits: the
// exact fractions are never halfway between two steps, so rounding them is what it does.
void AlphaPalette(int32_t a0, int32_t a1, int32_t p[8]) {
  p[0] = a0;
  p[1] = a1;
  if (a0 > a1) {
    for (int k = 1; k <= 6; ++k) p[k + 1] = (2 * ((7 - k) * a0 + k * a1) + 7) / 14;
  } else {
    for (int k = 1; k <= 4; ++k) p[k + 1] = (2 * ((5 - k) * a0 + k * a1) + 5) / 10;
    p[6] = 0;
    p[7] = 255;
  }
}

struct AlphaFit {
  int32_t a0 = 0, a1 = 0;
  uint8_t index[16] = {};
  int64_t error = INT64_MAX;
};

int64_t AssignAlpha(const int32_t alpha[16], AlphaFit* fit) {
  int32_t p[8];
  AlphaPalette(fit->a0, fit->a1, p);
  int64_t total = 0;
  for (int i = 0; i < 16; ++i) {
    int32_t best = INT32_MAX;
    uint8_t chosen = 0;
    for (uint8_t k = 0; k < 8; ++k) {
      const int32_t d = (p[k] - alpha[i]) * (p[k] - alpha[i]);
      if (d < best) {
        best = d;
        chosen = k;
      }
    }
    fit->index[i] = chosen;
    total += best;
  }
  fit->error = total;
  return total;
}

// Least squares on the ramp for the current indices, both end points tried at the two
// neighbouring integers; repeated while the error falls.
void RefineAlpha(const int32_t alpha[16], int rounds, AlphaFit* fit) {
  for (int round = 0; round < rounds; ++round) {
    const bool eight = fit->a0 > fit->a1;
    const int64_t steps = eight ? 7 : 5;
    int64_t aa = 0, ab = 0, bb = 0, ax = 0, bx = 0;
    for (int i = 0; i < 16; ++i) {
      const int k = fit->index[i];
      if (!eight && k >= 6) continue;  // the fixed 0 and 255
      const int64_t position = k == 0 ? 0 : k == 1 ? steps : k - 1;
      const int64_t w0 = steps - position, w1 = position;
      aa += w0 * w0;
      ab += w0 * w1;
      bb += w1 * w1;
      ax += w0 * alpha[i];
      bx += w1 * alpha[i];
    }
    const int64_t det = aa * bb - ab * ab;
    if (det <= 0) return;
    const int64_t n0 = steps * (ax * bb - bx * ab), n1 = steps * (bx * aa - ax * ab);
    const int64_t lo0 = n0 >= 0 ? n0 / det : -((-n0 + det - 1) / det);
    const int64_t lo1 = n1 >= 0 ? n1 / det : -((-n1 + det - 1) / det);
    AlphaFit best = *fit;
    for (int64_t a = lo0; a <= lo0 + 1; ++a)
      for (int64_t b = lo1; b <= lo1 + 1; ++b) {
        AlphaFit next;
        next.a0 = static_cast<int32_t>(a < 0 ? 0 : a > 255 ? 255 : a);
        next.a1 = static_cast<int32_t>(b < 0 ? 0 : b > 255 ? 255 : b);
        if (AssignAlpha(alpha, &next) < best.error) best = next;
      }
    if (best.error >= fit->error) return;
    *fit = best;
  }
}

// Every pair within `reach` of the fit's end points (either mode, as the order says).
void SearchAlpha(const int32_t alpha[16], int32_t reach, AlphaFit* fit) {
  const AlphaFit centre = *fit;
  for (int32_t d0 = -reach; d0 <= reach; ++d0)
    for (int32_t d1 = -reach; d1 <= reach; ++d1) {
      AlphaFit next;
      next.a0 = centre.a0 + d0;
      next.a1 = centre.a1 + d1;
      if (next.a0 < 0 || next.a0 > 255 || next.a1 < 0 || next.a1 > 255) continue;
      if (AssignAlpha(alpha, &next) < fit->error) *fit = next;
    }
}

// Bytes 0-7 of a DXT4/DXT5 block: the better of the eight-value mode from the extremes and
// the six-value mode from the extremes strictly between 0 and 255, each refined.
void EncodeAlpha(const Block8& block, uint8_t* out, Effort effort) {
  const int32_t* alpha = block.alpha;
  int32_t lowest = alpha[0], highest = alpha[0];
  int32_t inner0 = 256, inner1 = -1;
  for (int i = 0; i < 16; ++i) {
    lowest = alpha[i] < lowest ? alpha[i] : lowest;
    highest = alpha[i] > highest ? alpha[i] : highest;
    if (alpha[i] > 0 && alpha[i] < 255) {
      inner0 = alpha[i] < inner0 ? alpha[i] : inner0;
      inner1 = alpha[i] > inner1 ? alpha[i] : inner1;
    }
  }
  AlphaFit best;
  if (lowest == highest) {
    best.a0 = best.a1 = lowest;  // one value: every index 0
  } else {
    const int rounds = effort == Effort::kHigh ? 6 : 3;
    best.a0 = highest;
    best.a1 = lowest;
    AssignAlpha(alpha, &best);
    RefineAlpha(alpha, rounds, &best);
    AlphaFit six;
    six.a0 = inner1 < 0 ? 0 : inner0;
    six.a1 = inner1 < 0 ? 0 : inner1;
    AssignAlpha(alpha, &six);
    RefineAlpha(alpha, rounds, &six);
    if (effort == Effort::kHigh) {
      SearchAlpha(alpha, 4, &best);
      SearchAlpha(alpha, 4, &six);
    }
    if (six.error < best.error) best = six;
  }
  out[0] = static_cast<uint8_t>(best.a0);
  out[1] = static_cast<uint8_t>(best.a1);
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) bits |= uint64_t{best.index[i]} << (3 * i);
  for (int k = 0; k < 6; ++k) out[2 + k] = static_cast<uint8_t>(bits >> (8 * k));
}

// Bytes 0-7 of a DXT2/DXT3 block: each alpha at its nearest 4-bit step (step q reads back as
// 17 q in 8 bits).
void EncodeExplicitAlpha(const Block8& block, uint8_t* out) {
  uint32_t words[2] = {0, 0};
  for (int i = 0; i < 16; ++i)
    words[i >> 3] |= static_cast<uint32_t>((block.alpha[i] + 8) / 17) << (4 * (i & 7));
  Store32(out, words[0]);
  Store32(out + 4, words[1]);
}

template <Effort E>
HRESULT EncodeDxt1(uint8_t* block, const FloatColor pixels[16]) {
  NearestRounding rounding;
  Block8 b;
  LoadBlock8(&b, pixels, true);
  EncodeColor(b, block, true, E);
  return D3D_OK;
}

template <Effort E>
HRESULT EncodeDxt3(uint8_t* block, const FloatColor pixels[16]) {
  NearestRounding rounding;
  Block8 b;
  LoadBlock8(&b, pixels, false);
  EncodeExplicitAlpha(b, block);
  EncodeColor(b, block + 8, false, E);
  return D3D_OK;
}

template <Effort E>
HRESULT EncodeDxt5(uint8_t* block, const FloatColor pixels[16]) {
  NearestRounding rounding;
  Block8 b;
  LoadBlock8(&b, pixels, false);
  EncodeAlpha(b, block, E);
  EncodeColor(b, block + 8, false, E);
  return D3D_OK;
}

template <Effort E>
HRESULT EncodeDxt2(uint8_t* block, const FloatColor pixels[16]) {
  NearestRounding rounding;
  FloatColor premultiplied[16];
  PremultiplyBlock(premultiplied, pixels);
  return EncodeDxt3<E>(block, premultiplied);
}

template <Effort E>
HRESULT EncodeDxt4(uint8_t* block, const FloatColor pixels[16]) {
  NearestRounding rounding;
  FloatColor premultiplied[16];
  PremultiplyBlock(premultiplied, pixels);
  return EncodeDxt5<E>(block, premultiplied);
}

}  // namespace

HRESULT EncodeDxt1BlockNormal(uint8_t* b, const FloatColor p[16]) {
  return EncodeDxt1<Effort::kNormal>(b, p);
}
HRESULT EncodeDxt2BlockNormal(uint8_t* b, const FloatColor p[16]) {
  return EncodeDxt2<Effort::kNormal>(b, p);
}
HRESULT EncodeDxt3BlockNormal(uint8_t* b, const FloatColor p[16]) {
  return EncodeDxt3<Effort::kNormal>(b, p);
}
HRESULT EncodeDxt4BlockNormal(uint8_t* b, const FloatColor p[16]) {
  return EncodeDxt4<Effort::kNormal>(b, p);
}
HRESULT EncodeDxt5BlockNormal(uint8_t* b, const FloatColor p[16]) {
  return EncodeDxt5<Effort::kNormal>(b, p);
}
HRESULT EncodeDxt1BlockHigh(uint8_t* b, const FloatColor p[16]) {
  return EncodeDxt1<Effort::kHigh>(b, p);
}
HRESULT EncodeDxt2BlockHigh(uint8_t* b, const FloatColor p[16]) {
  return EncodeDxt2<Effort::kHigh>(b, p);
}
HRESULT EncodeDxt3BlockHigh(uint8_t* b, const FloatColor p[16]) {
  return EncodeDxt3<Effort::kHigh>(b, p);
}
HRESULT EncodeDxt4BlockHigh(uint8_t* b, const FloatColor p[16]) {
  return EncodeDxt4<Effort::kHigh>(b, p);
}
HRESULT EncodeDxt5BlockHigh(uint8_t* b, const FloatColor p[16]) {
  return EncodeDxt5<Effort::kHigh>(b, p);
}

}  // namespace vellomir
