// A fixed scene that touches every rasteriser stage (pre-transformed and transformed vertices,
// depth clipping, perspective, point and linear sampling, clamp and wrap, the stage-0
// operations, alpha test, depth test and every blend set-up). Its frame is pinned by a
// checksum, so that reorganising the pipeline cannot move a single bit of an ordinary draw.
#include <cmath>
#include <cstdint>
#include <vector>

#include "d3d8/device_fixture.h"

using namespace vellomir::platform::testing;
using vellomir::testsupport::DeviceTest;

namespace {

// Field order matches the D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 layout, so these vertices
// are already in screen space and skip the transform.
struct TLVertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};
// Untransformed D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1 vertex, taken through the world and
// projection matrices set in section 3.
struct Vertex {
  float x, y, z;
  DWORD color;
  float u, v;
};

// 64-bit FNV-1a over every byte of the frame, each pixel fed low byte first through shifts, so the
// hash does not depend on the host's byte order.
uint64_t Fnv1a(const std::vector<uint32_t>& pixels) {
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : pixels)
    for (int k = 0; k < 4; ++k) {
      h ^= (p >> (8 * k)) & 0xFF;
      h *= 1099511628211ull;
    }
  return h;
}

class FrameRegressionTest : public DeviceTest {
 protected:
  // The vertex format is set on every call because section 3 switches it to untransformed
  // vertices; four vertices give two triangles.
  void Fan(const TLVertex (&q)[4]) {
    device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(TLVertex)), D3D_OK);
  }
};

TEST_F(FrameRegressionTest, OrdinaryDrawsKeepEveryBit) {
  CreateDevice(97, 71);
  // Parity of x ^ y picks one of two base colours and the gradient makes every texel distinct,
  // e.g. (0,0) is 0x80F01020 and (1,0) is 0xFF20C040 + 0x010305 = 0xFF21C345.
  IDirect3DTexture8* checker = MakeTexture(8, 8, [](UINT x, UINT y) {
    return ((x ^ y) & 1 ? 0xFF20C040u : 0x80F01020u) + x * 0x010305u + y * 0x0300010Au;
  });
  // Alpha changes from texel to texel, so blending and the alpha test see a spread of values;
  // 33x17 is not a power of two in either direction.
  IDirect3DTexture8* photo = MakeTexture(33, 17, [](UINT x, UINT y) {
    return (((x * 37 + y * 11) & 0xFF) << 24) | (x * 7 << 16) | (y * 13 << 8) | ((x + y) * 5);
  });
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00336699u, 1.0f, 0),
            D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Depth is off for sections 1 and 2, so draw order alone decides what ends up on top.
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);

  // 1. Gouraud triangles without a texture, then point-sampled wrap with modulate.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  // No texture is bound yet, so SELECTARG2 on the diffuse colour gives plain Gouraud shading.
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  // Fractional corners test sub-pixel placement, and the 0x80 alpha on one corner is interpolated
  // across the fan.
  Fan({{3.3f, 2.1f, 0.2f, 1, 0xFFFF0000u, 0, 0},
       {60.7f, 5.9f, 0.2f, 1, 0xFF00FF00u, 0, 0},
       {50.2f, 40.4f, 0.2f, 1, 0x800000FFu, 0, 0},
       {8.8f, 33.3f, 0.2f, 1, 0xFFFFFFFFu, 0, 0}});
  device->SetTexture(0, checker);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  // Coordinates outside [0, 1] repeat the checker under the default wrap addressing and point
  // filtering.
  Fan({{40.1f, 30.6f, 0.5f, 1, 0xFFC08040u, -0.7f, -0.3f},
       {90.4f, 35.2f, 0.5f, 1, 0xFF4080C0u, 2.6f, -0.2f},
       {85.9f, 69.5f, 0.5f, 1, 0xFFFFFFFFu, 2.4f, 3.1f},
       {44.3f, 66.0f, 0.5f, 1, 0xFF808080u, -0.5f, 2.9f}});

  // 2. Linear, clamped, blended with source alpha over it; alpha test on a second quad.
  device->SetTexture(0, photo);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // Coordinates slightly outside [0, 1] hit the clamp, and the 0xE0 vertex alpha scales the
  // texture alpha because ALPHAOP is still MODULATE.
  Fan({{10.5f, 20.5f, 0.5f, 1, 0xE0FFFFFFu, -0.1f, -0.1f},
       {70.5f, 15.5f, 0.5f, 1, 0xE0FFFFFFu, 1.2f, 0.0f},
       {75.5f, 60.5f, 0.5f, 1, 0xE0FFFFFFu, 1.1f, 1.3f},
       {5.5f, 55.5f, 0.5f, 1, 0xE0FFFFFFu, 0.0f, 1.0f}});
  // Texels whose modulated alpha is 90 or less are discarded before blending.
  device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  device->SetRenderState(D3DRS_ALPHAREF, 90);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  // REVSUBTRACT gives dest * ONE - src * DESTCOLOR, darkening what is already drawn.
  device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
  // Only magnification drops to point sampling; minification stays linear.
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
  Fan({{20.0f, 40.0f, 0.5f, 1, 0xFFFFFFFFu, 0, 0},
       {53.0f, 40.0f, 0.5f, 1, 0xFFFFFFFFu, 1, 0},
       {53.0f, 57.0f, 0.5f, 1, 0xFFFFFFFFu, 1, 1},
       {20.0f, 57.0f, 0.5f, 1, 0xFFFFFFFFu, 0, 1}});
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  // MAX takes the per-channel maximum of source and destination.
  device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_MAX);
  Fan({{60.5f, 2.5f, 0.5f, 1, 0x90FFFFFFu, 0, 0},
       {93.5f, 2.5f, 0.5f, 1, 0x90FFFFFFu, 1, 0},
       {93.5f, 19.5f, 0.5f, 1, 0x90FFFFFFu, 1, 1},
       {60.5f, 19.5f, 0.5f, 1, 0x90FFFFFFu, 0, 1}});

  // 3. Transformed, perspective, depth-tested triangles crossing the near plane.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  // Put back to ADD so the MAX from section 2 does not carry into later draws if blending is
  // turned on again.
  device->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  device->SetTexture(0, checker);
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_MIRROR);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
  // ADD sums the texture with the diffuse colour, since COLORARG2 is still D3DTA_DIFFUSE from
  // section 1.
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  D3DMATRIX proj{};
  const float n = 1.0f, f = 20.0f;
  proj._11 = 1.2f;
  proj._22 = 1.6f;
  // Depth 0 at the near plane and 1 at the far one: at z = 1, (20 - 20) / 19 / 1 = 0, and at z =
  // 20, (400 - 20) / 19 / 20 = 1.
  proj._33 = f / (f - n);
  proj._34 = 1.0f;
  proj._43 = -n * f / (f - n);
  device->SetTransform(D3DTS_PROJECTION, &proj);
  D3DMATRIX world{};
  // Rotation of 0.4 radians about the y axis, then a move of (0.3, -0.2, 3) that puts the
  // triangles in front of the viewer.
  world._11 = std::cos(0.4f);
  world._13 = -std::sin(0.4f);
  world._22 = 1.0f;
  world._31 = std::sin(0.4f);
  world._33 = std::cos(0.4f);
  world._41 = 0.3f;
  world._42 = -0.2f;
  world._43 = 3.0f;
  world._44 = 1.0f;
  device->SetTransform(D3DTS_WORLD, &world);
  device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  // The list draws these as two triangles, and the strip below reuses the same six vertices as
  // four.
  const Vertex tris[6] = {
      {-2.0f, -1.0f, -2.5f, 0xFF102030u, 0, 0}, {2.0f, -1.2f, 4.0f, 0xFF405060u, 4, 0},
      {0.5f, 1.5f, 1.0f, 0xFF708090u, 2, 3},    {-1.0f, 1.0f, 0.5f, 0xFFA0B0C0u, 0, 0},
      {1.5f, 0.8f, 0.2f, 0xFFD0E0F0u, 3, 1},    {0.0f, -1.5f, 0.0f, 0xFF00FF00u, 1, 4}};
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, tris, sizeof(Vertex)), D3D_OK);
  // Flat shading uses one vertex's colour per triangle, and CW culling drops the strip triangles
  // that come out clockwise.
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 4, tris, sizeof(Vertex)), D3D_OK);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  device->SetTexture(0, nullptr);
  checker->Release();
  photo->Release();

  const std::vector<uint32_t> pixels = ReadBackBuffer(device).pixels;
  size_t distinct = 0;
  for (size_t i = 1; i < pixels.size(); ++i) distinct += pixels[i] != pixels[i - 1];
  // A frame where neighbouring pixels differ more than a quarter of the time cannot be a blank or
  // single-colour result.
  EXPECT_GT(distinct, pixels.size() / 4);  // the scene is busy, not a flat fill
  // Any change to an ordinary draw's output changes this value, so it is only updated when the
  // output is meant to change.
  EXPECT_EQ(Fnv1a(pixels), 12486129461508359475ull);
}

}  // namespace
