/*
 * Locks Direct3D 8 surfaces and volumes into ImageDesc views and fills them by blitting from
 * memory or from another surface or volume. The Fill functions check their rectangles and filter,
 * then either build a source ImageDesc over caller memory or lock the source read-only, and hand
 * it to BlitIntoLocked. BlitIntoLocked write-locks the destination, blits, and unlocks.
 * SurfaceLock works on a system-memory copy for default-pool surfaces that are not dynamic, and
 * copies back on Unlock unless the lock was read-only. Each Lock calls Unlock first, so one lock
 * object holds at most one lock at a time.
 */
#include "texture/surface_loading.h"

#include <algorithm>
#include <cstring>

#include "blit/image_blitter.h"
#include "pixel/format_layout.h"
#include "texture/com_ref.h"
#include "texture/mapped_file.h"
#include "texture/surface_lock.h"

namespace vellomir {
namespace {

// A rectangle (or the horizontal and vertical extent of a box) in 64-bit arithmetic, so that
// rounding up to whole blocks cannot overflow.
struct Span2D {
  int64_t left, top, right, bottom;
};

// Widens a partial rectangle to what `format` can lock: whole 4x4 blocks for DXT, whole pixel
// pairs for YUY2 and UYVY, the rectangle itself otherwise. `width` and `height` are the size of
// the object that will be locked (for a DXT copy, the size rounded up to whole blocks); the
// widened rectangle never reaches past them. True when the result covers the whole object.
bool WidenToLockable(uint32_t format, int64_t width, int64_t height, Span2D* r) {
  // Block sizes come from the format's layout. For a DXT format with 4x4 blocks, a rectangle
  // (5,5,10,10) on a 16x16 object widens to (4,4,12,12).
  const FormatLayout layout = GetFormatLayout(format);
  if (IsBlockCompressedFormat(format) || IsPairFormat(format)) {
    const int64_t bw = layout.blockWidth, bh = layout.blockHeight;
    // Floor division. It is exact because the coordinates passed in are never negative.
    r->left = r->left / bw * bw;
    r->top = r->top / bh * bh;
    // Rounds up to the next block edge, then clamps so a block-aligned edge never passes the
    // object's size.
    r->right = std::min((r->right + bw - 1) / bw * bw, width);
    r->bottom = std::min((r->bottom + bh - 1) / bh * bh, height);
    return r->left == 0 && r->top == 0 && r->right == width && r->bottom == height;
  }
  // Other formats keep the rectangle as given. The callers only widen partial rectangles, so false
  // here means a partial lock of that rectangle.
  return false;
}

// A caller's rectangle or box that is absent (the whole resource) or encloses at least one
// pixel at non-negative coordinates. Whether it lies inside its resource is the lock's check.
bool IsProperRect(const RECT* r) {
  return !r || (r->left >= 0 && r->top >= 0 && r->left < r->right && r->top < r->bottom);
}
// The box fields are unsigned, so there is no sign test. Left < Right and the like rule out both
// inverted and empty boxes.
bool IsProperBox(const D3DBOX* b) {
  return !b || (b->Left < b->Right && b->Top < b->Bottom && b->Front < b->Back);
}

// Muted around queries that are expected to fail for some resources.
HRESULT QuietContainer(IDirect3DSurface8* surface, REFIID riid, void** out) {
  // The mute is switched back on the next line whatever GetContainer returns.
  MuteDebugOutput(1);
  const HRESULT hr = surface->GetContainer(riid, out);
  MuteDebugOutput(0);
  return hr;
}
HRESULT QuietContainer(IDirect3DVolume8* volume, REFIID riid, void** out) {
  MuteDebugOutput(1);
  const HRESULT hr = volume->GetContainer(riid, out);
  MuteDebugOutput(0);
  return hr;
}

// Whether the texture that holds this resource has a single level (a whole write may then
// discard the old content).
template <class Resource, class Container>
bool SingleLevelContainer(Resource* resource, REFIID riid) {
  ComRef<Container> container;
  // A resource with no container of the asked type (a standalone surface, for instance) fails the
  // query. It is then treated as not single-level, so it is never discarded.
  if (FAILED(QuietContainer(resource, riid, reinterpret_cast<void**>(container.Put()))) ||
      !container)
    return false;
  return container->GetLevelCount() == 1;
}

bool SamePalettes(const PALETTEENTRY* a, const PALETTEENTRY* b) {
  // Two null palettes count as the same; one null and one present do not. Otherwise all 256
  // entries are compared.
  if (a == b) return true;
  return a && b && std::memcmp(a, b, 256 * sizeof(PALETTEENTRY)) == 0;
}

// Used wherever a caller passes 0xFFFFFFFF as the filter.
constexpr BlitFilter kDefaultFilter = FilterTriangle | FilterDither;

}  // namespace

HRESULT SurfaceLock::Lock(ImageDesc* desc, IDirect3DSurface8* target, const PALETTEENTRY* palette,
                          const RECT* rect, D3DCOLOR colorKey, DWORD lockFlags) {
  // Drops any lock this object still holds before the new one is taken.
  Unlock();
  if (!desc || !target) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC sd{};
  HRESULT hr = target->GetDesc(&sd);
  if (FAILED(hr)) return hr;
  const int64_t w = sd.Width, h = sd.Height;

  Span2D r{0, 0, w, h};
  bool partial = false;
  if (rect) {
    // The rectangle must lie inside the surface. An empty one (left == right) passes here.
    if (rect->left < 0 || rect->top < 0 || rect->left > rect->right || rect->top > rect->bottom ||
        rect->right > w || rect->bottom > h)
      return D3DERR_INVALIDCALL;
    r = {rect->left, rect->top, rect->right, rect->bottom};
    // A rectangle equal to the whole surface counts as no rectangle. A write through it can then
    // still skip seeding the copy or discard.
    partial = !(r.left == 0 && r.top == 0 && r.right == w && r.bottom == h);
  }
  const bool readOnly = (lockFlags & LockReadOnly) != 0;
  // A write lock over every pixel: the old content need not be kept.
  const bool wholeWrite = !readOnly && !partial;

  bool useCopy;
  if (lockFlags & LockSeparateCopy) {
    useCopy = true;
  } else if (sd.Pool != D3DPOOL_DEFAULT || (sd.Usage & D3DUSAGE_DYNAMIC)) {
    useCopy = false;
  } else {
    // Default-pool memory that is not dynamic cannot be reached by the processor, whether the
    // surface is a texture level or stands alone: always work on a copy.
    useCopy = true;
  }

  IDirect3DSurface8* locked = target;
  int64_t lockedW = w, lockedH = h;
  if (useCopy) {
    if (IsBlockCompressedFormat(sd.Format)) {
      // A DXT copy is padded to whole 4x4 blocks; a 6x5 surface gets an 8x8 copy.
      lockedW = (w + 3) / 4 * 4;
      lockedH = (h + 3) / 4 * 4;
    }
    hr = target->GetDevice(&device);
    if (FAILED(hr)) {
      device = nullptr;
      return hr;
    }
    hr = device->CreateImageSurface(static_cast<UINT>(lockedW), static_cast<UINT>(lockedH),
                                    sd.Format, &copy);
    if (FAILED(hr)) {
      copy = nullptr;
      return hr;
    }
    if (!wholeWrite) {
      // Seeds the copy with the surface's current pixels, so a read or a partial write sees them.
      // A whole write overwrites everything, so it skips this.
      hr = device->CopyRects(target, nullptr, 0, copy, nullptr);
      if (FAILED(hr)) return hr;
    }
    locked = copy;
  }

  DWORD platformFlags = D3DLOCK_NOSYSLOCK;
  if (readOnly) platformFlags |= D3DLOCK_READONLY;
  // Discard applies only to a whole write straight into a dynamic surface whose texture has one
  // level.
  if (wholeWrite && !useCopy && (sd.Usage & D3DUSAGE_DYNAMIC) &&
      SingleLevelContainer<IDirect3DSurface8, IDirect3DTexture8>(target, IID_IDirect3DTexture8))
    platformFlags |= D3DLOCK_DISCARD;

  D3DLOCKED_RECT lr{};
  Span2D region = r;
  // The surface's own extent in the locked frame: a DXT copy's padding is not part of it.
  Span2D lockedSpan{0, 0, w, h};
  bool lockWhole = !partial;
  if (partial) {
    Span2D widened = r;
    // Widened against the copy's padded size, so edge blocks of a DXT copy can be locked whole.
    lockWhole = WidenToLockable(sd.Format, lockedW, lockedH, &widened);
    if (!lockWhole) {
      const RECT lockRect{static_cast<LONG>(widened.left), static_cast<LONG>(widened.top),
                          static_cast<LONG>(widened.right), static_cast<LONG>(widened.bottom)};
      hr = locked->LockRect(&lr, &lockRect, platformFlags);
      if (FAILED(hr)) return hr;
      // lr.pBits points at the widened corner, so the caller's rectangle is made relative to it.
      // (5,5,10,10) widened to (4,4,12,12) gives (1,1,6,6).
      region = {r.left - widened.left, r.top - widened.top, r.right - widened.left,
                r.bottom - widened.top};
      // Clipped to the real surface size. With a 6x5 surface in an 8x8 copy, a widened right edge
      // of 8 gives a span ending at 6 - widened.left.
      lockedSpan = {0, 0, std::min(widened.right, w) - widened.left,
                    std::min(widened.bottom, h) - widened.top};
    }
  }
  // Taken when there is no rectangle or widening reached the whole object. The region then stays
  // in surface coordinates with origin 0.
  if (lockWhole) {
    hr = locked->LockRect(&lr, nullptr, platformFlags);
    if (FAILED(hr)) return hr;
  }

  desc->bits = lr.pBits;
  desc->format = sd.Format;
  desc->rowPitch = static_cast<uint32_t>(lr.Pitch);
  desc->slicePitch = 0;
  // The bounds stay within the locked memory, so nothing outside it can be addressed.
  desc->bounds = {0, 0, static_cast<UINT>(lockedSpan.right), static_cast<UINT>(lockedSpan.bottom),
                  0, 1};
  desc->region = {static_cast<UINT>(region.left),
                  static_cast<UINT>(region.top),
                  static_cast<UINT>(region.right),
                  static_cast<UINT>(region.bottom),
                  0,
                  1};
  desc->dither = 1;
  desc->colorKey = colorKey;
  desc->palette = palette;
  // Kept so Unlock knows whether to write the copy back.
  flags = lockFlags;
  surface = target;
  return D3D_OK;
}

HRESULT SurfaceLock::Unlock() {
  // The copy (or the surface) is unlocked before the write-back, because CopyRects needs both
  // unlocked.
  if (copy) {
    copy->UnlockRect();
  } else if (surface) {
    surface->UnlockRect();
  }
  // Write-back of the whole copy, only for non-read-only locks that went through a copy. Its
  // result is not reported; Unlock always returns 0.
  if (surface && copy && device && !(flags & LockReadOnly))
    device->CopyRects(copy, nullptr, 0, surface, nullptr);
  // std::exchange clears each field before Release, so a second Unlock finds nothing to release.
  if (copy) std::exchange(copy, nullptr)->Release();
  if (device) std::exchange(device, nullptr)->Release();
  surface = nullptr;
  flags = 0;
  return 0;
}

HRESULT VolumeLock::Lock(ImageDesc* desc, IDirect3DVolume8* target, const PALETTEENTRY* palette,
                         const D3DBOX* box, D3DCOLOR colorKey, DWORD lockFlags) {
  Unlock();
  if (!desc || !target) return D3DERR_INVALIDCALL;
  D3DVOLUME_DESC vd{};
  HRESULT hr = target->GetDesc(&vd);
  if (FAILED(hr)) return hr;
  const UINT w = vd.Width, h = vd.Height, d = vd.Depth;

  D3DBOX b{0, 0, w, h, 0, d};
  bool partial = false;
  if (box) {
    if (box->Left > box->Right || box->Right > w || box->Top > box->Bottom || box->Bottom > h ||
        box->Front > box->Back || box->Back > d)
      return D3DERR_INVALIDCALL;
    b = *box;
    partial = !(b.Left == 0 && b.Top == 0 && b.Right == w && b.Bottom == h && b.Front == 0 &&
                b.Back == d);
  }
  // Volumes have no copy path, so memory the processor cannot reach is refused outright.
  if (vd.Pool == D3DPOOL_DEFAULT && !(vd.Usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;

  const bool readOnly = (lockFlags & LockReadOnly) != 0;
  const bool wholeWrite = !readOnly && !partial;
  DWORD platformFlags = D3DLOCK_NOSYSLOCK;
  if (readOnly) platformFlags |= D3DLOCK_READONLY;
  if (wholeWrite && (vd.Usage & D3DUSAGE_DYNAMIC) &&
      SingleLevelContainer<IDirect3DVolume8, IDirect3DVolumeTexture8>(target,
                                                                      IID_IDirect3DVolumeTexture8))
    platformFlags |= D3DLOCK_DISCARD;

  D3DLOCKED_BOX lb{};
  D3DBOX region = b;
  D3DBOX lockedBox{0, 0, w, h, 0, d};
  bool lockWhole = !partial;
  if (partial) {
    Span2D widened{b.Left, b.Top, b.Right, b.Bottom};
    // Only the widened rectangle is used, not the return value. Whether to lock whole must also
    // check the depth range, since a box covering every row of only some slices still needs a
    // partial lock.
    WidenToLockable(vd.Format, w, h, &widened);
    lockWhole = widened.left == 0 && widened.top == 0 && widened.right == w &&
                widened.bottom == h && b.Front == 0 && b.Back == d;
    if (!lockWhole) {
      const D3DBOX lockBox{static_cast<UINT>(widened.left),
                           static_cast<UINT>(widened.top),
                           static_cast<UINT>(widened.right),
                           static_cast<UINT>(widened.bottom),
                           b.Front,
                           b.Back};
      hr = target->LockBox(&lb, &lockBox, platformFlags);
      if (FAILED(hr)) return hr;
      // Relative to the locked box's corner. Slices run from 0 to the box's depth, because
      // lb.pBits points at slice Front.
      region = {b.Left - lockBox.Left,
                b.Top - lockBox.Top,
                b.Right - lockBox.Left,
                b.Bottom - lockBox.Top,
                0,
                b.Back - b.Front};
      // The extent of the locked memory, so the blitter cannot address beyond it.
      lockedBox = {0,
                   0,
                   lockBox.Right - lockBox.Left,
                   lockBox.Bottom - lockBox.Top,
                   0,
                   lockBox.Back - lockBox.Front};
    }
  }
  if (lockWhole) {
    hr = target->LockBox(&lb, nullptr, platformFlags);
    if (FAILED(hr)) return hr;
  }

  desc->bits = lb.pBits;
  desc->format = vd.Format;
  desc->rowPitch = static_cast<uint32_t>(lb.RowPitch);
  desc->slicePitch = static_cast<uint32_t>(lb.SlicePitch);
  desc->bounds = lockedBox;
  desc->region = region;
  desc->dither = 1;
  desc->colorKey = colorKey;
  desc->palette = palette;
  volume = target;
  return D3D_OK;
}

HRESULT VolumeLock::Unlock() {
  if (volume) std::exchange(volume, nullptr)->UnlockBox();
  return 0;
}

namespace {
// Locks the destination (a surface or a volume, through its lock helper), blits `src` into it
// and unlocks it again.
template <class Lock, class Target, class Region>
HRESULT BlitIntoLocked(Target* destination, const PALETTEENTRY* destPalette,
                       const Region* destRegion, const ImageDesc& src, BlitFilter filter,
                       uint32_t quality) {
  Lock lock;
  ImageDesc dst{};
  // Write-locked with flags 0 and colour key 0: the destination key is unused, and the source's
  // key travels in `src`.
  HRESULT hr = lock.Lock(&dst, destination, destPalette, destRegion, 0, 0);
  if (FAILED(hr)) return hr;
  // Set after Lock, because Lock fills `dst` but does not set quality.
  dst.quality = quality;
  ImageBlitter blitter;
  hr = blitter.Blit(dst, src, filter);
  // Unlocked whatever the blit returned, so the destination is written back and released even on
  // failure.
  lock.Unlock();
  // Any success code from the blit becomes D3D_OK.
  return FAILED(hr) ? hr : D3D_OK;
}

}  // namespace

HRESULT FillSurfaceFromMemory(IDirect3DSurface8* destination, const PALETTEENTRY* destPalette,
                              const RECT* destRect, const void* sourceBits, D3DFORMAT sourceFormat,
                              UINT sourceRowPitch, const PALETTEENTRY* sourcePalette,
                              const RECT* sourceRect, BlitFilter filter, D3DCOLOR colorKey,
                              uint32_t quality) {
  if (!destination || !sourceBits || !sourceRect) return D3DERR_INVALIDCALL;
  // A negative, inverted or empty rectangle, or a pitch shorter than the source's rows, would
  // address memory outside the caller's image: refused before anything is locked.
  if (!IsProperRect(sourceRect) || !IsProperRect(destRect)) return D3DERR_INVALIDCALL;
  if (filter == 0xFFFFFFFFu) filter = kDefaultFilter;
  if (!IsValidBlitFilter(filter)) return D3DERR_INVALIDCALL;

  ImageDesc src{};
  src.bits = const_cast<void*>(sourceBits);  // only decoded, never written
  src.format = sourceFormat;
  src.rowPitch = sourceRowPitch;
  src.slicePitch = 0;
  // The bounds are the source rectangle itself in the caller's image coordinates. bits and
  // rowPitch describe the whole image, so the blitter reads only inside the rectangle.
  src.bounds = {static_cast<UINT>(sourceRect->left),
                static_cast<UINT>(sourceRect->top),
                static_cast<UINT>(sourceRect->right),
                static_cast<UINT>(sourceRect->bottom),
                0,
                1};
  src.region = src.bounds;
  src.colorKey = colorKey;
  src.palette = sourcePalette;
  if (!IsUsableImageDesc(src)) return D3DERR_INVALIDCALL;

  return BlitIntoLocked<SurfaceLock>(destination, destPalette, destRect, src, filter, quality);
}

HRESULT FillVolumeFromMemory(IDirect3DVolume8* destination, const PALETTEENTRY* destPalette,
                             const D3DBOX* destBox, const void* sourceBits, D3DFORMAT sourceFormat,
                             UINT sourceRowPitch, UINT sourceSlicePitch,
                             const PALETTEENTRY* sourcePalette, const D3DBOX* sourceBox,
                             BlitFilter filter, D3DCOLOR colorKey, uint32_t quality) {
  if (!destination || !sourceBits || !sourceBox) return D3DERR_INVALIDCALL;
  if (!IsProperBox(sourceBox) || !IsProperBox(destBox)) return D3DERR_INVALIDCALL;
  if (filter == 0xFFFFFFFFu) filter = kDefaultFilter;
  if (!IsValidBlitFilter(filter)) return D3DERR_INVALIDCALL;

  ImageDesc src{};
  src.bits = const_cast<void*>(sourceBits);  // only decoded, never written
  src.format = sourceFormat;
  src.rowPitch = sourceRowPitch;
  src.slicePitch = sourceSlicePitch;
  src.bounds = *sourceBox;
  src.region = *sourceBox;
  src.colorKey = colorKey;
  src.palette = sourcePalette;
  if (!IsUsableImageDesc(src)) return D3DERR_INVALIDCALL;

  return BlitIntoLocked<VolumeLock>(destination, destPalette, destBox, src, filter, quality);
}

HRESULT FillSurfaceFromSurface(IDirect3DSurface8* destination, const PALETTEENTRY* destPalette,
                               const RECT* destRect, IDirect3DSurface8* source,
                               const PALETTEENTRY* sourcePalette, const RECT* sourceRect,
                               BlitFilter filter, D3DCOLOR colorKey, uint32_t quality) {
  if (!destination || !source) return D3DERR_INVALIDCALL;
  if (!IsProperRect(destRect) || !IsProperRect(sourceRect)) return D3DERR_INVALIDCALL;

  // Fast path: when no box filter, no colour key and matching palettes are asked for, a same-size
  // copy can go through the device directly.
  if ((filter & kFilterKindMask) != FilterBox && colorKey == 0 &&
      SamePalettes(destPalette, sourcePalette)) {
    RECT d{}, s{};
    D3DSURFACE_DESC dd{}, sd{};
    bool haveRects = true;
    if (destRect) {
      d = *destRect;
    } else if (SUCCEEDED(destination->GetDesc(&dd))) {
      d = {0, 0, static_cast<LONG>(dd.Width), static_cast<LONG>(dd.Height)};
    } else {
      haveRects = false;
    }
    if (sourceRect) {
      s = *sourceRect;
    } else if (SUCCEEDED(source->GetDesc(&sd))) {
      s = {0, 0, static_cast<LONG>(sd.Width), static_cast<LONG>(sd.Height)};
    } else {
      haveRects = false;
    }
    // Sizes are compared in 64 bits so that subtracting extreme LONG values cannot overflow.
    if (haveRects && int64_t{d.right} - d.left == int64_t{s.right} - s.left &&
        int64_t{d.bottom} - d.top == int64_t{s.bottom} - s.top) {
      ComRef<IDirect3DDevice8> device;
      if (SUCCEEDED(source->GetDevice(device.Put())) && device) {
        const POINT at{d.left, d.top};
        // Muted because this copy may fail for some surfaces. A failure falls through to the
        // lock-and-blit path below.
        MuteDebugOutput(1);
        const HRESULT copied = device->CopyRects(source, &s, 1, destination, &at);
        MuteDebugOutput(0);
        if (SUCCEEDED(copied)) return D3D_OK;
      }
    }
  }

  SurfaceLock lock;
  ImageDesc src{};
  DWORD flags = LockReadOnly;
  // When the source and destination are the same surface, the source is read from a separate copy.
  // The destination can then be write-locked while the source stays locked, and reads come from a
  // snapshot.
  if (source == destination) flags |= LockSeparateCopy;
  HRESULT hr = lock.Lock(&src, source, sourcePalette, sourceRect, 0, flags);
  if (FAILED(hr)) return hr;
  // The locked region is relative to src.bits, which points at the locked corner. It becomes the
  // source rectangle for the memory fill.
  const RECT region{static_cast<LONG>(src.region.Left), static_cast<LONG>(src.region.Top),
                    static_cast<LONG>(src.region.Right), static_cast<LONG>(src.region.Bottom)};
  hr = FillSurfaceFromMemory(destination, destPalette, destRect, src.bits,
                             static_cast<D3DFORMAT>(src.format), src.rowPitch, sourcePalette,
                             &region, filter, colorKey, quality);
  lock.Unlock();
  return FAILED(hr) ? hr : D3D_OK;
}

HRESULT FillVolumeFromVolume(IDirect3DVolume8* destination, const PALETTEENTRY* destPalette,
                             const D3DBOX* destBox, IDirect3DVolume8* source,
                             const PALETTEENTRY* sourcePalette, const D3DBOX* sourceBox,
                             BlitFilter filter, D3DCOLOR colorKey, uint32_t quality) {
  if (!destination || !source) return D3DERR_INVALIDCALL;
  if (!IsProperBox(destBox) || !IsProperBox(sourceBox)) return D3DERR_INVALIDCALL;
  VolumeLock lock;
  ImageDesc src{};
  DWORD flags = LockReadOnly;
  if (source == destination) flags |= LockSeparateCopy;
  HRESULT hr = lock.Lock(&src, source, sourcePalette, sourceBox, 0, flags);
  if (FAILED(hr)) return hr;
  // src.region is relative to the locked box's corner and slice, matching src.bits and its
  // pitches.
  hr = FillVolumeFromMemory(destination, destPalette, destBox, src.bits,
                            static_cast<D3DFORMAT>(src.format), src.rowPitch, src.slicePitch,
                            sourcePalette, &src.region, filter, colorKey, quality);
  lock.Unlock();
  return FAILED(hr) ? hr : D3D_OK;
}

}  // namespace vellomir
