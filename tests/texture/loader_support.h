// A headless device for the loader tests, pixel read-back of device levels, format-support
// switches and small image files built in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "d3d8/device_fixture.h"
#include "d3d8/testing.h"
#include "image_builders.h"
#include "pixel/format_layout.h"
#include "pixel/format_table.h"
#include "pixel/pixel_codec.h"
#include "platform/api/d3d8.h"

namespace vellomir::test {

namespace seams = vellomir::platform::testing;

// The DXT codec may not be in the codec factory yet; tests that need it skip until it is.
inline bool HaveDxtCodec() {
  uint8_t block[8] = {};
  ImageDesc desc{};
  desc.bits = block;
  desc.format = D3DFMT_DXT1;
  desc.rowPitch = 8;
  desc.bounds = {0, 0, 4, 4, 0, 1};
  desc.region = desc.bounds;
  return CreatePixelCodec(desc) != nullptr;
}
#define SKIP_WITHOUT_DXT_CODEC() \
  if (!::vellomir::test::HaveDxtCodec()) GTEST_SKIP() << "no DXT codec yet"

// CheckDeviceFormat accepts exactly these formats (for every resource type and usage).
inline void SupportOnly(std::initializer_list<D3DFORMAT> formats) {
  for (const FormatInfo& row : FormatTable()) {
    bool keep = false;
    for (D3DFORMAT f : formats) keep = keep || f == row.format;
    for (D3DRESOURCETYPE type : {D3DRTYPE_TEXTURE, D3DRTYPE_VOLUMETEXTURE, D3DRTYPE_CUBETEXTURE})
      seams::SetFormatSupport(static_cast<D3DFORMAT>(row.format), type, 0xFFFFFFFF, keep);
  }
}

// The bytes of a surface, row after row without padding; default-pool surfaces are read
// through a system-memory copy.
inline std::vector<uint8_t> ReadSurfaceBytes(IDirect3DSurface8* surface) {
  D3DSURFACE_DESC d{};
  EXPECT_EQ(surface->GetDesc(&d), D3D_OK);
  IDirect3DSurface8* readable = surface;
  IDirect3DSurface8* copy = nullptr;
  if (d.Pool == D3DPOOL_DEFAULT && !(d.Usage & D3DUSAGE_DYNAMIC)) {
    IDirect3DDevice8* device = nullptr;
    EXPECT_EQ(surface->GetDevice(&device), D3D_OK);
    EXPECT_EQ(device->CreateImageSurface(d.Width, d.Height, d.Format, &copy), D3D_OK);
    EXPECT_EQ(device->CopyRects(surface, nullptr, 0, copy, nullptr), D3D_OK);
    device->Release();
    readable = copy;
  }
  D3DLOCKED_RECT lr{};
  std::vector<uint8_t> out;
  if (readable->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    const FormatLayout layout = GetFormatLayout(d.Format);
    const size_t rowBytes =
        size_t{(d.Width + layout.blockWidth - 1) / layout.blockWidth} * layout.blockBytes;
    const size_t rows = (d.Height + layout.blockHeight - 1) / layout.blockHeight;
    for (size_t y = 0; y < rows; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch;
      out.insert(out.end(), row, row + rowBytes);
    }
    readable->UnlockRect();
  }
  if (copy) copy->Release();
  return out;
}

// 32-bit texels of a surface in a 32-bit format.
inline std::vector<uint32_t> ReadSurface32(IDirect3DSurface8* surface) {
  std::vector<uint8_t> bytes = ReadSurfaceBytes(surface);
  std::vector<uint32_t> out(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

inline std::vector<uint32_t> ReadLevel32(IDirect3DTexture8* texture, UINT level) {
  IDirect3DSurface8* s = nullptr;
  EXPECT_EQ(texture->GetSurfaceLevel(level, &s), D3D_OK);
  if (!s) return {};
  std::vector<uint32_t> out = ReadSurface32(s);
  s->Release();
  return out;
}

// Writes 32-bit texels into a lockable surface.
inline void WriteSurface32(IDirect3DSurface8* surface,
                           const std::function<uint32_t(UINT, UINT)>& texel) {
  D3DSURFACE_DESC d{};
  ASSERT_EQ(surface->GetDesc(&d), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(surface->LockRect(&lr, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < d.Height; ++y)
    for (UINT x = 0; x < d.Width; ++x) {
      const uint32_t v = texel(x, y);
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, &v, 4);
    }
  ASSERT_EQ(surface->UnlockRect(), D3D_OK);
}

// A varied but reproducible opaque picture.
inline uint32_t Pattern(UINT x, UINT y) {
  return 0xFF000000u | ((x * 37 + y * 11) & 0xFF) << 16 | ((x * 5 + y * 53) & 0xFF) << 8 |
         ((x ^ y) * 29 & 0xFF);
}

// A bottom-up 24-bit BMP whose pixel (x, y) is texel(x, y) (alpha ignored).
inline Bytes Bmp24(uint32_t w, uint32_t h, const std::function<uint32_t(UINT, UINT)>& texel) {
  DibSpec s;
  s.width = static_cast<int32_t>(w);
  s.height = static_cast<int32_t>(h);
  s.bitCount = 24;
  const uint32_t stride = (w * 3 + 3) & ~3u;
  s.pixels.assign(size_t{stride} * h, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = texel(x, y);
      uint8_t* p = &s.pixels[size_t{h - 1 - y} * stride + x * 3];
      p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF, p[2] = (v >> 16) & 0xFF;
    }
  return BmpFile(DibFile(s));
}

// An 8-bit palettized BMP: palette entries (0xAARRGGBB, alpha ignored) and indices.
inline Bytes Bmp8(uint32_t w, uint32_t h, const std::vector<uint32_t>& colours,
                  const std::function<uint8_t(UINT, UINT)>& index) {
  DibSpec s;
  s.width = static_cast<int32_t>(w);
  s.height = static_cast<int32_t>(h);
  s.bitCount = 8;
  s.clrUsed = static_cast<uint32_t>(colours.size());
  for (uint32_t c : colours) {
    Put8(s.table, c);
    Put8(s.table, c >> 8);
    Put8(s.table, c >> 16);
    Put8(s.table, 0);
  }
  const uint32_t stride = (w + 3) & ~3u;
  s.pixels.assign(size_t{stride} * h, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) s.pixels[size_t{h - 1 - y} * stride + x] = index(x, y);
  return BmpFile(DibFile(s));
}

// A DDS file of 32-bit X8R8G8B8 texels: `levels` mip levels (0: none stated), `faces` 1 or 6,
// `depth` 0 for a 2-D file; texel(face, level, x, y, z).
inline Bytes Dds32(uint32_t w, uint32_t h, uint32_t levels, uint32_t faces, uint32_t depth,
                   const std::function<uint32_t(UINT, UINT, UINT, UINT, UINT)>& texel) {
  DdsSpec s;
  s.width = w, s.height = h, s.mipCount = levels, s.depth = depth;
  if (levels) s.flags |= 0x20000;
  if (depth) s.flags |= 0x800000;
  if (faces == 6) s.caps2 = 0xFE00;
  if (depth) s.caps2 |= 0x200000;
  Bytes b = DdsHeader(s);
  for (uint32_t f = 0; f < faces; ++f) {
    uint32_t lw = w, lh = h, ld = depth ? depth : 1;
    for (uint32_t l = 0; l < (levels ? levels : 1); ++l) {
      for (uint32_t z = 0; z < ld; ++z)
        for (uint32_t y = 0; y < lh; ++y)
          for (uint32_t x = 0; x < lw; ++x) Put32(b, texel(f, l, x, y, z));
      lw = lw > 1 ? lw / 2 : 1, lh = lh > 1 ? lh / 2 : 1, ld = ld > 1 ? ld / 2 : 1;
    }
  }
  return b;
}

class LoaderTest : public testsupport::DeviceTest {
 protected:
  // Devices report the caps they were created with, so the device is made anew.
  void UseCaps(const D3DCAPS8& caps) {
    seams::SetDeviceCaps(caps);
    CreateDevice(64, 64);
  }
  // The default caps with texture caps bits added and removed.
  void UseTextureCaps(DWORD add, DWORD remove) {
    D3DCAPS8 caps = seams::DefaultDeviceCaps();
    caps.TextureCaps = (caps.TextureCaps | add) & ~remove;
    UseCaps(caps);
  }
};

}  // namespace vellomir::test
