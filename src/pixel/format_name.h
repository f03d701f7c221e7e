// Readable names for pixel format codes.
#pragma once

#include <cstdint>

#include "base/result_text.h"

namespace vellomir {

// The platform's name of a format ("D3DFMT_DXT5", "D3DFMT_A8R8G8B8"), or our own name for the
// toolkit's 16-bit-per-channel formats ("FMT_A16R16G16B16"). An unknown code comes back as
// "format 0x1234ABCD", with its four characters added when all four are printable
// ("format 0x31545858 'XXT1'").
ShortText FormatName(uint32_t format);

}  // namespace vellomir
