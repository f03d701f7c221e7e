// Pixel memory of one level: its layout, allocation, and locking by rectangle or box.
#include <algorithm>
#include <cstring>

#include "base/allocation.h"
#include "d3d8/runtime.h"
#include "pixel/format_layout.h"

namespace vellomir::d3d8 {

namespace {
// Largest pixel memory of one level that the runtime hands out, in bytes.
constexpr uint64_t kMaxLevelBytes = uint64_t{1} << 31;
constexpr UINT kMaxDimension = 1u << 16;
}  // namespace

bool ComputeLayout(D3DFORMAT format, UINT width, UINT height, LevelLayout* layout) {
  if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return false;
  LevelSizes sizes;
  // Device rows start on 32-bit boundaries.
  if (!ComputeLevelSizes(format, width, height, 1, 4, kMaxLevelBytes, &sizes)) return false;
  layout->rowPitch = static_cast<UINT>(sizes.rowPitch);
  layout->rows = static_cast<UINT>(sizes.rows);
  layout->slicePitch = static_cast<UINT>(sizes.slicePitch);
  return true;
}

HRESULT Level::Allocate() {
  if (!ComputeLayout(format, width, height, &layout)) return D3DERR_INVALIDCALL;
  uint64_t total = uint64_t{layout.slicePitch} * depth;
  if (total > kMaxLevelBytes) return D3DERR_INVALIDCALL;
  size = static_cast<size_t>(total);
  bits = AllocateZeroedBytes(size);
  if (!bits) return E_OUTOFMEMORY;
  if (wantsSampling) {
    const size_t texels = static_cast<size_t>(width) * height;
    // Zero memory of its own when large: untouched until the first upload writes it.
    sampled = AllocateZeroedArray<uint32_t>(texels);
    if (!sampled) return E_OUTOFMEMORY;
    sampledWritten = false;
  }
  return D3D_OK;
}

const uint32_t* Level::SamplingTexels() {
  if (sampled && !sampledWritten) {
    std::fill_n(sampled.get(), static_cast<size_t>(width) * height, 0xFF000000u);
    sampledWritten = true;
  }
  return sampled.get();
}

HRESULT Level::Lock(const RECT* rect, const D3DBOX* box, DWORD flags, void** out, INT* rowPitch,
                    INT* slicePitch) {
  if (!out) return D3DERR_INVALIDCALL;
  if (locked) return D3DERR_INVALIDCALL;
  // A default-pool resource lives where the processor cannot reach it unless it is dynamic.
  if (pool == D3DPOOL_DEFAULT && !(usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
  if ((flags & D3DLOCK_DISCARD) && !(usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
  if ((flags & D3DLOCK_DISCARD) && (flags & D3DLOCK_READONLY)) return D3DERR_INVALIDCALL;
  UINT left = 0, top = 0, front = 0, right = width, bottom = height;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        static_cast<UINT>(rect->right) > width || static_cast<UINT>(rect->bottom) > height)
      return D3DERR_INVALIDCALL;
    left = rect->left, top = rect->top, right = rect->right, bottom = rect->bottom;
  }
  if (box) {
    if (box->Left >= box->Right || box->Top >= box->Bottom || box->Front >= box->Back ||
        box->Right > width || box->Bottom > height || box->Back > depth)
      return D3DERR_INVALIDCALL;
    left = box->Left, top = box->Top, right = box->Right, bottom = box->Bottom;
    front = box->Front;
  }
  // Only whole blocks (4x4 for DXT, pixel pairs for YUV) can be addressed.
  if (!IsOnBlockGrid(format, left, top, right, bottom, width, height)) return D3DERR_INVALIDCALL;
  const size_t offset = static_cast<size_t>(
      BlockOffset(GetFormatLayout(format), layout.rowPitch, layout.slicePitch, left, top, front));
  locked = true;
  lockedReadOnly = (flags & D3DLOCK_READONLY) != 0;
  *out = bits.get() + offset;
  if (rowPitch) *rowPitch = static_cast<INT>(layout.rowPitch);
  if (slicePitch) *slicePitch = static_cast<INT>(layout.slicePitch);
  Seams& seams = GetSeams();
  seams.lastLockFlags.Set(flags);
  seams.lockCount.Add();
  return D3D_OK;
}

HRESULT Level::Unlock() {
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  if (!lockedReadOnly) Upload();
  return D3D_OK;
}

}  // namespace vellomir::d3d8
