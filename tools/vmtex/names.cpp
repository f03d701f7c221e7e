// Format and result names for the tool's messages and options.
#include "names.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "base/result_text.h"
#include "pixel/format_name.h"
#include "pixel/format_table.h"
#include "platform/api/d3d8_types.h"
#include "texture/loaded_image.h"

namespace vellomir::vmtex {

namespace {

// Compares byte by byte after toupper; the casts to unsigned char keep bytes above 0x7F inside
// toupper's domain.
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Prefixes a name may carry: the library's own and the other graphics interfaces'.
constexpr std::string_view kPrefixes[] = {"D3DFMT_", "FMT_", "DXGI_FORMAT_"};

// A prefix is removed only when something follows it, so "FMT_" alone comes back unchanged; the
// prefixes are tried in table order and the first match wins, e.g. "dxgi_format_bc7_unorm" becomes
// "bc7_unorm".
std::string_view WithoutPrefix(std::string_view name) {
  for (std::string_view prefix : kPrefixes)
    if (name.size() > prefix.size() && SameWord(name.substr(0, prefix.size()), prefix))
      return name.substr(prefix.size());
  return name;
}

// Other names artists and other tools use for our formats: the block-compression numbers and
// the channel-order names of newer graphics interfaces (lowest byte first, where our names list
// the highest bits first).
struct Alias {
  uint32_t format;
  // Up to three names; slots an entry leaves out are null, and NamesOf skips them.
  const char* names[3];
};
constexpr Alias kAliases[] = {
    {D3DFMT_DXT1, {"BC1", "BC1_UNORM"}},
    {D3DFMT_DXT3, {"BC2", "BC2_UNORM"}},
    {D3DFMT_DXT5, {"BC3", "BC3_UNORM"}},
    {FMT_BC4U, {"BC4", "BC4_UNORM"}},
    {FMT_BC4S, {"BC4_SNORM"}},
    {FMT_BC5U, {"BC5", "BC5_UNORM"}},
    {FMT_BC5S, {"BC5_SNORM"}},
    {FMT_BC6HU, {"BC6H", "BC6H_UF16"}},
    {FMT_BC6HS, {"BC6H_SF16"}},
    {FMT_BC7, {"BC7_UNORM"}},
    {D3DFMT_A8R8G8B8, {"B8G8R8A8", "B8G8R8A8_UNORM"}},
    {D3DFMT_X8R8G8B8, {"B8G8R8X8", "B8G8R8X8_UNORM"}},
    {D3DFMT_R5G6B5, {"B5G6R5", "B5G6R5_UNORM"}},
    {D3DFMT_A1R5G5B5, {"B5G5R5A1", "B5G5R5A1_UNORM"}},
    {D3DFMT_A4R4G4B4, {"B4G4R4A4", "B4G4R4A4_UNORM"}},
    {D3DFMT_A8, {"A8_UNORM"}},
    {D3DFMT_G16R16, {"R16G16", "R16G16_UNORM"}},
    {D3DFMT_A2B10G10R10, {"R10G10B10A2", "R10G10B10A2_UNORM"}},
    {FMT_A8B8G8R8, {"R8G8B8A8", "R8G8B8A8_UNORM"}},
    {FMT_A16B16G16R16, {"R16G16B16A16", "R16G16B16A16_UNORM"}},
    {FMT_R8, {"R8_UNORM"}},
    {FMT_R8G8, {"R8G8_UNORM"}},
    {FMT_R16, {"R16_UNORM"}},
    {FMT_R16F, {"R16_FLOAT"}},
    {FMT_G16R16F, {"R16G16_FLOAT"}},
    {FMT_A16B16G16R16F, {"R16G16B16A16_FLOAT"}},
    {FMT_R32F, {"R32_FLOAT"}},
    {FMT_G32R32F, {"R32G32_FLOAT"}},
    {FMT_A32B32G32R32F, {"R32G32B32A32_FLOAT"}},
    {FMT_R11G11B10F, {"R11G11B10_FLOAT"}},
    {FMT_R9G9B9E5, {"R9G9B9E5_SHAREDEXP"}},
};

// The library's name of a format without its "D3DFMT_" or "FMT_" prefix: the word a user
// types after --format.
std::string ShortName(uint32_t format) {
  // The library's name, e.g. "D3DFMT_DXT5", comes back as "DXT5".
  const ShortText text = vellomir::FormatName(format);
  return std::string(WithoutPrefix(text.c_str()));
}

}  // namespace

std::string FormatName(uint32_t format) { return ShortName(format); }

// Rows holding D3DFMT_UNKNOWN are left out, which is why ParseFormatName can use 0 to mean "no
// match".
std::vector<uint32_t> NamedFormats() {
  std::vector<uint32_t> formats;
  for (const auto table : {FormatTable(), FileFormatTable()})
    for (const FormatInfo& row : table)
      if (row.format != D3DFMT_UNKNOWN) formats.push_back(row.format);
  return formats;
}

// A format missing from both tables returns the empty list before any name is built, so a numeric
// fallback name never becomes something --format accepts.
std::vector<std::string> NamesOf(uint32_t format) {
  std::vector<std::string> names;
  bool known = false;
  for (const uint32_t f : NamedFormats()) known = known || f == format;
  if (!known) return names;
  // The short name comes first and the library's prefixed name second; the aliases from kAliases
  // follow.
  names.push_back(ShortName(format));
  names.push_back(vellomir::FormatName(format).c_str());
  for (const Alias& alias : kAliases)
    if (alias.format == format)
      for (const char* name : alias.names)
        if (name) names.push_back(name);
  return names;
}

// Every known name of every format is checked in turn. NamesOf rebuilds the format list on each
// call, so the work grows with the square of the table size.
uint32_t ParseFormatName(std::string_view name) {
  // Prefixed aliases too: "DXGI_FORMAT_BC7_UNORM", "FMT_BC1".
  const std::string_view bare = WithoutPrefix(name);
  for (const uint32_t format : NamedFormats())
    for (const std::string& known : NamesOf(format))
      if (SameWord(name, known) || SameWord(bare, known)) return format;
  return 0;
}

std::string ResultText(HRESULT result) {
  char code[16];
  // The cast to uint32_t makes a negative HRESULT print as eight hex digits, e.g. -2147467259
  // prints as 0x80004005.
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
