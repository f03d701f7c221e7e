#include "texture/texture_from_file.h"

#include <algorithm>
#include <cstring>

#include "pixel/format_table.h"
#include "texture/closest_format.h"
#include "texture/com_ref.h"
#include "texture/mapped_file.h"
#include "texture/mip_filter.h"
#include "texture/surface_loading.h"

namespace vellomir {
namespace {

constexpr UINT kDefault = 0xFFFFFFFFu;
constexpr D3DRESOURCETYPE kFileResourceType = static_cast<D3DRESOURCETYPE>(0xFFFFFFFFu);

bool IsPowerOfTwo(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

// The smallest power of two not below v (v at most 2^31).
UINT RoundUpToPowerOfTwo(UINT v) {
  UINT p = 1;
  while (p < v && p < (1u << 31)) p <<= 1;
  return p;
}

// Number of significant bits: the length of a full mip chain whose largest dimension is v.
UINT SignificantBits(UINT v) {
  UINT n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

bool IsDxt(D3DFORMAT format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
         format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

HRESULT CreateTextureOfType(IDirect3DDevice8* device, D3DRESOURCETYPE type, UINT width, UINT height,
                            UINT depth, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DBaseTexture8** out) {
  HRESULT hr;
  if (type == D3DRTYPE_VOLUMETEXTURE) {
    IDirect3DVolumeTexture8* t = nullptr;
    hr = device->CreateVolumeTexture(width, height, depth, levels, usage, format, pool, &t);
    *out = SUCCEEDED(hr) ? t : nullptr;
  } else if (type == D3DRTYPE_CUBETEXTURE) {
    IDirect3DCubeTexture8* t = nullptr;
    hr = device->CreateCubeTexture(width, levels, usage, format, pool, &t);
    *out = SUCCEEDED(hr) ? t : nullptr;
  } else {
    IDirect3DTexture8* t = nullptr;
    hr = device->CreateTexture(width, height, levels, usage, format, pool, &t);
    *out = SUCCEEDED(hr) ? t : nullptr;
  }
  if (SUCCEEDED(hr) && !*out) hr = E_FAIL;
  return hr;
}

// Fills level `level` of face `face` of `texture` (whole level) from one decoded image.
HRESULT FillLevel(IDirect3DBaseTexture8* texture, D3DRESOURCETYPE type, UINT face, UINT level,
                  const LoadedImage& image, const PALETTEENTRY* destPalette,
                  const PALETTEENTRY* sourcePalette, BlitFilter filter, D3DCOLOR colorKey) {
  HRESULT hr;
  if (type == D3DRTYPE_VOLUMETEXTURE) {
    ComRef<IDirect3DVolume8> volume;
    hr = static_cast<IDirect3DVolumeTexture8*>(texture)->GetVolumeLevel(level, volume.Put());
    if (FAILED(hr)) return hr;
    return FillVolumeFromMemory(volume.get(), destPalette, nullptr, image.bits,
                                static_cast<D3DFORMAT>(image.format), image.rowPitch,
                                image.slicePitch, sourcePalette, &image.region, filter, colorKey);
  }
  ComRef<IDirect3DSurface8> surface;
  if (type == D3DRTYPE_CUBETEXTURE) {
    hr = static_cast<IDirect3DCubeTexture8*>(texture)->GetCubeMapSurface(
        static_cast<D3DCUBEMAP_FACES>(face), level, surface.Put());
  } else {
    hr = static_cast<IDirect3DTexture8*>(texture)->GetSurfaceLevel(level, surface.Put());
  }
  if (FAILED(hr)) return hr;
  const RECT rect{static_cast<LONG>(image.region.Left), static_cast<LONG>(image.region.Top),
                  static_cast<LONG>(image.region.Right), static_cast<LONG>(image.region.Bottom)};
  return FillSurfaceFromMemory(surface.get(), destPalette, nullptr, image.bits,
                               static_cast<D3DFORMAT>(image.format), image.rowPitch, sourcePalette,
                               &rect, filter, colorKey);
}

}  // namespace

HRESULT SettleTextureParameters(IDirect3DDevice8* device, DWORD usage, UINT* widthInOut,
                                UINT* heightInOut, UINT* depthInOut, UINT* levelsInOut,
                                D3DFORMAT* formatInOut, D3DPOOL pool,
                                D3DRESOURCETYPE resourceType) {
  if (!device) return D3DERR_INVALIDCALL;
  if (usage == 0xFFFFFFFFu) usage = 0;
  const DWORD known =
      D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
  if (usage & ~known) return D3DERR_INVALIDCALL;
  if (pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;

  UINT width = widthInOut ? *widthInOut : kDefault;
  UINT height = heightInOut ? *heightInOut : kDefault;
  UINT depth = depthInOut ? *depthInOut : kDefault;
  UINT levels = levelsInOut ? *levelsInOut : kDefault;
  D3DFORMAT format = formatInOut ? *formatInOut : D3DFMT_UNKNOWN;

  const bool scratch = pool == D3DPOOL_SCRATCH;
  if (!scratch) {
    format = NearestDeviceFormat(device, usage, resourceType, GetFormatInfo(format));
    if (format == D3DFMT_UNKNOWN) return D3DERR_NOTAVAILABLE;
  } else if (format == D3DFMT_UNKNOWN) {
    format = D3DFMT_A8R8G8B8;
  }

  if (width == kDefault && height == kDefault) {
    width = height = 256;
  } else {
    if (width == kDefault) width = height;
    if (height == kDefault) height = width;
    if (width == 0) width = 1;
    if (height == 0) height = 1;
  }
  if (resourceType == D3DRTYPE_CUBETEXTURE) width = height = std::max(width, height);
  if (depth == kDefault || depth == 0) depth = 1;

  D3DCAPS8 caps{};
  if (!scratch) {
    const HRESULT hr = device->GetDeviceCaps(&caps);
    if (FAILED(hr)) return hr;
    if (resourceType == D3DRTYPE_VOLUMETEXTURE) {
      depth = std::min<UINT>(depth, caps.MaxVolumeExtent);
      width = std::min<UINT>(width, caps.MaxVolumeExtent);
      height = std::min<UINT>(height, caps.MaxVolumeExtent);
    } else {
      width = std::min<UINT>(width, caps.MaxTextureWidth);
      height = std::min<UINT>(height, caps.MaxTextureHeight);
      if (resourceType == D3DRTYPE_TEXTURE) {
        const uint64_t ratio =
            (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) ? 1 : caps.MaxTextureAspectRatio;
        if (ratio) {
          width = static_cast<UINT>(std::min<uint64_t>(width, ratio * height));
          height = static_cast<UINT>(std::min<uint64_t>(height, ratio * width));
        }
      }
    }
    const DWORD pow2Bit = resourceType == D3DRTYPE_VOLUMETEXTURE ? D3DPTEXTURECAPS_VOLUMEMAP_POW2
                          : resourceType == D3DRTYPE_CUBETEXTURE ? D3DPTEXTURECAPS_CUBEMAP_POW2
                                                                 : D3DPTEXTURECAPS_POW2;
    if (caps.TextureCaps & pow2Bit) {
      width = RoundUpToPowerOfTwo(width);
      height = RoundUpToPowerOfTwo(height);
      depth = RoundUpToPowerOfTwo(depth);
    }
  }

  if (IsDxt(format)) {
    // Rounding stays below 2^32: a dimension this large never passes the device's limits.
    width = width > 0xFFFFFFFCu ? 0xFFFFFFFCu : (width + 3) & ~3u;
    height = height > 0xFFFFFFFCu ? 0xFFFFFFFCu : (height + 3) & ~3u;
  }

  const bool volume = resourceType == D3DRTYPE_VOLUMETEXTURE;
  const UINT largest = std::max({width, height, volume ? depth : 1u});
  const UINT full = SignificantBits(largest);
  bool mipmaps = scratch;
  if (!scratch) {
    const DWORD mipBit = volume                                 ? D3DPTEXTURECAPS_MIPVOLUMEMAP
                         : resourceType == D3DRTYPE_CUBETEXTURE ? D3DPTEXTURECAPS_MIPCUBEMAP
                                                                : D3DPTEXTURECAPS_MIPMAP;
    const bool allPow2 = IsPowerOfTwo(width) && IsPowerOfTwo(height) && IsPowerOfTwo(depth);
    mipmaps = (caps.TextureCaps & mipBit) &&
              (!(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) || allPow2);
  }
  if (mipmaps) {
    if (levels == 0 || levels > full) levels = full;
  } else {
    levels = 1;
  }

  if (widthInOut) *widthInOut = width;
  if (heightInOut) *heightInOut = height;
  if (depthInOut) *depthInOut = depth;
  if (levelsInOut) *levelsInOut = levels;
  if (formatInOut) *formatInOut = format;
  return D3D_OK;
}

HRESULT LoadTextureFromFileWorker(IDirect3DDevice8* device, const void* data, UINT size, UINT width,
                                  UINT height, UINT depth, UINT mipLevels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, BlitFilter filter,
                                  BlitFilter mipFilter, D3DCOLOR colorKey, ImageInfo* sourceInfo,
                                  PALETTEENTRY* palette, D3DRESOURCETYPE resourceType,
                                  IDirect3DBaseTexture8** textureOut) {
  if (!device || !data || !textureOut || size == 0) return D3DERR_INVALIDCALL;
  // The filter reaches every level; refusing a bad word here spares reading the file first.
  if (filter != 0xFFFFFFFFu && !IsValidBlitFilter(filter)) return D3DERR_INVALIDCALL;
  if (resourceType != kFileResourceType && resourceType != D3DRTYPE_TEXTURE &&
      resourceType != D3DRTYPE_VOLUMETEXTURE && resourceType != D3DRTYPE_CUBETEXTURE)
    return D3DERR_INVALIDCALL;

  // Destroyed with its whole comb on every path out of here.
  LoadedImage head;
  const HRESULT hr = ReadImageFile(&head, data, size, sourceInfo);
  if (FAILED(hr)) return hr;
  return LoadTextureFromImage(device, head, width, height, depth, mipLevels, usage, format, pool,
                              filter, mipFilter, colorKey, palette, resourceType, textureOut);
}

HRESULT LoadTextureFromImage(IDirect3DDevice8* device, const LoadedImage& head, UINT width,
                             UINT height, UINT depth, UINT mipLevels, DWORD usage, D3DFORMAT format,
                             D3DPOOL pool, BlitFilter filter, BlitFilter mipFilter,
                             D3DCOLOR colorKey, PALETTEENTRY* palette, D3DRESOURCETYPE resourceType,
                             IDirect3DBaseTexture8** textureOut) {
  if (!device || !textureOut || !head.bits) return D3DERR_INVALIDCALL;
  if (filter != 0xFFFFFFFFu && !IsValidBlitFilter(filter)) return D3DERR_INVALIDCALL;
  if (resourceType == kFileResourceType)
    resourceType = static_cast<D3DRESOURCETYPE>(head.resourceType);
  if (resourceType != D3DRTYPE_TEXTURE && resourceType != D3DRTYPE_VOLUMETEXTURE &&
      resourceType != D3DRTYPE_CUBETEXTURE)
    return D3DERR_INVALIDCALL;
  HRESULT hr;

  UINT decodedLevels = 1;
  for (const LoadedImage* l = head.nextLevel; l; l = l->nextLevel) ++decodedLevels;
  UINT faces = 1;
  if (resourceType == D3DRTYPE_CUBETEXTURE) {
    UINT found = 1;
    for (const LoadedImage* f = head.nextFace; f; f = f->nextFace) ++found;
    if (found != 6) return E_FAIL;
    faces = 6;
  }

  if (width == 0 || width == kDefault) width = head.width;
  if (height == 0 || height == kDefault) height = head.height;
  if (depth == 0 || depth == kDefault) depth = head.depth;

  if (filter == kDefault) filter = kLoadDefaultFilter;
  if (mipFilter == kDefault) mipFilter = kLoadDefaultMipFilter;
  if (resourceType == D3DRTYPE_CUBETEXTURE) {
    filter |= FilterMirrorU | FilterMirrorV | FilterMirrorW;
    mipFilter |= FilterMirrorU | FilterMirrorV | FilterMirrorW;
  }
  const bool useFilterLevels = MakesLevelsByFiltering(filter, mipFilter);

  if (format == D3DFMT_UNKNOWN) {
    format = static_cast<D3DFORMAT>(head.format);
    const FormatInfo& fileInfo = GetFormatInfo(format);
    if (colorKey != 0 &&
        (fileInfo.kind == Rgb || fileInfo.kind == Palette || fileInfo.kind == Luminance) &&
        fileInfo.channelBits[1] == 0) {
      // A keyed picture needs at least one alpha bit for its keyed pixels to vanish.
      FormatInfo keyed = fileInfo;
      keyed.format = 0;
      keyed.channelBits[1] = 1;
      const D3DFORMAT withAlpha = NearestDeviceFormat(nullptr, usage, resourceType, keyed);
      if (withAlpha != D3DFMT_UNKNOWN) format = withAlpha;
    }
    format = static_cast<D3DFORMAT>(NearestExternalFormat(format));
    if (pool != D3DPOOL_SCRATCH && format == D3DFMT_R8G8B8) format = D3DFMT_X8R8G8B8;
  }

  // Palette entries are red, green, blue, alpha; the key is 0xAARRGGBB.
  PALETTEENTRY localPalette[256];
  if (head.palette) {
    const PALETTEENTRY key{static_cast<BYTE>(colorKey >> 16), static_cast<BYTE>(colorKey >> 8),
                           static_cast<BYTE>(colorKey), static_cast<BYTE>(colorKey >> 24)};
    for (int i = 0; i < 256; ++i) {
      const PALETTEENTRY& e = head.palette[i];
      const bool keyed = e.peRed == key.peRed && e.peGreen == key.peGreen &&
                         e.peBlue == key.peBlue && e.peFlags == key.peFlags;
      localPalette[i] = keyed ? PALETTEENTRY{0, 0, 0, 0} : e;
    }
    // The key now lives in the palette.
    colorKey = 0;
  } else {
    for (PALETTEENTRY& e : localPalette) e = {0xFF, 0xFF, 0xFF, 0xFF};
  }

  if (palette) {
    std::memcpy(palette, localPalette, sizeof(localPalette));
  } else if (format == D3DFMT_A8P8) {
    format = D3DFMT_A8R8G8B8;
  } else if (format == D3DFMT_P8) {
    const bool translucent = std::any_of(std::begin(localPalette), std::end(localPalette),
                                         [](const PALETTEENTRY& e) { return e.peFlags != 0xFF; });
    format = translucent ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  }

  // A default-pool texture that is not dynamic cannot be locked: fill a system-memory twin and
  // send it over at the end.
  const bool staged = pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC);

  UINT levels = mipLevels;
  hr = SettleTextureParameters(device, usage, &width, &height, &depth, &levels, &format, pool,
                               resourceType);
  if (FAILED(hr)) return hr;

  ComRef<IDirect3DBaseTexture8> texture;
  hr = CreateTextureOfType(device, resourceType, width, height, depth, levels, usage, format, pool,
                           texture.Put());
  if (FAILED(hr)) return hr;
  ComRef<IDirect3DBaseTexture8> twin;
  if (staged) {
    hr = CreateTextureOfType(device, resourceType, width, height, depth, levels, 0, format,
                             D3DPOOL_SYSTEMMEM, twin.Put());
    if (FAILED(hr)) return hr;
  }
  IDirect3DBaseTexture8* target = staged ? twin.get() : texture.get();
  const UINT textureLevels = target->GetLevelCount();

  const LoadedImage* faceImage = &head;
  for (UINT face = 0; face < faces && faceImage; ++face, faceImage = faceImage->nextFace) {
    const LoadedImage* image = faceImage;
    const LoadedImage* last = nullptr;
    UINT l = 0;
    for (; l < textureLevels && l < decodedLevels && image; ++l, image = image->nextLevel) {
      hr =
          FillLevel(target, resourceType, face, l, *image, palette, localPalette, filter, colorKey);
      if (FAILED(hr)) return hr;
      last = image;
    }
    if (!useFilterLevels && last) {
      // Each lower level is resampled straight from the smallest decoded one.
      for (; l < textureLevels; ++l) {
        hr = FillLevel(target, resourceType, face, l, *last, palette, localPalette, filter,
                       colorKey);
        if (FAILED(hr)) return hr;
      }
    }
  }

  if (useFilterLevels && decodedLevels < textureLevels) {
    hr = FilterTextureLevels(target, localPalette, decodedLevels - 1, mipFilter);
    if (FAILED(hr)) return hr;
  }

  if (staged) {
    hr = device->UpdateTexture(twin.get(), texture.get());
    if (FAILED(hr)) return hr;
  }

  *textureOut = texture.Detach();
  return D3D_OK;
}

HRESULT LoadTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                    UINT width, UINT height, UINT mipLevels, DWORD usage,
                                    D3DFORMAT format, D3DPOOL pool, BlitFilter filter,
                                    BlitFilter mipFilter, D3DCOLOR colorKey, ImageInfo* sourceInfo,
                                    PALETTEENTRY* palette, IDirect3DTexture8** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  IDirect3DBaseTexture8* base = nullptr;
  const HRESULT hr = LoadTextureFromFileWorker(device, data, size, width, height, 1, mipLevels,
                                               usage, format, pool, filter, mipFilter, colorKey,
                                               sourceInfo, palette, D3DRTYPE_TEXTURE, &base);
  if (SUCCEEDED(hr)) *texture = static_cast<IDirect3DTexture8*>(base);
  return hr;
}

HRESULT LoadTextureFromFile(IDirect3DDevice8* device, LPCSTR fileName, UINT width, UINT height,
                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            BlitFilter filter, BlitFilter mipFilter, D3DCOLOR colorKey,
                            ImageInfo* sourceInfo, PALETTEENTRY* palette,
                            IDirect3DTexture8** texture) {
  if (!device || !fileName || !texture) return D3DERR_INVALIDCALL;
  MappedFile file;
  HRESULT hr = file.Open(fileName, FALSE);
  if (FAILED(hr)) return hr;
  hr = LoadTextureFromFileInMemory(device, file.view, file.size, width, height, mipLevels, usage,
                                   format, pool, filter, mipFilter, colorKey, sourceInfo, palette,
                                   texture);
  file.Close();
  return hr;
}

}  // namespace vellomir
