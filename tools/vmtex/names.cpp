// Format and result names for the tool's messages and options.
#include "names.h"

#include <cctype>
#include <cstdio>

#include "base/result_text.h"
#include "pixel/format_name.h"
#include "pixel/format_table.h"
#include "platform/api/d3d8_types.h"
#include "texture/loaded_image.h"

namespace vellomir::vmtex {

namespace {

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The library's name of a format without its "D3DFMT_" or "FMT_" prefix: the word a user
// types after --format.
std::string ShortName(uint32_t format) {
  const ShortText text = vellomir::FormatName(format);
  const std::string_view name = text.c_str();
  for (std::string_view prefix : {"D3DFMT_", "FMT_"})
    if (name.substr(0, prefix.size()) == prefix) return std::string(name.substr(prefix.size()));
  return std::string(name);
}

}  // namespace

std::string FormatName(uint32_t format) { return ShortName(format); }

uint32_t ParseFormatName(std::string_view name) {
  if (name.size() > 7 && SameWord(name.substr(0, 7), "D3DFMT_")) name.remove_prefix(7);
  for (const FormatInfo& row : FormatTable())
    if (row.format != D3DFMT_UNKNOWN && SameWord(name, ShortName(row.format))) return row.format;
  return 0;
}

std::string ResultText(HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(result));
  return std::string(vellomir::ResultText(result).c_str()) + " (" + code + ")";
}

const char* FileTypeName(uint32_t fileFormat) {
  switch (fileFormat) {
    case Bmp: return "BMP";
    case Jpg: return "JPEG";
    case Tga: return "TGA";
    case Png: return "PNG";
    case Dds: return "DDS";
    case Ppm: return "PPM";
    case Dib: return "DIB";
    default: return "unknown";
  }
}

const char* ResourceTypeName(uint32_t resourceType) {
  switch (resourceType) {
    case D3DRTYPE_CUBETEXTURE: return "cube texture";
    case D3DRTYPE_VOLUMETEXTURE: return "volume texture";
    default: return "texture";
  }
}

}  // namespace vellomir::vmtex
