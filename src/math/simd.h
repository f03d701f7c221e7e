// Building blocks of the SSE and SSE2 implementation sets. Internal to the math library.
//
// Each operation of the two sets is written once as a template over an instruction-set tag;
// the SSE2 instantiations use the integer instructions where they help (the quadrant of the
// sine/cosine reduction). Lanes of float data are moved with float shuffles in both: an
// integer shuffle (pshufd) on float data costs a domain crossing, which made matrix products
// a third slower on the processors we measured. Records are loaded and stored by exact size:
// a Vec3 never reads or writes a fourth float, so records packed in arrays of any length are
// safe.
#pragma once

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define VELLOMIR_MATH_SIMD 1
#else
#define VELLOMIR_MATH_SIMD 0
#endif

#if VELLOMIR_MATH_SIMD

#include <emmintrin.h>

#include <cmath>

#include "math/math.h"

namespace vellomir::simd {

struct Sse {};   // SSE instructions only
struct Sse2 {};  // SSE and SSE2 instructions

// Lanes (a, b, c, d) of v, as _MM_SHUFFLE(d, c, b, a) orders them.
template <class Isa, int a, int b, int c, int d>
inline __m128 Permute(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(d, c, b, a));
}

template <class Isa, int i>
inline __m128 Splat(__m128 v) {
  return Permute<Isa, i, i, i, i>(v);
}

inline __m128 Load2(const float* p) {
  return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}
// (x, y, z, 0).
inline __m128 Load3(const float* p) { return _mm_movelh_ps(Load2(p), _mm_load_ss(p + 2)); }
inline __m128 Load4(const float* p) { return _mm_loadu_ps(p); }

inline void Store2(float* p, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }
inline void Store3(float* p, __m128 v) {
  Store2(p, v);
  _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
}
inline void Store4(float* p, __m128 v) { _mm_storeu_ps(p, v); }

// Loads and stores the first N floats of a record.
template <int N>
inline __m128 LoadN(const float* p) {
  if constexpr (N == 2) return Load2(p);
  if constexpr (N == 3) return Load3(p);
  if constexpr (N == 4) return Load4(p);
}
template <int N>
inline void StoreN(float* p, __m128 v) {
  if constexpr (N == 2) Store2(p, v);
  if constexpr (N == 3) Store3(p, v);
  if constexpr (N == 4) Store4(p, v);
}

struct Rows {
  __m128 r[4];
};
inline Rows LoadRows(const Matrix4* m) {
  return {{Load4(m->m[0]), Load4(m->m[1]), Load4(m->m[2]), Load4(m->m[3])}};
}
inline void StoreRows(Matrix4* m, const Rows& rows) {
  for (int i = 0; i < 4; ++i) Store4(m->m[i], rows.r[i]);
}

// a * b and a + b lane by lane with a as the processor's first operand. When both operands of
// a lane are NaN the result is the first one; a compiler may swap the operands of a commutative
// operation wherever it likes, so the transforms use these to make the surviving NaN the same
// in the per-point code and in the array loops, however each was compiled.
// OrderedMul/OrderedAdd take b in a register: a memory operand could be the unaligned record a
// value was loaded from. OrderedMulMem/OrderedAddMem read b from memory, for __m128 objects only
// (16-byte aligned, as the SSE memory forms need), where it costs no instruction of its own.
#if defined(__GNUC__) && defined(__AVX__)
#define VELLOMIR_ORDERED_OP(Name, instruction, intrinsic)              \
  inline __m128 Name(__m128 a, __m128 b) {                             \
    __m128 r;                                                          \
    __asm__("v" instruction " %2, %1, %0" : "=x"(r) : "x"(a), "x"(b)); \
    return r;                                                          \
  }                                                                    \
  inline __m128 Name##Mem(__m128 a, const __m128& b) {                 \
    __m128 r;                                                          \
    __asm__("v" instruction " %2, %1, %0" : "=x"(r) : "x"(a), "m"(b)); \
    return r;                                                          \
  }
#elif defined(__GNUC__)
#define VELLOMIR_ORDERED_OP(Name, instruction, intrinsic) \
  inline __m128 Name(__m128 a, __m128 b) {                \
    __asm__(instruction " %1, %0" : "+x"(a) : "x"(b));    \
    return a;                                             \
  }                                                       \
  inline __m128 Name##Mem(__m128 a, const __m128& b) {    \
    __asm__(instruction " %1, %0" : "+x"(a) : "m"(b));    \
    return a;                                             \
  }
#else
#define VELLOMIR_ORDERED_OP(Name, instruction, intrinsic)            \
  inline __m128 Name(__m128 a, __m128 b) { return intrinsic(a, b); } \
  inline __m128 Name##Mem(__m128 a, const __m128& b) { return intrinsic(a, b); }
#endif
VELLOMIR_ORDERED_OP(OrderedMul, "mulps", _mm_mul_ps)
VELLOMIR_ORDERED_OP(OrderedAdd, "addps", _mm_add_ps)
#undef VELLOMIR_ORDERED_OP

inline __m128 SignMask() { return _mm_set1_ps(-0.0f); }
inline __m128 Abs(__m128 v) { return _mm_andnot_ps(SignMask(), v); }
// Lanes of a where mask is set, of b elsewhere.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// The row vector v times the matrix, summed in the order x, y, z, w (as the portable set does).
template <class Isa>
inline __m128 RowTimes(__m128 v, const Rows& m) {
  __m128 r = _mm_mul_ps(Splat<Isa, 0>(v), m.r[0]);
  r = _mm_add_ps(r, _mm_mul_ps(Splat<Isa, 1>(v), m.r[1]));
  r = _mm_add_ps(r, _mm_mul_ps(Splat<Isa, 2>(v), m.r[2]));
  return _mm_add_ps(r, _mm_mul_ps(Splat<Isa, 3>(v), m.r[3]));
}

// The point (x, y, z, 1) times the matrix: ((x m1 + y m2) + z m3) + m4 in every lane, each
// product with the point's coordinate as its first operand. The array loops compute the same
// lanes four points at a time in exactly this order (sse_array.cpp).
template <class Isa>
inline __m128 PointTimes(__m128 p, const Rows& m) {
  __m128 r = OrderedMul(Splat<Isa, 0>(p), m.r[0]);
  r = OrderedAdd(r, OrderedMul(Splat<Isa, 1>(p), m.r[1]));
  r = OrderedAdd(r, OrderedMul(Splat<Isa, 2>(p), m.r[2]));
  return OrderedAdd(r, m.r[3]);
}

// The direction (x, y, z) times the upper 3x3: the fourth row does not take part, so a
// non-finite translation leaves normals untouched.
template <class Isa>
inline __m128 NormalTimes(__m128 p, const Rows& m) {
  __m128 r = OrderedMul(Splat<Isa, 0>(p), m.r[0]);
  r = OrderedAdd(r, OrderedMul(Splat<Isa, 1>(p), m.r[1]));
  return OrderedAdd(r, OrderedMul(Splat<Isa, 2>(p), m.r[2]));
}

// The sum of lanes 0 to 2 in the order (x + y) + z, broadcast to every lane.
template <class Isa>
inline __m128 Sum3(__m128 v) {
  const __m128 xy = _mm_add_ss(v, Permute<Isa, 1, 1, 1, 1>(v));
  return Splat<Isa, 0>(_mm_add_ss(xy, _mm_movehl_ps(v, v)));
}
// The sum of the four lanes, ((x + y) + z) + w, broadcast to every lane.
template <class Isa>
inline __m128 Sum4(__m128 v) {
  __m128 s = _mm_add_ss(v, Permute<Isa, 1, 1, 1, 1>(v));
  s = _mm_add_ss(s, _mm_movehl_ps(v, v));
  s = _mm_add_ss(s, Permute<Isa, 3, 3, 3, 3>(v));
  return Splat<Isa, 0>(s);
}

// 1 / sqrt(l) from the processor's estimate, refined once: 0.5 r (3 - l r^2). l r is formed
// first so that r^2 cannot fall below the normal range for the largest l.
inline __m128 RefinedReciprocalSqrt(__m128 l) {
  const __m128 r = _mm_rsqrt_ps(l);
  const __m128 lrr = _mm_mul_ps(_mm_mul_ps(l, r), r);
  return _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), r), _mm_sub_ps(_mm_set1_ps(3.0f), lrr));
}

// 1 / w from the processor's estimate, refined once: 2 r - w r^2 (w r first, for the same
// reason as above). Its NaN is the same whatever the order of the operands: r is NaN only
// when w is (and then carries w's payload), and every other NaN here is the default one.
inline __m128 RefinedReciprocal(__m128 w) {
  const __m128 r = _mm_rcp_ps(w);
  return _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(w, r), r));
}

// The homogeneous result divided by w through the refined reciprocal estimate, always (also
// for w = 1, where the refined estimate may differ from 1 in the last bit).
template <class Isa>
inline __m128 Project(__m128 r) {
  return OrderedMul(r, RefinedReciprocal(Splat<Isa, 3>(r)));
}

// Squared lengths below 2^-46 normalise to zero in these sets; so do NaN squared lengths, as in
// the portable set.
inline constexpr float kZeroSquaredLength = 0x1p-46f;

// v scaled to unit length by its squared length l (broadcast), or all zero when l is below
// the threshold or NaN. No copy case: a nearly unit v is scaled as well.
inline __m128 Normalized(__m128 v, __m128 l) {
  const __m128 keep = _mm_cmpge_ps(l, _mm_set1_ps(kZeroSquaredLength));
  return _mm_and_ps(keep, _mm_mul_ps(v, RefinedReciprocalSqrt(l)));
}

// A plane (a, b, c, d) with (a, b, c) normalised and d scaled with them.
template <class Isa>
inline __m128 NormalizedPlane(__m128 p) {
  return Normalized(p, Sum3<Isa>(_mm_mul_ps(p, p)));
}

// Sines and cosines of four angles at once, by reduction to [-pi/4, pi/4] and polynomials;
// lanes beyond kSinCosReducedRange are finished by the C library (the three-part split of
// pi/2 loses accuracy there). NaN and infinite angles give NaN.
template <class Isa>
void SinCos(__m128 angles, __m128* sines, __m128* cosines);

}  // namespace vellomir::simd

#endif  // VELLOMIR_MATH_SIMD
