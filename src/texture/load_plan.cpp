/*
 * Turns a decoded image and a caller's request into a LoadPlan fitted to what the device reports,
 * then builds the texture from that plan. DescribeImage sums up the decoded chain of levels and
 * faces, and AskDeviceSupport gathers the device caps and accepted formats. MakeLoadPlan settles
 * the type, size, format, palette and colour key, and passes the result through Settle to meet the
 * device's limits. CarryOutLoadPlan creates the texture, plus a system-memory twin when staged,
 * fills the file's levels face by face, completes the rest through MakeMissingLevels and uploads
 * the twin. SettleTextureParameters calls Settle directly, with optional pointers.
 */
#include "texture/load_plan.h"

#include <algorithm>
#include <cstring>

#include "pixel/format_layout.h"
#include "pixel/format_table.h"
#include "texture/com_ref.h"
#include "texture/mapped_file.h"
#include "texture/mip_filter.h"
#include "texture/surface_loading.h"
#include "texture/texture_from_file.h"

namespace vellomir {
namespace {

// Marks a request field as "use the default" for sides, levels, filters and resource type.
constexpr UINT kDefault = 0xFFFFFFFFu;
constexpr BlitFilter kDefaultFilter = FilterTriangle | FilterDither;
constexpr BlitFilter kDefaultMipFilter = FilterBox;
constexpr BlitFilter kMirrorAll = FilterMirrorU | FilterMirrorV | FilterMirrorW;

// v & (v - 1) clears the lowest set bit, so only a single set bit leaves 0 (8 & 7 = 0). Zero is
// excluded explicitly.
bool IsPowerOfTwo(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

// The smallest power of two not below v (v at most 2^31).
UINT RoundUpToPowerOfTwo(UINT v) {
  // Doubling stops at 2^31, so a v above 2^31 yields 2^31 instead of wrapping to 0. For example,
  // 300 gives 512.
  UINT p = 1;
  while (p < v && p < (1u << 31)) p <<= 1;
  return p;
}

// The largest power of two not above v (v at least 1), at most 2^31.
UINT RoundDownToPowerOfTwo(uint64_t v) {
  // Takes 64 bits because callers pass ratio times a side, which can exceed 32 bits. For example,
  // 3 * 128 = 384 gives 256.
  UINT p = 1;
  while (p < (1u << 31) && uint64_t{p} * 2 <= v) p <<= 1;
  return p;
}

// Number of significant bits: the length of a full mip chain whose largest dimension is v.
UINT SignificantBits(UINT v) {
  // For example, 256 has 9 significant bits, which gives the levels 256, 128, …, 1. Zero gives 0.
  UINT n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

// The DXT formats store 4x4 blocks, which is why their sides are rounded to multiples of 4 below.
bool IsDxt(D3DFORMAT format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
         format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

bool IsTextureType(uint32_t type) {
  return type == D3DRTYPE_TEXTURE || type == D3DRTYPE_VOLUMETEXTURE || type == D3DRTYPE_CUBETEXTURE;
}

// SettleTextureParameters on what the device said. Every pointer is valid; values are written
// back only on success.
HRESULT Settle(const DeviceTextureSupport& device, DWORD usage, UINT* widthInOut, UINT* heightInOut,
               UINT* depthInOut, UINT* levelsInOut, D3DFORMAT* formatInOut, D3DPOOL pool,
               D3DRESOURCETYPE resourceType, bool wholeBlocks = true) {
  // An all-ones usage counts as no usage, as in AskDeviceSupport, so both agree on the word.
  if (usage == 0xFFFFFFFFu) usage = 0;
  const DWORD known =
      D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
  // Any bit outside the four known usages is refused before any output is touched.
  if (usage & ~known) return D3DERR_INVALIDCALL;
  if (pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;

  UINT width = *widthInOut, height = *heightInOut, depth = *depthInOut, levels = *levelsInOut;
  D3DFORMAT format = *formatInOut;

  const bool scratch = pool == D3DPOOL_SCRATCH;
  // Outside the scratch pool, the format becomes the nearest one the device accepted. A device
  // that did not answer offers nothing, which gives D3DERR_NOTAVAILABLE. Scratch keeps the format
  // and only fills in A8R8G8B8 for unknown.
  if (!scratch) {
    format =
        device.answered ? NearestFormatIn(device.formats, GetFormatInfo(format)) : D3DFMT_UNKNOWN;
    if (format == D3DFMT_UNKNOWN) return D3DERR_NOTAVAILABLE;
  } else if (format == D3DFMT_UNKNOWN) {
    format = D3DFMT_A8R8G8B8;
  }

  // Both sides left to default give 256 x 256. One default side copies the other before zeros
  // become 1, so a default width with a height of 0 ends as 1 x 1.
  if (width == kDefault && height == kDefault) {
    width = height = 256;
  } else {
    if (width == kDefault) width = height;
    if (height == kDefault) height = width;
    if (width == 0) width = 1;
    if (height == 0) height = 1;
  }
  // Cube faces are square, so both sides take the larger one.
  if (resourceType == D3DRTYPE_CUBETEXTURE) width = height = std::max(width, height);
  if (depth == kDefault || depth == 0) depth = 1;

  const D3DCAPS8& caps = device.caps;
  if (!scratch) {
    uint64_t ratio = 0;  // longer side over shorter side a 2-D texture may have; 0: any
    if (resourceType == D3DRTYPE_VOLUMETEXTURE) {
      // Volumes clamp all three sides to MaxVolumeExtent. Other types clamp only width and height,
      // and depth is left as it is.
      depth = std::min<UINT>(depth, caps.MaxVolumeExtent);
      width = std::min<UINT>(width, caps.MaxVolumeExtent);
      height = std::min<UINT>(height, caps.MaxVolumeExtent);
    } else {
      width = std::min<UINT>(width, caps.MaxTextureWidth);
      height = std::min<UINT>(height, caps.MaxTextureHeight);
      if (resourceType == D3DRTYPE_TEXTURE) {
        // Square-only devices get a ratio of 1, and a MaxTextureAspectRatio of 0 means no limit.
        // Height is clamped against the already clamped width. For example, 1000 x 100 at ratio 4
        // gives width min(1000, 400) = 400 and height min(100, 1600) = 100.
        ratio = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) ? 1 : caps.MaxTextureAspectRatio;
        if (ratio) {
          width = static_cast<UINT>(std::min<uint64_t>(width, ratio * height));
          height = static_cast<UINT>(std::min<uint64_t>(height, ratio * width));
        }
      }
    }
    const DWORD pow2Bit = resourceType == D3DRTYPE_VOLUMETEXTURE ? D3DPTEXTURECAPS_VOLUMEMAP_POW2
                          : resourceType == D3DRTYPE_CUBETEXTURE ? D3DPTEXTURECAPS_CUBEMAP_POW2
                                                                 : D3DPTEXTURECAPS_POW2;
    // The power-of-two cap is checked for the resource type, and depth is rounded as well; a 2-D
    // depth of 1 stays 1.
    if (caps.TextureCaps & pow2Bit) {
      width = RoundUpToPowerOfTwo(width);
      height = RoundUpToPowerOfTwo(height);
      depth = RoundUpToPowerOfTwo(depth);
      // Rounding the sides apart can break the ratio again (300 x 100 at ratio 3 becomes
      // 512 x 128, which the device refuses): the longer side comes back to the largest power of
      // two within the ratio. That is never below the shorter side, so the sides keep their order.
      if (ratio && width > ratio * height) {
        width = RoundDownToPowerOfTwo(ratio * height);
      } else if (ratio && height > ratio * width) {
        height = RoundDownToPowerOfTwo(ratio * width);
      }
    }
  }

  // For example, 5 x 3 becomes 8 x 4. When the request sets wholeBlocks false, DXT sides stay as
  // settled.
  if (IsDxt(format) && wholeBlocks) {
    // Rounding stays below 2^32: a dimension this large never passes the device's limits.
    width = width > 0xFFFFFFFCu ? 0xFFFFFFFCu : (width + 3) & ~3u;
    height = height > 0xFFFFFFFCu ? 0xFFFFFFFCu : (height + 3) & ~3u;
  }

  const bool volume = resourceType == D3DRTYPE_VOLUMETEXTURE;
  // Depth counts toward the chain length only for volumes. For example, 512 x 128 has a largest
  // side of 512, which gives 10 levels.
  const UINT largest = std::max({width, height, volume ? depth : 1u});
  const UINT full = SignificantBits(largest);
  // Scratch always allows a chain. Otherwise the type's mip cap must be set, and a conditional
  // non-power-of-two device also needs every side to be a power of two.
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
    // Zero, or any count above the full chain (kDefault included), gives the full chain. Without
    // mipmaps the texture has exactly one level, whatever was asked.
    if (levels == 0 || levels > full) levels = full;
  } else {
    levels = 1;
  }

  *widthInOut = width;
  *heightInOut = height;
  *depthInOut = depth;
  *levelsInOut = levels;
  *formatInOut = format;
  return D3D_OK;
}

// Bytes of a texture as the device lays it out (rows on 4-byte boundaries); 0 for a format
// without a byte layout, UINT64_MAX when the sum does not fit.
uint64_t TextureBytes(D3DFORMAT format, D3DRESOURCETYPE type, UINT width, UINT height, UINT depth,
                      UINT levels, UINT faces) {
  // A format with no byte layout counts as 0 bytes, so the size check in MakeLoadPlan never
  // refuses it.
  if (GetFormatLayout(format).blockBytes == 0) return 0;
  // Far above any limit, and small enough that adding 32 levels of 6 faces cannot wrap.
  constexpr uint64_t kCeiling = uint64_t{1} << 56;
  uint64_t total = 0;
  // Walks at most 32 levels, halving each side but never below 1. A level that ComputeLevelSizes
  // cannot size makes the whole total UINT64_MAX.
  for (UINT l = 0; l < levels && l < 32; ++l) {
    const uint64_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
    const uint64_t d = type == D3DRTYPE_VOLUMETEXTURE ? std::max(1u, depth >> l) : 1;
    LevelSizes sizes;
    if (!ComputeLevelSizes(format, w, h, d, 4, kCeiling, &sizes)) return UINT64_MAX;
    total += sizes.bytes * faces;
  }
  return total;
}

// Cube textures take only the width as their edge, volumes take the depth, and 2-D textures ignore
// it. A success that still leaves no texture becomes E_FAIL, so on success *out is non-null.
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
                  const PALETTEENTRY* sourcePalette, BlitFilter filter, D3DCOLOR colorKey,
                  uint32_t quality) {
  HRESULT hr;
  // Volumes fill the level through its volume, with the image's slice pitch and region. Surfaces
  // need the region as a RECT. Face selects the cube face and is ignored for 2-D textures.
  if (type == D3DRTYPE_VOLUMETEXTURE) {
    ComRef<IDirect3DVolume8> volume;
    hr = static_cast<IDirect3DVolumeTexture8*>(texture)->GetVolumeLevel(level, volume.Put());
    if (FAILED(hr)) return hr;
    return FillVolumeFromMemory(
        volume.get(), destPalette, nullptr, image.bits, static_cast<D3DFORMAT>(image.format),
        image.rowPitch, image.slicePitch, sourcePalette, &image.region, filter, colorKey, quality);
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
                               &rect, filter, colorKey, quality);
}

// The fills' destination palette: the caller's copy of the plan's palette when it takes one.
const PALETTEENTRY* DestinationPalette(const LoadPlan& plan) {
  return plan.givesPalette ? plan.palette : nullptr;
}

}  // namespace

// Levels are counted along nextLevel from the head only, and faces along nextFace. The other
// faces' level chains are not counted.
ImageDescription DescribeImage(const LoadedImage& head) {
  ImageDescription d;
  d.width = head.width;
  d.height = head.height;
  d.depth = head.depth;
  d.format = head.format;
  d.resourceType = head.resourceType;
  d.levels = 1;
  for (const LoadedImage* l = head.nextLevel; l; l = l->nextLevel) ++d.levels;
  d.faces = 1;
  for (const LoadedImage* f = head.nextFace; f; f = f->nextFace) ++d.faces;
  d.palette = head.palette;
  return d;
}

DeviceTextureSupport AskDeviceSupport(IDirect3DDevice8* device, DWORD usage,
                                      uint32_t resourceType) {
  DeviceTextureSupport support;
  // Without a device, the support is returned exactly as constructed, and nothing is asked.
  if (!device) return support;
  if (usage == 0xFFFFFFFFu) usage = 0;
  // Rejections are the normal answer here.
  MuteDebugOutput(1);
  ComRef<IDirect3D8> d3d;
  D3DDISPLAYMODE mode{};
  // Answered only when all three calls succeed. The display mode's format then serves as the
  // adapter format for each format check.
  support.answered = SUCCEEDED(device->GetDirect3D(d3d.Put())) && d3d &&
                     SUCCEEDED(device->GetDeviceCaps(&support.caps)) &&
                     SUCCEEDED(device->GetDisplayMode(&mode));
  if (support.answered) {
    for (const FormatInfo& row : FormatTable()) {
      // Each table row is checked with the same usage and type; rows whose format is 0 are
      // skipped.
      if (row.format == 0) continue;
      if (SUCCEEDED(d3d->CheckDeviceFormat(
              support.caps.AdapterOrdinal, support.caps.DeviceType, mode.Format, usage,
              static_cast<D3DRESOURCETYPE>(resourceType), static_cast<D3DFORMAT>(row.format))))
        support.formats.Add(row.format);
    }
  }
  d3d.Reset();
  MuteDebugOutput(0);
  return support;
}

HRESULT MakeLoadPlan(const ImageDescription& image, const LoadRequest& request,
                     const DeviceTextureSupport& device, LoadPlan* planOut) {
  if (!planOut) return D3DERR_INVALIDCALL;
  LoadPlan& plan = *planOut;
  plan = LoadPlan{};
  BlitFilter filter = request.filter, mipFilter = request.mipFilter;
  // The filter reaches every level; a bad word is refused before anything is decided.
  if (filter != kDefault && !IsValidBlitFilter(filter)) return D3DERR_INVALIDCALL;
  // A default request type takes the file's type, which must then be a plain, volume or cube
  // texture.
  const uint32_t type =
      request.resourceType == kDefault ? image.resourceType : request.resourceType;
  if (!IsTextureType(type)) return D3DERR_INVALIDCALL;
  plan.resourceType = static_cast<D3DRESOURCETYPE>(type);
  if (type == D3DRTYPE_CUBETEXTURE) {
    // A cube needs exactly six faces in the file; anything else fails with E_FAIL rather than an
    // invalid-call error.
    if (image.faces != 6) return E_FAIL;
    plan.faces = 6;
  }

  UINT width = request.width, height = request.height, depth = request.depth;
  // A zero or default side in the request takes the file's side.
  if (width == 0 || width == kDefault) width = image.width;
  if (height == 0 || height == kDefault) height = image.height;
  if (depth == 0 || depth == kDefault) depth = image.depth;

  if (filter == kDefault) filter = kDefaultFilter;
  if (mipFilter == kDefault) mipFilter = kDefaultMipFilter;
  // Cube filters mirror on every axis, so each face is filtered against its own edges.
  if (type == D3DRTYPE_CUBETEXTURE) {
    filter |= kMirrorAll;
    mipFilter |= kMirrorAll;
  }
  plan.filter = filter;
  plan.mipFilter = mipFilter;
  plan.quality = request.quality;
  // Without resampling there is nothing for a filter to keep sharp, and point and box halve
  // level by level anyway: the chain is made by halving. Otherwise each level is resampled from
  // the picture itself, which keeps the filter's quality at every level.
  const bool byFiltering = (filter & 0xFF) == FilterNone || (mipFilter & 0xFF) == FilterPoint ||
                           (mipFilter & 0xFF) == FilterBox;

  D3DFORMAT format = request.format;
  if (format == D3DFMT_UNKNOWN) {
    format = static_cast<D3DFORMAT>(image.format);
    const FormatInfo& fileInfo = GetFormatInfo(format);
    // Applies only when the file's format is kept. A key on an alpha-less RGB, palette or
    // luminance format looks for the nearest format with an alpha bit. The result is then mapped
    // to an external format, and R8G8B8 widens to X8R8G8B8 outside scratch.
    if (request.colorKey != 0 &&
        (fileInfo.kind == Rgb || fileInfo.kind == Palette || fileInfo.kind == Luminance) &&
        fileInfo.channelBits[1] == 0) {
      // A keyed picture needs at least one alpha bit for its keyed pixels to vanish.
      FormatInfo keyed = fileInfo;
      keyed.format = 0;
      keyed.channelBits[1] = 1;
      const D3DFORMAT withAlpha = NearestFormatIn(FormatSet::All(), keyed);
      if (withAlpha != D3DFMT_UNKNOWN) format = withAlpha;
    }
    format = static_cast<D3DFORMAT>(NearestExternalFormat(format));
    if (request.pool != D3DPOOL_SCRATCH && format == D3DFMT_R8G8B8) format = D3DFMT_X8R8G8B8;
  }

  // Palette entries are red, green, blue, alpha; the key is 0xAARRGGBB.
  D3DCOLOR colorKey = request.colorKey;
  if (image.palette) {
    // For example, a key of 0xFF00FF00 matches the entry with red 0, green 0xFF, blue 0 and flags
    // 0xFF. A matching entry becomes all zeros, so it is transparent black.
    const PALETTEENTRY key{static_cast<BYTE>(colorKey >> 16), static_cast<BYTE>(colorKey >> 8),
                           static_cast<BYTE>(colorKey), static_cast<BYTE>(colorKey >> 24)};
    for (int i = 0; i < 256; ++i) {
      const PALETTEENTRY& e = image.palette[i];
      const bool keyed = e.peRed == key.peRed && e.peGreen == key.peGreen &&
                         e.peBlue == key.peBlue && e.peFlags == key.peFlags;
      plan.palette[i] = keyed ? PALETTEENTRY{0, 0, 0, 0} : e;
    }
    // The key now lives in the palette.
    colorKey = 0;
  } else {
    // Without a file palette, 256 opaque white entries fill the plan's palette, so the
    // translucency test below finds none.
    for (PALETTEENTRY& e : plan.palette) e = {0xFF, 0xFF, 0xFF, 0xFF};
  }
  plan.colorKey = colorKey;
  plan.givesPalette = request.wantsPalette;
  plan.paletteKnown = true;

  // When the caller takes no palette, palette formats become direct colour. A8P8 always gets
  // alpha, while P8 gets alpha only if some entry, keyed ones included, is not fully opaque.
  if (!request.wantsPalette) {
    if (format == D3DFMT_A8P8) {
      format = D3DFMT_A8R8G8B8;
    } else if (format == D3DFMT_P8) {
      const bool translucent = std::any_of(std::begin(plan.palette), std::end(plan.palette),
                                           [](const PALETTEENTRY& e) { return e.peFlags != 0xFF; });
      format = translucent ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    }
  }

  // Default-pool textures that are not dynamic are filled through a system-memory twin and
  // uploaded at the end.
  plan.staged = request.pool == D3DPOOL_DEFAULT && !(request.usage & D3DUSAGE_DYNAMIC);

  UINT levels = request.mipLevels;
  // Settle may still change the sides, level count and format, and the plan records the settled
  // values.
  const HRESULT hr = Settle(device, request.usage, &width, &height, &depth, &levels, &format,
                            request.pool, plan.resourceType, request.wholeBlocks);
  if (FAILED(hr)) return hr;
  plan.width = width;
  plan.height = height;
  plan.depth = depth;
  plan.levels = levels;
  plan.format = format;
  plan.usage = request.usage;
  plan.pool = request.pool;
  // The file supplies at most its own level count. How the remaining levels are made depends on
  // byFiltering: halving gives kFilteredChain, otherwise kResampled.
  plan.fileLevels = std::min(levels, image.levels);
  if (plan.fileLevels < levels)
    plan.missing = byFiltering ? MissingLevels::kFilteredChain : MissingLevels::kResampled;
  // Only a single-face, single-level 2-D file with no palette and no key qualifies. It must also
  // target a block-compressed format at the file's own size, without staging. Any resizing by
  // Settle rules it out.
  plan.rowsInBands = type == D3DRTYPE_TEXTURE && image.faces == 1 && image.levels == 1 &&
                     !image.palette && image.format != D3DFMT_P8 && image.format != D3DFMT_A8P8 &&
                     request.colorKey == 0 && IsBlockCompressedFormat(format) &&
                     width == image.width && height == image.height && !plan.staged;
  plan.textureBytes =
      TextureBytes(format, plan.resourceType, width, height, depth, levels, plan.faces);
  // Sizes that TextureBytes marked as not fitting (UINT64_MAX) are refused here as well, unless
  // the limit is UINT64_MAX itself.
  if (plan.textureBytes > request.maxTextureBytes) return E_OUTOFMEMORY;
  return D3D_OK;
}

HRESULT MakeMissingLevels(const LoadPlan& plan, const LoadedImage& head,
                          IDirect3DBaseTexture8* target) {
  // The level count comes from the texture itself, not from the plan.
  if (!target || plan.fileLevels == 0) return D3DERR_INVALIDCALL;
  const UINT textureLevels = target->GetLevelCount();
  if (plan.missing == MissingLevels::kResampled) {
    // For each face, walks to the last file image that filled a level and fills every later level
    // from it. For example, with fileLevels 1 and 9 texture levels, levels 1 to 8 all come from
    // the top image.
    const LoadedImage* faceImage = &head;
    for (UINT face = 0; face < plan.faces && faceImage; ++face, faceImage = faceImage->nextFace) {
      // The face's smallest image among those that filled its levels.
      const LoadedImage* last = faceImage;
      UINT filled = 1;
      for (; filled < plan.fileLevels && filled < textureLevels && last->nextLevel; ++filled)
        last = last->nextLevel;
      for (UINT l = filled; l < textureLevels; ++l) {
        const HRESULT hr =
            FillLevel(target, plan.resourceType, face, l, *last, DestinationPalette(plan),
                      plan.palette, plan.filter, plan.colorKey, plan.quality);
        if (FAILED(hr)) return hr;
      }
    }
  } else if (plan.missing == MissingLevels::kFilteredChain && plan.fileLevels < textureLevels) {
    // Filters the chain from the last filled level, fileLevels - 1, and only when the texture has
    // more levels than the file filled.
    return FilterTextureLevels(target, plan.palette, plan.fileLevels - 1, plan.mipFilter,
                               plan.quality);
  }
  return D3D_OK;
}

HRESULT CarryOutLoadPlan(IDirect3DDevice8* device, const LoadPlan& plan, const LoadedImage& head,
                         IDirect3DBaseTexture8** textureOut) {
  // A plan without file levels, or a head without pixels, is refused before any texture is
  // created.
  if (!device || !textureOut || !head.bits || plan.fileLevels == 0) return D3DERR_INVALIDCALL;
  ComRef<IDirect3DBaseTexture8> texture;
  HRESULT hr = CreateTextureOfType(device, plan.resourceType, plan.width, plan.height, plan.depth,
                                   plan.levels, plan.usage, plan.format, plan.pool, texture.Put());
  if (FAILED(hr)) return hr;
  ComRef<IDirect3DBaseTexture8> twin;
  // The twin has the same shape and format in system memory with usage 0, and every fill goes into
  // it.
  if (plan.staged) {
    hr = CreateTextureOfType(device, plan.resourceType, plan.width, plan.height, plan.depth,
                             plan.levels, 0, plan.format, D3DPOOL_SYSTEMMEM, twin.Put());
    if (FAILED(hr)) return hr;
  }
  IDirect3DBaseTexture8* target = plan.staged ? twin.get() : texture.get();
  const UINT textureLevels = target->GetLevelCount();

  const LoadedImage* faceImage = &head;
  // Faces follow nextFace and levels follow nextLevel. Each is bounded by the texture's levels and
  // the plan's file levels, and stops early if the chain runs out.
  for (UINT face = 0; face < plan.faces && faceImage; ++face, faceImage = faceImage->nextFace) {
    const LoadedImage* image = faceImage;
    for (UINT l = 0; l < textureLevels && l < plan.fileLevels && image;
         ++l, image = image->nextLevel) {
      hr = FillLevel(target, plan.resourceType, face, l, *image, DestinationPalette(plan),
                     plan.palette, plan.filter, plan.colorKey, plan.quality);
      if (FAILED(hr)) return hr;
    }
  }
  hr = MakeMissingLevels(plan, head, target);
  if (FAILED(hr)) return hr;

  if (plan.staged) {
    // Copies the filled twin into the default-pool texture; this only happens after every level
    // has been filled.
    hr = device->UpdateTexture(twin.get(), texture.get());
    if (FAILED(hr)) return hr;
  }

  *textureOut = texture.Detach();
  return D3D_OK;
}

HRESULT SettleTextureParameters(IDirect3DDevice8* device, DWORD usage, UINT* widthInOut,
                                UINT* heightInOut, UINT* depthInOut, UINT* levelsInOut,
                                D3DFORMAT* formatInOut, D3DPOOL pool,
                                D3DRESOURCETYPE resourceType) {
  // A null pointer stands for a default value, and it is not written back. A default level count
  // gives the full chain whenever mipmaps are allowed.
  if (!device) return D3DERR_INVALIDCALL;
  UINT width = widthInOut ? *widthInOut : kDefault;
  UINT height = heightInOut ? *heightInOut : kDefault;
  UINT depth = depthInOut ? *depthInOut : kDefault;
  UINT levels = levelsInOut ? *levelsInOut : kDefault;
  D3DFORMAT format = formatInOut ? *formatInOut : D3DFMT_UNKNOWN;
  const HRESULT hr = Settle(AskDeviceSupport(device, usage, resourceType), usage, &width, &height,
                            &depth, &levels, &format, pool, resourceType);
  if (FAILED(hr)) return hr;
  if (widthInOut) *widthInOut = width;
  if (heightInOut) *heightInOut = height;
  if (depthInOut) *depthInOut = depth;
  if (levelsInOut) *levelsInOut = levels;
  if (formatInOut) *formatInOut = format;
  return D3D_OK;
}

}  // namespace vellomir
