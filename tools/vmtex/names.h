// Words for messages and options, from the library's own names: format names without their
// D3DFMT_ prefix, and result codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api/win_types.h"

namespace vellomir::vmtex {

// "A8R8G8B8", "DXT5", ... ; our wide formats by their own names; otherwise the number.
std::string FormatName(uint32_t format);
// Every format that has a name: the device's formats, then those only files hold.
std::vector<uint32_t> NamedFormats();
// Every name --format accepts for `format`, its own first: "DXT1", "D3DFMT_DXT1", "BC1",
// "BC1_UNORM". Empty for a format without a name. The one table of names: messages, the
// parser and listings all read it.
std::vector<std::string> NamesOf(uint32_t format);
// The format for any of its names (case-insensitive, with or without a D3DFMT_, FMT_ or
// DXGI_FORMAT_ prefix); 0 when unknown.
uint32_t ParseFormatName(std::string_view name);
// The library's words for a result, with its number: "TEXERR_INVALIDDATA: no image reader
// accepts the data (0x88760B59)".
std::string ResultText(HRESULT result);
// "DDS", "PNG", ... for an ImageFileFormat.
const char* FileTypeName(uint32_t fileFormat);
// "texture", "cube texture", "volume texture".
const char* ResourceTypeName(uint32_t resourceType);

}  // namespace vellomir::vmtex
