// Triangle set-up and edge walk: vertex positions snapped to 1/256 pixel, culling, the
// top-left fill rule, attribute planes, and the covered span of every row handed to the span
// shader. Edge functions are exact integers throughout, so coverage is exactly that of the
// snapped triangle however large it is.
#pragma once

#include "d3d8/clipping.h"
#include "d3d8/draw_state.h"

namespace vellomir::d3d8 {

// Draws one triangle in screen pixels. Triangles reaching beyond the guard band are clipped
// to it first; a NaN position draws nothing.
void DrawTriangle(const DrawState& state, const ScreenVertex& a, const ScreenVertex& b,
                  const ScreenVertex& c);

}  // namespace vellomir::d3d8
