// SSE and SSE2 vector operations: transforms, normalisation, the 4-D cross product, splines.
#include "math/simd.h"
#include "math/variant_sets.h"

#if VELLOMIR_MATH_SIMD

namespace vellomir::simd {

namespace {

// Transforms -------------------------------------------------------------------------------

// (x, y, 0, 1) * M. The third row does not take part: z is exactly 0 for a 2-D point.
template <class Isa>
Vec4* TransformVec2(Vec4* out, const Vec2* v, const Matrix4* m) {
  // Lane 3 of the result is x m03 + y m13 + m33, so all four lanes are stored; with the identity,
  // v = (2, 3) gives (2, 3, 0, 1).
  const Rows rows = LoadRows(m);
  const __m128 p = Load2(&v->x);
  __m128 r = _mm_mul_ps(Splat<Isa, 0>(p), rows.r[0]);
  r = _mm_add_ps(r, _mm_mul_ps(Splat<Isa, 1>(p), rows.r[1]));
  Store4(&out->x, _mm_add_ps(r, rows.r[3]));
  return out;
}

template <class Isa>
Vec4* TransformVec3(Vec4* out, const Vec3* v, const Matrix4* m) {
  Store4(&out->x, PointTimes<Isa>(Load3(&v->x), LoadRows(m)));
  return out;
}

template <class Isa>
Vec4* TransformVec4(Vec4* out, const Vec4* v, const Matrix4* m) {
  Store4(&out->x, RowTimes<Isa>(Load4(&v->x), LoadRows(m)));
  return out;
}

template <class Isa>
Vec2* TransformVec2Normal(Vec2* out, const Vec2* v, const Matrix4* m) {
  // Rows 2 and 3 are left out, so the translation row never moves a 2-D direction, and only lanes
  // 0 and 1 are written back.
  const __m128 p = Load2(&v->x);
  const __m128 r = _mm_add_ps(_mm_mul_ps(Splat<Isa, 0>(p), Load4(m->m[0])),
                              _mm_mul_ps(Splat<Isa, 1>(p), Load4(m->m[1])));
  Store2(&out->x, r);
  return out;
}

template <class Isa>
Vec3* TransformVec3Normal(Vec3* out, const Vec3* v, const Matrix4* m) {
  Store3(&out->x, NormalTimes<Isa>(Load3(&v->x), LoadRows(m)));
  return out;
}

template <class Isa>
Vec2* TransformVec2Coord(Vec2* out, const Vec2* v, const Matrix4* m) {
  const Rows rows = LoadRows(m);
  const __m128 p = Load2(&v->x);
  __m128 r = _mm_mul_ps(Splat<Isa, 0>(p), rows.r[0]);
  r = _mm_add_ps(r, _mm_mul_ps(Splat<Isa, 1>(p), rows.r[1]));
  // The sum is the same as in TransformVec2, but it goes through Project, and only x and y reach
  // out.
  Store2(&out->x, Project<Isa>(_mm_add_ps(r, rows.r[3])));
  return out;
}

template <class Isa>
Vec3* TransformVec3Coord(Vec3* out, const Vec3* v, const Matrix4* m) {
  Store3(&out->x, Project<Isa>(PointTimes<Isa>(Load3(&v->x), LoadRows(m))));
  return out;
}

// Normalisation ----------------------------------------------------------------------------

template <class Isa>
Vec3* NormalizeVec3(Vec3* out, const Vec3* v) {
  const __m128 p = Load3(&v->x);
  // Sum3 adds only lanes 0 to 2 of p * p; for (3, 4, 0) the squared length passed to Normalized is
  // 25.
  Store3(&out->x, Normalized(p, Sum3<Isa>(_mm_mul_ps(p, p))));
  return out;
}

template <class Isa>
Vec4* NormalizeVec4(Vec4* out, const Vec4* v) {
  const __m128 p = Load4(&v->x);
  // Unlike NormalizeVec3, w counts toward the length here, so (0, 0, 0, 2) is scaled by the
  // squared length 4, not by 0.
  Store4(&out->x, Normalized(p, Sum4<Isa>(_mm_mul_ps(p, p))));
  return out;
}

template <class Isa>
Quaternion* NormalizeQuaternion(Quaternion* out, const Quaternion* q) {
  // The cast makes the four floats from x onward a Vec4, so the quaternion is normalized to unit
  // length in all four components, w included.
  NormalizeVec4<Isa>(reinterpret_cast<Vec4*>(out), reinterpret_cast<const Vec4*>(q));
  return out;
}

// 4-D cross product ------------------------------------------------------------------------

template <class Isa>
Vec4* CrossVec4(Vec4* out, const Vec4* pu, const Vec4* pv, const Vec4* pw) {
  const __m128 u = Load4(&pu->x), v = Load4(&pv->x), w = Load4(&pw->x);
  // 2x2 minors of v and w, named by their columns: a = (zw, zw, yw, yz),
  // b = (yw, xw, xw, xz), c = (yz, xz, xy, xy); each is v.i w.j - v.j w.i.
  const __m128 vYXXX = Permute<Isa, 1, 0, 0, 0>(v), wYXXX = Permute<Isa, 1, 0, 0, 0>(w);
  const __m128 vZZYY = Permute<Isa, 2, 2, 1, 1>(v), wZZYY = Permute<Isa, 2, 2, 1, 1>(w);
  const __m128 vWWWZ = Permute<Isa, 3, 3, 3, 2>(v), wWWWZ = Permute<Isa, 3, 3, 3, 2>(w);
  const __m128 a = _mm_sub_ps(_mm_mul_ps(vZZYY, wWWWZ), _mm_mul_ps(vWWWZ, wZZYY));
  const __m128 b = _mm_sub_ps(_mm_mul_ps(vYXXX, wWWWZ), _mm_mul_ps(vWWWZ, wYXXX));
  const __m128 c = _mm_sub_ps(_mm_mul_ps(vYXXX, wZZYY), _mm_mul_ps(vZZYY, wYXXX));
  // Component i = +-(u.j a - u.k b + u.l c) over the three columns other than i.
  __m128 r = _mm_mul_ps(Permute<Isa, 1, 0, 0, 0>(u), a);
  r = _mm_sub_ps(r, _mm_mul_ps(Permute<Isa, 2, 2, 1, 1>(u), b));
  r = _mm_add_ps(r, _mm_mul_ps(Permute<Isa, 3, 3, 3, 2>(u), c));
  // Lanes 1 and 3 are negated to give the alternating cofactor signs; for u = (1, 0, 0, 0), v =
  // (0, 1, 0, 0), w = (0, 0, 1, 0), a = (0, 0, 0, 1), b = 0 and c = (1, 0, -1, -1), so r = (0, 0,
  // 0, 1) and the result is (0, 0, 0, -1).
  const __m128 signs = _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);  // +, -, +, -
  Store4(&out->x, _mm_xor_ps(r, signs));
  return out;
}

// Splines ----------------------------------------------------------------------------------

// Weights as the portable set forms them, then w0 a + w1 b + w2 c + w3 d in that order.
template <int N>
void Combine(float* out, const float* a, const float* b, const float* c, const float* d, float w0,
             float w1, float w2, float w3) {
  // LoadN and StoreN touch only the first N floats, so Vec2 and Vec3 share this code. The four
  // terms are added in a fixed order, starting from w0 a.
  __m128 r = _mm_mul_ps(_mm_set1_ps(w0), LoadN<N>(a));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(w1), LoadN<N>(b)));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(w2), LoadN<N>(c)));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(w3), LoadN<N>(d)));
  StoreN<N>(out, r);
}

template <class V, int N>
V* Hermite(V* out, const V* p1, const V* t1, const V* p2, const V* t2, float s) {
  const float s2 = s * s;
  const float s3 = s2 * s;
  // At s = 0 the weights are (1, 0, 0, 0) and the result is p1; at s = 1 they are (0, 0, 1, 0) and
  // it is p2, with the tangents weighted 0 at both ends.
  Combine<N>(&out->x, &p1->x, &t1->x, &p2->x, &t2->x, 2.0f * s3 - 3.0f * s2 + 1.0f,
             s3 - 2.0f * s2 + s, -2.0f * s3 + 3.0f * s2, s3 - s2);
  return out;
}

template <class V, int N>
V* CatmullRom(V* out, const V* p0, const V* p1, const V* p2, const V* p3, float s) {
  const float s2 = s * s;
  const float s3 = s2 * s;
  // The weights always sum to 1: at s = 0.5 they are (-0.0625, 0.5625, 0.5625, -0.0625). At s = 0
  // the result is p1 and at s = 1 it is p2; p0 and p3 only shape the curve between them.
  Combine<N>(&out->x, &p0->x, &p1->x, &p2->x, &p3->x, 0.5f * (-s3 + 2.0f * s2 - s),
             0.5f * (3.0f * s3 - 5.0f * s2 + 2.0f), 0.5f * (-3.0f * s3 + 4.0f * s2 + s),
             0.5f * (s3 - s2));
  return out;
}

template <class V, int N>
V* Barycentric(V* out, const V* p1, const V* p2, const V* p3, float f, float g) {
  const __m128 a = LoadN<N>(&p1->x);
  // The result is p1 + f (p2 - p1) + g (p3 - p1): f = g = 0 gives p1, f = 1 with g = 0 gives p2,
  // and g = 1 with f = 0 gives p3.
  __m128 r = _mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(f), _mm_sub_ps(LoadN<N>(&p2->x), a)));
  r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(g), _mm_sub_ps(LoadN<N>(&p3->x), a)));
  StoreN<N>(&out->x, r);
  return out;
}

}  // namespace

}  // namespace vellomir::simd

namespace vellomir::variants {

void AddVectorVariants(VariantTables* sets) {
  using simd::Sse;
  using simd::Sse2;
  MathDispatchTable& sse = sets->sse;
  MathDispatchTable& sse2 = sets->sse2;

  // Shared by both sets.
  sse.transformVec2 = sse2.transformVec2 = &simd::TransformVec2<Sse>;
  sse.transformVec2Normal = sse2.transformVec2Normal = &simd::TransformVec2Normal<Sse>;
  sse.normalizeVec4 = sse2.normalizeVec4 = &simd::NormalizeVec4<Sse>;
  sse.normalizeQuaternion = sse2.normalizeQuaternion = &simd::NormalizeQuaternion<Sse>;
  sse.transformVec2Coord = sse2.transformVec2Coord = &simd::TransformVec2Coord<Sse>;
  sse.hermiteVec2 = sse2.hermiteVec2 = &simd::Hermite<Vec2, 2>;
  sse.catmullRomVec2 = sse2.catmullRomVec2 = &simd::CatmullRom<Vec2, 2>;
  sse.barycentricVec2 = sse2.barycentricVec2 = &simd::Barycentric<Vec2, 2>;
  sse.hermiteVec3 = sse2.hermiteVec3 = &simd::Hermite<Vec3, 3>;
  sse.catmullRomVec3 = sse2.catmullRomVec3 = &simd::CatmullRom<Vec3, 3>;
  sse.barycentricVec3 = sse2.barycentricVec3 = &simd::Barycentric<Vec3, 3>;
  sse.hermiteVec4 = sse2.hermiteVec4 = &simd::Hermite<Vec4, 4>;
  sse.catmullRomVec4 = sse2.catmullRomVec4 = &simd::CatmullRom<Vec4, 4>;
  sse.barycentricVec4 = sse2.barycentricVec4 = &simd::Barycentric<Vec4, 4>;

  // Each set's own.
  sse.transformVec3 = &simd::TransformVec3<Sse>;
  // Here the Sse2 table gets its own instantiation, so the lane helpers these functions call may
  // differ between the two sets.
  sse2.transformVec3 = &simd::TransformVec3<Sse2>;
  sse.transformVec4 = &simd::TransformVec4<Sse>;
  sse2.transformVec4 = &simd::TransformVec4<Sse2>;
  sse.transformVec3Normal = &simd::TransformVec3Normal<Sse>;
  sse2.transformVec3Normal = &simd::TransformVec3Normal<Sse2>;
  sse.normalizeVec3 = &simd::NormalizeVec3<Sse>;
  sse2.normalizeVec3 = &simd::NormalizeVec3<Sse2>;
  sse.transformVec3Coord = &simd::TransformVec3Coord<Sse>;
  sse2.transformVec3Coord = &simd::TransformVec3Coord<Sse2>;
  sse.crossVec4 = &simd::CrossVec4<Sse>;
  sse2.crossVec4 = &simd::CrossVec4<Sse2>;
}

}  // namespace vellomir::variants

#else  // no SSE in this build: the sets stay empty

namespace vellomir::variants {
// Without SIMD, registration does nothing, so the vector entries of both tables keep whatever they
// held before.
void AddVectorVariants(VariantTables*) {}
}  // namespace vellomir::variants

#endif
