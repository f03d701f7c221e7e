/*
 * Fills the lower mip levels of a 2-D, cube or volume texture from one chosen level.
 * FilterTextureLevels checks the resource type, picks a filter from level 0's size when asked to,
 * then hands each face to FilterFace. FilterFace fetches levels through a getter lambda and writes
 * each one through a fill lambda. Point and box filters chain, each level made from the one just
 * written; other filters resample every level from the source level.
 */
#include "texture/mip_filter.h"

#include "texture/com_ref.h"
#include "texture/surface_loading.h"

namespace vellomir {
namespace {

// Zero is excluded; v & (v - 1) clears the lowest set bit, so 8 & 7 gives 0 while 6 & 5 gives 4.
bool IsPowerOfTwo(UINT v) { return v != 0 && (v & (v - 1)) == 0; }

// Level `level` of face `face` as a surface (2-D and cube textures).
HRESULT GetSurface(IDirect3DBaseTexture8* texture, D3DRESOURCETYPE type, UINT face, UINT level,
                   IDirect3DSurface8** out) {
  // The face index 0..5 is cast straight to D3DCUBEMAP_FACES, whose six faces take the values 0 to
  // 5.
  if (type == D3DRTYPE_CUBETEXTURE)
    return static_cast<IDirect3DCubeTexture8*>(texture)->GetCubeMapSurface(
        static_cast<D3DCUBEMAP_FACES>(face), level, out);
  return static_cast<IDirect3DTexture8*>(texture)->GetSurfaceLevel(level, out);
}

// Runs the chain or the direct strategy down one face. Level and Fill are the resource's own
// getter and fill.
template <class Resource, class GetLevel, class Fill>
HRESULT FilterFace(UINT sourceLevel, UINT levels, bool chain, GetLevel getLevel, Fill fill) {
  ComRef<Resource> source;
  HRESULT hr = getLevel(sourceLevel, source.Put());
  if (FAILED(hr)) return hr;
  // Without chaining, source stays at sourceLevel: with sourceLevel 0 and 5 levels, levels 1 to 4
  // are each made from level 0.
  for (UINT l = sourceLevel + 1; l < levels; ++l) {
    ComRef<Resource> target;
    hr = getLevel(l, target.Put());
    if (FAILED(hr)) return hr;
    hr = fill(target.get(), source.get());
    if (FAILED(hr)) return hr;
    // Chain: each level is made from the one just filled.
    if (chain) {
      // The old source's reference is dropped before source takes over target's, so nothing is
      // held twice.
      source.Reset();
      *source.Put() = target.Detach();
    }
  }
  return D3D_OK;
}

}  // namespace

HRESULT FilterTextureLevels(IDirect3DBaseTexture8* texture, const PALETTEENTRY* palette,
                            UINT sourceLevel, BlitFilter filter, uint32_t quality) {
  if (!texture) return D3DERR_INVALIDCALL;
  const D3DRESOURCETYPE type = texture->GetType();
  if (type != D3DRTYPE_TEXTURE && type != D3DRTYPE_VOLUMETEXTURE && type != D3DRTYPE_CUBETEXTURE)
    return D3DERR_INVALIDCALL;

  if (filter == 0xFFFFFFFFu) {
    bool pow2 = false;
    HRESULT hr;
    if (type == D3DRTYPE_VOLUMETEXTURE) {
      D3DVOLUME_DESC vd{};
      hr = static_cast<IDirect3DVolumeTexture8*>(texture)->GetLevelDesc(0, &vd);
      pow2 = IsPowerOfTwo(vd.Width) && IsPowerOfTwo(vd.Height) && IsPowerOfTwo(vd.Depth);
    } else {
      D3DSURFACE_DESC sd{};
      hr = type == D3DRTYPE_CUBETEXTURE
               ? static_cast<IDirect3DCubeTexture8*>(texture)->GetLevelDesc(0, &sd)
               : static_cast<IDirect3DTexture8*>(texture)->GetLevelDesc(0, &sd);
      pow2 = IsPowerOfTwo(sd.Width) && IsPowerOfTwo(sd.Height);
    }
    if (FAILED(hr)) return hr;
    // For example, 256x128 gets FilterBox, while 300x200 gets FilterTriangle | FilterDither.
    filter = pow2 ? FilterBox : (FilterTriangle | FilterDither);
  }
  // A cube face's edge is not continued by its opposite edge.
  if (type == D3DRTYPE_CUBETEXTURE) filter |= FilterMirrorU | FilterMirrorV | FilterMirrorW;

  const UINT levels = texture->GetLevelCount();
  if (sourceLevel == 0xFFFFFFFFu) sourceLevel = 0;
  // The last level itself is accepted and simply fills nothing.
  if (sourceLevel >= levels) return D3DERR_INVALIDCALL;

  const UINT faces = type == D3DRTYPE_CUBETEXTURE ? 6 : 1;
  // Only the low byte is compared, so flags combined with the filter do not change the strategy.
  const bool chain = (filter & 0xFF) == FilterPoint || (filter & 0xFF) == FilterBox;

  for (UINT face = 0; face < faces; ++face) {
    HRESULT hr;
    if (type == D3DRTYPE_VOLUMETEXTURE) {
      auto* volumes = static_cast<IDirect3DVolumeTexture8*>(texture);
      hr = FilterFace<IDirect3DVolume8>(
          sourceLevel, levels, chain,
          [&](UINT l, IDirect3DVolume8** out) { return volumes->GetVolumeLevel(l, out); },
          [&](IDirect3DVolume8* target, IDirect3DVolume8* source) {
            // The one palette serves as both the source and the destination palette.
            return FillVolumeFromVolume(target, palette, nullptr, source, palette, nullptr, filter,
                                        0, quality);
          });
    } else {
      hr = FilterFace<IDirect3DSurface8>(
          sourceLevel, levels, chain,
          [&](UINT l, IDirect3DSurface8** out) { return GetSurface(texture, type, face, l, out); },
          [&](IDirect3DSurface8* target, IDirect3DSurface8* source) {
            return FillSurfaceFromSurface(target, palette, nullptr, source, palette, nullptr,
                                          filter, 0, quality);
          });
    }
    // Faces and levels filled before a failure keep their new contents.
    if (FAILED(hr)) return hr;
  }
  return D3D_OK;
}

}  // namespace vellomir
