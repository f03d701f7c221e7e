// Sutherland-Hodgman clipping, one plane at a time, with the plane given as a signed distance
// per vertex (inside where it is not negative).
#include "d3d8/clipping.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellomir::d3d8 {

namespace {

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, float t) {
  auto at = [t](float p, float q) { return p + (q - p) * t; };
  return {at(a.x, b.x), at(a.y, b.y), at(a.z, b.z), at(a.w, b.w), at(a.r, b.r),
          at(a.g, b.g), at(a.b, b.b), at(a.a, b.a), at(a.u, b.u), at(a.v, b.v)};
}

// Positions in double, everything else in float at the same fraction.
ScreenVertex Lerp(const ScreenVertex& a, const ScreenVertex& b, double t) {
  const float tf = static_cast<float>(t);
  auto at = [tf](float p, float q) { return p + (q - p) * tf; };
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, at(a.z, b.z), at(a.rhw, b.rhw),
          at(a.r, b.r),          at(a.g, b.g),          at(a.b, b.b), at(a.a, b.a),
          at(a.u, b.u),          at(a.v, b.v)};
}

// `place` puts a new vertex exactly onto the plane where the interpolation may miss it.
template <class Vertex, class Real, class Distance, class Place>
int ClipPolygon(const Vertex* in, int count, Vertex* out, Distance distance, Place place) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const Vertex& a = in[i];
    const Vertex& b = in[(i + 1) % count];
    const Real da = distance(a), db = distance(b);
    if (da >= 0) out[n++] = a;
    if ((da >= 0) != (db >= 0)) {
      out[n] = Lerp(a, b, da / (da - db));
      place(out[n++]);
    }
  }
  return n;
}

}  // namespace

int ClipToDepthRange(const ClipVertex* in, int count, ClipVertex* out) {
  using V = const ClipVertex&;
  const auto asIs = [](ClipVertex&) {};
  ClipVertex nearClipped[kMaxClipVertices];
  const int n = ClipPolygon<ClipVertex, float>(
      in, count, nearClipped, [](V p) { return p.z; }, asIs);
  if (n < 3) return n;
  return ClipPolygon<ClipVertex, float>(
      nearClipped, n, out, [](V p) { return p.w - p.z; }, asIs);
}

bool ProjectToViewport(const ClipVertex* in, int count, const ViewportState& vp,
                       ScreenVertex* out) {
  for (int i = 0; i < count; ++i) {
    const ClipVertex& p = in[i];
    if (!(p.w > 1e-20f)) return false;  // behind the eye: nothing sensible to draw
    const float rhw = 1.0f / p.w;
    out[i] = {vp.x + (1.0f + p.x * rhw) * 0.5f * vp.width,
              vp.y + (1.0f - p.y * rhw) * 0.5f * vp.height,
              vp.minZ + p.z * rhw * (vp.maxZ - vp.minZ),
              rhw,
              p.r,
              p.g,
              p.b,
              p.a,
              p.u,
              p.v};
  }
  return true;
}

bool InsideGuardBand(const ScreenVertex* v, int count) {
  for (int i = 0; i < count; ++i)
    if (!(std::fabs(v[i].x) <= kGuardBand && std::fabs(v[i].y) <= kGuardBand)) return false;
  return true;
}

int ClipToGuardBand(const ScreenVertex* in, ScreenVertex* out) {
  // An infinite position (a float overflow on the way here) stands for the largest float,
  // which keeps every difference below finite.
  constexpr double kLargest = std::numeric_limits<float>::max();
  ScreenVertex a[kMaxClipVertices], b[kMaxClipVertices];
  for (int i = 0; i < 3; ++i) {
    if (std::isnan(in[i].x) || std::isnan(in[i].y)) return 0;
    b[i] = in[i];
    b[i].x = std::clamp(b[i].x, -kLargest, kLargest);
    b[i].y = std::clamp(b[i].y, -kLargest, kLargest);
  }
  // Each new vertex is put exactly on its band edge: with positions near the largest float,
  // the interpolated coordinate can miss it by more than the band is wide.
  using V = const ScreenVertex&;
  constexpr double B = kGuardBand;
  int n = ClipPolygon<ScreenVertex, double>(
      b, 3, a, [](V p) { return B - p.x; }, [](ScreenVertex& p) { p.x = B; });
  if (n < 3) return 0;
  n = ClipPolygon<ScreenVertex, double>(
      a, n, b, [](V p) { return B + p.x; }, [](ScreenVertex& p) { p.x = -B; });
  if (n < 3) return 0;
  n = ClipPolygon<ScreenVertex, double>(
      b, n, a, [](V p) { return B - p.y; }, [](ScreenVertex& p) { p.y = B; });
  if (n < 3) return 0;
  n = ClipPolygon<ScreenVertex, double>(
      a, n, out, [](V p) { return B + p.y; }, [](ScreenVertex& p) { p.y = -B; });
  if (n < 3) return 0;
  // Later planes interpolate along edges whose ends are on the band already, which keeps
  // every coordinate within it up to rounding; the clamp makes that exact.
  for (int i = 0; i < n; ++i) {
    out[i].x = std::clamp(out[i].x, -B, B);
    out[i].y = std::clamp(out[i].y, -B, B);
  }
  return n;
}

}  // namespace vellomir::d3d8
