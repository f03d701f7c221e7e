// Test seams of the texture library. Not for production callers.
#pragma once

#include "texture/reader_limits.h"

namespace vellomir {

// Replaces the reader limits (kDefaultReaderLimits restores them). Tests use it to reach the
// limit checks with small files; the fuzzer lowers the limits so that each run stays cheap.
void SetReaderLimits(const ReaderLimits& limits);

}  // namespace vellomir
