// SSE and SSE2 quaternion and plane operations, and the sine/cosine routine of both sets.
#include <cstdint>
#include <type_traits>

#include "math/simd.h"
#include "math/variant_sets.h"

#if VELLOMIR_MATH_SIMD

namespace vellomir::simd {

// Sines and cosines --------------------------------------------------------------------------

namespace {

// Beyond this magnitude the reduction below is no longer accurate to the last bit.
constexpr float kSinCosReducedRange = 8192.0f;

// Rounds to the nearest integer (ties to even) for |v| < 2^22: adding 1.5 * 2^23 leaves no
// fraction bits.
inline __m128 RoundToInteger(__m128 v) {
  const __m128 magic = _mm_set1_ps(12582912.0f);
  return _mm_sub_ps(_mm_add_ps(v, magic), magic);
}

// The quadrant of x = k pi/2 + r: masks of k odd and of k mod 4 >= 2, and k itself.
struct Quadrant {
  __m128 k, odd, high;
};

template <class Isa>
Quadrant QuadrantOf(__m128 x) {
  const __m128 scaled = _mm_mul_ps(x, _mm_set1_ps(0.636619772f));  // x * 2/pi
  if constexpr (std::is_same_v<Isa, Sse2>) {
    // Integer k: its low two bits are the quadrant.
    const __m128i k = _mm_cvtps_epi32(scaled);
    const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2);
    return {_mm_cvtepi32_ps(k), _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(k, one), one)),
            _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(k, two), two))};
  } else {
    // Float k only: q = k - 4 floor(k / 4), high = q >= 2, odd = (q - 2 high) == 1.
    const __m128 k = RoundToInteger(scaled);
    const __m128 floorQuarter =
        RoundToInteger(_mm_sub_ps(_mm_mul_ps(k, _mm_set1_ps(0.25f)), _mm_set1_ps(0.375f)));
    const __m128 q = _mm_sub_ps(k, _mm_mul_ps(floorQuarter, _mm_set1_ps(4.0f)));
    const __m128 high = _mm_cmpge_ps(q, _mm_set1_ps(2.0f));
    const __m128 q2 = _mm_sub_ps(q, _mm_and_ps(high, _mm_set1_ps(2.0f)));
    return {k, _mm_cmpeq_ps(q2, _mm_set1_ps(1.0f)), high};
  }
}

}  // namespace

template <class Isa>
void SinCos(__m128 x, __m128* sines, __m128* cosines) {
  // x = k pi/2 + r with |r| <= pi/4; pi/2 in three parts whose products with k stay exact.
  const Quadrant quadrant = QuadrantOf<Isa>(x);
  const __m128 k = quadrant.k;
  __m128 r = _mm_sub_ps(x, _mm_mul_ps(k, _mm_set1_ps(1.5703125f)));
  r = _mm_sub_ps(r, _mm_mul_ps(k, _mm_set1_ps(4.837512969970703125e-4f)));
  r = _mm_sub_ps(r, _mm_mul_ps(k, _mm_set1_ps(7.54978995489188216e-8f)));

  // Minimax polynomials on [-pi/4, pi/4].
  const __m128 z = _mm_mul_ps(r, r);
  __m128 s =
      _mm_add_ps(_mm_mul_ps(_mm_set1_ps(-1.9515295891e-4f), z), _mm_set1_ps(8.3321608736e-3f));
  s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(-1.6666654611e-1f));
  s = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(s, z), r), r);
  __m128 c = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(2.443315711809948e-5f), z),
                        _mm_set1_ps(-1.388731625493765e-3f));
  c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(4.166664568298827e-2f));
  c = _mm_mul_ps(_mm_mul_ps(c, z), z);
  c = _mm_sub_ps(c, _mm_mul_ps(_mm_set1_ps(0.5f), z));
  c = _mm_add_ps(c, _mm_set1_ps(1.0f));

  const __m128 odd = quadrant.odd, high = quadrant.high;
  const __m128 sign = SignMask();
  // sin x: sin r, cos r, -sin r, -cos r by quadrant; cos x: cos r, -sin r, -cos r, sin r.
  __m128 sinX = _mm_xor_ps(Select(odd, c, s), _mm_and_ps(high, sign));
  __m128 cosX = _mm_xor_ps(Select(odd, s, c), _mm_and_ps(_mm_xor_ps(odd, high), sign));

  const int far = _mm_movemask_ps(_mm_cmpgt_ps(Abs(x), _mm_set1_ps(kSinCosReducedRange)));
  if (far) {
    alignas(16) float in[4], outS[4], outC[4];
    _mm_store_ps(in, x);
    _mm_store_ps(outS, sinX);
    _mm_store_ps(outC, cosX);
    for (int i = 0; i < 4; ++i) {
      if (far & (1 << i)) {
        outS[i] = std::sin(in[i]);
        outC[i] = std::cos(in[i]);
      }
    }
    sinX = _mm_load_ps(outS);
    cosX = _mm_load_ps(outC);
  }
  *sines = sinX;
  *cosines = cosX;
}

template void SinCos<Sse>(__m128, __m128*, __m128*);
template void SinCos<Sse2>(__m128, __m128*, __m128*);

namespace {

// 2^-63: squared lengths at or below it have no usable inverse.
constexpr float kTinySquaredLength = 1.0842022e-19f;

// Quaternions --------------------------------------------------------------------------------

// q2 q1: each lane of the Hamilton product is a signed sum of four products, taken in the
// order w, x, y, z of q2.
template <class Isa>
Quaternion* MultiplyQuaternion(Quaternion* out, const Quaternion* q1, const Quaternion* q2) {
  const __m128 a = Load4(&q1->x);
  const __m128 b = Load4(&q2->x);
  __m128 r = _mm_mul_ps(Splat<Isa, 3>(b), a);
  r = _mm_add_ps(r, _mm_mul_ps(Splat<Isa, 0>(b), _mm_xor_ps(Permute<Isa, 3, 2, 1, 0>(a),
                                                            _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f))));
  r = _mm_add_ps(r, _mm_mul_ps(Splat<Isa, 1>(b), _mm_xor_ps(Permute<Isa, 2, 3, 0, 1>(a),
                                                            _mm_set_ps(-0.0f, -0.0f, 0.0f, 0.0f))));
  r = _mm_add_ps(r, _mm_mul_ps(Splat<Isa, 2>(b), _mm_xor_ps(Permute<Isa, 1, 0, 3, 2>(a),
                                                            _mm_set_ps(-0.0f, 0.0f, 0.0f, -0.0f))));
  Store4(&out->x, r);
  return out;
}

template <class Isa>
Quaternion* InvertQuaternion(Quaternion* out, const Quaternion* q) {
  const __m128 v = Load4(&q->x);
  const __m128 l = Sum4<Isa>(_mm_mul_ps(v, v));
  const float length2 = _mm_cvtss_f32(l);
  if (length2 <= kTinySquaredLength) {
    Store4(&out->x, _mm_setzero_ps());
    return out;
  }
  __m128 r = _mm_xor_ps(v, _mm_set_ps(0.0f, -0.0f, -0.0f, -0.0f));  // (-x, -y, -z, w)
  if (!NearlyEqual(length2, 1.0f)) r = _mm_div_ps(r, l);
  Store4(&out->x, r);
  return out;
}

template <class Isa>
Quaternion* BuildQuaternionFromMatrix(Quaternion* out, const Matrix4* matrix) {
  const auto& m = matrix->m;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  const __m128 quarter = _mm_set1_ps(0.25f);
  __m128 r;
  if (trace > 0.0f) {
    const __m128 w = _mm_mul_ss(_mm_sqrt_ss(_mm_set_ss(trace + 1.0f)), _mm_set_ss(0.5f));
    const __m128 diff = _mm_sub_ps(_mm_set_ps(0.0f, m[0][1], m[2][0], m[1][2]),
                                   _mm_set_ps(0.0f, m[1][0], m[0][2], m[2][1]));
    const __m128 xyz = _mm_div_ps(_mm_mul_ps(diff, quarter), Splat<Isa, 0>(w));
    // (x, y, z, w)
    r = _mm_shuffle_ps(xyz, _mm_unpacklo_ps(_mm_movehl_ps(xyz, xyz), w), _MM_SHUFFLE(1, 0, 1, 0));
  } else {
    const float d[3] = {m[0][0] - m[1][1] - m[2][2], m[1][1] - m[0][0] - m[2][2],
                        m[2][2] - m[0][0] - m[1][1]};
    int i = d[0] >= d[1] ? 0 : 1;
    if (d[2] > d[i]) i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const __m128 qi = _mm_mul_ss(_mm_sqrt_ss(_mm_set_ss(d[i] + 1.0f)), _mm_set_ss(0.5f));
    // (q[j], q[k], w) over the largest component.
    const __m128 sums = _mm_add_ps(_mm_set_ps(0.0f, m[j][k], m[i][k], m[i][j]),
                                   _mm_set_ps(0.0f, -m[k][j], m[k][i], m[j][i]));
    alignas(16) float rest[4];
    _mm_store_ps(rest, _mm_div_ps(_mm_mul_ps(sums, quarter), Splat<Isa, 0>(qi)));
    alignas(16) float v[4];
    v[i] = _mm_cvtss_f32(qi);
    v[j] = rest[0];
    v[k] = rest[1];
    v[3] = rest[2];
    r = _mm_load_ps(v);
  }
  Store4(&out->x, r);
  return out;
}

template <class Isa>
Quaternion* BuildQuaternionYawPitchRoll(Quaternion* out, float yaw, float pitch, float roll) {
  __m128 s, c;
  SinCos<Isa>(_mm_set_ps(0.0f, roll * 0.5f, pitch * 0.5f, yaw * 0.5f), &s, &c);
  const __m128 lo = _mm_unpacklo_ps(c, s);  // (cy, sy, cp, sp)
  const __m128 hi = _mm_unpackhi_ps(c, s);  // (cr, sr, 1, 0)
  // x = cy sp cr + sy cp sr, y = sy cp cr - cy sp sr, z = cy cp sr - sy sp cr,
  // w = cy cp cr + sy sp sr.
  const __m128 a =
      _mm_mul_ps(_mm_mul_ps(Permute<Isa, 0, 1, 0, 0>(lo), Permute<Isa, 3, 2, 2, 2>(lo)),
                 Permute<Isa, 0, 0, 1, 0>(hi));
  const __m128 b =
      _mm_mul_ps(_mm_mul_ps(Permute<Isa, 1, 0, 1, 1>(lo), Permute<Isa, 2, 3, 3, 3>(lo)),
                 Permute<Isa, 1, 1, 0, 1>(hi));
  Store4(&out->x, _mm_add_ps(a, _mm_xor_ps(b, _mm_set_ps(0.0f, -0.0f, -0.0f, 0.0f))));
  return out;
}

// Planes -------------------------------------------------------------------------------------

template <class Isa>
Plane* NormalizePlane(Plane* out, const Plane* p) {
  Store4(&out->a, NormalizedPlane<Isa>(Load4(&p->a)));
  return out;
}

template <class Isa>
Plane* BuildPlaneFromPoints(Plane* out, const Vec3* p1, const Vec3* p2, const Vec3* p3) {
  const __m128 a = Load3(&p1->x);
  const __m128 u = _mm_sub_ps(a, Load3(&p2->x));
  const __m128 v = _mm_sub_ps(a, Load3(&p3->x));
  // u x v = u(y, z, x) v(z, x, y) - u(z, x, y) v(y, z, x); lane 3 stays 0.
  const __m128 cross =
      _mm_sub_ps(_mm_mul_ps(Permute<Isa, 1, 2, 0, 3>(u), Permute<Isa, 2, 0, 1, 3>(v)),
                 _mm_mul_ps(Permute<Isa, 2, 0, 1, 3>(u), Permute<Isa, 1, 2, 0, 3>(v)));
  const __m128 n = Normalized(cross, Sum3<Isa>(_mm_mul_ps(cross, cross)));
  const __m128 d = _mm_xor_ps(Sum3<Isa>(_mm_mul_ps(n, a)), SignMask());
  // (n.x, n.y, n.z, d)
  Store4(&out->a, _mm_shuffle_ps(n, _mm_unpackhi_ps(n, d), _MM_SHUFFLE(3, 0, 1, 0)));
  return out;
}

template <class Isa>
Vec3* IntersectPlaneLine(Vec3* out, const Plane* plane, const Vec3* p1, const Vec3* p2) {
  const __m128 n = Load4(&plane->a);
  const __m128 a = Load3(&p1->x);
  const __m128 b = Load3(&p2->x);
  const float e = _mm_cvtss_f32(Sum3<Isa>(_mm_mul_ps(n, a)));
  const float f = e - _mm_cvtss_f32(Sum3<Isa>(_mm_mul_ps(n, b)));
  if (f == 0.0f) return nullptr;  // the line runs parallel to the plane
  const float t = (e + plane->d) / f;
  if (!std::isfinite(t)) return nullptr;
  Store3(&out->x, _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(t), _mm_sub_ps(b, a))));
  return out;
}

}  // namespace

}  // namespace vellomir::simd

namespace vellomir::variants {

void AddQuaternionPlaneVariants(VariantTables* sets) {
  using simd::Sse;
  using simd::Sse2;
  MathDispatchTable& sse = sets->sse;
  MathDispatchTable& sse2 = sets->sse2;

  sse.multiplyQuaternion = sse2.multiplyQuaternion = &simd::MultiplyQuaternion<Sse>;
  sse.intersectPlaneLine = sse2.intersectPlaneLine = &simd::IntersectPlaneLine<Sse>;

  sse.buildPlaneFromPoints = &simd::BuildPlaneFromPoints<Sse>;
  sse2.buildPlaneFromPoints = &simd::BuildPlaneFromPoints<Sse2>;
  sse.normalizePlane = &simd::NormalizePlane<Sse>;
  sse2.normalizePlane = &simd::NormalizePlane<Sse2>;
  sse.buildQuaternionFromMatrix = &simd::BuildQuaternionFromMatrix<Sse>;
  sse2.buildQuaternionFromMatrix = &simd::BuildQuaternionFromMatrix<Sse2>;
  sse.buildQuaternionYawPitchRoll = &simd::BuildQuaternionYawPitchRoll<Sse>;
  sse2.buildQuaternionYawPitchRoll = &simd::BuildQuaternionYawPitchRoll<Sse2>;
  // Only the SSE set replaces the quaternion inverse.
  sse.invertQuaternion = &simd::InvertQuaternion<Sse>;
}

}  // namespace vellomir::variants

#else  // no SSE in this build: the sets stay empty

namespace vellomir::variants {
void AddQuaternionPlaneVariants(VariantTables*) {}
}  // namespace vellomir::variants

#endif
