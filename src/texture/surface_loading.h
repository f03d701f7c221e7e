// Writing pixels into one level of a device texture: from memory, or from another surface or
// volume, converting, resampling and colour-keying through the blitter.
//
// Threads: a device and everything made on it are used by one thread at a time; fills on
// different devices may run at once.
#pragma once

#include "blit/blit_filter.h"
#include "pixel/image_desc.h"
#include "platform/api/d3d8.h"

namespace vellomir {

// A filter of 0xFFFFFFFF asks for FilterTriangle | FilterDither; a colour key of 0 means none.
// Rectangles and boxes are whole-resource when null, except the source rectangle or box of the
// "FromMemory" operations, which is required. Source pixels point at pixel (0, 0) of the image,
// not at the rectangle. `quality` (EncodeQuality) is the encoder a block-compressed destination
// is written with; the default is the exact one.
HRESULT FillSurfaceFromMemory(IDirect3DSurface8* destination, const PALETTEENTRY* destPalette,
                              const RECT* destRect, const void* sourceBits, D3DFORMAT sourceFormat,
                              UINT sourceRowPitch, const PALETTEENTRY* sourcePalette,
                              const RECT* sourceRect, BlitFilter filter, D3DCOLOR colorKey,
                              uint32_t quality = EncodeExact);

HRESULT FillVolumeFromMemory(IDirect3DVolume8* destination, const PALETTEENTRY* destPalette,
                             const D3DBOX* destBox, const void* sourceBits, D3DFORMAT sourceFormat,
                             UINT sourceRowPitch, UINT sourceSlicePitch,
                             const PALETTEENTRY* sourcePalette, const D3DBOX* sourceBox,
                             BlitFilter filter, D3DCOLOR colorKey, uint32_t quality = EncodeExact);

// Takes the device's own copy when it is exact (no box filter, no colour key, same palettes,
// same size), else locks the source and fills from its memory.
HRESULT FillSurfaceFromSurface(IDirect3DSurface8* destination, const PALETTEENTRY* destPalette,
                               const RECT* destRect, IDirect3DSurface8* source,
                               const PALETTEENTRY* sourcePalette, const RECT* sourceRect,
                               BlitFilter filter, D3DCOLOR colorKey,
                               uint32_t quality = EncodeExact);

HRESULT FillVolumeFromVolume(IDirect3DVolume8* destination, const PALETTEENTRY* destPalette,
                             const D3DBOX* destBox, IDirect3DVolume8* source,
                             const PALETTEENTRY* sourcePalette, const D3DBOX* sourceBox,
                             BlitFilter filter, D3DCOLOR colorKey, uint32_t quality = EncodeExact);

}  // namespace vellomir
