// A whole image file turned into a device texture of the right size, level count and format.
// Width, height, depth, mip levels, filter, mip filter and resource type of 0xFFFFFFFF ask for
// the file's value or the default; a format of 0 asks for one chosen from the file. The texture
// out-pointer is written only on success. A texture whose bytes (every level, face and slice)
// would exceed GetMemoryLimits().maxTextureBytes is refused with E_OUTOFMEMORY before anything
// is created. The decisions are MakeLoadPlan's (texture/load_plan.h).
#pragma once

#include "blit/blit_filter.h"
#include "platform/api/d3d8.h"
#include "texture/loaded_image.h"

namespace vellomir {

HRESULT LoadTextureFromFile(IDirect3DDevice8* device, LPCSTR fileName, UINT width, UINT height,
                            UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            BlitFilter filter, BlitFilter mipFilter, D3DCOLOR colorKey,
                            ImageInfo* sourceInfo, PALETTEENTRY* palette,
                            IDirect3DTexture8** texture);

HRESULT LoadTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                    UINT width, UINT height, UINT mipLevels, DWORD usage,
                                    D3DFORMAT format, D3DPOOL pool, BlitFilter filter,
                                    BlitFilter mipFilter, D3DCOLOR colorKey, ImageInfo* sourceInfo,
                                    PALETTEENTRY* palette, IDirect3DTexture8** texture);

// The common worker: any of the three texture kinds (resource type 3, 4 or 5); the texture comes
// back as its base interface.
HRESULT LoadTextureFromFileWorker(IDirect3DDevice8* device, const void* data, UINT size, UINT width,
                                  UINT height, UINT depth, UINT mipLevels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, BlitFilter filter,
                                  BlitFilter mipFilter, D3DCOLOR colorKey, ImageInfo* sourceInfo,
                                  PALETTEENTRY* palette, D3DRESOURCETYPE resourceType,
                                  IDirect3DBaseTexture8** texture);

// The worker's steps after the file is read: `head` is the comb ReadImageFile made (it must
// outlive the call). A resource type of 0xFFFFFFFF takes the image's. For callers that read the
// file themselves, for instance to look at it first, so that it is decoded only once.
HRESULT LoadTextureFromImage(IDirect3DDevice8* device, const LoadedImage& head, UINT width,
                             UINT height, UINT depth, UINT mipLevels, DWORD usage, D3DFORMAT format,
                             D3DPOOL pool, BlitFilter filter, BlitFilter mipFilter,
                             D3DCOLOR colorKey, PALETTEENTRY* palette, D3DRESOURCETYPE resourceType,
                             IDirect3DBaseTexture8** texture);

// Brings the wished size, level count and format in line with what the device can create.
// Every pointer may be null (then it counts as 0xFFFFFFFF, or format 0, and nothing is written
// back). Returns D3D_OK, D3DERR_INVALIDCALL or D3DERR_NOTAVAILABLE.
HRESULT SettleTextureParameters(IDirect3DDevice8* device, DWORD usage, UINT* width, UINT* height,
                                UINT* depth, UINT* mipLevels, D3DFORMAT* format, D3DPOOL pool,
                                D3DRESOURCETYPE resourceType);

}  // namespace vellomir
