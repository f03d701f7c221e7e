// Processor detection and the table through which every math operation is called.
//
// The table starts with first-use forwarders; the first math call of the process fills it
// with the implementation set that suits the processor (unless the registry forbids it) and
// the table never changes afterwards. Not locked: the math library is used from one thread.
#pragma once

#include <cstdint>
#include <iterator>

#include "math/math.h"
#include "platform/api/win_types.h"

namespace vellomir {

// One function pointer per slot, in slot order (slot 0 first), generated from the one slot
// list, so a field's position is its slot number.
struct MathDispatchTable {
#define MATH_SLOT(slot, field, Name, Ret, params, args) Ret(*field) params;
#include "math/slots.inc"
#undef MATH_SLOT
};

inline constexpr int kMathDispatchSlotCount = 57;
static_assert(sizeof(MathDispatchTable) == kMathDispatchSlotCount * sizeof(void (*)()));

namespace math_slots {
// The slot numbers as the list gives them; code that copies slots by number relies on the nth
// entry being slot n.
inline constexpr int kListed[] = {
#define MATH_SLOT(slot, field, Name, Ret, params, args) slot,
#include "math/slots.inc"
#undef MATH_SLOT
};
constexpr bool ListedInSlotOrder() {
  for (int k = 0; k < kMathDispatchSlotCount; ++k) {
    if (kListed[k] != k) return false;
  }
  return true;
}
static_assert(std::size(kListed) == kMathDispatchSlotCount && ListedInSlotOrder(),
              "math/slots.inc must list slots 0 to 56 in order");
}  // namespace math_slots

// The array transforms of math.h are not slots of the table above (it keeps its 57 slots):
// each calls the loop of this small table, which every fill, forced state and reset sets
// together with the main table, so that an array transform always computes what the installed
// per-point slot computes. Before the first fill its entries fill the table, then proceed.
struct MathArrayTable {
  Vec3* (*transformVec3CoordArray)(Vec3* out, uint32_t outStride, const Vec3* in, uint32_t inStride,
                                   const Matrix4* m, uint32_t count);
  Vec4* (*transformVec3Array)(Vec4* out, uint32_t outStride, const Vec3* in, uint32_t inStride,
                              const Matrix4* m, uint32_t count);
  Vec3* (*transformVec3NormalArray)(Vec3* out, uint32_t outStride, const Vec3* in,
                                    uint32_t inStride, const Matrix4* m, uint32_t count);
};

// Values of MathDispatchState.
inline constexpr uint32_t kMathDispatchUnfilled = 0xFFFF;
inline constexpr uint32_t kMathDispatchPortable = 0;  // portable set with the x86 subset
inline constexpr uint32_t kMathDispatch3DNow = 1;
inline constexpr uint32_t kMathDispatchSse2 = 2;
inline constexpr uint32_t kMathDispatchSse = 3;

// The table every public math operation calls through.
extern MathDispatchTable g_mathDispatchTable;
// The array loops that go with the installed table.
extern MathArrayTable g_mathArrayTable;
// kMathDispatchUnfilled until the first fill, then one of the other values above.
extern uint32_t MathDispatchState;

// Fills the table once for the process and returns MathDispatchState; later calls only return
// the stored state.
uint32_t FillMathDispatchTable();

}  // namespace vellomir
