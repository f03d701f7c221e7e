// Test seams of the math dispatch. The table, its state and the MMX answer are filled once
// per process; tests put them back to their start-up values to run a fill again, or install
// the set of a chosen state directly.
#pragma once

#include <cstdint>

#include "math/dispatch.h"

namespace vellomir::math_testing {

// Restores the first-use forwarders (of the table and of the array transforms),
// MathDispatchState 0xFFFF and the unasked MMX answer.
void ResetMathDispatch();

// The table as it stands before any fill (one forwarder per slot).
const MathDispatchTable& FirstUseMathTable();
// The portable implementation set that each fill starts from.
const MathDispatchTable& PortableMathTable();

// Bits of InstalledMathSets(): the variant sets the last fill chose on top of the portable
// copy. The 3DNow! sets are chosen as the probe says but not built, so their slots keep the
// portable entries.
inline constexpr uint32_t kMathSetX86Subset = 1u << 0;
inline constexpr uint32_t kMathSet3DNow = 1u << 1;
inline constexpr uint32_t kMathSetExtended3DNow = 1u << 2;
inline constexpr uint32_t kMathSetSse2 = 1u << 3;
inline constexpr uint32_t kMathSetSse = 1u << 4;
uint32_t InstalledMathSets();

// Fills the table as FillMathDispatchTable does once it has chosen `state` (one of the
// kMathDispatch... values), without asking the registry or the processor, so that tests and
// benchmarks can run every set on the machine at hand. The state is recorded as given.
void ForceMathDispatchState(uint32_t state);

// The SSE and the SSE2 implementation sets: each slot the set replaces holds its entry, every
// other slot is null. Null when this build has no SSE code (the portable set then stays).
const MathDispatchTable* SseMathSet();
const MathDispatchTable* Sse2MathSet();

}  // namespace vellomir::math_testing
