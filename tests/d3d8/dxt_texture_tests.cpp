// Compressed textures draw with their real texels: the device decodes DXT levels on upload
// through the pixel codecs, so colour and alpha of each block reach the frame.
#include <cstdint>
#include <cstring>

#include "d3d8/device_fixture.h"

using vellomir::testsupport::DeviceTest;

namespace {

struct TLVertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};

// One DXT5 block: two alpha end points with 3-bit indices, two 5:6:5 colours with 2-bit
// indices; alphaIndex and colorIndex give the index of texel (column c, row r) as r * 4 + c.
void WriteDxt5Block(uint8_t* block, uint8_t a0, uint8_t a1, uint32_t (*alphaIndex)(int),
                    uint16_t c0, uint16_t c1, uint32_t (*colorIndex)(int)) {
  block[0] = a0;
  block[1] = a1;
  uint64_t alphaBits = 0;
  for (int i = 0; i < 16; ++i) alphaBits |= uint64_t{alphaIndex(i)} << (3 * i);
  for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(alphaBits >> (8 * i));
  block[8] = static_cast<uint8_t>(c0), block[9] = static_cast<uint8_t>(c0 >> 8);
  block[10] = static_cast<uint8_t>(c1), block[11] = static_cast<uint8_t>(c1 >> 8);
  uint32_t colorBits = 0;
  for (int i = 0; i < 16; ++i) colorBits |= colorIndex(i) << (2 * i);
  std::memcpy(block + 12, &colorBits, 4);
}

class DxtTextureTest : public DeviceTest {};

TEST_F(DxtTextureTest, Dxt5TextureDrawsItsTexelsAndAlpha) {
  CreateDevice(16, 8);
  IDirect3DTexture8* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 4, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
  auto* blocks = static_cast<uint8_t*>(lr.pBits);
  // Block 0: opaque red everywhere.
  WriteDxt5Block(
      blocks, 255, 0, [](int) { return 0u; }, 0xF800, 0x0000, [](int) { return 0u; });
  // Block 1: columns 0-1 opaque, 2-3 transparent; rows 0-1 green, rows 2-3 blue.
  WriteDxt5Block(
      blocks + 16, 255, 0, [](int i) { return (i % 4) < 2 ? 0u : 1u; }, 0x07E0, 0x001F,
      [](int i) { return i / 4 < 2 ? 0u : 1u; });
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);

  device->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0), D3D_OK);
  const TLVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                            {7.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                            {7.5f, 3.5f, 0.5f, 1, 0xFFFFFFFF, 1, 1},
                            {-0.5f, 3.5f, 0.5f, 1, 0xFFFFFFFF, 0, 1}};
  device->SetTexture(0, texture);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TLVertex)), D3D_OK);
  ASSERT_EQ(device->EndScene(), D3D_OK);
  device->SetTexture(0, nullptr);
  texture->Release();

  for (UINT y = 0; y < 4; ++y) {
    for (UINT x = 0; x < 8; ++x) {
      uint32_t expected;
      if (x < 4) {
        expected = 0xFFFF0000u;
      } else if (x < 6) {
        expected = y < 2 ? 0xFF00FF00u : 0xFF0000FFu;
      } else {
        expected = 0xFF808080u;  // transparent texels leave the background
      }
      EXPECT_EQ(Pixel(x, y), expected) << x << "," << y;
    }
  }
  EXPECT_EQ(Pixel(9, 1), 0xFF808080u);  // outside the quad
}

}  // namespace
