// SSE and SSE2 matrix operations: products, determinant and inverse, shadow and reflection
// matrices, rotations about x and y.
#include "math/simd.h"
#include "math/variant_sets.h"

#if VELLOMIR_MATH_SIMD

namespace vellomir::simd {

namespace {

template <class Isa>
Rows Product(const Rows& a, const Rows& b) {
  Rows r;
  for (int i = 0; i < 4; ++i) r.r[i] = RowTimes<Isa>(a.r[i], b);
  return r;
}

template <class Isa>
Matrix4* MultiplyMatrix(Matrix4* out, const Matrix4* m1, const Matrix4* m2) {
  // Both inputs are read before anything is written, so out may be either of them.
  StoreRows(out, Product<Isa>(LoadRows(m1), LoadRows(m2)));
  return out;
}

template <class Isa>
Matrix4* MultiplyMatrixTransposed(Matrix4* out, const Matrix4* m1, const Matrix4* m2) {
  Rows r = Product<Isa>(LoadRows(m1), LoadRows(m2));
  _MM_TRANSPOSE4_PS(r.r[0], r.r[1], r.r[2], r.r[3]);
  StoreRows(out, r);
  return out;
}

// Cofactors ----------------------------------------------------------------------------------
//
// With m[r][c] the matrix, the 2x2 minors of rows 0-1 are s(a, b) = m0a m1b - m1a m0b and
// those of rows 2-3 are c(a, b) = m2a m3b - m3a m2b, for the column pairs (0, 1), (0, 2),
// (0, 3), (1, 2), (1, 3), (2, 3) numbered 0 to 5. Each minor vector holds (c, c, s, s) of one
// pair; t[k] holds column k in the row order 1, 0, 3, 2. Then every adjugate row is a signed
// sum of three products t[k] * minor, and the determinant is
// s0 c5 - s1 c4 + s2 c3 + s3 c2 - s4 c1 + s5 c0.
template <class Isa>
struct Cofactors {
  __m128 t[4];
  __m128 p[6];

  explicit Cofactors(const Matrix4* m) {
    const Rows rows = LoadRows(m);
    t[0] = rows.r[1];
    t[1] = rows.r[0];
    t[2] = rows.r[3];
    t[3] = rows.r[2];
    _MM_TRANSPOSE4_PS(t[0], t[1], t[2], t[3]);
    p[0] = Minors(0, 1);
    p[1] = Minors(0, 2);
    p[2] = Minors(0, 3);
    p[3] = Minors(1, 2);
    p[4] = Minors(1, 3);
    p[5] = Minors(2, 3);
  }

  // (c(a, b), c(a, b), s(a, b), s(a, b)).
  __m128 Minors(int a, int b) const {
    // (m1a m0b, m0a m1b, m3a m2b, m2a m3b)
    const __m128 d = _mm_mul_ps(t[a], Permute<Isa, 1, 0, 3, 2>(t[b]));
    return _mm_sub_ps(Permute<Isa, 3, 3, 1, 1>(d), Permute<Isa, 2, 2, 0, 0>(d));
  }

  // s(i) c(j) + s(j) c(i) in lane 2.
  __m128 CrossTerms(int i, int j) const {
    return _mm_add_ps(_mm_mul_ps(p[i], _mm_movelh_ps(p[j], p[j])),
                      _mm_mul_ps(p[j], _mm_movelh_ps(p[i], p[i])));
  }

  float Determinant() const {
    const __m128 e = _mm_add_ps(_mm_sub_ps(CrossTerms(0, 5), CrossTerms(1, 4)), CrossTerms(2, 3));
    return _mm_cvtss_f32(_mm_movehl_ps(e, e));
  }

  // t[i] p[x] - t[j] p[y] + t[k] p[z], with the sign of each lane flipped where signs is -0.
  __m128 Row(int i, int x, int j, int y, int k, int z, __m128 signs) const {
    __m128 r = _mm_mul_ps(t[i], p[x]);
    r = _mm_sub_ps(r, _mm_mul_ps(t[j], p[y]));
    r = _mm_add_ps(r, _mm_mul_ps(t[k], p[z]));
    return _mm_xor_ps(r, signs);
  }

  Rows Adjugate() const {
    const __m128 plus = _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);   // +, -, +, -
    const __m128 minus = _mm_set_ps(0.0f, -0.0f, 0.0f, -0.0f);  // -, +, -, +
    return {{Row(1, 5, 2, 4, 3, 3, plus), Row(0, 5, 2, 2, 3, 1, minus), Row(0, 4, 1, 2, 3, 0, plus),
             Row(0, 3, 1, 1, 2, 0, minus)}};
  }
};

template <class Isa>
float ComputeDeterminant(const Matrix4* m) {
  return Cofactors<Isa>(m).Determinant();
}

template <class Isa>
Matrix4* InvertMatrix(Matrix4* out, float* determinant, const Matrix4* m) {
  const Cofactors<Isa> cofactors(m);
  const float det = cofactors.Determinant();
  if (determinant) *determinant = det;
  const float r = 1.0f / det;
  if (!std::isfinite(r)) return nullptr;  // singular: out stays untouched
  const Rows adj = cofactors.Adjugate();
  const __m128 scale = _mm_set1_ps(r);
  Rows inv;
  for (int i = 0; i < 4; ++i) inv.r[i] = _mm_mul_ps(adj.r[i], scale);
  StoreRows(out, inv);
  return out;
}

// Builders -----------------------------------------------------------------------------------

inline __m128 UnitRow(int i) {
  alignas(16) float lanes[4] = {0, 0, 0, 0};
  lanes[i] = 1.0f;
  return _mm_load_ps(lanes);
}
// All bits set in lane i, clear elsewhere.
inline __m128 LaneMask(int i) { return _mm_cmpeq_ps(UnitRow(i), _mm_set1_ps(1.0f)); }

template <class Isa>
Matrix4* BuildShadowMatrix(Matrix4* out, const Vec4* light, const Plane* plane) {
  const __m128 l = Load4(&light->x);
  const __m128 p = NormalizedPlane<Isa>(Load4(&plane->a));
  const __m128 k = Sum4<Isa>(_mm_mul_ps(p, l));
  // Row i: k on the diagonal, minus p[i] * l.
  const __m128 diagonal[4] = {_mm_and_ps(k, LaneMask(0)), _mm_and_ps(k, LaneMask(1)),
                              _mm_and_ps(k, LaneMask(2)), _mm_and_ps(k, LaneMask(3))};
  const __m128 pi[4] = {Splat<Isa, 0>(p), Splat<Isa, 1>(p), Splat<Isa, 2>(p), Splat<Isa, 3>(p)};
  Rows r;
  for (int i = 0; i < 4; ++i) r.r[i] = _mm_sub_ps(diagonal[i], _mm_mul_ps(pi[i], l));
  StoreRows(out, r);
  return out;
}

template <class Isa>
Matrix4* BuildReflectionMatrix(Matrix4* out, const Plane* plane) {
  const __m128 p = NormalizedPlane<Isa>(Load4(&plane->a));
  const __m128 xyz = _mm_cmpneq_ps(UnitRow(3), _mm_set1_ps(1.0f));  // lanes 0 to 2
  const __m128 n = _mm_and_ps(p, xyz);                              // (a, b, c, 0)
  const __m128 twoP = _mm_add_ps(p, p);
  const __m128 twoNi[3] = {Splat<Isa, 0>(twoP), Splat<Isa, 1>(twoP), Splat<Isa, 2>(twoP)};
  Rows r;
  for (int i = 0; i < 3; ++i) r.r[i] = _mm_sub_ps(UnitRow(i), _mm_mul_ps(twoNi[i], n));
  // (-2d a, -2d b, -2d c, 1).
  const __m128 minusTwoD = _mm_mul_ps(_mm_set1_ps(-2.0f), Splat<Isa, 3>(p));
  r.r[3] = _mm_or_ps(_mm_and_ps(_mm_mul_ps(minusTwoD, n), xyz), UnitRow(3));
  StoreRows(out, r);
  return out;
}

// Identity with the rotation by angle in the plane of axes a and b (a before b).
template <int a, int b>
Matrix4* BuildRotationAbout(Matrix4* out, float angle) {
  __m128 s, c;
  SinCos<Sse2>(_mm_set1_ps(angle), &s, &c);
  const float sine = _mm_cvtss_f32(s), cosine = _mm_cvtss_f32(c);
  alignas(16) float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  m[a][a] = cosine;
  m[a][b] = sine;
  m[b][a] = -sine;
  m[b][b] = cosine;
  for (int i = 0; i < 4; ++i) Store4(out->m[i], _mm_load_ps(m[i]));
  return out;
}

Matrix4* BuildRotationX(Matrix4* out, float angle) { return BuildRotationAbout<1, 2>(out, angle); }
// m11 = cos, m13 = -sin, m31 = sin, m33 = cos.
Matrix4* BuildRotationY(Matrix4* out, float angle) { return BuildRotationAbout<2, 0>(out, angle); }

}  // namespace

}  // namespace vellomir::simd

namespace vellomir::variants {

void AddMatrixVariants(VariantTables* sets) {
  using simd::Sse;
  using simd::Sse2;
  MathDispatchTable& sse = sets->sse;
  MathDispatchTable& sse2 = sets->sse2;

  sse.multiplyMatrix = &simd::MultiplyMatrix<Sse>;
  sse2.multiplyMatrix = &simd::MultiplyMatrix<Sse2>;
  sse.multiplyMatrixTransposed = &simd::MultiplyMatrixTransposed<Sse>;
  sse2.multiplyMatrixTransposed = &simd::MultiplyMatrixTransposed<Sse2>;
  sse.computeDeterminant = &simd::ComputeDeterminant<Sse>;
  sse2.computeDeterminant = &simd::ComputeDeterminant<Sse2>;
  sse.invertMatrix = &simd::InvertMatrix<Sse>;
  sse2.invertMatrix = &simd::InvertMatrix<Sse2>;
  sse.buildShadowMatrix = &simd::BuildShadowMatrix<Sse>;
  sse2.buildShadowMatrix = &simd::BuildShadowMatrix<Sse2>;
  sse.buildReflectionMatrix = &simd::BuildReflectionMatrix<Sse>;
  sse2.buildReflectionMatrix = &simd::BuildReflectionMatrix<Sse2>;
  // Only the SSE2 set has its own rotations about x and y.
  sse2.buildRotationX = &simd::BuildRotationX;
  sse2.buildRotationY = &simd::BuildRotationY;
}

}  // namespace vellomir::variants

#else  // no SSE in this build: the sets stay empty

namespace vellomir::variants {
void AddMatrixVariants(VariantTables*) {}
}  // namespace vellomir::variants

#endif
