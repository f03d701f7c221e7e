// Hot math operations in each implementation set (portable, SSE, SSE2), all called through the
// dispatch table (the array transforms through their own small table) as programs call them, so
// the ratios between the sets are like for like. When
// the GLM headers are installed, the same work done with GLM is measured beside them as an
// outside baseline (GLM is column-major with column vectors; the work per call is the same).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "math/dispatch.h"
#include "math/math.h"
#include "math/portable.h"
#include "math/testing.h"

#if __has_include(<glm/glm.hpp>)
#define VELLOMIR_BENCH_GLM 1
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#else
#define VELLOMIR_BENCH_GLM 0
#endif

namespace vellomir {
namespace {

constexpr int kCount = 1000;

std::vector<Vec3> Points() {
  std::vector<Vec3> v(kCount);
  for (int i = 0; i < kCount; ++i)
    v[i] = {float(i % 7) - 3.0f, float(i % 11) * 0.5f, float(i % 5) + 1.0f};
  return v;
}

Matrix4 Camera() {
  Matrix4 proj, view, both;
  BuildPerspectiveRightHanded(&proj, 1.4835299f, 4.0f / 3.0f, 1.0f, 10000.0f);
  const Vec3 eye = {3, 4, -10}, at = {0, 0, 0}, up = {0, 1, 0};
  BuildLookAtRightHanded(&view, &eye, &at, &up);
  return *MultiplyMatrix(&both, &view, &proj);
}

// Installs the set a benchmark argument names.
void UseSet(benchmark::State& state) {
  math_testing::ForceMathDispatchState(static_cast<uint32_t>(state.range(0)));
}

void Sets(benchmark::internal::Benchmark* b) {
  b->ArgName("set");
  b->Arg(kMathDispatchPortable)->Arg(kMathDispatchSse)->Arg(kMathDispatchSse2);
}

void BM_MultiplyMatrix(benchmark::State& state) {
  UseSet(state);
  Matrix4 a = Camera(), b;
  BuildRotationYawPitchRoll(&b, 0.1f, 0.2f, 0.3f);
  for (auto _ : state) {
    MultiplyMatrix(&a, &a, &b);
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MultiplyMatrix)->Apply(Sets);

void BM_InvertMatrix(benchmark::State& state) {
  UseSet(state);
  Matrix4 m = Camera();
  Matrix4 inv;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(InvertMatrix(&inv, nullptr, &m));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InvertMatrix)->Apply(Sets);

// Items are points: nanoseconds per item are nanoseconds per transformed point.
void BM_TransformVec3Coord(benchmark::State& state) {
  UseSet(state);
  const std::vector<Vec3> in = Points();
  std::vector<Vec3> out(kCount);
  const Matrix4 m = Camera();
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) TransformVec3Coord(&out[i], &in[i], &m);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TransformVec3Coord)->Apply(Sets);

// The array call over the same points: packed records (stride 12), and the same points as the
// first three floats of 16-byte records (the gather and scatter of any stride).
void BM_TransformVec3CoordArray(benchmark::State& state) {
  UseSet(state);
  const uint32_t stride = static_cast<uint32_t>(state.range(1));
  const std::vector<Vec3> points = Points();
  std::vector<unsigned char> in(size_t{kCount} * stride), out(in.size());
  for (int i = 0; i < kCount; ++i) std::memcpy(&in[size_t(i) * stride], &points[i], sizeof(Vec3));
  const Matrix4 m = Camera();
  for (auto _ : state) {
    TransformVec3CoordArray(reinterpret_cast<Vec3*>(out.data()), stride,
                            reinterpret_cast<const Vec3*>(in.data()), stride, &m, kCount);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TransformVec3CoordArray)
    ->ArgNames({"set", "stride"})
    ->ArgsProduct({{kMathDispatchPortable, kMathDispatchSse, kMathDispatchSse2}, {12, 16}});

// The same loop calling the portable code directly: the cost of the table's indirect call.
void BM_TransformVec3CoordDirectPortable(benchmark::State& state) {
  const std::vector<Vec3> in = Points();
  std::vector<Vec3> out(kCount);
  const Matrix4 m = Camera();
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) portable::TransformVec3Coord(&out[i], &in[i], &m);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_TransformVec3CoordDirectPortable);

void BM_NormalizeVec3(benchmark::State& state) {
  UseSet(state);
  const std::vector<Vec3> in = Points();
  std::vector<Vec3> out(kCount);
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) NormalizeVec3(&out[i], &in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_NormalizeVec3)->Apply(Sets);

void BM_SlerpQuaternion(benchmark::State& state) {
  UseSet(state);
  const Quaternion a = {0, 0, 0, 1}, b = {0, 0.7071068f, 0, 0.7071068f};
  Quaternion r;
  float t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SlerpQuaternion(&r, &a, &b, t));
    t = t >= 1.0f ? 0.0f : t + 0.001f;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SlerpQuaternion)->Apply(Sets);

void BM_BuildTransformation(benchmark::State& state) {
  UseSet(state);
  // The sprite batch's per-draw matrix: scaling, rotation about a centre, translation.
  const Vec3 scaling = {2, 3, 1}, centre = {16, 16, 0}, translation = {100, 50, 0};
  const Quaternion q = {0, 0, 0.2588190f, 0.9659258f};
  Matrix4 m;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        BuildTransformation(&m, nullptr, nullptr, &scaling, &centre, &q, &translation));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildTransformation)->Apply(Sets);

#if VELLOMIR_BENCH_GLM

glm::mat4 GlmCamera() {
  const Matrix4 c = Camera();
  glm::mat4 m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m[i][j] = c.m[i][j];
  }
  return m;
}

void BM_Glm_MultiplyMatrix(benchmark::State& state) {
  glm::mat4 a = GlmCamera();
  const glm::mat4 b = glm::mat4_cast(glm::quat(glm::vec3(0.2f, 0.1f, 0.3f)));
  for (auto _ : state) {
    a = b * a;
    benchmark::DoNotOptimize(a);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Glm_MultiplyMatrix);

void BM_Glm_InvertMatrix(benchmark::State& state) {
  glm::mat4 m = GlmCamera();
  glm::mat4 inv;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m);
    inv = glm::inverse(m);
    benchmark::DoNotOptimize(inv);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Glm_InvertMatrix);

void BM_Glm_TransformVec3Coord(benchmark::State& state) {
  std::vector<glm::vec3> in(kCount), out(kCount);
  const std::vector<Vec3> points = Points();
  for (int i = 0; i < kCount; ++i) in[i] = {points[i].x, points[i].y, points[i].z};
  const glm::mat4 m = GlmCamera();
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) {
      const glm::vec4 r = m * glm::vec4(in[i], 1.0f);
      out[i] = glm::vec3(r) / r.w;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Glm_TransformVec3Coord);

void BM_Glm_NormalizeVec3(benchmark::State& state) {
  std::vector<glm::vec3> in(kCount), out(kCount);
  const std::vector<Vec3> points = Points();
  for (int i = 0; i < kCount; ++i) in[i] = {points[i].x, points[i].y, points[i].z};
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) out[i] = glm::normalize(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Glm_NormalizeVec3);

void BM_Glm_SlerpQuaternion(benchmark::State& state) {
  const glm::quat a(1, 0, 0, 0), b(0.7071068f, 0, 0.7071068f, 0);  // w first
  float t = 0;
  for (auto _ : state) {
    glm::quat r = glm::slerp(a, b, t);
    benchmark::DoNotOptimize(r);
    t = t >= 1.0f ? 0.0f : t + 0.001f;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Glm_SlerpQuaternion);

void BM_Glm_BuildTransformation(benchmark::State& state) {
  const glm::vec3 scaling(2, 3, 1), centre(16, 16, 0), translation(100, 50, 0);
  const glm::quat q(0.9659258f, 0, 0, 0.2588190f);
  for (auto _ : state) {
    // translation * T(c) * R * T(-c) * S in column-vector order.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), translation + centre) * glm::mat4_cast(q);
    m = glm::translate(m, -centre);
    m = glm::scale(m, scaling);
    benchmark::DoNotOptimize(m);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Glm_BuildTransformation);

#endif  // VELLOMIR_BENCH_GLM

}  // namespace
}  // namespace vellomir
