// Everything one draw call reads from the device, copied once before the first vertex: the
// pipeline stages take this snapshot and never look at the device itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "d3d8/raster_color.h"
#include "platform/api/d3d8.h"

namespace vellomir::d3d8 {

// The stage-0 texture as the sampler sees it: level 0 in ARGB8888 (null when nothing that can
// be sampled is bound), with its addressing and filters.
struct TextureView {
  const uint32_t* texels = nullptr;
  int width = 0, height = 0;
  bool opaque = false;  // every texel has alpha 255
  DWORD addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP;
  bool magLinear = false, minLinear = false;
};

// Texture stage 0: how the texture and the diffuse colour combine.
struct StageState {
  DWORD colorOp = D3DTOP_MODULATE, colorArg1 = D3DTA_TEXTURE, colorArg2 = D3DTA_CURRENT;
  DWORD alphaOp = D3DTOP_SELECTARG1, alphaArg1 = D3DTA_TEXTURE, alphaArg2 = D3DTA_CURRENT;
  Color factor{255, 255, 255, 255};  // the texture factor
};

// What happens to a shaded pixel: alpha test, depth test and write, blending.
struct PixelState {
  bool alphaTest = false;
  DWORD alphaFunc = D3DCMP_ALWAYS;
  int alphaRef = 0;
  bool blend = false;
  DWORD srcBlend = D3DBLEND_ONE, dstBlend = D3DBLEND_ZERO, blendOp = D3DBLENDOP_ADD;
  bool classicBlend = false;  // SRCALPHA, INVSRCALPHA, ADD: the sprite blend
  bool depth = false;         // a depth buffer takes part (tested, and maybe written)
  bool depthTest = false, depthWrite = false;
  DWORD depthFunc = D3DCMP_LESSEQUAL;
};

// The viewport: the pixel rectangle drawn into (right and bottom exclusive) and the mapping
// from clip space.
struct ViewportState {
  int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
  float x = 0, y = 0, width = 0, height = 0;
  float minZ = 0.0f, maxZ = 1.0f;
};

// The back buffer and depth buffer, row by row with the same stride (in pixels).
struct RenderTarget {
  uint32_t* color = nullptr;
  uint16_t* depth = nullptr;  // null without a depth buffer
  size_t stride = 0;
};

struct DrawState {
  TextureView texture;
  StageState stage;
  PixelState pixel;
  bool flat = false;  // flat shading: the first vertex's colour for the whole triangle
  DWORD cull = D3DCULL_CCW;
  ViewportState viewport;
  float transform[4][4] = {};  // world x view x projection, row vectors
  RenderTarget target;
};

}  // namespace vellomir::d3d8
