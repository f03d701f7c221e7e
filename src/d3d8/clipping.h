// Clipping: untransformed geometry against the depth range in homogeneous clip space, and
// screen-space geometry against the guard band, the square beyond which the exact integer
// edge set-up would run out of bits.
#pragma once

#include "d3d8/draw_state.h"

namespace vellomir::d3d8 {

// A vertex after transformation: homogeneous position and the attributes carried along
// (diffuse channels 0..255 and the stage-0 texture coordinates).
struct ClipVertex {
  float x, y, z, w;
  float r, g, b, a;
  float u, v;
};

// A vertex in screen pixels. The position is held in double so that guard-band clipping of
// float positions loses nothing; every float position is exact in it.
struct ScreenVertex {
  double x, y;
  float z, rhw;
  float r, g, b, a;  // diffuse, 0..255
  float u, v;
};

// Enough room for a triangle clipped against two planes (depth) or four (guard band).
constexpr int kMaxClipVertices = 9;

// Clips a convex polygon of `count` vertices to 0 <= z <= w. Returns the number of vertices
// left in `out` (kMaxClipVertices entries); fewer than 3 means nothing is left.
int ClipToDepthRange(const ClipVertex* in, int count, ClipVertex* out);

// Divides by w and maps into the viewport. False when a vertex lies at or behind the eye.
bool ProjectToViewport(const ClipVertex* in, int count, const ViewportState& viewport,
                       ScreenVertex* out);

// Half the side of the guard band, in pixels: positions within it snap to 1/256 pixel and
// their edge functions fit 128-bit integers exactly.
constexpr double kGuardBand = 1125899906842624.0;  // 2^50

// Whether every position of the triangle lies within the guard band.
bool InsideGuardBand(const ScreenVertex* v, int count);

// Clips a triangle to the guard band in double precision. Returns the number of vertices in
// `out` (kMaxClipVertices entries); fewer than 3 means nothing is left. A NaN position leaves
// nothing; an infinite one counts as the largest float.
int ClipToGuardBand(const ScreenVertex* in, ScreenVertex* out);

}  // namespace vellomir::d3d8
