// Loading a decoded image into a device texture, in two halves: MakeLoadPlan decides everything
// (size, levels, format, pool, staging, filters, where each level comes from, the texture's
// bytes) from plain data and touches no device; CarryOutLoadPlan creates and fills the texture.
// LoadTextureFromImage is the two together. Tools that do part of the work themselves (vmtex
// encodes level 0 in bands on several threads) ask the plan instead of repeating its rules.
//
// Both halves may run on several threads at once for different images and devices.
#pragma once

#include <cstdint>

#include "base/memory_limits.h"
#include "blit/blit_filter.h"
#include "pixel/image_desc.h"
#include "platform/api/d3d8.h"
#include "texture/closest_format.h"
#include "texture/loaded_image.h"

namespace vellomir {

// What a reader produced, as far as the loader's choices go.
struct ImageDescription {
  uint32_t width = 0, height = 0, depth = 0;  // of the first image
  uint32_t format = 0;                        // of the first image
  uint32_t resourceType = D3DRTYPE_TEXTURE;   // D3DRTYPE_TEXTURE, _VOLUMETEXTURE or _CUBETEXTURE
  uint32_t levels = 1;                        // images down the first face
  uint32_t faces = 1;                         // first images across the faces
  const PALETTEENTRY* palette = nullptr;      // 256 entries, for palettized pictures only
};

// The description of a decoded comb (its palette pointer points into `head`).
ImageDescription DescribeImage(const LoadedImage& head);

// The loader's arguments. 0xFFFFFFFF (and 0 for sizes) asks for the image's value or the
// default, as LoadTextureFromFileWorker documents.
struct LoadRequest {
  UINT width = 0xFFFFFFFFu, height = 0xFFFFFFFFu, depth = 0xFFFFFFFFu;
  UINT mipLevels = 0xFFFFFFFFu;  // 0 and 0xFFFFFFFF: the full chain
  DWORD usage = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;  // 0: chosen from the image
  D3DPOOL pool = D3DPOOL_MANAGED;
  BlitFilter filter = 0xFFFFFFFFu;
  BlitFilter mipFilter = 0xFFFFFFFFu;
  D3DCOLOR colorKey = 0;
  // The caller takes the (keyed) palette; palettized formats then stay palettized.
  bool wantsPalette = false;
  uint32_t resourceType = 0xFFFFFFFFu;  // 0xFFFFFFFF: the image's
  // Largest texture the plan may ask for, all levels and faces (the loaders pass
  // GetMemoryLimits().maxTextureBytes).
  uint64_t maxTextureBytes = kDefaultMemoryLimits.maxTextureBytes;
  // DXT textures are made a whole number of 4x4 blocks wide and high (37 x 19 becomes 40 x 20).
  // False keeps the settled size: the blocks at the right and bottom edges then hold fewer
  // texels, as files of that format store them.
  bool wholeBlocks = true;
  // EncodeQuality of every fill and filtered level written in a block-compressed format.
  uint32_t quality = EncodeExact;
};

// What a device offers for one usage and resource type.
struct DeviceTextureSupport {
  bool answered = false;  // false: the device could not be asked; only the scratch pool loads
  D3DCAPS8 caps{};
  FormatSet formats;  // formats CheckDeviceFormat accepts on the current display format
};

// Asks `device` (not null) about `usage` (0xFFFFFFFF counts as 0) and `resourceType`.
DeviceTextureSupport AskDeviceSupport(IDirect3DDevice8* device, DWORD usage, uint32_t resourceType);

// How the levels below those the file provides are made.
enum class MissingLevels : uint32_t {
  kNone,           // the file provides every level of the texture
  kFilteredChain,  // FilterTextureLevels with the mip filter from the last level of the file
  kResampled,      // each straight from the file's smallest image with the (level 0) filter
};

struct LoadPlan {
  D3DRESOURCETYPE resourceType = D3DRTYPE_TEXTURE;
  UINT width = 0, height = 0, depth = 1;  // level 0 of the texture
  UINT levels = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  DWORD usage = 0;  // as the caller gave it, for creation
  D3DPOOL pool = D3DPOOL_MANAGED;
  // A default-pool texture that is not dynamic cannot be locked: its levels are filled in a
  // system-memory twin (usage 0) and sent over with UpdateTexture.
  bool staged = false;
  BlitFilter filter = 0;           // fills level by level from the file's images
  BlitFilter mipFilter = 0;        // makes the filtered chain
  uint32_t quality = EncodeExact;  // the request's, for block-compressed levels
  UINT faces = 1;                  // 6 for a cube
  UINT fileLevels = 0;  // levels [0, fileLevels) of each face come from the file's images
  MissingLevels missing = MissingLevels::kNone;
  // Level 0 is the first image row for row (same size, no key, no palette, one image) in a
  // block-compressed format, and nothing is staged: bands of whole block rows can be encoded
  // independently, each with its own rows as the region, and give the bytes of one fill.
  bool rowsInBands = false;
  D3DCOLOR colorKey = 0;        // the key of every fill (0 once it lives in the palette)
  bool givesPalette = false;    // the caller receives `palette`
  bool paletteKnown = false;    // `palette` is made (also on a failure after that step)
  PALETTEENTRY palette[256]{};  // source palette of every fill, keyed entries transparent black
  // Bytes of the texture as the device stores it: every level of every face or slice, rows on
  // 4-byte boundaries, block formats by whole blocks; 0 when the format has no byte layout,
  // UINT64_MAX when the sum does not fit.
  uint64_t textureBytes = 0;
};

// Decides a load. D3D_OK with the whole plan; D3DERR_INVALIDCALL for a bad filter, usage, pool
// or resource type; E_FAIL when a cube is asked of an image without six faces;
// D3DERR_NOTAVAILABLE when the device offers no fitting format; E_OUTOFMEMORY, with every field
// of the plan decided, when textureBytes exceeds request.maxTextureBytes.
HRESULT MakeLoadPlan(const ImageDescription& image, const LoadRequest& request,
                     const DeviceTextureSupport& device, LoadPlan* plan);

// Creates the plan's texture (and twin) on `device` and fills it from `head`, the comb the plan
// was made for; the texture is written to *texture only on success. Failures are the device's,
// the fills' or the filter's results.
HRESULT CarryOutLoadPlan(IDirect3DDevice8* device, const LoadPlan& plan, const LoadedImage& head,
                         IDirect3DBaseTexture8** texture);

// The part of CarryOutLoadPlan that makes the levels the file lacks, for a caller that filled
// levels [0, plan.fileLevels) of every face of `target` itself.
HRESULT MakeMissingLevels(const LoadPlan& plan, const LoadedImage& head,
                          IDirect3DBaseTexture8* target);

}  // namespace vellomir
