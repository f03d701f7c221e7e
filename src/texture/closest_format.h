// Choosing the device format that keeps the most of a wanted format's channels.
#pragma once

#include <bitset>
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

// A set of format-table rows, such as the formats a device accepts for one usage and resource
// type. Formats outside the table are never members.
class FormatSet {
 public:
  // Every row of the table.
  static FormatSet All();
  void Add(uint32_t format);
  void Remove(uint32_t format);
  bool Contains(uint32_t format) const;

 private:
  std::bitset<256> rows_;  // by position in FormatTable(), which has far fewer rows
};

// NearestDeviceFormat over a set given as data: the row in `allowed` closest to `wanted`, by the
// same rules. D3DFMT_UNKNOWN when no row fits.
D3DFORMAT NearestFormatIn(const FormatSet& allowed, const FormatInfo& wanted);

// How far `candidate` is from `wanted`, most significant first: channels lost (0x1000000 each),
// bits lost in shared channels (0x10000 each), channels gained (0x100 each), bits gained (1
// each). 0xFFFFFFFF when the kinds do not mix or no wanted channel survives.
uint32_t FormatDistance(const FormatInfo& wanted, const FormatInfo& candidate);

}  // namespace vellomir
