/*
 * Loads a texture from an image file, either already in memory or opened by name.
 * LoadTextureFromFile maps the file and passes its view to LoadTextureFromFileInMemory, which
 * calls the worker with depth 1 and the plain texture type. The worker checks its arguments,
 * decodes the file with ReadImageFile and passes the decoded image to LoadTextureFromImage. That
 * function packs the caller's wishes into a LoadRequest, has MakeLoadPlan weigh them against the
 * image and the device's support, and lets CarryOutLoadPlan create and fill the texture.
 */
#include "texture/texture_from_file.h"

#include <cstring>

#include "base/memory_limits.h"
#include "texture/load_plan.h"
#include "texture/mapped_file.h"

namespace vellomir {
namespace {

// The sentinel meaning "take the resource type the file describes"; it passes the check on
// resourceType and is resolved to the image's type before the device is asked about support.
constexpr D3DRESOURCETYPE kFileResourceType = static_cast<D3DRESOURCETYPE>(0xFFFFFFFFu);

}  // namespace

HRESULT LoadTextureFromFileWorker(IDirect3DDevice8* device, const void* data, UINT size, UINT width,
                                  UINT height, UINT depth, UINT mipLevels, DWORD usage,
                                  D3DFORMAT format, D3DPOOL pool, BlitFilter filter,
                                  BlitFilter mipFilter, D3DCOLOR colorKey, ImageInfo* sourceInfo,
                                  PALETTEENTRY* palette, D3DRESOURCETYPE resourceType,
                                  IDirect3DBaseTexture8** textureOut) {
  // The size check also stops ReadImageFile from being handed an empty buffer.
  if (!device || !data || !textureOut || size == 0) return D3DERR_INVALIDCALL;
  // The filter reaches every level; refusing a bad word here spares reading the file first.
  if (filter != 0xFFFFFFFFu && !IsValidBlitFilter(filter)) return D3DERR_INVALIDCALL;
  // Only the sentinel and the three texture kinds get through; any other type fails before the
  // file is decoded.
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
  // A null head.bits means there is no decoded pixel data, which matters for callers that read the
  // file themselves and call this directly.
  if (!device || !textureOut || !head.bits) return D3DERR_INVALIDCALL;
  // The memory limit is read fresh on each load. wantsPalette only records whether the caller gave
  // a palette pointer.
  const LoadRequest request{.width = width,
                            .height = height,
                            .depth = depth,
                            .mipLevels = mipLevels,
                            .usage = usage,
                            .format = format,
                            .pool = pool,
                            .filter = filter,
                            .mipFilter = mipFilter,
                            .colorKey = colorKey,
                            .wantsPalette = palette != nullptr,
                            .resourceType = resourceType,
                            .maxTextureBytes = GetMemoryLimits().maxTextureBytes};
  // With the sentinel, the device is asked about the image's own kind, so a cube-map file is
  // checked against cube-texture support.
  const uint32_t type = resourceType == kFileResourceType ? head.resourceType : resourceType;
  LoadPlan plan;
  const HRESULT hr =
      MakeLoadPlan(DescribeImage(head), request, AskDeviceSupport(device, usage, type), &plan);
  // The caller's palette is written once it is known, even when a later decision fails.
  if (palette && plan.paletteKnown) std::memcpy(palette, plan.palette, sizeof(plan.palette));
  // A failed plan returns before anything is created, so textureOut is left unwritten.
  if (FAILED(hr)) return hr;
  return CarryOutLoadPlan(device, plan, head, textureOut);
}

HRESULT LoadTextureFromFileInMemory(IDirect3DDevice8* device, const void* data, UINT size,
                                    UINT width, UINT height, UINT mipLevels, DWORD usage,
                                    D3DFORMAT format, D3DPOOL pool, BlitFilter filter,
                                    BlitFilter mipFilter, D3DCOLOR colorKey, ImageInfo* sourceInfo,
                                    PALETTEENTRY* palette, IDirect3DTexture8** texture) {
  // Checked here because only the local base pointer is handed to the worker.
  if (!texture) return D3DERR_INVALIDCALL;
  IDirect3DBaseTexture8* base = nullptr;
  const HRESULT hr = LoadTextureFromFileWorker(device, data, size, width, height, 1, mipLevels,
                                               usage, format, pool, filter, mipFilter, colorKey,
                                               sourceInfo, palette, D3DRTYPE_TEXTURE, &base);
  // The worker was asked for D3DRTYPE_TEXTURE, and this cast relies on that. On failure *texture
  // is not touched.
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
  // The second argument is FALSE.
  HRESULT hr = file.Open(fileName, FALSE);
  if (FAILED(hr)) return hr;
  hr = LoadTextureFromFileInMemory(device, file.view, file.size, width, height, mipLevels, usage,
                                   format, pool, filter, mipFilter, colorKey, sourceInfo, palette,
                                   texture);
  // The mapping must stay open until the load has returned, because a reader can leave the image's
  // bits pointing straight into the file data, as the TGA reader does for plain top-left images.
  file.Close();
  return hr;
}

}  // namespace vellomir
