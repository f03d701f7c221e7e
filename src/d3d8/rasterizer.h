// The rasteriser's entry: primitives of the caller's vertices, assembled into triangles and
// sent down the pipeline (vertex input, clipping, triangle set-up, span shading) under one
// draw-state snapshot.
#pragma once

#include <cstdint>

#include "d3d8/draw_state.h"
#include "d3d8/vertex_input.h"

namespace vellomir::d3d8 {

// Number of vertices that `count` primitives of `type` read; 0 for a type this device does
// not draw (points and lines) or a count too large to address.
UINT PrimitiveVertexCount(D3DPRIMITIVETYPE type, UINT count);

// Draws `count` primitives of `type` (a type PrimitiveVertexCount accepts).
void DrawPrimitives(const DrawState& state, const VertexLayout& layout, D3DPRIMITIVETYPE type,
                    UINT count, const uint8_t* vertices);

}  // namespace vellomir::d3d8
