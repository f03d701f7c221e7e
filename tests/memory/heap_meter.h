// Live and peak heap bytes of the whole process: operator new and the C allocator alike, from
// every library (libpng, zlib and libjpeg included), and the large blocks the toolkit maps on
// their own. Counted by interposing the C allocator in
// this executable (operator new goes through it), or, under AddressSanitizer, which interposes
// it itself, through the sanitizer's allocation hooks.
#pragma once

#include <cstdint>

namespace vellomir::test {

// Bytes allocated and not yet freed, as the allocator accounts them (usable sizes).
uint64_t HeapLiveBytes();
// The highest HeapLiveBytes() since the last ResetHeapPeak().
uint64_t HeapPeakBytes();
// Starts a new peak at the present live count.
void ResetHeapPeak();
// False when no counting method is in place (then the two counts stay 0).
bool HeapMeterActive();

}  // namespace vellomir::test
