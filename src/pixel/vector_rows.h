// Whether the vector (SSE2) row loops of the codecs and of the blitter's conversions may run.
// They give the same bytes and colours as the portable loops; this only picks the faster one.
#pragma once

namespace vellomir {

// True when the build has the vector loops, the processor and the system support SSE2 (asked
// once per process), and the "DisableMMX" switch, read on every call like the rest of the
// toolkit's vector code, does not turn them off. Callers ask once per codec or per blit.
bool VectorRowsAllowed();

namespace pixel_testing {
// Forgets the processor's answer, so the next VectorRowsAllowed() asks again.
void ResetVectorRowsAnswer();
}  // namespace pixel_testing

}  // namespace vellomir
