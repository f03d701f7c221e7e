// Choosing the device format that keeps the most of a wanted format's channels.
#pragma once

#include <cstdint>

#include "pixel/format_table.h"
#include "platform/api/d3d8.h"

namespace vellomir {

// The format-table row the device supports (for `usage` and `resourceType` on its current
// display format) that is closest to `wanted`: an exact match wins at once, otherwise the lowest
// FormatDistance, then the fewest bits per pixel, then the earlier row. Without a device every
// row counts as supported. `wanted.format` may be 0 so that nothing matches exactly. Returns
// D3DFMT_UNKNOWN when no row fits.
D3DFORMAT NearestDeviceFormat(IDirect3DDevice8* device, DWORD usage, D3DRESOURCETYPE resourceType,
                              const FormatInfo& wanted);

// How far `candidate` is from `wanted`, most significant first: channels lost (0x1000000 each),
// bits lost in shared channels (0x10000 each), channels gained (0x100 each), bits gained (1
// each). 0xFFFFFFFF when the kinds do not mix or no wanted channel survives.
uint32_t FormatDistance(const FormatInfo& wanted, const FormatInfo& candidate);

}  // namespace vellomir
