// SSE and SSE2 array transforms: four points at a time in structure-of-arrays form.
//
// Each group of four points is gathered into three registers (x0..x3, y0..y3, z0..z3); every
// matrix element is broadcast once per call, so one output component of four points is
// ((X m1j + Y m2j) + Z m3j) + m4j, the products and sums of the per-point code (PointTimes,
// NormalTimes, Project in simd.h) in the same order and with the same first operands. Every
// lane therefore equals the per-point result bit for bit, NaN payloads included. The last 0 to
// 3 points go through the per-point code itself.
//
// Records are reached by byte address: loads and stores are of exactly the record's floats
// (movlps/movhps pairs, single floats through memcpy, whole 16-byte lines only where they hold
// nothing but records), so any stride works and no byte outside the records is touched.
#include <cstddef>
#include <cstring>

#include "math/simd.h"
#include "math/variant_sets.h"

#if VELLOMIR_MATH_SIMD

namespace vellomir::simd {

namespace {

using Byte = unsigned char;

// Byte-address access -------------------------------------------------------------------------

inline __m128 LoadFloat(const Byte* p) {
  float f;
  std::memcpy(&f, p, sizeof f);
  return _mm_set_ss(f);
}
inline void StoreFloat(Byte* p, __m128 v) {
  const float f = _mm_cvtss_f32(v);
  std::memcpy(p, &f, sizeof f);
}
// Lanes 0 and 1 from p, lanes 2 and 3 from v.
inline __m128 LoadLow(__m128 v, const Byte* p) {
  return _mm_loadl_pi(v, reinterpret_cast<const __m64*>(p));
}
// Lanes 2 and 3 from p, lanes 0 and 1 from v.
inline __m128 LoadHigh(__m128 v, const Byte* p) {
  return _mm_loadh_pi(v, reinterpret_cast<const __m64*>(p));
}
inline void StoreLow(Byte* p, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }
inline void StoreHigh(Byte* p, __m128 v) { _mm_storeh_pi(reinterpret_cast<__m64*>(p), v); }
inline __m128 LoadLine(const Byte* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
inline void StoreLine(Byte* p, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }

// (x, y, z, 0), as Load3 gives it for the per-point code.
inline __m128 LoadPoint(const Byte* p) {
  return _mm_movelh_ps(LoadLow(_mm_setzero_ps(), p), LoadFloat(p + 8));
}
inline void StorePoint3(Byte* p, __m128 v) {
  StoreLow(p, v);
  StoreFloat(p + 8, _mm_movehl_ps(v, v));
}

// Four points in structure-of-arrays form.
struct Soa {
  __m128 x, y, z;
};

// Four records at any stride: x and y of each as a pair, z alone.
inline Soa Gather(const Byte* p, size_t stride) {
  const Byte* p1 = p + stride;
  const Byte* p2 = p1 + stride;
  const Byte* p3 = p2 + stride;
  const __m128 xy01 = LoadHigh(LoadLow(_mm_setzero_ps(), p), p1);   // x0 y0 x1 y1
  const __m128 xy23 = LoadHigh(LoadLow(_mm_setzero_ps(), p2), p3);  // x2 y2 x3 y3
  const __m128 z01 = _mm_unpacklo_ps(LoadFloat(p + 8), LoadFloat(p1 + 8));
  const __m128 z23 = _mm_unpacklo_ps(LoadFloat(p2 + 8), LoadFloat(p3 + 8));
  return {_mm_shuffle_ps(xy01, xy23, _MM_SHUFFLE(2, 0, 2, 0)),
          _mm_shuffle_ps(xy01, xy23, _MM_SHUFFLE(3, 1, 3, 1)), _mm_movelh_ps(z01, z23)};
}

// Four packed records (48 bytes, stride 12) through six overlapping 16-byte loads, all within
// the 48 bytes: the loads at 0 and 24 hold x0 and x1, x2 and x3 in lanes 0 and 3, and likewise
// at 4 and 28 for y, at 8 and 32 for z. Three shuffles instead of a full transposition.
template <class Isa>
inline Soa GatherPacked(const Byte* p) {
  constexpr int kEnds = _MM_SHUFFLE(3, 0, 3, 0);  // lanes 0 and 3 of each
  return {_mm_shuffle_ps(LoadLine(p), LoadLine(p + 24), kEnds),
          _mm_shuffle_ps(LoadLine(p + 4), LoadLine(p + 28), kEnds),
          _mm_shuffle_ps(LoadLine(p + 8), LoadLine(p + 32), kEnds)};
}

// Three components of four points to four records at any stride.
inline void Scatter3(Byte* p, size_t stride, __m128 x, __m128 y, __m128 z) {
  Byte* p1 = p + stride;
  Byte* p2 = p1 + stride;
  Byte* p3 = p2 + stride;
  const __m128 xy01 = _mm_unpacklo_ps(x, y);  // x0 y0 x1 y1
  const __m128 xy23 = _mm_unpackhi_ps(x, y);  // x2 y2 x3 y3
  // In record order, so that records that share bytes (strides below 12) end as the per-point
  // loop leaves them.
  StoreLow(p, xy01);
  StoreFloat(p + 8, z);
  StoreHigh(p1, xy01);
  StoreFloat(p1 + 8, _mm_shuffle_ps(z, z, _MM_SHUFFLE(1, 1, 1, 1)));
  StoreLow(p2, xy23);
  StoreFloat(p2 + 8, _mm_movehl_ps(z, z));
  StoreHigh(p3, xy23);
  StoreFloat(p3 + 8, _mm_shuffle_ps(z, z, _MM_SHUFFLE(3, 3, 3, 3)));
}

// Three components of four points to four packed records (stride 12): x0 y0 | z0 x1 y1 z1 |
// x2 y2 | z2 x3 y3 z3, each byte written once, in order.
template <class Isa>
inline void Scatter3Packed(Byte* p, __m128 x, __m128 y, __m128 z) {
  const __m128 xy01 = _mm_unpacklo_ps(x, y);                              // x0 y0 x1 y1
  const __m128 xy23 = _mm_unpackhi_ps(x, y);                              // x2 y2 x3 y3
  const __m128 zzxy1 = _mm_shuffle_ps(z, xy01, _MM_SHUFFLE(3, 2, 1, 0));  // z0 z1 x1 y1
  const __m128 zzxy3 = _mm_shuffle_ps(z, xy23, _MM_SHUFFLE(3, 2, 3, 2));  // z2 z3 x3 y3
  StoreLow(p, xy01);
  StoreLine(p + 8, Permute<Isa, 0, 2, 3, 1>(zzxy1));
  StoreLow(p + 24, xy23);
  StoreLine(p + 32, Permute<Isa, 0, 2, 3, 1>(zzxy3));
}

// Four components of four points to four 16-byte records at any stride.
inline void Scatter4(Byte* p, size_t stride, __m128 x, __m128 y, __m128 z, __m128 w) {
  _MM_TRANSPOSE4_PS(x, y, z, w);
  StoreLine(p, x);
  StoreLine(p + stride, y);
  StoreLine(p + 2 * stride, z);
  StoreLine(p + 3 * stride, w);
}

// The kernels ---------------------------------------------------------------------------------

// m[i][j]: matrix element (i, j) in every lane.
struct Broadcast {
  __m128 m[4][4];
};

// The sixteen broadcast elements do not fit in the registers beside four points: the kernels
// read them as memory operands (OrderedMulMem, OrderedAddMem in simd.h).
template <class Isa, int i>
inline void SpreadRow(Broadcast* b, __m128 row) {
  b->m[i][0] = Splat<Isa, 0>(row);
  b->m[i][1] = Splat<Isa, 1>(row);
  b->m[i][2] = Splat<Isa, 2>(row);
  b->m[i][3] = Splat<Isa, 3>(row);
}

template <class Isa>
inline Broadcast Spread(const Rows& rows) {
  Broadcast b;
  SpreadRow<Isa, 0>(&b, rows.r[0]);
  SpreadRow<Isa, 1>(&b, rows.r[1]);
  SpreadRow<Isa, 2>(&b, rows.r[2]);
  SpreadRow<Isa, 3>(&b, rows.r[3]);
  return b;
}

// Lane k of PointTimes for four points: ((X m1k + Y m2k) + Z m3k) + m4k.
template <int k>
inline __m128 PointColumn(const Soa& p, const Broadcast& b) {
  __m128 r = OrderedMulMem(p.x, b.m[0][k]);
  r = OrderedAdd(r, OrderedMulMem(p.y, b.m[1][k]));
  r = OrderedAdd(r, OrderedMulMem(p.z, b.m[2][k]));
  return OrderedAddMem(r, b.m[3][k]);
}

// Lane k of NormalTimes for four points: (X m1k + Y m2k) + Z m3k.
template <int k>
inline __m128 NormalColumn(const Soa& p, const Broadcast& b) {
  __m128 r = OrderedMulMem(p.x, b.m[0][k]);
  r = OrderedAdd(r, OrderedMulMem(p.y, b.m[1][k]));
  return OrderedAdd(r, OrderedMulMem(p.z, b.m[2][k]));
}

enum class Op { Coord, Point, Normal };

// One group of four points: gathered, transformed, scattered.
template <class Isa, Op op, bool packedIn, bool packedOut>
inline void Group(Byte* dst, size_t outStride, const Byte* src, size_t inStride,
                  const Broadcast& b) {
  const Soa p = packedIn ? GatherPacked<Isa>(src) : Gather(src, inStride);
  if constexpr (op == Op::Point) {
    Scatter4(dst, outStride, PointColumn<0>(p, b), PointColumn<1>(p, b), PointColumn<2>(p, b),
             PointColumn<3>(p, b));
    return;
  } else {
    __m128 x, y, z;
    if constexpr (op == Op::Coord) {
      // Project: each lane times the refined reciprocal of its own w.
      const __m128 inv = RefinedReciprocal(PointColumn<3>(p, b));
      x = OrderedMul(PointColumn<0>(p, b), inv);
      y = OrderedMul(PointColumn<1>(p, b), inv);
      z = OrderedMul(PointColumn<2>(p, b), inv);
    } else {
      x = NormalColumn<0>(p, b);
      y = NormalColumn<1>(p, b);
      z = NormalColumn<2>(p, b);
    }
    if constexpr (packedOut) {
      Scatter3Packed<Isa>(dst, x, y, z);
    } else {
      Scatter3(dst, outStride, x, y, z);
    }
  }
}

// The per-point code on one record.
template <class Isa, Op op>
inline void One(Byte* dst, const Byte* src, const Rows& rows) {
  const __m128 p = LoadPoint(src);
  if constexpr (op == Op::Coord) StorePoint3(dst, Project<Isa>(PointTimes<Isa>(p, rows)));
  if constexpr (op == Op::Point) StoreLine(dst, PointTimes<Isa>(p, rows));
  if constexpr (op == Op::Normal) StorePoint3(dst, NormalTimes<Isa>(p, rows));
}

// Whole groups of four from the first point on; returns the number of points done.
template <class Isa, Op op, bool packedIn, bool packedOut>
uint32_t Groups(Byte* dst, size_t outStride, const Byte* src, size_t inStride, const Rows& rows,
                uint32_t count) {
  const Broadcast b = Spread<Isa>(rows);
  const uint32_t groups = count / 4;
  for (uint32_t g = 0; g < groups; ++g) {
    Group<Isa, op, packedIn, packedOut>(dst, outStride, src, inStride, b);
    // Not past the last group: the pointers stay within the records.
    if (g + 1 < groups) {
      dst += 4 * outStride;
      src += 4 * inStride;
    }
  }
  return groups * 4;
}

template <class Isa, Op op, class Out>
Out* Array(Out* out, uint32_t outStride, const Vec3* in, uint32_t inStride, const Matrix4* m,
           uint32_t count) {
  constexpr uint32_t kOutBytes = sizeof(Out);
  auto* dst = reinterpret_cast<Byte*>(out);
  const auto* src = reinterpret_cast<const Byte*>(in);
  const Rows rows = LoadRows(m);  // read once; out must not overlap m
  uint32_t done = 0;
  // With outStride 0 every result lands on the same record, which may be the input record
  // itself: point by point, as the per-point loop would do it.
  if (outStride != 0) {
    const bool packedIn = inStride == sizeof(Vec3);
    const bool packedOut = kOutBytes == sizeof(Vec3) && outStride == kOutBytes;
    if (packedIn && packedOut) {
      done = Groups<Isa, op, true, true>(dst, outStride, src, inStride, rows, count);
    } else if (packedIn) {
      done = Groups<Isa, op, true, false>(dst, outStride, src, inStride, rows, count);
    } else if (packedOut) {
      done = Groups<Isa, op, false, true>(dst, outStride, src, inStride, rows, count);
    } else {
      done = Groups<Isa, op, false, false>(dst, outStride, src, inStride, rows, count);
    }
  }
  for (uint32_t i = done; i < count; ++i) {
    One<Isa, op>(dst + size_t{i} * outStride, src + size_t{i} * inStride, rows);
  }
  return out;
}

template <class Isa>
constexpr MathArrayTable kArrays = {
    &Array<Isa, Op::Coord, Vec3>,
    &Array<Isa, Op::Point, Vec4>,
    &Array<Isa, Op::Normal, Vec3>,
};

}  // namespace

}  // namespace vellomir::simd

namespace vellomir::variants {

const MathArrayTable* SseArraySet() { return &simd::kArrays<simd::Sse>; }
const MathArrayTable* Sse2ArraySet() { return &simd::kArrays<simd::Sse2>; }

}  // namespace vellomir::variants

#else  // no SSE in this build: the portable loops stay

namespace vellomir::variants {
const MathArrayTable* SseArraySet() { return nullptr; }
const MathArrayTable* Sse2ArraySet() { return nullptr; }
}  // namespace vellomir::variants

#endif
