/*
 * Texture stage 0 and frame-buffer blending for one shaded pixel. CombineStage0 picks texture,
 * diffuse or factor arguments through Argument, then applies each colour and alpha operation one
 * channel at a time with Combine. Blend either takes the sprite fast path or works out every
 * channel with BlendChannel and its per-factor weights. All maths uses integers from 0 to 255 and
 * rounds with +127 before dividing by 255.
 */
#include "d3d8/pixel_ops.h"

#include <algorithm>

namespace vellomir::d3d8 {

namespace {

// The complement is applied before the alpha is replicated, so an argument with both modifiers
// gives 255 minus alpha in every channel.
Color Argument(DWORD arg, const Color& diffuse, const Color& tex, const Color& factor) {
  Color c;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE: c = tex; break;
    case D3DTA_TFACTOR: c = factor; break;
    // Specular has no source at this stage and reads as black with zero alpha.
    case D3DTA_SPECULAR: c = {0, 0, 0, 0}; break;
    default: c = diffuse; break;  // diffuse, and "current", which at stage 0 is the diffuse
  }
  if (arg & D3DTA_COMPLEMENT) c = {255 - c.r, 255 - c.g, 255 - c.b, 255 - c.a};
  if (arg & D3DTA_ALPHAREPLICATE) c.r = c.g = c.b = c.a;
  return c;
}

// Unknown operations, MODULATE among them, multiply. For example, MODULATE2X with 200 and 200
// gives Mul255 = 157, doubled to 314 and clamped to 255.
int Combine(DWORD op, int a1, int a2) {
  switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE2X: return std::min(255, 2 * Mul255(a1, a2));
    case D3DTOP_MODULATE4X: return std::min(255, 4 * Mul255(a1, a2));
    case D3DTOP_ADD: return std::min(255, a1 + a2);
    default: return Mul255(a1, a2);
  }
}

// The blend factor for one channel: `source` and `dest` are that channel of the two colours.
int BlendFactor(DWORD factor, const Color& src, const Color& dst, int source, int dest) {
  switch (factor) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return source;
    case D3DBLEND_INVSRCCOLOR: return 255 - source;
    case D3DBLEND_SRCALPHA: return src.a;
    case D3DBLEND_INVSRCALPHA: return 255 - src.a;
    case D3DBLEND_DESTALPHA: return dst.a;
    case D3DBLEND_INVDESTALPHA: return 255 - dst.a;
    case D3DBLEND_DESTCOLOR: return dest;
    case D3DBLEND_INVDESTCOLOR: return 255 - dest;
    // Unknown factors weigh like ONE.
    default: return 255;
  }
}

// One channel of the general blend: sc and dc are that channel of the source and the pixel.
int BlendChannel(const PixelState& s, const Color& src, const Color& dst, int sc, int dc) {
  // Each product is at most 255*255, so it fits easily in an int.
  const int a = sc * BlendFactor(s.srcBlend, src, dst, sc, dc);
  const int b = dc * BlendFactor(s.dstBlend, src, dst, sc, dc);
  int value;
  switch (s.blendOp) {
    // Subtraction can go negative; the clamp below turns such results into 0.
    case D3DBLENDOP_SUBTRACT: value = (a - b + 127) / 255; break;
    case D3DBLENDOP_REVSUBTRACT: value = (b - a + 127) / 255; break;
    // MIN and MAX compare the raw channels and ignore both blend factors.
    case D3DBLENDOP_MIN: value = std::min(sc, dc); break;
    case D3DBLENDOP_MAX: value = std::max(sc, dc); break;
    default: value = (a + b + 127) / 255; break;
  }
  return std::clamp(value, 0, 255);
}

}  // namespace

Color CombineStage0(const StageState& s, const Color& diffuse, const Color& tex) {
  // A disabled colour operation returns the diffuse colour whole, alpha included, and skips the
  // alpha operation.
  if (s.colorOp == D3DTOP_DISABLE) return diffuse;
  const Color c1 = Argument(s.colorArg1, diffuse, tex, s.factor);
  const Color c2 = Argument(s.colorArg2, diffuse, tex, s.factor);
  Color out;
  out.r = Combine(s.colorOp, c1.r, c2.r);
  out.g = Combine(s.colorOp, c1.g, c2.g);
  out.b = Combine(s.colorOp, c1.b, c2.b);
  if (s.alphaOp == D3DTOP_DISABLE) {
    out.a = diffuse.a;
  } else {
    const int a1 = Argument(s.alphaArg1, diffuse, tex, s.factor).a;
    const int a2 = Argument(s.alphaArg2, diffuse, tex, s.factor).a;
    out.a = Combine(s.alphaOp, a1, a2);
  }
  return out;
}

bool Blend(const PixelState& s, uint32_t dest, Color* source) {
  Color& out = *source;
  // Sprite path: alpha 0 leaves the pixel as it is, and alpha 255 keeps the source. Otherwise it
  // mixes; source r=200 with a=128 over r=0 gives (25600+127)/255 = 100.
  if (s.classicBlend) {
    if (out.a == 0) return false;
    if (out.a != 255) {
      const Color d = Unpack(dest);
      const int ia = 255 - out.a;
      out.r = (out.r * out.a + d.r * ia + 127) / 255;
      out.g = (out.g * out.a + d.g * ia + 127) / 255;
      out.b = (out.b * out.a + d.b * ia + 127) / 255;
      out.a = (out.a * out.a + d.a * ia + 127) / 255;
    }
    return true;
  }
  const Color d = Unpack(dest);
  // The source is copied first, so every channel, alpha last, blends with the original source
  // values and not with channels already overwritten.
  const Color src = out;
  out.r = BlendChannel(s, src, d, src.r, d.r);
  out.g = BlendChannel(s, src, d, src.g, d.g);
  out.b = BlendChannel(s, src, d, src.b, d.b);
  out.a = BlendChannel(s, src, d, src.a, d.a);
  return true;
}

}  // namespace vellomir::d3d8
