// The portable array transforms: loops that call the portable entries themselves, directly.
//
// The loops do not inline a copy of the per-point code: a compiler may swap the operands of a
// sum or product in one copy and not in the other (they commute), and when both operands are
// NaN the processor returns the first, so an inlined copy could return another NaN payload
// than the table entry. Calling the entry gives its result bit for bit by construction, and
// costs no more than an inlined copy did (about 2.7 ns per coordinate transform either way:
// the division dominates).
#include <cstdint>
#include <cstring>
#include <iterator>

#include "math/portable.h"

namespace vellomir::portable {

namespace {

// Records at 4-byte aligned addresses are handed to the entry as they lie (the entries allow
// out to be in). Others, inside packed structures, are copied through locals one float at a
// time: a Vec3 access there would be misaligned, and copying the whole result with wider loads
// than the entry's stores would stall on every point.
template <class Out, Out* (*Transform)(Out*, const Vec3*, const Matrix4*)>
Out* Loop(Out* out, uint32_t outStride, const Vec3* in, uint32_t inStride, const Matrix4* m,
          uint32_t count) {
  auto* dst = reinterpret_cast<unsigned char*>(out);
  const auto* src = reinterpret_cast<const unsigned char*>(in);
  const bool aligned = ((reinterpret_cast<uintptr_t>(dst) | reinterpret_cast<uintptr_t>(src) |
                         outStride | inStride) &
                        (alignof(float) - 1)) == 0;
  if (aligned) {
    for (uint32_t i = 0; i < count; ++i) {
      Transform(reinterpret_cast<Out*>(dst + size_t{i} * outStride),
                reinterpret_cast<const Vec3*>(src + size_t{i} * inStride), m);
    }
    return out;
  }
  for (uint32_t i = 0; i < count; ++i) {
    float v[3];
    for (int k = 0; k < 3; ++k) std::memcpy(&v[k], src + size_t{i} * inStride + 4 * k, 4);
    const Vec3 point = {v[0], v[1], v[2]};
    Out r;
    Transform(&r, &point, m);
    float f[sizeof(Out) / sizeof(float)];
    std::memcpy(f, &r, sizeof f);
    for (size_t k = 0; k < std::size(f); ++k) {
      std::memcpy(dst + size_t{i} * outStride + 4 * k, &f[k], 4);
    }
  }
  return out;
}

}  // namespace

const MathArrayTable& PortableArrayTable() {
  static constexpr MathArrayTable kTable = {
      &Loop<Vec3, &TransformVec3Coord>,
      &Loop<Vec4, &TransformVec3>,
      &Loop<Vec3, &TransformVec3Normal>,
  };
  return kTable;
}

}  // namespace vellomir::portable
