// Clear: the target and depth buffer within the viewport, whole rectangles or all of it.
#include <algorithm>
#include <cstring>

#include "d3d8/runtime.h"

namespace vellomir::d3d8 {

namespace {
// Fills n values; a value made of one repeated byte (white, black with alpha 0, depth 0 or 1)
// goes through memset, which the C library does with the widest stores the processor has.
template <class T>
void FillPixels(T* at, size_t n, T value) {
  const auto low = static_cast<uint8_t>(value);
  T repeated = 0;
  for (size_t k = 0; k < sizeof(T); ++k) repeated = static_cast<T>((repeated << 8) | low);
  if (value == repeated)
    std::memset(at, low, n * sizeof(T));
  else
    std::fill_n(at, n, value);
}
}  // namespace

HRESULT Device::Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD) {
  if (rectCount && !rects) return D3DERR_INVALIDCALL;
  if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthBuffer_) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && params_.AutoDepthStencilFormat != D3DFMT_D15S1)
    return D3DERR_INVALIDCALL;  // a 16-bit depth buffer has no stencil bits
  if (!(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
  const uint16_t z16 = static_cast<uint16_t>(z * 65535.0f + 0.5f);
  const LONG vl = static_cast<LONG>(viewport_.X), vt = static_cast<LONG>(viewport_.Y);
  const LONG vr = vl + static_cast<LONG>(viewport_.Width);
  const LONG vb = vt + static_cast<LONG>(viewport_.Height);
  const D3DRECT whole{vl, vt, vr, vb};
  const DWORD count = rectCount ? rectCount : 1;
  const UINT stride = params_.BackBufferWidth;
  for (DWORD i = 0; i < count; ++i) {
    const D3DRECT& r = rectCount ? rects[i] : whole;
    const LONG l = std::max(r.x1, vl), t = std::max(r.y1, vt);
    const LONG rr = std::min(r.x2, vr), bb = std::min(r.y2, vb);
    if (l >= rr || t >= bb) continue;
    // Rows that span the whole width are one contiguous run.
    const bool wholeRows = l == 0 && static_cast<UINT>(rr) == stride;
    const size_t runs = wholeRows ? 1 : static_cast<size_t>(bb - t);
    const size_t length =
        wholeRows ? static_cast<size_t>(bb - t) * stride : static_cast<size_t>(rr - l);
    for (size_t k = 0; k < runs; ++k) {
      const size_t at = (static_cast<size_t>(t) + k) * stride + static_cast<size_t>(l);
      if (flags & D3DCLEAR_TARGET) FillPixels(backBuffer_.get() + at, length, color);
      if (flags & D3DCLEAR_ZBUFFER) FillPixels(depthBuffer_.get() + at, length, z16);
    }
  }
  return D3D_OK;
}

}  // namespace vellomir::d3d8
