// The SSE and SSE2 sets, assembled once from the entries of each source file.
#include "math/variant_sets.h"

#include "math/simd.h"

namespace vellomir::variants {

namespace {

const VariantTables& Tables() {
  static const VariantTables tables = [] {
    VariantTables t;
    AddVectorVariants(&t);
    AddMatrixVariants(&t);
    AddQuaternionPlaneVariants(&t);
    return t;
  }();
  return tables;
}

}  // namespace

const MathDispatchTable* SseSet() { return VELLOMIR_MATH_SIMD ? &Tables().sse : nullptr; }
const MathDispatchTable* Sse2Set() { return VELLOMIR_MATH_SIMD ? &Tables().sse2 : nullptr; }

}  // namespace vellomir::variants
