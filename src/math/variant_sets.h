// The SSE and SSE2 implementation sets. Internal to the math library.
#pragma once

#include "math/dispatch.h"

namespace vellomir::variants {

// Slots a set does not replace stay null.
struct VariantTables {
  MathDispatchTable sse{};
  MathDispatchTable sse2{};
};

// The sets' entries, one function per source file.
void AddVectorVariants(VariantTables* sets);
void AddMatrixVariants(VariantTables* sets);
void AddQuaternionPlaneVariants(VariantTables* sets);

// The sets, or null in a build for a processor without SSE (the portable set then stays).
const MathDispatchTable* SseSet();
const MathDispatchTable* Sse2Set();

// The array loops of the two sets (four points at a time), or null like the sets above.
const MathArrayTable* SseArraySet();
const MathArrayTable* Sse2ArraySet();

}  // namespace vellomir::variants
