// The SSE and SSE2 sets against the portable set, on ordinary and edge inputs.
//
// Agreement is stated per family:
// - operations that the sets compute in the portable order (transforms, products, splines,
//   the 4-D cross product, quaternion product and inverse, the plane-line crossing, the
//   quaternion of a matrix) agree bit for bit (NaN with NaN);
// - operations built on the refined reciprocal (square root) estimates agree within
//   kEstimateUlps units in the last place of the record's largest component;
// - the determinant and inverse (single precision in the sets, double in the portable set) and
//   the sines and cosines (the sets' own routine) agree within kInverseUlps and kTrigUlps
//   units of the largest magnitude involved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "math/dispatch.h"
#include "math/testing.h"
#include "math_expect.h"

namespace vellomir {
namespace {

constexpr float kEps = 0x1p-23f;
constexpr float kEstimateUlps = 4;
constexpr float kInverseUlps = 16;
constexpr float kTrigUlps = 8;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

using Slot = void (*)();
const Slot* Slots(const MathDispatchTable& t) { return reinterpret_cast<const Slot*>(&t); }

// One set under test: its name and the table as a fill installs it.
struct Variant {
  std::string name;
  MathDispatchTable table;
};

class VariantSets : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!math_testing::SseMathSet()) GTEST_SKIP() << "no SSE code in this build";
    for (uint32_t state : {kMathDispatchSse, kMathDispatchSse2}) {
      math_testing::ForceMathDispatchState(state);
      variants_.push_back({state == kMathDispatchSse ? "SSE" : "SSE2", g_mathDispatchTable});
    }
    // Portable code that calls other operations reaches them through the portable table, so
    // the reference stays purely portable.
    math_testing::ForceMathDispatchState(kMathDispatchPortable);
  }
  void TearDown() override { math_testing::ForceMathDispatchState(kMathDispatchPortable); }

  const MathDispatchTable& portable() const { return math_testing::PortableMathTable(); }

  std::vector<Variant> variants_;
};

// Component-wise comparisons of records of floats. ---------------------------------------------

template <typename T>
constexpr int Count() {
  return sizeof(T) / sizeof(float);
}
template <typename T>
const float* F(const T& r) {
  return reinterpret_cast<const float*>(&r);
}

template <typename T>
::testing::AssertionResult Same(const T& a, const T& b) {
  for (int i = 0; i < Count<T>(); ++i) {
    const float x = F(a)[i], y = F(b)[i];
    const bool same = (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
    if (!same)
      return ::testing::AssertionFailure() << "component " << i << ": " << x << " vs " << y;
  }
  return ::testing::AssertionSuccess();
}

// |a - b| <= ulps * 2^-23 * max(scale, largest |b| component); NaN matches NaN, an infinity
// matches the same infinity.
template <typename T>
::testing::AssertionResult Near(const T& a, const T& b, float ulps, float scale = 0) {
  float largest = scale;
  for (int i = 0; i < Count<T>(); ++i) {
    if (std::isfinite(F(b)[i])) largest = std::max(largest, std::fabs(F(b)[i]));
  }
  for (int i = 0; i < Count<T>(); ++i) {
    const float x = F(a)[i], y = F(b)[i];
    if (std::isnan(x) && std::isnan(y)) continue;
    if (std::isinf(y) && x == y) continue;
    if (!(std::fabs(x - y) <= ulps * kEps * largest))
      return ::testing::AssertionFailure()
             << "component " << i << ": " << x << " vs " << y << " (largest " << largest << ")";
  }
  return ::testing::AssertionSuccess();
}

// Inputs. ---------------------------------------------------------------------------------------

Matrix4 Camera() {
  Matrix4 proj, view, both;
  BuildPerspectiveRightHanded(&proj, 1.4835299f, 4.0f / 3.0f, 1.0f, 10000.0f);
  const Vec3 eye = {3, 4, -10}, at = {0, 0, 0}, up = {0, 1, 0};
  BuildLookAtRightHanded(&view, &eye, &at, &up);
  return *MultiplyMatrix(&both, &view, &proj);
}

Matrix4 RotationScaleTranslation() {
  Matrix4 m;
  const Vec3 s = {2, 0.5f, 3}, t = {10, -20, 5};
  const Quaternion q = {0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f};
  return *BuildTransformation(&m, nullptr, nullptr, &s, nullptr, &q, &t);
}

struct NamedMatrix {
  const char* name;
  Matrix4 m;
  bool wellConditioned;
};

std::vector<NamedMatrix> Matrices() {
  Matrix4 counting, zeroRow = RotationScaleTranslation(), nanTranslation = test::IdentityMatrix(),
                    huge = test::IdentityMatrix(), tiny = test::IdentityMatrix();
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) counting.m[i][j] = float(4 * i + j + 1);
  }
  for (float& v : zeroRow.m[2]) v = 0;
  nanTranslation.m[3][0] = kNaN;
  nanTranslation.m[3][1] = kInf;
  for (int i = 0; i < 3; ++i) {
    huge.m[i][i] = 1e18f;
    tiny.m[i][i] = 1e-9f;
  }
  Matrix4 perspective;
  BuildPerspectiveRightHanded(&perspective, 1.2f, 2.0f, 1.0f, 50.0f);
  return {
      {"identity", test::IdentityMatrix(), true},
      {"camera", Camera(), true},
      {"perspective", perspective, true},
      {"rotation scale translation", RotationScaleTranslation(), true},
      {"integer singular", counting, false},
      {"zero row", zeroRow, false},
      {"nan translation", nanTranslation, false},
      {"huge", huge, false},
      {"tiny", tiny, false},
  };
}

const Vec4 kVectors[] = {
    {0, 0, 0, 0},
    {-0.0f, 0, -0.0f, 0},
    {1, 2, 3, 1},
    {-3.5f, 0.25f, 7, -2},
    {0.6f, 0.8f, 0, 0},             // unit length
    {0.6f, 0.8f, 1e-4f, 0},         // nearly unit length
    {1e-30f, -2e-30f, 3e-30f, 1},   // tiny
    {1e18f, -1e18f, 2e18f, 1e18f},  // huge, squared length still finite
    {kNaN, 1, 2, 3},
    {1, kInf, 0, 1},
    {0x1p-24f, 0x1p-24f, 0, 0},  // squared length 2^-47: zero in the sets only
};

Vec2 V2(const Vec4& v) { return {v.x, v.y}; }
Vec3 V3(const Vec4& v) { return {v.x, v.y, v.z}; }
Quaternion Q(const Vec4& v) { return {v.x, v.y, v.z, v.w}; }
Plane P(const Vec4& v) { return {v.x, v.y, v.z, v.w}; }

float SquaredLength3(const Vec4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
float SquaredLength4(const Vec4& v) { return SquaredLength3(v) + v.w * v.w; }

// Tests. ----------------------------------------------------------------------------------------

TEST_F(VariantSets, EachSetReplacesItsSlotsAndSharesWhatItShares) {
  const std::vector<int> sseSlots = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                     11, 13, 16, 17, 18, 19, 20, 21, 22, 24, 25,
                                     27, 28, 44, 47, 48, 49, 50, 51, 52, 53, 54};
  const std::vector<int> sse2Slots = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                      13, 16, 17, 18, 19, 20, 21, 22, 24, 25, 27, 28,
                                      30, 31, 47, 48, 49, 50, 51, 52, 53, 54};
  const std::vector<int> shared = {0, 5, 8, 9, 17, 19, 20, 22, 47, 48, 49, 50, 51, 52, 53, 54};
  auto has = [](const std::vector<int>& list, int k) {
    return std::find(list.begin(), list.end(), k) != list.end();
  };
  const Slot* sse = Slots(*math_testing::SseMathSet());
  const Slot* sse2 = Slots(*math_testing::Sse2MathSet());
  const Slot* portable = Slots(math_testing::PortableMathTable());
  for (int k = 0; k < kMathDispatchSlotCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(sse[k] != nullptr, has(sseSlots, k));
    EXPECT_EQ(sse2[k] != nullptr, has(sse2Slots, k));
    if (sse[k] && sse2[k]) {
      EXPECT_EQ(sse[k] == sse2[k], has(shared, k));
    }
    // A fill installs exactly these over the portable copy.
    for (const Variant& v : variants_) {
      const Slot* set = v.name == "SSE" ? sse : sse2;
      EXPECT_EQ(Slots(v.table)[k], set[k] ? set[k] : portable[k]) << v.name;
    }
  }
}

TEST_F(VariantSets, TransformsAndProducts) {
  // Same order of operations as the portable set: bit for bit.
  for (const NamedMatrix& nm : Matrices()) {
    const Matrix4& m = nm.m;
    for (const Variant& var : variants_) {
      SCOPED_TRACE(std::string(var.name) + " " + nm.name);
      const MathDispatchTable& t = var.table;
      const MathDispatchTable& p = portable();
      for (const Vec4& v4 : kVectors) {
        const Vec2 v2 = V2(v4);
        const Vec3 v3 = V3(v4);
        Vec4 a4, b4;
        EXPECT_TRUE(Same(*t.transformVec2(&a4, &v2, &m), *p.transformVec2(&b4, &v2, &m)));
        EXPECT_TRUE(Same(*t.transformVec3(&a4, &v3, &m), *p.transformVec3(&b4, &v3, &m)));
        EXPECT_TRUE(Same(*t.transformVec4(&a4, &v4, &m), *p.transformVec4(&b4, &v4, &m)));
        Vec2 a2, b2;
        EXPECT_TRUE(
            Same(*t.transformVec2Normal(&a2, &v2, &m), *p.transformVec2Normal(&b2, &v2, &m)));
        Vec3 a3, b3;
        EXPECT_TRUE(
            Same(*t.transformVec3Normal(&a3, &v3, &m), *p.transformVec3Normal(&b3, &v3, &m)));
      }
      for (const NamedMatrix& other : Matrices()) {
        Matrix4 a, b;
        EXPECT_TRUE(Same(*t.multiplyMatrix(&a, &m, &other.m), *p.multiplyMatrix(&b, &m, &other.m)));
        EXPECT_TRUE(Same(*t.multiplyMatrixTransposed(&a, &m, &other.m),
                         *p.multiplyMatrixTransposed(&b, &m, &other.m)));
        // In place, on either side.
        a = m;
        EXPECT_TRUE(Same(*t.multiplyMatrix(&a, &a, &other.m), *p.multiplyMatrix(&b, &m, &other.m)));
        a = other.m;
        EXPECT_TRUE(Same(*t.multiplyMatrix(&a, &m, &a), *p.multiplyMatrix(&b, &m, &other.m)));
      }
    }
  }
}

TEST_F(VariantSets, NormalsIgnoreANonFiniteTranslation) {
  Matrix4 m = RotationScaleTranslation();
  m.m[3][0] = kInf;
  m.m[3][1] = kNaN;
  m.m[3][2] = -kInf;
  const Vec3 n3 = {1, -2, 0.5f};
  const Vec2 n2 = {1, -2};
  std::vector<const MathDispatchTable*> tables = {&portable()};
  for (const Variant& v : variants_) tables.push_back(&v.table);
  for (const MathDispatchTable* t : tables) {
    Vec3 r3;
    t->transformVec3Normal(&r3, &n3, &m);
    EXPECT_TRUE(std::isfinite(r3.x) && std::isfinite(r3.y) && std::isfinite(r3.z));
    EXPECT_EQ(r3.x, 1 * m.m[0][0] + -2 * m.m[1][0] + 0.5f * m.m[2][0]);
    Vec2 r2;
    t->transformVec2Normal(&r2, &n2, &m);
    EXPECT_TRUE(std::isfinite(r2.x) && std::isfinite(r2.y));
  }
  // A 2-D point has z = 0: a non-finite third row does not reach its result either.
  Matrix4 thirdRow = RotationScaleTranslation();
  thirdRow.m[2][0] = kInf;
  thirdRow.m[2][3] = kNaN;
  for (const MathDispatchTable* t : tables) {
    Vec4 r4;
    t->transformVec2(&r4, &n2, &thirdRow);
    EXPECT_TRUE(std::isfinite(r4.x) && std::isfinite(r4.w));
    Vec2 r2;
    t->transformVec2Coord(&r2, &n2, &thirdRow);
    EXPECT_TRUE(std::isfinite(r2.x) && std::isfinite(r2.y));
  }
}

TEST_F(VariantSets, CoordTransformsUseTheRefinedReciprocal) {
  for (const NamedMatrix& nm : Matrices()) {
    for (const Variant& var : variants_) {
      SCOPED_TRACE(std::string(var.name) + " " + nm.name);
      for (const Vec4& v4 : kVectors) {
        const Vec2 v2 = V2(v4);
        const Vec3 v3 = V3(v4);
        Vec4 h;
        portable().transformVec3(&h, &v3, &nm.m);
        Vec3 a3, b3;
        var.table.transformVec3Coord(&a3, &v3, &nm.m);
        portable().transformVec3Coord(&b3, &v3, &nm.m);
        Vec2 a2, b2;
        var.table.transformVec2Coord(&a2, &v2, &nm.m);
        portable().transformVec2Coord(&b2, &v2, &nm.m);
        // The estimate is meaningful for normal w well inside the float range; w = 0 gives a
        // non-finite result in every set.
        const float w = std::fabs(h.w);
        if (w == 0) {
          EXPECT_FALSE(std::isfinite(a3.x) && std::isfinite(a3.y) && std::isfinite(a3.z));
          continue;
        }
        if (!(w > 1e-30f && w < 1e30f)) continue;
        EXPECT_TRUE(Near(a3, b3, kEstimateUlps));
        Vec4 h2;
        portable().transformVec2(&h2, &v2, &nm.m);
        if (std::fabs(h2.w) > 1e-30f && std::fabs(h2.w) < 1e30f) {
          EXPECT_TRUE(Near(a2, b2, kEstimateUlps));
        }
      }
    }
  }
  // w = 1 is divided by as well: x = 3 through a refined estimate of 1 may lose its last bit,
  // where the portable set keeps it exactly.
  Matrix4 m = test::IdentityMatrix();
  m.m[3][0] = 3.0f;
  const Vec3 origin = {0, 0, 0};
  for (const Variant& var : variants_) {
    Vec3 r;
    var.table.transformVec3Coord(&r, &origin, &m);
    EXPECT_NEAR(r.x, 3.0f, 3.0f * kEps) << var.name;
  }
}

TEST_F(VariantSets, NormalisationWithEstimateAndThreshold) {
  for (const Variant& var : variants_) {
    SCOPED_TRACE(var.name);
    const MathDispatchTable& t = var.table;
    const MathDispatchTable& p = portable();
    for (const Vec4& v : kVectors) {
      SCOPED_TRACE(::testing::Message() << v.x << " " << v.y << " " << v.z << " " << v.w);
      const float l3 = SquaredLength3(v), l4 = SquaredLength4(v);
      const Vec3 v3 = V3(v);
      Vec3 a3, b3;
      t.normalizeVec3(&a3, &v3);
      p.normalizeVec3(&b3, &v3);
      const Quaternion q = Q(v);
      Quaternion aq, bq;
      t.normalizeQuaternion(&aq, &q);
      p.normalizeQuaternion(&bq, &q);
      Vec4 a4, b4;
      t.normalizeVec4(&a4, &v);
      p.normalizeVec4(&b4, &v);
      const Plane pl = P(v);
      Plane ap, bp;
      t.normalizePlane(&ap, &pl);
      p.normalizePlane(&bp, &pl);
      // Below 2^-46, or NaN, the sets give zero.
      if (!(l3 >= 0x1p-46f)) {
        EXPECT_TRUE(Same(a3, Vec3{0, 0, 0}));
        EXPECT_TRUE(Same(ap, Plane{0, 0, 0, 0}));
      } else if (std::isfinite(l3)) {
        EXPECT_TRUE(Near(a3, b3, kEstimateUlps));
        EXPECT_TRUE(Near(ap, bp, kEstimateUlps));
      }
      if (!(l4 >= 0x1p-46f)) {
        EXPECT_TRUE(Same(a4, Vec4{0, 0, 0, 0}));
        EXPECT_TRUE(Same(aq, Quaternion{0, 0, 0, 0}));
      } else if (std::isfinite(l4)) {
        EXPECT_TRUE(Near(a4, b4, kEstimateUlps));
        EXPECT_TRUE(Near(aq, bq, kEstimateUlps));
      }
    }
    // Squared length 2^-47 is kept by the portable set but zeroed here; 2^-46 is kept by both.
    const Vec3 small = {0x1p-24f, 0x1p-24f, 0}, edge = {0x1p-23f, 0, 0};
    Vec3 r;
    EXPECT_TRUE(Same(*t.normalizeVec3(&r, &small), Vec3{0, 0, 0}));
    EXPECT_GT(portable().normalizeVec3(&r, &small)->x, 0.7f);
    EXPECT_NEAR(t.normalizeVec3(&r, &edge)->x, 1.0f, kEstimateUlps * kEps);
    // No copy case: a nearly unit vector is scaled, so it may change in its last bits, but
    // stays within the estimate's tolerance of the copy.
    const Vec3 nearlyUnit = {0.6f, 0.8f, 0};
    EXPECT_TRUE(Near(*t.normalizeVec3(&r, &nearlyUnit), nearlyUnit, kEstimateUlps));
  }
}

TEST_F(VariantSets, PlanesShadowsAndReflections) {
  const Vec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, -2, 7}, {1e-20f, 0, 0}, {1, 1, 0}};
  const Vec4 lights[] = {{1, 2, 3, 1}, {0, -1, 0, 0}, {5, 5, -5, 1}};
  for (const Variant& var : variants_) {
    SCOPED_TRACE(var.name);
    const MathDispatchTable& t = var.table;
    const MathDispatchTable& p = portable();
    for (const Vec3& p1 : points) {
      for (const Vec3& p2 : points) {
        for (const Vec3& p3 : points) {
          Plane a, b;
          t.buildPlaneFromPoints(&a, &p1, &p2, &p3);
          p.buildPlaneFromPoints(&b, &p1, &p2, &p3);
          // Scale: d sums products of the unit normal with p1.
          const float scale = std::fabs(p1.x) + std::fabs(p1.y) + std::fabs(p1.z) + 1;
          // Collinear or coincident points give a zero normal in both (squared length 0).
          EXPECT_TRUE(Near(a, b, kEstimateUlps * 2, scale))
              << p1.x << "," << p1.y << "," << p1.z << " " << p2.x << "," << p2.y << "," << p2.z
              << " " << p3.x << "," << p3.y << "," << p3.z;
        }
      }
    }
    for (const Vec4& v : kVectors) {
      const Plane plane = P(v);
      if (!std::isfinite(SquaredLength4(v)) || SquaredLength3(v) < 0x1p-46f) continue;
      Matrix4 a, b;
      t.buildReflectionMatrix(&a, &plane);
      p.buildReflectionMatrix(&b, &plane);
      // Scale: the fourth row is -2 d' n with d' = d / |n|.
      const float dScale = std::fabs(v.w) / std::sqrt(SquaredLength3(v));
      EXPECT_TRUE(Near(a, b, kEstimateUlps * 2, 1 + 2 * dScale));
      for (const Vec4& l : lights) {
        t.buildShadowMatrix(&a, &l, &plane);
        p.buildShadowMatrix(&b, &l, &plane);
        float scale = 0;
        for (float c : {l.x, l.y, l.z, l.w}) scale += std::fabs(c);
        EXPECT_TRUE(Near(a, b, kEstimateUlps * 2, scale * (1 + dScale)));
      }
    }
  }
}

TEST_F(VariantSets, CrossSplinesAndInterpolation) {
  const float params[] = {0, 0.25f, 0.5f, 1, -1.5f, 1e-20f, 1e10f, kNaN};
  for (const Variant& var : variants_) {
    SCOPED_TRACE(var.name);
    const MathDispatchTable& t = var.table;
    const MathDispatchTable& p = portable();
    for (const Vec4& u : kVectors) {
      for (const Vec4& v : kVectors) {
        const Vec4& w = kVectors[3];
        Vec4 a, b;
        EXPECT_TRUE(Same(*t.crossVec4(&a, &u, &v, &w), *p.crossVec4(&b, &u, &v, &w)));
        const Quaternion qu = Q(u), qv = Q(v);
        Quaternion qa, qb;
        EXPECT_TRUE(
            Same(*t.multiplyQuaternion(&qa, &qu, &qv), *p.multiplyQuaternion(&qb, &qu, &qv)));
        for (float s : params) {
          const Vec4& x = kVectors[2];
          const Vec4& y = kVectors[4];
          EXPECT_TRUE(
              Same(*t.hermiteVec4(&a, &u, &v, &x, &y, s), *p.hermiteVec4(&b, &u, &v, &x, &y, s)));
          EXPECT_TRUE(Same(*t.catmullRomVec4(&a, &u, &v, &x, &y, s),
                           *p.catmullRomVec4(&b, &u, &v, &x, &y, s)));
          EXPECT_TRUE(Same(*t.barycentricVec4(&a, &u, &v, &x, s, 0.5f),
                           *p.barycentricVec4(&b, &u, &v, &x, s, 0.5f)));
          const Vec3 u3 = V3(u), v3 = V3(v), x3 = V3(x), y3 = V3(y);
          Vec3 a3, b3;
          EXPECT_TRUE(Same(*t.hermiteVec3(&a3, &u3, &v3, &x3, &y3, s),
                           *p.hermiteVec3(&b3, &u3, &v3, &x3, &y3, s)));
          EXPECT_TRUE(Same(*t.catmullRomVec3(&a3, &u3, &v3, &x3, &y3, s),
                           *p.catmullRomVec3(&b3, &u3, &v3, &x3, &y3, s)));
          EXPECT_TRUE(Same(*t.barycentricVec3(&a3, &u3, &v3, &x3, 0.25f, s),
                           *p.barycentricVec3(&b3, &u3, &v3, &x3, 0.25f, s)));
          const Vec2 u2 = V2(u), v2 = V2(v), x2 = V2(x), y2 = V2(y);
          Vec2 a2, b2;
          EXPECT_TRUE(Same(*t.hermiteVec2(&a2, &u2, &v2, &x2, &y2, s),
                           *p.hermiteVec2(&b2, &u2, &v2, &x2, &y2, s)));
          EXPECT_TRUE(Same(*t.catmullRomVec2(&a2, &u2, &v2, &x2, &y2, s),
                           *p.catmullRomVec2(&b2, &u2, &v2, &x2, &y2, s)));
          EXPECT_TRUE(Same(*t.barycentricVec2(&a2, &u2, &v2, &x2, s, s),
                           *p.barycentricVec2(&b2, &u2, &v2, &x2, s, s)));
        }
      }
    }
  }
}

TEST_F(VariantSets, QuaternionInverseAndPlaneLine) {
  for (const Variant& var : variants_) {
    SCOPED_TRACE(var.name);
    const MathDispatchTable& t = var.table;
    const MathDispatchTable& p = portable();
    for (const Vec4& v : kVectors) {
      const Quaternion q = Q(v);
      Quaternion a, b;
      EXPECT_TRUE(Same(*t.invertQuaternion(&a, &q), *p.invertQuaternion(&b, &q)));
      const Plane plane = P(v);
      for (const Vec4& from : kVectors) {
        for (const Vec4& to : {kVectors[2], kVectors[3], kVectors[7]}) {
          const Vec3 p1 = V3(from), p2 = V3(to);
          Vec3 r1 = {7, 7, 7}, r2 = {7, 7, 7};
          const Vec3* x = t.intersectPlaneLine(&r1, &plane, &p1, &p2);
          const Vec3* y = p.intersectPlaneLine(&r2, &plane, &p1, &p2);
          EXPECT_EQ(x == nullptr, y == nullptr);
          EXPECT_TRUE(Same(r1, r2));  // untouched alike when there is no crossing
        }
      }
    }
  }
}

TEST_F(VariantSets, DeterminantAndInverse) {
  for (const NamedMatrix& nm : Matrices()) {
    for (const Variant& var : variants_) {
      SCOPED_TRACE(std::string(var.name) + " " + nm.name);
      const float a = var.table.computeDeterminant(&nm.m);
      const float b = portable().computeDeterminant(&nm.m);
      Matrix4 ia, ib;
      std::memset(&ia, 0x5A, sizeof ia);
      std::memset(&ib, 0x5A, sizeof ib);
      float da = -1, db = -1;
      const Matrix4* ra = var.table.invertMatrix(&ia, &da, &nm.m);
      const Matrix4* rb = portable().invertMatrix(&ib, &db, &nm.m);
      EXPECT_TRUE(Same(da, a));
      if (nm.wellConditioned) {
        EXPECT_TRUE(Near(a, b, kInverseUlps));
        ASSERT_TRUE(ra && rb);
        EXPECT_TRUE(Near(ia, ib, kInverseUlps));
      } else if (std::string(nm.name) == "integer singular" || std::string(nm.name) == "zero row") {
        // Exactly singular: null, output untouched, determinant 0.
        EXPECT_EQ(a, 0.0f);
        EXPECT_EQ(ra, nullptr);
        EXPECT_EQ(rb, nullptr);
        EXPECT_TRUE(Same(ia, ib));
      } else {
        EXPECT_EQ(ra == nullptr, rb == nullptr);
        // "huge" has a determinant beyond the float range: 1 / det is 0 and both sets return
        // 0 times the adjugate, whose largest cofactor overflows in single precision (NaN)
        // but not in the portable set's double precision (0). Neither is an inverse.
        if (ra && rb && std::string(nm.name) != "huge") {
          EXPECT_TRUE(Near(ia, ib, kInverseUlps));
        }
      }
    }
  }
}

TEST_F(VariantSets, QuaternionFromMatrixEveryBranch) {
  std::vector<Matrix4> matrices;
  for (const NamedMatrix& nm : Matrices()) matrices.push_back(nm.m);
  // Rotations by pi about each axis take the three non-trace branches.
  for (const Vec3& axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}, Vec3{1, 1, 0}}) {
    Matrix4 m;
    BuildRotationAxis(&m, &axis, 3.14159f);
    matrices.push_back(m);
  }
  for (const Variant& var : variants_) {
    for (const Matrix4& m : matrices) {
      Quaternion a, b;
      EXPECT_TRUE(Same(*var.table.buildQuaternionFromMatrix(&a, &m),
                       *portable().buildQuaternionFromMatrix(&b, &m)))
          << var.name;
    }
  }
}

TEST_F(VariantSets, SinesAndCosines) {
  const float angles[] = {0,          -0.0f,  1e-20f,  0.5f,    -1,       1.5707964f,
                          3.1415927f, -4.71f, 6.2832f, 100.25f, -1000.5f, 8000,
                          9000.5f,    1e6f,   -3e7f,   kNaN,    kInf};
  for (const Variant& var : variants_) {
    SCOPED_TRACE(var.name);
    const MathDispatchTable& t = var.table;
    const MathDispatchTable& p = portable();
    for (float yaw : angles) {
      SCOPED_TRACE(yaw);
      Quaternion a, b;
      t.buildQuaternionYawPitchRoll(&a, yaw, 0.3f, -0.7f);
      p.buildQuaternionYawPitchRoll(&b, yaw, 0.3f, -0.7f);
      EXPECT_TRUE(Near(a, b, kTrigUlps, 1));
      t.buildQuaternionYawPitchRoll(&a, -1.1f, yaw, yaw);
      p.buildQuaternionYawPitchRoll(&b, -1.1f, yaw, yaw);
      EXPECT_TRUE(Near(a, b, kTrigUlps, 1));
      if (var.name == "SSE2") {
        Matrix4 ma, mb;
        EXPECT_TRUE(Near(*t.buildRotationX(&ma, yaw), *p.buildRotationX(&mb, yaw), kTrigUlps, 1));
        EXPECT_TRUE(Near(*t.buildRotationY(&ma, yaw), *p.buildRotationY(&mb, yaw), kTrigUlps, 1));
      }
    }
    // Every angle on a fine grid over several turns.
    float worst = 0;
    for (int i = -20000; i <= 20000; ++i) {
      const float angle = i * 0.00137f;
      Quaternion a, b;
      t.buildQuaternionYawPitchRoll(&a, angle, 0, 0);
      p.buildQuaternionYawPitchRoll(&b, angle, 0, 0);
      worst = std::max({worst, std::fabs(a.y - b.y), std::fabs(a.w - b.w)});
    }
    EXPECT_LE(worst, kTrigUlps * kEps);
  }
}

// Records packed in arrays whose sizes are not multiples of four floats, starting one float
// past a 16-byte boundary: every slot reads and writes exactly its records (the sanitizer
// build reports a read past the last one).
TEST_F(VariantSets, PackedArraysOfOddLength) {
  constexpr int kCount = 7;
  const Matrix4 m = Camera();
  for (const Variant& var : variants_) {
    SCOPED_TRACE(var.name);
    const MathDispatchTable& t = var.table;
    auto in = std::make_unique<float[]>(1 + 4 * kCount);
    auto out = std::make_unique<float[]>(1 + 4 * kCount);
    for (int i = 0; i < 1 + 4 * kCount; ++i) in[i] = float(i % 5) - 1.5f;
    // Vec3 at a stride of 12 bytes, the last one ending at the end of the allocation.
    float* in3 = in.get() + 1 + 4 * kCount - 3 * kCount;
    float* out3 = out.get() + 1 + 4 * kCount - 3 * kCount;
    auto* src3 = reinterpret_cast<const Vec3*>(in3);
    auto* dst3 = reinterpret_cast<Vec3*>(out3);
    for (int i = 0; i < kCount; ++i) {
      Vec3 expected;
      t.transformVec3Coord(&dst3[i], &src3[i], &m);
      portable().transformVec3Coord(&expected, &src3[i], &m);
      EXPECT_TRUE(Near(dst3[i], expected, kEstimateUlps));
      t.transformVec3Normal(&dst3[i], &src3[i], &m);
      portable().transformVec3Normal(&expected, &src3[i], &m);
      EXPECT_TRUE(Same(dst3[i], expected));
      t.normalizeVec3(&dst3[i], &src3[i]);
      portable().normalizeVec3(&expected, &src3[i]);
      EXPECT_TRUE(Near(dst3[i], expected, kEstimateUlps));
      t.hermiteVec3(&dst3[i], &src3[i], &src3[0], &src3[kCount - 1 - i], &src3[i], 0.3f);
      portable().hermiteVec3(&expected, &src3[i], &src3[0], &src3[kCount - 1 - i], &src3[i], 0.3f);
      EXPECT_TRUE(Same(dst3[i], expected));
    }
    // The last output record was written, and the float before the first never was.
    EXPECT_EQ(out[1 + 4 * kCount - 3 * kCount - 1], 0.0f);
    // Vec2 at a stride of 8 bytes, odd float offset.
    float* in2 = in.get() + 1 + 4 * kCount - 2 * kCount;
    float* out2 = out.get() + 1 + 4 * kCount - 2 * kCount;
    auto* src2 = reinterpret_cast<const Vec2*>(in2);
    auto* dst2 = reinterpret_cast<Vec2*>(out2);
    for (int i = 0; i < kCount; ++i) {
      Vec2 expected;
      t.transformVec2Coord(&dst2[i], &src2[i], &m);
      portable().transformVec2Coord(&expected, &src2[i], &m);
      EXPECT_TRUE(Near(dst2[i], expected, kEstimateUlps));
      t.transformVec2Normal(&dst2[i], &src2[i], &m);
      portable().transformVec2Normal(&expected, &src2[i], &m);
      EXPECT_TRUE(Same(dst2[i], expected));
      t.catmullRomVec2(&dst2[i], &src2[0], &src2[i], &src2[kCount - 1], &src2[i], 0.7f);
      portable().catmullRomVec2(&expected, &src2[0], &src2[i], &src2[kCount - 1], &src2[i], 0.7f);
      EXPECT_TRUE(Same(dst2[i], expected));
    }
    // Planes from points at the end of the buffer, and a plane crossing.
    Plane pa, pb;
    t.buildPlaneFromPoints(&pa, &src3[kCount - 1], &src3[kCount - 2], &src3[0]);
    portable().buildPlaneFromPoints(&pb, &src3[kCount - 1], &src3[kCount - 2], &src3[0]);
    EXPECT_TRUE(Near(pa, pb, kEstimateUlps * 2, 4));
  }
}

}  // namespace
}  // namespace vellomir
