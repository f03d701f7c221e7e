// The one-to-one texel span: the sprite case, where every pixel of a row takes the next texel
// of a texture row unfiltered, one diffuse colour applies to the whole triangle and no depth
// buffer takes part. Its result is bit for bit that of the general per-pixel path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3d8/draw_state.h"

namespace vellomir::d3d8 {

// How one stage-0 operation uses the texture and the diffuse colour: 0 the texture alone,
// 1 texture times diffuse, -1 anything the span cannot do.
int SpanStageMode(DWORD op, DWORD arg1, DWORD arg2);

// Draws texels src[0, count) over the pixels dst[0, count) (distinct memory): stage 0 with the
// given modes and constant diffuse colour, then the alpha test and the sprite blend (or plain
// replacement). `opaqueTexels` says every texel has alpha 255.
void DrawTexelSpan(uint32_t* dst, const uint32_t* src, size_t count, bool opaqueTexels,
                   int colorMode, int alphaMode, const Color& diffuse, const PixelState& pixel);

}  // namespace vellomir::d3d8
