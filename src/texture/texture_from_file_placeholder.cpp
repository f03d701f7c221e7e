// Interim texture loader for the game: reads the file, creates a texture of the file's size with
// one level in the asked format and pool, and fills level 0 with a point copy that applies the
// colour key. Palette entries equal to the key become transparent black first, then the key is
// off for the copy. Enough for the game's six pictures; the full loader replaces this file.
#include <cstring>

#include "blit/image_blitter.h"
#include "texture/mapped_file.h"
#include "texture/texture_from_file.h"

namespace vellomir {

namespace {

constexpr UINT kAsFile = 0xFFFFFFFF;

}  // namespace

HRESULT LoadTextureFromFile(IDirect3DDevice8* device, LPCSTR fileName, UINT width, UINT height,
                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            BlitFilter filter, BlitFilter mipFilter, D3DCOLOR colorKey,
                            ImageInfo* sourceInfo, PALETTEENTRY* palette,
                            IDirect3DTexture8** texture) {
  if (!fileName) return D3DERR_INVALIDCALL;
  MappedFile file;
  HRESULT hr = file.Open(fileName, FALSE);
  if (FAILED(hr)) {
    file.Close();
    return hr;
  }
  hr = LoadTextureFromFileInMemory(device, file.view, file.size, width, height, mipLevels, usage,
                                   format, pool, filter, mipFilter, colorKey, sourceInfo, palette,
                                   texture);
  file.Close();
  return hr;
}

HRESULT LoadTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                    UINT width, UINT height, UINT mipLevels, DWORD usage,
                                    D3DFORMAT format, D3DPOOL pool, BlitFilter filter, BlitFilter,
                                    D3DCOLOR colorKey, ImageInfo* sourceInfo, PALETTEENTRY* palette,
                                    IDirect3DTexture8** texture) {
  if (!device || !data || size == 0 || !texture) return D3DERR_INVALIDCALL;
  LoadedImage image;
  HRESULT hr = ReadImageFile(&image, data, size, sourceInfo);
  if (FAILED(hr)) return hr;
  if (width == 0 || width == kAsFile) width = image.width;
  if (height == 0 || height == kAsFile) height = image.height;
  if (format == D3DFMT_UNKNOWN) format = static_cast<D3DFORMAT>(image.format);
  if (filter == kAsFile) filter = FilterPoint;

  // The key is applied to the palette (in entry byte order red, green, blue, alpha), not to
  // the decoded pixels.
  PALETTEENTRY keyed[256];
  const PALETTEENTRY* sourcePalette = nullptr;
  if (image.palette) {
    const PALETTEENTRY key{static_cast<BYTE>(colorKey >> 16), static_cast<BYTE>(colorKey >> 8),
                           static_cast<BYTE>(colorKey), static_cast<BYTE>(colorKey >> 24)};
    for (int i = 0; i < 256; ++i) {
      keyed[i] = image.palette[i];
      if (std::memcmp(&keyed[i], &key, sizeof key) == 0) keyed[i] = PALETTEENTRY{0, 0, 0, 0};
    }
    colorKey = 0;
    sourcePalette = keyed;
    if (palette) std::memcpy(palette, keyed, sizeof keyed);
  }

  IDirect3DTexture8* created = nullptr;
  hr = device->CreateTexture(width, height, mipLevels == kAsFile ? 1 : (mipLevels ? mipLevels : 1),
                             usage, format, pool, &created);
  if (FAILED(hr)) return hr;
  D3DSURFACE_DESC desc{};
  created->GetLevelDesc(0, &desc);
  D3DLOCKED_RECT locked{};
  hr = created->LockRect(0, &locked, nullptr, D3DLOCK_NOSYSLOCK);
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  ImageDesc destination{};
  destination.bits = locked.pBits;
  destination.format = desc.Format;
  destination.rowPitch = static_cast<uint32_t>(locked.Pitch);
  destination.bounds = D3DBOX{0, 0, desc.Width, desc.Height, 0, 1};
  destination.region = destination.bounds;
  ImageDesc source{};
  source.bits = image.bits;
  source.format = image.format;
  source.rowPitch = image.rowPitch;
  source.bounds = D3DBOX{0, 0, image.width, image.height, 0, 1};
  source.region = image.region;
  source.colorKey = colorKey;
  source.palette = sourcePalette;
  ImageBlitter blitter;
  hr = blitter.Blit(destination, source, filter);
  created->UnlockRect(0);
  if (FAILED(hr)) {
    created->Release();
    return hr;
  }
  *texture = created;
  return D3D_OK;
}

}  // namespace vellomir
