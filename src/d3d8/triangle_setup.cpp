// Pixel (x, y) is sampled at its integer coordinates, so a quad from (-0.5, -0.5) to
// (w - 0.5, h - 0.5) covers exactly w x h pixels.
//
// Snapped positions are integers in 1/256 pixel. Within kNarrowBand pixels of the origin the
// edge functions stay below 2^60 and the set-up runs in 64 bits; up to the guard band (2^50
// pixels, positions below 2^58) they stay below 2^120 and it runs in 128 bits.
#include "d3d8/triangle_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "d3d8/span_shading.h"

namespace vellomir::d3d8 {

namespace {

__extension__ typedef __int128 Int128;

constexpr int64_t kSubPixel = 256;
constexpr double kNarrowBand = 1048576.0;  // 2^20 pixels

template <class T>
T FloorDiv(T a, T b) {  // b > 0
  T q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return q;
}
template <class T>
T CeilDiv(T a, T b) {
  return -FloorDiv(-a, b);
}

// The snapped triangle, clockwise on the screen (y grows downwards).
template <class Wide>
struct Snapped {
  int64_t X[3], Y[3];
  const ScreenVertex* v[3];
  Wide area;  // twice the area, in 1/65536 pixel squared; positive
};

// Snaps and culls; false when the triangle is degenerate or faces away.
template <class Wide>
bool Snap(const DrawState& state, const ScreenVertex* const in[3], Snapped<Wide>* t) {
  for (int i = 0; i < 3; ++i) {
    t->v[i] = in[i];
    t->X[i] = std::llround(in[i]->x * kSubPixel);
    t->Y[i] = std::llround(in[i]->y * kSubPixel);
  }
  const int64_t* X = t->X;
  const int64_t* Y = t->Y;
  Wide area = Wide{X[1] - X[0]} * (Y[2] - Y[0]) - Wide{X[2] - X[0]} * (Y[1] - Y[0]);
  if (area == 0) return false;
  // Positive area is clockwise on the screen.
  if ((state.cull == D3DCULL_CW && area > 0) || (state.cull == D3DCULL_CCW && area < 0))
    return false;
  if (area < 0) {
    std::swap(t->v[1], t->v[2]);
    std::swap(t->X[1], t->X[2]);
    std::swap(t->Y[1], t->Y[2]);
    area = -area;
  }
  t->area = area;
  return true;
}

struct Bounds {
  int rowStart, rowEnd, colMin, colMax;  // inclusive, inside the viewport
};

// The pixels of the viewport inside the triangle's bounding box; false when there are none.
bool ClipBounds(const ViewportState& vp, const int64_t* X, const int64_t* Y, Bounds* b) {
  const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  b->rowStart = static_cast<int>(std::max<int64_t>(CeilDiv(minY, kSubPixel), vp.clipTop));
  b->rowEnd = static_cast<int>(std::min<int64_t>(FloorDiv(maxY, kSubPixel), vp.clipBottom - 1));
  b->colMin = static_cast<int>(std::max<int64_t>(CeilDiv(minX, kSubPixel), vp.clipLeft));
  b->colMax = static_cast<int>(std::min<int64_t>(FloorDiv(maxX, kSubPixel), vp.clipRight - 1));
  return b->rowStart <= b->rowEnd && b->colMin <= b->colMax;
}

template <class Real>
Plane MakePlane(const Real* x, const Real* y, const Real* a, Real invArea) {
  const Real dx = ((a[1] - a[0]) * (y[2] - y[0]) - (a[2] - a[0]) * (y[1] - y[0])) * invArea;
  const Real dy = ((a[2] - a[0]) * (x[1] - x[0]) - (a[1] - a[0]) * (x[2] - x[0])) * invArea;
  return {static_cast<float>(a[0] - dx * x[0] - dy * y[0]), static_cast<float>(dx),
          static_cast<float>(dy)};
}

// Attribute planes from the snapped positions. Narrow triangles use float, as they always
// have; wider ones use double, whose 53 bits keep the planes' base at the origin accurate
// however far away the vertices lie.
template <class Real, class Wide>
TrianglePlanes MakePlanes(const Snapped<Wide>& t, const ScreenVertex& flat, bool flatShading) {
  Real fx[3], fy[3];
  for (int i = 0; i < 3; ++i) {
    fx[i] = static_cast<Real>(t.X[i]) / kSubPixel;
    fy[i] = static_cast<Real>(t.Y[i]) / kSubPixel;
  }
  const Real invArea = static_cast<Real>(kSubPixel * kSubPixel) / static_cast<Real>(t.area);
  const ScreenVertex* const* v = t.v;
  TrianglePlanes p;
  p.perspective = std::fabs(v[0]->rhw - v[1]->rhw) > 1e-6f * std::fabs(v[0]->rhw) ||
                  std::fabs(v[0]->rhw - v[2]->rhw) > 1e-6f * std::fabs(v[0]->rhw);
  auto attr = [&](float ScreenVertex::*field) {
    Real a[3];
    for (int i = 0; i < 3; ++i)
      a[i] = static_cast<Real>(v[i]->*field * (p.perspective ? v[i]->rhw : 1.0f));
    return MakePlane(fx, fy, a, invArea);
  };
  p.u = attr(&ScreenVertex::u);
  p.v = attr(&ScreenVertex::v);
  if (flatShading) {
    p.r = {flat.r, 0, 0};
    p.g = {flat.g, 0, 0};
    p.b = {flat.b, 0, 0};
    p.a = {flat.a, 0, 0};
  } else {
    p.r = attr(&ScreenVertex::r);
    p.g = attr(&ScreenVertex::g);
    p.b = attr(&ScreenVertex::b);
    p.a = attr(&ScreenVertex::a);
  }
  const Real zs[3] = {v[0]->z, v[1]->z, v[2]->z};
  p.z = MakePlane(fx, fy, zs, invArea);
  const Real ws[3] = {v[0]->rhw, v[1]->rhw, v[2]->rhw};
  p.w = p.perspective ? MakePlane(fx, fy, ws, invArea) : Plane{1.0f, 0.0f, 0.0f};
  return p;
}

// One edge's bound on the columns of each row. A pixel is inside when every edge function
// is positive, or zero on a top or left edge. The inequality A * x + C >= 0 has
// A = -dy * kSubPixel fixed and C growing by dx * kSubPixel per row. A sloped edge bounds x
// by floor(C / |A|), kept as quotient and remainder and stepped from row to row, so that no
// row pays for a division; a horizontal edge (A == 0) admits all or nothing.
template <class Wide>
struct EdgeWalk {
  Wide m;       // |A|; 0 for a horizontal edge
  bool lower;   // A > 0: the edge bounds x from below, at -floor(C / m)
  Wide c;       // C of the current row
  Wide q, r;    // floor(C / m) and C - q * m, in [0, m)
  Wide dc;      // step of C per row
  Wide dq, dr;  // the same step split as floor(dc / m) and its remainder

  EdgeWalk(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int rowStart) {
    const int64_t dx = xb - xa, dy = yb - ya;
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    const Wide a = -Wide{dy} * kSubPixel;
    m = a < 0 ? -a : a;
    lower = a > 0;
    c = Wide{dx} * (int64_t{rowStart} * kSubPixel - ya) + Wide{dy} * xa - (topLeft ? 0 : 1);
    dc = Wide{dx} * kSubPixel;
    q = r = dq = dr = 0;
    if (m != 0) {
      q = FloorDiv(c, m);
      r = c - q * m;
      dq = FloorDiv(dc, m);
      dr = dc - dq * m;
    }
  }
  // Narrows [lo, hi] to this row's inside, then moves on to the next row.
  void Bound(Wide* lo, Wide* hi) {
    if (m == 0) {
      if (c < 0) *hi = *lo - 1;
    } else if (lower) {
      *lo = std::max(*lo, -q);
    } else {
      *hi = std::min(*hi, q);
    }
    c += dc;
    q += dq;
    r += dr;
    if (r >= m && m != 0) {
      r -= m;
      ++q;
    }
  }
};

template <class Wide, class Real>
void DrawSnapped(const DrawState& state, const ScreenVertex* const v[3], const ScreenVertex& flat) {
  Snapped<Wide> t;
  if (!Snap(state, v, &t)) return;
  Bounds b;
  if (!ClipBounds(state.viewport, t.X, t.Y, &b)) return;
  const TrianglePlanes planes = MakePlanes<Real>(t, flat, state.flat);
  const TriangleShading shading = PrepareShading(state, planes, b.colMin, b.rowStart);
  EdgeWalk<Wide> walks[3] = {{t.X[0], t.Y[0], t.X[1], t.Y[1], b.rowStart},
                             {t.X[1], t.Y[1], t.X[2], t.Y[2], b.rowStart},
                             {t.X[2], t.Y[2], t.X[0], t.Y[0], b.rowStart}};
  for (int y = b.rowStart; y <= b.rowEnd; ++y) {
    Wide lo = b.colMin, hi = b.colMax;
    for (EdgeWalk<Wide>& w : walks) w.Bound(&lo, &hi);
    // lo only rises from colMin and hi only falls from colMax, so both fit an int here.
    if (lo <= hi) ShadeSpan(state, shading, y, static_cast<int>(lo), static_cast<int>(hi));
  }
}

bool InsideNarrowBand(const ScreenVertex* const v[3]) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(v[i]->x) <= kNarrowBand && std::fabs(v[i]->y) <= kNarrowBand)) return false;
  return true;
}

}  // namespace

void DrawTriangle(const DrawState& state, const ScreenVertex& a, const ScreenVertex& b,
                  const ScreenVertex& c) {
  const ScreenVertex* const v[3] = {&a, &b, &c};
  if (InsideNarrowBand(v)) return DrawSnapped<int64_t, float>(state, v, a);
  const ScreenVertex in[3] = {a, b, c};
  if (InsideGuardBand(in, 3)) return DrawSnapped<Int128, double>(state, v, a);
  // Clipping keeps the winding, so the fan of the clipped polygon culls as the triangle does;
  // flat shading keeps the colour of the triangle's first vertex.
  ScreenVertex clipped[kMaxClipVertices];
  const int n = ClipToGuardBand(in, clipped);
  for (int i = 1; i + 1 < n; ++i) {
    const ScreenVertex* const fan[3] = {&clipped[0], &clipped[i], &clipped[i + 1]};
    DrawSnapped<Int128, double>(state, fan, a);
  }
}

}  // namespace vellomir::d3d8
