// DrawPrimitiveUP: validate, take the draw-state snapshot, hand over to the rasteriser.
#include "d3d8/rasterizer.h"
#include "d3d8/runtime.h"

namespace vellomir::d3d8 {

// Fills a freshly built DrawState from the device. The texture fields are set only when stage 0
// holds a 2D texture whose level 0 keeps sampled texels; otherwise texels stay null and the
// sampler gets nothing.
void Device::SnapshotDrawState(DrawState* s) const {
  const auto& st = stage_[0];
  if (TextureCore* core = CoreOf(textures_[0]);
      core && core->kind == D3DRTYPE_TEXTURE && core->LevelAt(0, 0)->wantsSampling) {
    Level* level0 = core->LevelAt(0, 0);
    // A level that has not been uploaded yet is filled with opaque black on this first read.
    s->texture.texels = level0->SamplingTexels();
    s->texture.width = static_cast<int>(level0->width);
    s->texture.height = static_cast<int>(level0->height);
    s->texture.opaque = level0->opaque;
  }
  s->texture.addressU = st[D3DTSS_ADDRESSU];
  s->texture.addressV = st[D3DTSS_ADDRESSV];
  // Any filter at or above linear, anisotropic included, samples bilinearly.
  s->texture.magLinear = st[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR;
  s->texture.minLinear = st[D3DTSS_MINFILTER] >= D3DTEXF_LINEAR;
  s->stage = {st[D3DTSS_COLOROP],
              st[D3DTSS_COLORARG1],
              st[D3DTSS_COLORARG2],
              st[D3DTSS_ALPHAOP],
              st[D3DTSS_ALPHAARG1],
              st[D3DTSS_ALPHAARG2],
              Unpack(render_[D3DRS_TEXTUREFACTOR])};
  PixelState& p = s->pixel;
  p.alphaTest = render_[D3DRS_ALPHATESTENABLE] != 0;
  p.alphaFunc = render_[D3DRS_ALPHAFUNC];
  // Only the low byte of the reference counts, so 0x1FF becomes 255.
  p.alphaRef = static_cast<int>(render_[D3DRS_ALPHAREF] & 0xFF);
  p.blend = render_[D3DRS_ALPHABLENDENABLE] != 0;
  p.srcBlend = render_[D3DRS_SRCBLEND];
  p.dstBlend = render_[D3DRS_DESTBLEND];
  p.blendOp = render_[D3DRS_BLENDOP];
  // This exact source, destination and operation selects the fast sprite path in Blend.
  p.classicBlend = p.srcBlend == D3DBLEND_SRCALPHA && p.dstBlend == D3DBLEND_INVSRCALPHA &&
                   p.blendOp == D3DBLENDOP_ADD;
  p.depthTest = render_[D3DRS_ZENABLE] != D3DZB_FALSE;
  // Depth writes need depth testing; with ZENABLE off, ZWRITEENABLE writes nothing.
  p.depthWrite = p.depthTest && render_[D3DRS_ZWRITEENABLE] != 0;
  p.depthFunc = render_[D3DRS_ZFUNC];
  // Depth takes part only when a depth buffer exists as well.
  p.depth = p.depthTest && depthBuffer_ != nullptr;
  s->flat = render_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  s->cull = render_[D3DRS_CULLMODE];
  ViewportState& vp = s->viewport;
  vp.clipLeft = static_cast<int>(viewport_.X);
  vp.clipTop = static_cast<int>(viewport_.Y);
  // Right and bottom are exclusive: X=10 with Width=100 gives columns 10 to 109.
  vp.clipRight = static_cast<int>(viewport_.X + viewport_.Width);
  vp.clipBottom = static_cast<int>(viewport_.Y + viewport_.Height);
  vp.x = static_cast<float>(viewport_.X);
  vp.y = static_cast<float>(viewport_.Y);
  vp.width = static_cast<float>(viewport_.Width);
  vp.height = static_cast<float>(viewport_.Height);
  vp.minZ = viewport_.MinZ;
  vp.maxZ = viewport_.MaxZ;
  // The three stored matrices are combined into the single matrix that vertices are transformed
  // by.
  CombineTransforms(transforms_[0], transforms_[1], transforms_[2], s->transform);
  // The back buffer width is the stride of both buffers, counted in pixels.
  s->target = {backBuffer_.get(), depthBuffer_.get(), params_.BackBufferWidth};
}

// Every check runs before the snapshot, so a rejected call reads no state and draws nothing.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                UINT stride) {
  if (!inScene_ || !vertices) return D3DERR_INVALIDCALL;
  VertexLayout layout;
  if (!ParseVertexLayout(vertexShader_, stage_[0][D3DTSS_TEXCOORDINDEX], stride, &layout))
    return D3DERR_INVALIDCALL;
  // Points and lines are not rasterised by this device.
  if (PrimitiveVertexCount(type, primitiveCount) == 0) return D3DERR_INVALIDCALL;
  DrawState state;
  SnapshotDrawState(&state);
  DrawPrimitives(state, layout, type, primitiveCount, static_cast<const uint8_t*>(vertices));
  return D3D_OK;
}

}  // namespace vellomir::d3d8
