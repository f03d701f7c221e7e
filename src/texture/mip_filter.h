// Making the lower mip levels of a texture from one of its levels.
#pragma once

#include "blit/blit_filter.h"
#include "pixel/image_desc.h"
#include "platform/api/d3d8.h"

namespace vellomir {

// Fills every level below `sourceLevel` (0xFFFFFFFF: 0) of a texture, cube texture (each face
// from its own levels) or volume texture. FilterPoint and FilterBox halve level by level; every
// other filter resamples each level straight from the source level. A filter of 0xFFFFFFFF is
// FilterBox when all dimensions of level 0 are powers of two, else FilterTriangle |
// FilterDither; cube faces always clamp at their edges. `palette` (256 entries or null) serves
// as source and destination palette. D3D_OK, D3DERR_INVALIDCALL for a null texture, another
// resource type or a source level past the last, else the first failure (levels filled before
// it stay filled). Block-compressed levels are written with the encoder of `quality`
// (EncodeQuality), the exact one unless asked.
HRESULT FilterTextureLevels(IDirect3DBaseTexture8* texture, const PALETTEENTRY* palette,
                            UINT sourceLevel, BlitFilter filter, uint32_t quality = EncodeExact);

}  // namespace vellomir
