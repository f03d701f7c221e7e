// The dispatch table and its one-time fill.
#include "math/dispatch.h"

#include <cstddef>
#include <iterator>

#include "base/processor.h"
#include "math/portable.h"
#include "math/testing.h"
#include "math/variant_sets.h"
#include "platform/api/win_core.h"

namespace vellomir {

namespace {

// First-use forwarders: fill the table, then call the slot just filled with the same arguments.
#define MATH_SLOT(slot, field, Name, Ret, params, args) \
  Ret FirstUse##Name params {                           \
    FillMathDispatchTable();                            \
    return g_mathDispatchTable.field args;              \
  }
#include "math/slots.inc"
#undef MATH_SLOT

// Slots 55 and 56 start with forwarders as well, so that no slot is ever empty.
constexpr MathDispatchTable kFirstUseTable = {
#define MATH_SLOT(slot, field, Name, Ret, params, args) &FirstUse##Name,
#include "math/slots.inc"
#undef MATH_SLOT
};

// The array transforms before the first fill: fill, then proceed through the filled table.
Vec3* FirstUseTransformVec3CoordArray(Vec3* out, uint32_t outStride, const Vec3* in,
                                      uint32_t inStride, const Matrix4* m, uint32_t count) {
  FillMathDispatchTable();
  return g_mathArrayTable.transformVec3CoordArray(out, outStride, in, inStride, m, count);
}
Vec4* FirstUseTransformVec3Array(Vec4* out, uint32_t outStride, const Vec3* in, uint32_t inStride,
                                 const Matrix4* m, uint32_t count) {
  FillMathDispatchTable();
  return g_mathArrayTable.transformVec3Array(out, outStride, in, inStride, m, count);
}
Vec3* FirstUseTransformVec3NormalArray(Vec3* out, uint32_t outStride, const Vec3* in,
                                       uint32_t inStride, const Matrix4* m, uint32_t count) {
  FillMathDispatchTable();
  return g_mathArrayTable.transformVec3NormalArray(out, outStride, in, inStride, m, count);
}

constexpr MathArrayTable kFirstUseArrayTable = {
    &FirstUseTransformVec3CoordArray,
    &FirstUseTransformVec3Array,
    &FirstUseTransformVec3NormalArray,
};

// Which variant sets the last fill installed (math_testing::kMathSet... bits).
uint32_t g_installedSets = 0;

// Copies slot k of src into dst.
void CopySlot(MathDispatchTable* dst, const MathDispatchTable& src, int k) {
  switch (k) {
#define MATH_SLOT(slot, field, Name, Ret, params, args) \
  case slot:                                            \
    dst->field = src.field;                             \
    break;
#include "math/slots.inc"
#undef MATH_SLOT
    default: break;
  }
}

template <size_t N>
void InstallSlots(const MathDispatchTable* set, const int (&slots)[N]) {
  if (!set) return;  // the set is not part of this build: the portable entries stay
  for (int k : slots) CopySlot(&g_mathDispatchTable, *set, k);
}

// Both sets replace the three transforms behind the array loops (slots 1, 6 and 10), so their
// loops come with them.
void InstallArrays(const MathArrayTable* arrays) {
  if (arrays) g_mathArrayTable = *arrays;
}

// The slots each variant set replaces after the portable copy.
constexpr int kX86SubsetSlots[] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kSse2Slots[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 16, 17, 18, 19,
                              20, 21, 22, 24, 25, 27, 28, 30, 31, 47, 48, 49, 50, 51, 52, 53, 54};
constexpr int kSseSlots[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 16, 17, 18, 19,
                             20, 21, 22, 24, 25, 27, 28, 44, 47, 48, 49, 50, 51, 52, 53, 54};
static_assert(std::size(kSse2Slots) == 34 && std::size(kSseSlots) == 33);

// The x86 subset is the portable code itself: the compiler already emits scalar SSE for it.
const MathDispatchTable* X86SubsetSet() { return &portable::PortableTable(); }

// The 3DNow! and extended 3DNow! sets are not built: no processor we run on has 3DNow!, so
// such code could never be run or tested. The probe still runs as specified and the state
// still records 3DNow!, but the portable set (with the x86 subset) stays installed.
void Install3DNowSet() {
  const uint32_t edx = CpuIdLeaf1Edx();
  const uint32_t ext = CpuIdExtendedLeaf1Edx();
  // The set needs MMX and 3DNow! as the processor itself reports them.
  if (!(edx & kCpuIdEdx1Mmx) || !(ext & kCpuIdExtEdx3DNow)) return;
  g_installedSets |= math_testing::kMathSet3DNow;
  if ((ext & kCpuIdExtEdx3DNowExt) && (ext & kCpuIdExtEdxMmxExt)) {
    g_installedSets |= math_testing::kMathSetExtended3DNow;
  }
}

// The portable copy with the x86 subset: the start of every fill.
void InstallPortable() {
  MathDispatchState = kMathDispatchPortable;
  g_mathDispatchTable = portable::PortableTable();
  InstallSlots(X86SubsetSet(), kX86SubsetSlots);
  // The x86 subset's transforms are the portable code, so are its array loops.
  g_mathArrayTable = portable::PortableArrayTable();
  g_installedSets = math_testing::kMathSetX86Subset;
}

// Installs the set of a detected state on top of the portable copy.
void InstallSetFor(uint32_t state) {
  switch (state) {
    case kMathDispatch3DNow: Install3DNowSet(); break;
    case kMathDispatchSse2:
      InstallSlots(variants::Sse2Set(), kSse2Slots);
      InstallArrays(variants::Sse2ArraySet());
      g_installedSets |= math_testing::kMathSetSse2;
      break;
    case kMathDispatchSse:
      InstallSlots(variants::SseSet(), kSseSlots);
      InstallArrays(variants::SseArraySet());
      g_installedSets |= math_testing::kMathSetSse;
      break;
    default: return;
  }
  MathDispatchState = state;
}

}  // namespace

MathDispatchTable g_mathDispatchTable = kFirstUseTable;
MathArrayTable g_mathArrayTable = kFirstUseArrayTable;
uint32_t MathDispatchState = kMathDispatchUnfilled;

uint32_t FillMathDispatchTable() {
  if (MathDispatchState != kMathDispatchUnfilled) return MathDispatchState;

  InstallPortable();

  // "DisableQuenlyPSGP", when present, overrides "DisablePSGP"; only the value 1 disables.
  DWORD disable = 0;
  DWORD value = 0;
  if (ReadDirect3DSwitch(REG_DWORD, "DisablePSGP", &value, sizeof(value))) disable = value;
  value = 0;
  if (ReadDirect3DSwitch(REG_DWORD, "DisableQuenlyPSGP", &value, sizeof(value))) disable = value;
  if (disable == 1) return MathDispatchState;

  if (IsProcessorFeatureAvailable(PF_3DNOW_INSTRUCTIONS_AVAILABLE)) {
    InstallSetFor(kMathDispatch3DNow);
  } else if (IsProcessorFeatureAvailable(PF_XMMI64_INSTRUCTIONS_AVAILABLE)) {
    InstallSetFor(kMathDispatchSse2);
  } else if (IsProcessorFeatureAvailable(PF_XMMI_INSTRUCTIONS_AVAILABLE)) {
    InstallSetFor(kMathDispatchSse);
  }
  return MathDispatchState;
}

namespace math_testing {

void ResetMathDispatch() {
  g_mathDispatchTable = kFirstUseTable;
  g_mathArrayTable = kFirstUseArrayTable;
  MathDispatchState = kMathDispatchUnfilled;
  base_testing::ResetMmxAnswer();
  g_installedSets = 0;
}

const MathDispatchTable& FirstUseMathTable() { return kFirstUseTable; }

const MathDispatchTable& PortableMathTable() { return portable::PortableTable(); }

uint32_t InstalledMathSets() { return g_installedSets; }

void ForceMathDispatchState(uint32_t state) {
  InstallPortable();
  InstallSetFor(state);
}

const MathDispatchTable* SseMathSet() { return variants::SseSet(); }
const MathDispatchTable* Sse2MathSet() { return variants::Sse2Set(); }

}  // namespace math_testing

}  // namespace vellomir
