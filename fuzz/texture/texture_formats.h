// The destination formats the texture-load fuzzer picks from: every format of the format table
// that the device creates 2-D textures in, in table order. The fuzzer and its seed maker build
// the same list, so that a seed's format byte means the same format to both.
#pragma once

#include <vector>

#include "pixel/format_table.h"
#include "platform/api/d3d8.h"

namespace vellomir::fuzz {

inline std::vector<D3DFORMAT> TextureFormats(IDirect3D8* d3d) {
  std::vector<D3DFORMAT> formats;
  for (const FormatInfo& row : FormatTable()) {
    const auto format = static_cast<D3DFORMAT>(row.format);
    if (d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, format) ==
        D3D_OK)
      formats.push_back(format);
  }
  return formats;
}

}  // namespace vellomir::fuzz
