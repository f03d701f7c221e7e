/*
 * Turns a caller's vertex bytes into triangles and sends each one down one of two paths under one
 * draw-state snapshot. Screen-space vertices go straight to triangle set-up; all others are first
 * clipped to the depth range and projected into the viewport.
 */
#include "d3d8/rasterizer.h"

#include "d3d8/clipping.h"
#include "d3d8/triangle_setup.h"

namespace vellomir::d3d8 {

namespace {

// Screen-space vertices are drawn as given: the device clips them to the viewport (and, when
// far out, to the guard band) while it draws.
void DrawPretransformed(const DrawState& state, const ClipVertex (&tri)[3]) {
  ScreenVertex sv[3];
  for (int k = 0; k < 3; ++k) {
    const ClipVertex& p = tri[k];
    sv[k] = {p.x, p.y, p.z, p.w, p.r, p.g, p.b, p.a, p.u, p.v};
  }
  DrawTriangle(state, sv[0], sv[1], sv[2]);
}

void DrawTransformed(const DrawState& state, const ClipVertex (&tri)[3]) {
  ClipVertex clipped[kMaxClipVertices];
  const int n = ClipToDepthRange(tri, 3, clipped);
  // Fewer than 3 vertices left means the triangle lies wholly outside the depth range.
  if (n < 3) return;
  ScreenVertex screen[kMaxClipVertices];
  if (!ProjectToViewport(clipped, n, state.viewport, screen)) return;
  // The clipped polygon is drawn as a fan around its first vertex: 4 vertices give (0,1,2) and
  // (0,2,3).
  for (int i = 1; i + 1 < n; ++i) DrawTriangle(state, screen[0], screen[i], screen[i + 1]);
}

}  // namespace

UINT PrimitiveVertexCount(D3DPRIMITIVETYPE type, UINT count) {
  // The cap keeps count * 3 within 32 bits: 0x3FFFFFFF * 3 is 0xBFFFFFFD.
  if (count == 0 || count > 0x3FFFFFFF) return 0;
  switch (type) {
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLEFAN:
    case D3DPT_TRIANGLESTRIP: return count + 2;
    default: return 0;
  }
}

void DrawPrimitives(const DrawState& state, const VertexLayout& layout, D3DPRIMITIVETYPE type,
                    UINT count, const uint8_t* vertices) {
  const auto draw = layout.pretransformed ? DrawPretransformed : DrawTransformed;
  for (UINT i = 0; i < count; ++i) {
    UINT index[3];
    if (type == D3DPT_TRIANGLELIST) {
      index[0] = 3 * i, index[1] = 3 * i + 1, index[2] = 3 * i + 2;
    } else if (type == D3DPT_TRIANGLEFAN) {
      // Fan triangle i pairs vertex 0 with i+1 and i+2: triangle 2 reads 0, 3, 4.
      index[0] = 0, index[1] = i + 1, index[2] = i + 2;
    } else if (i % 2 == 0) {
      index[0] = i, index[1] = i + 1, index[2] = i + 2;
    } else {
      index[0] = i + 1, index[1] = i, index[2] = i + 2;  // keep the winding of odd strip triangles
    }
    const ClipVertex tri[3] = {FetchVertex(layout, vertices, index[0], state.transform),
                               FetchVertex(layout, vertices, index[1], state.transform),
                               FetchVertex(layout, vertices, index[2], state.transform)};
    draw(state, tri);
  }
}

}  // namespace vellomir::d3d8
