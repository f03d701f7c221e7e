// The lock helpers behind the surface and volume fills: each locks a surface or volume and
// describes the locked memory as an ImageDesc for the blitter. A surface that cannot be locked
// where it lives is worked on through a system-memory copy that is written back on unlock.
#pragma once

#include <cstdint>

#include "pixel/image_desc.h"
#include "platform/api/d3d8.h"

namespace vellomir {

// Flags of SurfaceLock::Lock and VolumeLock::Lock.
constexpr DWORD LockReadOnly = 0x1;
// Always work on a copy (for reading a surface that is also the destination of the same fill).
constexpr DWORD LockSeparateCopy = 0x10000;

class SurfaceLock {
 public:
  SurfaceLock() = default;
  ~SurfaceLock() { Unlock(); }
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;

  // Locks `rect` (or the whole surface) and describes it in *desc: bits and pitch of the locked
  // memory, region relative to it. A partial rectangle is widened to whole DXT blocks or YUV
  // pixel pairs. D3D_OK, D3DERR_INVALIDCALL for a missing argument or a rectangle outside the
  // surface, or the failing platform call's result (call Unlock all the same).
  HRESULT Lock(ImageDesc* desc, IDirect3DSurface8* surface, const PALETTEENTRY* palette,
               const RECT* rect, D3DCOLOR colorKey, DWORD lockFlags);
  // Unlocks, writes a copy back unless the lock was read-only, releases the copy; always 0.
  HRESULT Unlock();

  DWORD flags = 0;
  IDirect3DSurface8* surface = nullptr;  // borrowed
  IDirect3DSurface8* copy = nullptr;     // owned reference
  IDirect3DDevice8* device = nullptr;    // owned reference, the device `copy` was made on
};

class VolumeLock {
 public:
  VolumeLock() = default;
  ~VolumeLock() { Unlock(); }
  VolumeLock(const VolumeLock&) = delete;
  VolumeLock& operator=(const VolumeLock&) = delete;

  // As SurfaceLock::Lock; a default-pool volume that is not dynamic cannot be locked and gives
  // D3DERR_INVALIDCALL (volumes are never copied).
  HRESULT Lock(ImageDesc* desc, IDirect3DVolume8* volume, const PALETTEENTRY* palette,
               const D3DBOX* box, D3DCOLOR colorKey, DWORD lockFlags);
  HRESULT Unlock();

  IDirect3DVolume8* volume = nullptr;  // borrowed
};

}  // namespace vellomir
