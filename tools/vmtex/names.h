// Words for messages and options, from the library's own names: format names without their
// D3DFMT_ prefix, and result codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/api/win_types.h"

namespace vellomir::vmtex {

// "A8R8G8B8", "DXT5", ... ; our wide formats by their own names; otherwise the number.
std::string FormatName(uint32_t format);
// The format for a name (case-insensitive, with or without the D3DFMT_ prefix); 0 when unknown.
uint32_t ParseFormatName(std::string_view name);
// The library's words for a result, with its number: "TEXERR_INVALIDDATA: no image reader
// accepts the data (0x88760B59)".
std::string ResultText(HRESULT result);
// "DDS", "PNG", ... for an ImageFileFormat.
const char* FileTypeName(uint32_t fileFormat);
// "texture", "cube texture", "volume texture".
const char* ResourceTypeName(uint32_t resourceType);

}  // namespace vellomir::vmtex
