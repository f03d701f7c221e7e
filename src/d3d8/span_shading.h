// Shading of the covered spans of one triangle: attribute interpolation, sampling, stage 0,
// the alpha and depth tests and blending, pixel by pixel or through the one-to-one texel span.
#pragma once

#include "d3d8/draw_state.h"

namespace vellomir::d3d8 {

// Interpolation plane of one attribute over a triangle: value = base + dx * x + dy * y, with
// x and y in pixels.
struct Plane {
  float base, dx, dy;
  float At(float x, float y) const { return base + dx * x + dy * y; }
};

// The attribute planes of a triangle. With perspective, u, v and the colours are planes of
// attribute x rhw and `w` is the plane of rhw; without, `w` is the constant 1.
struct TrianglePlanes {
  Plane u, v, r, g, b, a, z, w;
  bool perspective = false;
};

// How the spans of one triangle are shaded, settled once per triangle.
struct TriangleShading {
  TrianglePlanes planes;
  bool textured = false;
  bool linear = false;   // bilinear filtering (else point sampling)
  bool aligned = false;  // texel = pixel + (alignDX, alignDY), unfiltered
  int alignDX = 0, alignDY = 0;
  bool constantColor = false;  // one diffuse colour, in `diffuse`
  Color diffuse{0, 0, 0, 0};
  bool fastPath = false;  // aligned spans may go through the texel span
  int colorMode = -1, alphaMode = -1;
};

// Settles the shading of a triangle whose first covered pixel is at or after
// (firstColumn, firstRow).
TriangleShading PrepareShading(const DrawState& state, const TrianglePlanes& planes,
                               int firstColumn, int firstRow);

// Shades pixels left..right (inclusive, inside the viewport) of row y.
void ShadeSpan(const DrawState& state, const TriangleShading& shading, int y, int left, int right);

}  // namespace vellomir::d3d8
