// CopyRects and UpdateTexture: whole blocks between levels of one format, checked in full
// before anything is written.
#include <algorithm>
#include <cstring>

#include "d3d8/runtime.h"
#include "pixel/format_layout.h"

namespace vellomir::d3d8 {

namespace {
// Copies a rectangle of whole blocks (pixels, YUV pairs or 4x4 DXT blocks) between two levels
// of one format; the rectangle and the point are on the block grid.
void CopyRegion(const Level& src, const RECT& r, Level* dst, LONG dx, LONG dy) {
  const FormatLayout layout = GetFormatLayout(src.format);
  const size_t cols = (r.right - r.left + layout.blockWidth - 1) / layout.blockWidth;
  const size_t rows = (r.bottom - r.top + layout.blockHeight - 1) / layout.blockHeight;
  const size_t rowBytes = cols * layout.blockBytes;
  const uint8_t* s = src.bits.get() + BlockOffset(layout, src.layout.rowPitch, 0, r.left, r.top, 0);
  uint8_t* d = dst->bits.get() + BlockOffset(layout, dst->layout.rowPitch, 0, dx, dy, 0);
  for (size_t y = 0; y < rows; ++y) {
    std::memmove(d, s, rowBytes);
    s += src.layout.rowPitch;
    d += dst->layout.rowPitch;
  }
}

bool RectFits(const RECT& r, UINT w, UINT h) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         static_cast<UINT>(r.right) <= w && static_cast<UINT>(r.bottom) <= h;
}

// Whole blocks only: edges on the block grid, or the level's own edge.
bool RectAligned(const Level& l, const RECT& r) {
  return IsOnBlockGrid(l.format, r.left, r.top, r.right, r.bottom, l.width, l.height);
}

// One rectangle of a CopyRects call and the point it goes to.
struct CopyJob {
  RECT rect;
  LONG x, y;
};
// Whether the job lies inside both levels on whole blocks.
bool CopyJobFits(const Level& src, const Level& dst, const CopyJob& job) {
  if (!RectFits(job.rect, src.width, src.height) || !RectAligned(src, job.rect)) return false;
  if (IsBlockCompressedFormat(src.format)) {
    // Block levels store whole 4x4 blocks even where the size is not a multiple of 4, so the
    // copy is placed in block units: a 2x2 level and its 4x4 stand-in hold the same one block.
    // A short last block (the source's own edge) may only land on the destination's last
    // block, so padding texels never overwrite pixels inside the destination.
    if (job.x < 0 || job.y < 0 || job.x % 4 || job.y % 4) return false;
    const uint64_t cols = (job.rect.right - job.rect.left + 3) / 4;
    const uint64_t rows = (job.rect.bottom - job.rect.top + 3) / 4;
    const uint64_t endCol = uint64_t(job.x / 4) + cols, endRow = uint64_t(job.y / 4) + rows;
    const uint64_t dstCols = (dst.width + 3) / 4, dstRows = (dst.height + 3) / 4;
    if (endCol > dstCols || endRow > dstRows) return false;
    if ((job.rect.right - job.rect.left) % 4 && endCol != dstCols) return false;
    if ((job.rect.bottom - job.rect.top) % 4 && endRow != dstRows) return false;
    return true;
  }
  // The point is checked first so that adding the rectangle's size cannot overflow.
  if (job.x < 0 || job.y < 0 || static_cast<UINT>(job.x) > dst.width ||
      static_cast<UINT>(job.y) > dst.height)
    return false;
  RECT target{job.x, job.y, job.x + (job.rect.right - job.rect.left),
              job.y + (job.rect.bottom - job.rect.top)};
  return RectFits(target, dst.width, dst.height) && RectAligned(dst, target);
}
}  // namespace

HRESULT Device::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT rectCount,
                          IDirect3DSurface8* destination, const POINT* destPoints) {
  Level* src = LevelOf(source);
  Level* dst = LevelOf(destination);
  if (!src || !dst || src == dst) return D3DERR_INVALIDCALL;
  if (src->format != dst->format) return D3DERR_INVALIDCALL;
  // Scratch memory is outside the device's reach; locked memory belongs to the application.
  if (src->pool == D3DPOOL_SCRATCH || dst->pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  if (src->locked || dst->locked) return D3DERR_INVALIDCALL;
  if (src->type != D3DRTYPE_SURFACE || dst->type != D3DRTYPE_SURFACE) return D3DERR_INVALIDCALL;

  const UINT jobs = sourceRects && rectCount ? rectCount : 1;
  auto jobAt = [&](UINT i) {
    if (!sourceRects || rectCount == 0) {
      POINT at = destPoints ? destPoints[0] : POINT{0, 0};
      return CopyJob{
          {0, 0, static_cast<LONG>(src->width), static_cast<LONG>(src->height)}, at.x, at.y};
    }
    const RECT& r = sourceRects[i];
    POINT at = destPoints ? destPoints[i] : POINT{r.left, r.top};
    return CopyJob{r, at.x, at.y};
  };
  // Everything is checked before anything is written.
  for (UINT i = 0; i < jobs; ++i)
    if (!CopyJobFits(*src, *dst, jobAt(i))) return D3DERR_INVALIDCALL;
  for (UINT i = 0; i < jobs; ++i) {
    const CopyJob job = jobAt(i);
    CopyRegion(*src, job.rect, dst, job.x, job.y);
  }
  dst->Upload();
  GetSeams().copyRectsCount.Add();
  return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* source, IDirect3DBaseTexture8* destination) {
  TextureCore* src = CoreOf(source);
  TextureCore* dst = CoreOf(destination);
  if (!src || !dst || src == dst) return D3DERR_INVALIDCALL;
  if (src->kind != dst->kind || src->format != dst->format) return D3DERR_INVALIDCALL;
  if (src->pool != D3DPOOL_SYSTEMMEM || dst->pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  // The source may carry extra larger levels; the chains line up where the sizes first match.
  Level* dst0 = dst->LevelAt(0, 0);
  UINT offset = 0;
  while (offset < src->levelCount) {
    const Level* l = src->LevelAt(0, offset);
    if (l->width == dst0->width && l->height == dst0->height && l->depth == dst0->depth) break;
    ++offset;
  }
  if (offset == src->levelCount || src->levelCount - offset < dst->levelCount)
    return D3DERR_INVALIDCALL;
  for (UINT face = 0; face < dst->faces; ++face)
    for (UINT i = 0; i < dst->levelCount; ++i)
      if (src->LevelAt(face, offset + i)->locked || dst->LevelAt(face, i)->locked)
        return D3DERR_INVALIDCALL;
  for (UINT face = 0; face < dst->faces; ++face) {
    for (UINT i = 0; i < dst->levelCount; ++i) {
      const Level* s = src->LevelAt(face, offset + i);
      Level* d = dst->LevelAt(face, i);
      std::memcpy(d->bits.get(), s->bits.get(), std::min(s->size, d->size));
      d->Upload();
    }
  }
  return D3D_OK;
}

}  // namespace vellomir::d3d8
