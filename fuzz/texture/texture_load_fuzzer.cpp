// Loads arbitrary bytes as a device texture the way a program would: the first kHeaderBytes
// bytes of the input choose the loader's arguments, the rest is the file. A texture that loads
// has every level of it read back, so a level that is smaller than its description says shows
// up as an out-of-bounds read, and may not exceed the loaders' texture limit; a failed load
// must leave the caller's out-pointer alone.
//
// Header (little-endian):
//   0     destination format: 0 asks for the file's, n picks entry (n - 1) mod count of the
//         formats the device creates textures in
//   1-2   width; 3-4 height: 0xFFFF asks for the file's (0xFFFFFFFF), other values are taken
//         modulo 4096 (0 is the other way to ask for the file's)
//   5     mip levels: 0xFF is 0xFFFFFFFF, other values as they are (0: the full chain)
//   6     pool in bits 0-1; bit 2 adds D3DUSAGE_DYNAMIC; bit 3 passes a palette, bit 4 an
//         ImageInfo to be filled
//   7, 8  filter, mip filter: kind in bits 0-2 (0: the default 0xFFFFFFFF; 6 and 7 are the
//         invalid kinds 0 and 6), bits 3-6 add FilterMirrorU, V, W and FilterDither
//   9-12  colour key (ARGB)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/memory_limits.h"
#include "d3d8/testing.h"
#include "fuzz_limits.h"
#include "pixel/format_layout.h"
#include "platform/api/d3d8.h"
#include "texture/testing.h"
#include "texture/texture_from_file.h"
#include "texture_formats.h"

namespace {

constexpr size_t kHeaderBytes = 13;

IDirect3DDevice8* g_device = nullptr;
std::vector<D3DFORMAT> g_formats;  // what CreateTexture takes on this device

uint32_t Read16(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8; }

UINT Dimension(uint32_t code) { return code == 0xFFFF ? 0xFFFFFFFFu : code & 0xFFF; }

vellomir::BlitFilter Filter(uint8_t code) {
  static constexpr vellomir::BlitFilter kKinds[8] = {0xFFFFFFFFu,
                                                     vellomir::FilterNone,
                                                     vellomir::FilterPoint,
                                                     vellomir::FilterLinear,
                                                     vellomir::FilterTriangle,
                                                     vellomir::FilterBox,
                                                     0,
                                                     6};
  const vellomir::BlitFilter kind = kKinds[code & 7];
  if (kind == 0xFFFFFFFFu) return kind;
  vellomir::BlitFilter filter = kind;
  if (code & 0x08) filter |= vellomir::FilterMirrorU;
  if (code & 0x10) filter |= vellomir::FilterMirrorV;
  if (code & 0x20) filter |= vellomir::FilterMirrorW;
  if (code & 0x40) filter |= vellomir::FilterDither;
  return filter;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "texture load: %s\n", what);
  std::abort();
}

// Reads every row of a locked level: the first and last byte of each row and every 61st.
void TouchRows(const D3DLOCKED_RECT& locked, const D3DSURFACE_DESC& desc) {
  const vellomir::FormatLayout layout = vellomir::GetFormatLayout(desc.Format);
  if (!layout.blockBytes) return;
  const uint64_t rowBytes =
      uint64_t{(desc.Width + layout.blockWidth - 1) / layout.blockWidth} * layout.blockBytes;
  const uint64_t rows = (desc.Height + layout.blockHeight - 1) / layout.blockHeight;
  [[maybe_unused]] volatile uint8_t sink = 0;
  for (uint64_t y = 0; y < rows; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch;
    for (uint64_t x = 0; x < rowBytes; x += 61) sink = sink + row[x];
    sink = sink + row[rowBytes - 1];
  }
}

// Bytes of a level as the device stores it: whole blocks, rows without padding.
uint64_t LevelBytes(const D3DSURFACE_DESC& desc) {
  const vellomir::FormatLayout layout = vellomir::GetFormatLayout(desc.Format);
  return uint64_t{(desc.Width + layout.blockWidth - 1) / layout.blockWidth} * layout.blockBytes *
         ((desc.Height + layout.blockHeight - 1) / layout.blockHeight);
}

// Locks level `level` for reading; a default-pool level that cannot be locked is read through
// a system-memory copy. Returns the level's bytes.
uint64_t ReadLevel(IDirect3DTexture8* texture, UINT level) {
  D3DSURFACE_DESC desc{};
  if (texture->GetLevelDesc(level, &desc) != D3D_OK) Fail("a level without a description");
  const uint64_t bytes = LevelBytes(desc);
  D3DLOCKED_RECT locked{};
  if (texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    TouchRows(locked, desc);
    texture->UnlockRect(level);
    return bytes;
  }
  if (desc.Pool != D3DPOOL_DEFAULT) Fail("a level that cannot be locked");
  IDirect3DSurface8* surface = nullptr;
  IDirect3DSurface8* copy = nullptr;
  if (texture->GetSurfaceLevel(level, &surface) != D3D_OK) Fail("a level without a surface");
  if (g_device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &copy) == D3D_OK) {
    if (g_device->CopyRects(surface, nullptr, 0, copy, nullptr) == D3D_OK &&
        copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      TouchRows(locked, desc);
      copy->UnlockRect();
    }
    copy->Release();
  }
  surface->Release();
  return bytes;
}

}  // namespace

// Smaller limits than the defaults keep each run cheap whatever size a header claims: 16 MiB
// for a decoded image, 16 MiB of working memory, 32 MiB for the texture a loader makes. The
// heap promise of a load is then 64 MiB beyond the input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vellomir::fuzz::UseFuzzReaderLimits();
  vellomir::SetMemoryLimits({uint64_t{16} << 20, uint64_t{32} << 20});

  vellomir::platform::testing::ForceHeadlessPresenter(true);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (!d3d) Fail("no Direct3D");
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 1;
  pp.BackBufferHeight = 1;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                        &g_device) != D3D_OK)
    Fail("no device");
  g_formats = vellomir::fuzz::TextureFormats(d3d);
  if (g_formats.empty()) Fail("no texture format");
  d3d->Release();  // the device keeps its own reference; both live as long as the process
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size <= kHeaderBytes || size - kHeaderBytes > 0xFFFFFFFFu) return 0;
  const uint8_t* h = data;
  const D3DFORMAT format = h[0] ? g_formats[(h[0] - 1u) % g_formats.size()] : D3DFMT_UNKNOWN;
  const UINT width = Dimension(Read16(h + 1));
  const UINT height = Dimension(Read16(h + 3));
  const UINT levels = h[5] == 0xFF ? 0xFFFFFFFFu : h[5];
  const auto pool = static_cast<D3DPOOL>(h[6] & 3);
  const DWORD usage = h[6] & 4 ? D3DUSAGE_DYNAMIC : 0;
  const vellomir::BlitFilter filter = Filter(h[7]);
  const vellomir::BlitFilter mipFilter = Filter(h[8]);
  const D3DCOLOR colorKey =
      h[9] | uint32_t{h[10]} << 8 | uint32_t{h[11]} << 16 | uint32_t{h[12]} << 24;
  PALETTEENTRY palette[256];
  vellomir::ImageInfo info{};

  // A private copy of the file: images may point into it, and reads past it are then caught.
  const std::vector<uint8_t> file(data + kHeaderBytes, data + size);
  IDirect3DTexture8* const kUntouched = reinterpret_cast<IDirect3DTexture8*>(uintptr_t{0x5A5A0});
  IDirect3DTexture8* texture = kUntouched;
  const HRESULT hr = vellomir::LoadTextureFromFileInMemory(
      g_device, file.data(), static_cast<UINT>(file.size()), width, height, levels, usage, format,
      pool, filter, mipFilter, colorKey, h[6] & 0x10 ? &info : nullptr,
      h[6] & 0x08 ? palette : nullptr, &texture);
  if (FAILED(hr)) {
    if (texture != kUntouched) Fail("a failed load wrote the out-pointer");
    return 0;
  }
  if (!texture || texture == kUntouched) Fail("a successful load gave no texture");
  const DWORD count = texture->GetLevelCount();
  if (count == 0) Fail("a texture without levels");
  uint64_t bytes = 0;
  for (DWORD level = 0; level < count; ++level) bytes += ReadLevel(texture, level);
  if (bytes > vellomir::GetMemoryLimits().maxTextureBytes)
    Fail("a texture larger than the loaders' texture limit");
  texture->Release();
  return 0;
}
