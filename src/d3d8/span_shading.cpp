/*
 * Shades the covered spans of one triangle. PrepareShading decides once per triangle whether it is
 * textured, which filter applies, whether texels map one-to-one onto pixels and whether the
 * diffuse colour is constant. ShadeSpan then sends each row to the texel span when those allow it
 * and the row stays inside the texture. Other rows take the per-pixel path, which evaluates the
 * planes at integer pixel coordinates and, under perspective, divides by the rhw plane.
 */
#include "d3d8/span_shading.h"

#include <algorithm>
#include <cmath>

#include "d3d8/pixel_ops.h"
#include "d3d8/sampler.h"
#include "d3d8/texel_span.h"

namespace vellomir::d3d8 {

namespace {

// Texels per pixel decide between the magnification and minification filter; an affine
// one-to-one mapping onto texel centres needs no filtering at all.
void PrepareSampling(const DrawState& state, int firstColumn, int firstRow, TriangleShading* sh) {
  const TextureView& t = state.texture;
  const Plane& pu = sh->planes.u;
  const Plane& pv = sh->planes.v;
  const bool perspective = sh->planes.perspective;
  const float tw = static_cast<float>(t.width), th = static_cast<float>(t.height);
  // Texel steps per pixel, the larger of u and v: a 64-wide texture stretched over 128 pixels
  // gives pu.dx = 1/128 and scale 0.5, which selects the magnification filter.
  const float scale = std::max(std::fabs(pu.dx * tw) + std::fabs(pu.dy * tw),
                               std::fabs(pv.dx * th) + std::fabs(pv.dy * th));
  sh->linear = perspective || scale > 1.0f ? t.minLinear : t.magLinear;
  // Alignment needs exactly one texel per pixel along each axis, within 1e-4, and no cross terms;
  // perspective never aligns.
  if (perspective || std::fabs(pu.dx * tw - 1.0f) >= 1e-4f || std::fabs(pu.dy * tw) >= 1e-4f ||
      std::fabs(pv.dy * th - 1.0f) >= 1e-4f || std::fabs(pv.dx * th) >= 1e-4f)
    return;
  // Texel coordinate of the first pixel, less the half texel of its centre.
  const float fx = static_cast<float>(firstColumn), fy = static_cast<float>(firstRow);
  const float tx = pu.At(fx, fy) * tw - 0.5f;
  const float ty = pv.At(fx, fy) * th - 0.5f;
  const float rx = std::nearbyint(tx), ry = std::nearbyint(ty);
  // The first pixel must land within 1e-3 of a texel centre. Because the derivatives are exactly
  // one, the same integer offset then holds for every pixel.
  if (std::fabs(tx - rx) < 1e-3f && std::fabs(ty - ry) < 1e-3f) {
    sh->aligned = true;
    sh->alignDX = static_cast<int>(rx) - firstColumn;
    sh->alignDY = static_cast<int>(ry) - firstRow;
  }
}

bool IsConstant(const Plane& p) { return p.dx == 0 && p.dy == 0; }

// Diffuse, texel and stage 0 for pixel (px, row); w is 1 / rhw there (1 without perspective).
Color StageColor(const DrawState& state, const TriangleShading& sh, int px, float fx, float fy,
                 float w, const uint32_t* texRow) {
  const TrianglePlanes& p = sh.planes;
  Color diffuse = sh.diffuse;
  // Under perspective the colour planes hold colour times rhw, and multiplying by w recovers the
  // colour.
  if (!sh.constantColor)
    diffuse = {ToByte(p.r.At(fx, fy) * w), ToByte(p.g.At(fx, fy) * w), ToByte(p.b.At(fx, fy) * w),
               ToByte(p.a.At(fx, fy) * w)};
  // Untextured triangles feed stage 0 opaque white as the texel.
  Color texel{255, 255, 255, 255};
  const TextureView& t = state.texture;
  if (sh.aligned) {
    // aligned is set only for textured triangles. Columns still go through Address, so spans
    // leaving the texture wrap, mirror or clamp.
    texel = Unpack(texRow[Address(px + sh.alignDX, t.width, t.addressU)]);
  } else if (sh.textured) {
    const float u = p.u.At(fx, fy) * w * static_cast<float>(t.width);
    const float v = p.v.At(fx, fy) * w * static_cast<float>(t.height);
    texel = sh.linear ? SampleLinear(t, u, v) : SamplePoint(t, u, v);
  }
  return CombineStage0(state.stage, diffuse, texel);
}

// The general path: every pixel on its own through depth test, stage 0, alpha test, depth
// write and blending.
void ShadePixels(const DrawState& state, const TriangleShading& sh, int y, int left, int right,
                 const uint32_t* texRow) {
  const PixelState& ps = state.pixel;
  const TrianglePlanes& p = sh.planes;
  const size_t rowStart = static_cast<size_t>(y) * state.target.stride;
  uint32_t* row = state.target.color + rowStart;
  uint16_t* zrow = ps.depth ? state.target.depth + rowStart : nullptr;
  const float fy = static_cast<float>(y);
  for (int px = left; px <= right; ++px) {
    const float fx = static_cast<float>(px);
    uint16_t z16 = 0;
    if (ps.depth) {
      const float z = std::clamp(p.z.At(fx, fy), 0.0f, 1.0f);
      // z = 0.5 quantizes to 32768.
      z16 = static_cast<uint16_t>(z * 65535.0f + 0.5f);
      // A failed depth test skips the pixel before any sampling or stage work.
      if (ps.depthTest && !Compare(ps.depthFunc, z16, zrow[px])) continue;
    }
    const float w = p.perspective ? 1.0f / p.w.At(fx, fy) : 1.0f;
    Color out = StageColor(state, sh, px, fx, fy, w, texRow);
    if (ps.alphaTest && !Compare(ps.alphaFunc, out.a, ps.alphaRef)) continue;
    // Depth is written only after the alpha test passes but before blending, so a pixel the blend
    // drops still updates depth.
    if (ps.depth && ps.depthWrite) zrow[px] = z16;
    if (ps.blend && !Blend(ps, row[px], &out)) continue;
    row[px] = Pack(out);
  }
}

}  // namespace

TriangleShading PrepareShading(const DrawState& state, const TrianglePlanes& planes,
                               int firstColumn, int firstRow) {
  TriangleShading sh;
  sh.planes = planes;
  sh.textured = state.texture.texels != nullptr;
  if (sh.textured) PrepareSampling(state, firstColumn, firstRow, &sh);
  // With perspective, colours are divided by w per pixel, so they never count as constant.
  sh.constantColor = IsConstant(planes.r) && IsConstant(planes.g) && IsConstant(planes.b) &&
                     IsConstant(planes.a) && !planes.perspective;
  if (sh.constantColor)
    sh.diffuse = {ToByte(planes.r.base), ToByte(planes.g.base), ToByte(planes.b.base),
                  ToByte(planes.a.base)};
  const StageState& st = state.stage;
  sh.colorMode = SpanStageMode(st.colorOp, st.colorArg1, st.colorArg2);
  sh.alphaMode = SpanStageMode(st.alphaOp, st.alphaArg1, st.alphaArg2);
  const PixelState& ps = state.pixel;
  // The texel span has no depth buffer and handles only texture or texture-times-diffuse stage
  // modes, blending only by the classic blend.
  sh.fastPath = sh.aligned && sh.constantColor && !ps.depth && sh.colorMode >= 0 &&
                sh.alphaMode >= 0 && (!ps.blend || ps.classicBlend);
  return sh;
}

void ShadeSpan(const DrawState& state, const TriangleShading& sh, int y, int left, int right) {
  const TextureView& t = state.texture;
  const uint32_t* texRow = sh.aligned ? TexelRow(t, y + sh.alignDY) : nullptr;
  // The texel span reads the texture row directly, without addressing, so every column of the span
  // must map inside the texture.
  if (sh.fastPath && left + sh.alignDX >= 0 && right + sh.alignDX < t.width) {
    uint32_t* row = state.target.color + static_cast<size_t>(y) * state.target.stride;
    DrawTexelSpan(row + left, texRow + sh.alignDX + left, static_cast<size_t>(right - left + 1),
                  t.opaque, sh.colorMode, sh.alphaMode, sh.diffuse, state.pixel);
    return;
  }
  ShadePixels(state, sh, y, left, right, texRow);
}

}  // namespace vellomir::d3d8
