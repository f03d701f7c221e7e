// The array transforms against a loop over the installed per-point operation, byte for byte:
// every set, every record layout (packed, padded, odd byte addresses, stride 0, in place), and
// inputs that take each lane through zeros, denormals, overflow, infinities and NaN payloads.
//
// Each case runs the loop over the per-point operation on a copy of the buffers and the array
// call on the buffers themselves, then compares the whole buffers, guard bytes and the bytes
// between records included. Under AddressSanitizer everything that is not a record is poisoned
// during the array call, so reading a byte outside the records fails as well.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "math/dispatch.h"
#include "math/testing.h"
#include "math_expect.h"

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace vellomir {
namespace {

using Byte = unsigned char;

float Bits(uint32_t b) { return std::bit_cast<float>(b); }
const float kInf = Bits(0x7F800000);
const float kQuietNaN = Bits(0x7FC00001);
const float kNegativeNaN = Bits(0xFFC0ABCD);
const float kSignalingNaN = Bits(0x7F800005);

// The three array transforms, each beside its per-point operation, on raw records.
struct Function {
  const char* name;
  uint32_t outBytes;
  Byte* (*array)(Byte* out, uint32_t outStride, const Byte* in, uint32_t inStride, const Matrix4* m,
                 uint32_t count);
  void (*point)(Byte* out, const Byte* in, const Matrix4* m);
};

template <class Out, Out* (*Array)(Out*, uint32_t, const Vec3*, uint32_t, const Matrix4*, uint32_t)>
Byte* CallArray(Byte* out, uint32_t outStride, const Byte* in, uint32_t inStride, const Matrix4* m,
                uint32_t count) {
  return reinterpret_cast<Byte*>(Array(reinterpret_cast<Out*>(out), outStride,
                                       reinterpret_cast<const Vec3*>(in), inStride, m, count));
}

template <class Out, Out* (*Point)(Out*, const Vec3*, const Matrix4*)>
void CallPoint(Byte* out, const Byte* in, const Matrix4* m) {
  Vec3 v;
  std::memcpy(&v, in, sizeof v);
  Out r;
  Point(&r, &v, m);
  std::memcpy(out, &r, sizeof r);
}

const Function kFunctions[] = {
    {"TransformVec3CoordArray", 12, &CallArray<Vec3, &TransformVec3CoordArray>,
     &CallPoint<Vec3, &TransformVec3Coord>},
    {"TransformVec3Array", 16, &CallArray<Vec4, &TransformVec3Array>,
     &CallPoint<Vec4, &TransformVec3>},
    {"TransformVec3NormalArray", 12, &CallArray<Vec3, &TransformVec3NormalArray>,
     &CallPoint<Vec3, &TransformVec3Normal>},
};

// Where the records lie. kOut stands for the function's output record size.
constexpr uint32_t kOut = 0xFFFFFFFF;
struct Layout {
  const char* name;
  uint32_t inStride, outStride;
  uint32_t inOffset, outOffset;  // bytes from a 16-byte aligned address
  bool inPlace;                  // out is in (strides and offset as for the input)
};
const Layout kLayouts[] = {
    {"packed", 12, kOut, 0, 0, false},               // the packed loads and stores
    {"vertex records", 16, 16, 0, 0, false},         // a point inside a 16-byte record
    {"padded", 20, 20, 4, 8, false},                 // gaps that must stay untouched
    {"wide padding", 32, 48, 0, 0, false},           // gaps the poisoning covers whole
    {"odd addresses", 13, 17, 1, 3, false},          // records inside packed structures
    {"input stride 0", 0, kOut, 0, 0, false},        // one point for all
    {"output stride 0", 12, 0, 0, 0, false},         // the last result stays
    {"output records overlap", 12, 8, 0, 2, false},  // later results overwrite earlier
    {"in place", kOut, kOut, 0, 0, true},            // packed (Vec3) or 16-byte records
    {"in place padded", 20, 20, 0, 0, true},         // the general loads and stores
    {"in place odd", 17, 17, 1, 1, true},            // and at odd addresses
    {"in place stride 0", 0, 0, 0, 0, true},         // transformed count times over
};

const uint32_t kCounts[] = {0, 1, 3, 4, 5, 7, 1000};

// Values that take a lane through every kind of float.
const float kSpecial[] = {
    0.0f,   -0.0f, 1.0f,  -2.5f,     0.1f,         3e-39f,        1e-30f,           1e30f, 3e38f,
    -3e38f, kInf,  -kInf, kQuietNaN, kNegativeNaN, kSignalingNaN, Bits(0x00000001), 7.0f};
constexpr uint32_t kSpecialCount = std::size(kSpecial);

// Point i: ordinary coordinates at first (so that short arrays see a plain transform), then
// every pair of special values somewhere in the thousand.
Vec3 PointAt(uint32_t i) {
  if (i < 8) return {float(i) - 3.5f, 0.25f * float(i) + 1.0f, 2.0f - float(i % 3)};
  return {kSpecial[i % kSpecialCount], kSpecial[(i / kSpecialCount) % kSpecialCount],
          kSpecial[(i * 7 + 3) % kSpecialCount]};
}

struct NamedMatrix {
  const char* name;
  Matrix4 m;
};

Matrix4 Camera() {
  Matrix4 proj, view, both;
  BuildPerspectiveRightHanded(&proj, 1.4835299f, 4.0f / 3.0f, 1.0f, 10000.0f);
  const Vec3 eye = {3, 4, -10}, at = {0, 0, 0}, up = {0, 1, 0};
  BuildLookAtRightHanded(&view, &eye, &at, &up);
  return *MultiplyMatrix(&both, &view, &proj);
}

std::vector<NamedMatrix> Matrices() {
  const Matrix4 identity = test::IdentityMatrix();
  Matrix4 wZero = Camera(), wNearlyOne = identity, counting, nans = Camera(), huge = identity,
          tiny = identity, nonFiniteTranslation = Camera();
  for (int i = 0; i < 4; ++i) wZero.m[i][3] = 0.0f;
  // w = 1 + x 2^-24 - y 2^-25: within 2^-23 of 1 for small x and y, beyond it for larger ones.
  wNearlyOne.m[0][3] = 0x1p-24f;
  wNearlyOne.m[1][3] = -0x1p-25f;
  wNearlyOne.m[3][0] = 5.0f;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) counting.m[i][j] = float(4 * i + j + 1);
  }
  nans.m[0][0] = Bits(0x7FC0BEEF);
  nans.m[2][1] = Bits(0x7F800042);
  nans.m[1][3] = Bits(0xFFC00007);
  nans.m[3][2] = Bits(0x7FC00DAD);
  for (int i = 0; i < 3; ++i) {
    huge.m[i][i] = 1e30f;
    tiny.m[i][i] = 1e-30f;
  }
  huge.m[3][0] = 3e38f;
  tiny.m[3][3] = 1e-38f;
  nonFiniteTranslation.m[3][0] = kInf;
  nonFiniteTranslation.m[3][1] = Bits(0x7FC01234);
  nonFiniteTranslation.m[3][2] = -kInf;
  return {{"identity", identity},
          {"camera", Camera()},
          {"w = 0", wZero},
          {"w nearly 1", wNearlyOne},
          {"singular", counting},
          {"NaN elements", nans},
          {"huge", huge},
          {"tiny", tiny},
          {"non-finite translation", nonFiniteTranslation}};
}

// Record i occupies [offset + i stride, + size) of its buffer.
size_t Span(uint32_t offset, uint32_t stride, uint32_t size, uint32_t count) {
  return count == 0 ? offset : offset + size_t{count - 1} * stride + size;
}

// Poisons every byte of buf that no record covers (as far as the shadow granules allow).
void PoisonAllButRecords(std::vector<Byte>& buf, uint32_t offset, uint32_t stride, uint32_t size,
                         uint32_t count) {
  std::vector<bool> record(buf.size(), false);
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t b = 0; b < size; ++b) record[offset + size_t{i} * stride + b] = true;
  }
  for (size_t b = 0; b < buf.size();) {
    size_t e = b;
    while (e < buf.size() && record[e] == record[b]) ++e;
    if (!record[b]) ASAN_POISON_MEMORY_REGION(buf.data() + b, e - b);
    b = e;
  }
}
void Unpoison(std::vector<Byte>& buf) { ASAN_UNPOISON_MEMORY_REGION(buf.data(), buf.size()); }

constexpr uint32_t kGuard = 32;  // bytes before and after the output records
constexpr Byte kFill = 0xA5;

// The first differing byte of two output buffers, with its record and float, for the message.
::testing::AssertionResult SameBytes(const std::vector<Byte>& actual,
                                     const std::vector<Byte>& expected, uint32_t offset,
                                     uint32_t stride, uint32_t recordBytes) {
  for (size_t b = 0; b < actual.size(); ++b) {
    if (actual[b] == expected[b]) continue;
    auto failure = ::testing::AssertionFailure() << "byte " << b;
    const size_t within = stride ? (b - offset) % stride : b - offset;
    if (b >= offset && within < recordBytes) {
      const size_t record = stride ? (b - offset) / stride : 0;
      const size_t at = offset + record * stride + within / 4 * 4;
      uint32_t a, e;
      std::memcpy(&a, &actual[at], 4);
      std::memcpy(&e, &expected[at], 4);
      char text[64];
      std::snprintf(text, sizeof text, "%08X instead of %08X", a, e);
      failure << ", record " << record << " float " << within / 4 << ": " << text;
    }
    return failure;
  }
  return ::testing::AssertionSuccess();
}

// One case: the array call against the per-point loop.
void CheckCase(const Function& f, const Layout& layout, const Matrix4& m, uint32_t count) {
  const uint32_t inStride = layout.inStride == kOut ? f.outBytes : layout.inStride;
  const uint32_t outStride = layout.outStride == kOut ? f.outBytes : layout.outStride;
  std::vector<Byte> in, out;
  uint32_t outBase;  // offset of the first output record in out
  if (layout.inPlace) {
    // One buffer: guards, then records of the output size that start with the input point.
    outBase = kGuard + layout.inOffset;
    out.assign(Span(outBase, outStride, f.outBytes, count) + kGuard, kFill);
    for (uint32_t i = 0; i < count; ++i) {
      const Vec3 p = PointAt(i);
      std::memcpy(&out[outBase + size_t{i} * inStride], &p, sizeof p);
    }
  } else {
    // The input exactly as long as its records, so that reading past the last one fails.
    in.assign(Span(layout.inOffset, inStride, sizeof(Vec3), count), kFill);
    for (uint32_t i = 0; i < count; ++i) {
      const Vec3 p = PointAt(i);
      std::memcpy(&in[layout.inOffset + size_t{i} * inStride], &p, sizeof p);
    }
    outBase = kGuard + layout.outOffset;
    out.assign(Span(outBase, outStride, f.outBytes, count) + kGuard, kFill);
  }

  std::vector<Byte> expected = out;
  const std::vector<Byte> inBefore = in;
  Byte* expectedOut = expected.data() + outBase;
  const Byte* expectedIn = layout.inPlace ? expectedOut : in.data() + layout.inOffset;
  for (uint32_t i = 0; i < count; ++i) {
    f.point(expectedOut + size_t{i} * outStride, expectedIn + size_t{i} * inStride, &m);
  }

  Byte dummy[16] = {};  // a valid address for count 0
  Byte* arrayOut = out.data() + outBase;
  const Byte* arrayIn =
      layout.inPlace ? arrayOut : (in.empty() ? dummy : in.data() + layout.inOffset);
  if (!layout.inPlace) PoisonAllButRecords(in, layout.inOffset, inStride, sizeof(Vec3), count);
  PoisonAllButRecords(out, outBase, outStride, f.outBytes, count);
  Byte* returned = f.array(arrayOut, outStride, arrayIn, inStride, &m, count);
  Unpoison(in);
  Unpoison(out);

  EXPECT_EQ(returned, arrayOut);
  EXPECT_TRUE(SameBytes(out, expected, outBase, outStride, f.outBytes));
  EXPECT_EQ(in, inBefore) << "the input changed";
}

const char* StateName(uint32_t state) {
  switch (state) {
    case kMathDispatchPortable: return "portable";
    case kMathDispatchSse: return "SSE";
    case kMathDispatchSse2: return "SSE2";
    default: return "?";
  }
}

class ArrayTransforms : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    if (GetParam() != kMathDispatchPortable && !math_testing::SseMathSet()) {
      GTEST_SKIP() << "no SSE code in this build";
    }
    math_testing::ForceMathDispatchState(GetParam());
  }
  void TearDown() override { math_testing::ForceMathDispatchState(kMathDispatchPortable); }
};

TEST_P(ArrayTransforms, MatchTheInstalledPerPointOperation) {
  for (const Function& f : kFunctions) {
    for (const Layout& layout : kLayouts) {
      for (const NamedMatrix& nm : Matrices()) {
        for (uint32_t count : kCounts) {
          SCOPED_TRACE(std::string(f.name) + ", " + layout.name + ", " + nm.name + ", count " +
                       std::to_string(count));
          CheckCase(f, layout, nm.m, count);
          if (HasFailure()) return;  // one case tells; the rest would repeat it
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EverySet, ArrayTransforms,
                         ::testing::Values(kMathDispatchPortable, kMathDispatchSse,
                                           kMathDispatchSse2),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                           return std::string(StateName(info.param));
                         });

std::vector<Vec3> CameraPoints() {
  std::vector<Vec3> points(64);
  for (uint32_t i = 0; i < points.size(); ++i) {
    points[i] = {0.37f * float(i) - 9.0f, 0.11f * float(i * i % 17), 3.0f + 0.5f * float(i % 9)};
  }
  return points;
}

// The portable and SSE coordinate transforms differ in the last bits for the camera (the SSE
// set divides through a refined reciprocal estimate), so results equal to the installed slot
// in both states show that the array call follows the state it is given.
TEST(ArrayTransformDispatch, FollowsTheInstalledSet) {
  if (!math_testing::SseMathSet()) GTEST_SKIP() << "no SSE code in this build";
  const std::vector<Vec3> in = CameraPoints();
  const Matrix4 m = Camera();
  std::vector<Vec3> results[2];
  const uint32_t states[2] = {kMathDispatchSse2, kMathDispatchPortable};
  for (int s = 0; s < 2; ++s) {
    math_testing::ForceMathDispatchState(states[s]);
    results[s].resize(in.size());
    TransformVec3CoordArray(results[s].data(), sizeof(Vec3), in.data(), sizeof(Vec3), &m,
                            uint32_t(in.size()));
    for (size_t i = 0; i < in.size(); ++i) {
      Vec3 r;
      TransformVec3Coord(&r, &in[i], &m);
      ASSERT_TRUE(test::SameBits(results[s][i], r)) << StateName(states[s]) << " point " << i;
    }
  }
  EXPECT_NE(std::memcmp(results[0].data(), results[1].data(), in.size() * sizeof(Vec3)), 0);
}

// Before any fill an array call fills the table, then transforms as the filled table does.
TEST(ArrayTransformDispatch, CallBeforeAnyFillFillsTheTable) {
  const std::vector<Vec3> in = CameraPoints();
  const Matrix4 m = Camera();
  const auto n = uint32_t(in.size());
  for (const Function& f : kFunctions) {
    SCOPED_TRACE(f.name);
    math_testing::ResetMathDispatch();
    std::vector<Byte> out(n * f.outBytes);
    const auto* src = reinterpret_cast<const Byte*>(in.data());
    EXPECT_EQ(f.array(out.data(), f.outBytes, src, sizeof(Vec3), &m, n), out.data());
    EXPECT_NE(MathDispatchState, kMathDispatchUnfilled);
    std::vector<Byte> expected(out.size());
    for (uint32_t i = 0; i < n; ++i) f.point(&expected[i * f.outBytes], src + i * 12, &m);
    EXPECT_EQ(out, expected);
  }
  math_testing::ResetMathDispatch();
  math_testing::ForceMathDispatchState(kMathDispatchPortable);
}

}  // namespace
}  // namespace vellomir
