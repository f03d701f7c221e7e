// Copying pixels between two regions of memory: the formats, sizes and palettes of the two sides
// may differ; the filter word says how to resample, mirror, dither and colour-key.
//
// Threads: Blit keeps no state between calls; the conversion tables it shares are filled once,
// safely, on first use. Calls may run on several threads at once as long as no call's
// destination region overlaps a region that another running call reads or writes.
#pragma once

#include "blit/blit_filter.h"
#include "pixel/image_desc.h"
#include "platform/api/win_types.h"

namespace vellomir {

// Whether a blit side describes memory the blitter may touch: bits set; bounds and region
// neither empty nor inverted, the region inside the bounds; a row pitch that holds a row of
// the bounds (Right pixels from the image origin), and, when the region reaches past slice 0,
// a slice pitch that holds the bounds' rows. Pitches of formats without a byte layout are left
// to the pixel format, which refuses them.
bool IsUsableImageDesc(const ImageDesc& desc);

// Writes the destination region from the source region.
//   D3D_OK              the destination region has been written
//   D3DERR_INVALIDCALL  invalid filter word, or a side that is not IsUsableImageDesc;
//                       nothing was written
//   E_FAIL              a format cannot be read or written, or no method applies
//   E_OUTOFMEMORY       memory ran out, or the work would need more scratch memory than the
//                       working allowance (base/memory_limits.h) grants; rows already stored
//                       stay written
// The destination's dither flag is taken from FilterDither, not from `destination`.
HRESULT Blit(const ImageDesc& destination, const ImageDesc& source, BlitFilter filter);

}  // namespace vellomir
