// Format and result names for the tool's messages and options.
#include "names.h"

#include <cctype>
#include <cstdio>

#include "pixel/format_table.h"
#include "platform/api/d3d8_types.h"
#include "texture/loaded_image.h"

namespace vellomir::vmtex {

namespace {

struct NamedFormat {
  uint32_t format;
  const char* name;
};

constexpr NamedFormat kFormats[] = {
    {D3DFMT_R8G8B8, "R8G8B8"},
    {D3DFMT_A8R8G8B8, "A8R8G8B8"},
    {D3DFMT_X8R8G8B8, "X8R8G8B8"},
    {D3DFMT_R5G6B5, "R5G6B5"},
    {D3DFMT_X1R5G5B5, "X1R5G5B5"},
    {D3DFMT_A1R5G5B5, "A1R5G5B5"},
    {D3DFMT_A4R4G4B4, "A4R4G4B4"},
    {D3DFMT_R3G3B2, "R3G3B2"},
    {D3DFMT_A8, "A8"},
    {D3DFMT_A8R3G3B2, "A8R3G3B2"},
    {D3DFMT_X4R4G4B4, "X4R4G4B4"},
    {D3DFMT_A2B10G10R10, "A2B10G10R10"},
    {D3DFMT_G16R16, "G16R16"},
    {D3DFMT_A8P8, "A8P8"},
    {D3DFMT_P8, "P8"},
    {D3DFMT_L8, "L8"},
    {D3DFMT_A8L8, "A8L8"},
    {D3DFMT_A4L4, "A4L4"},
    {D3DFMT_V8U8, "V8U8"},
    {D3DFMT_L6V5U5, "L6V5U5"},
    {D3DFMT_X8L8V8U8, "X8L8V8U8"},
    {D3DFMT_Q8W8V8U8, "Q8W8V8U8"},
    {D3DFMT_V16U16, "V16U16"},
    {D3DFMT_W11V11U10, "W11V11U10"},
    {D3DFMT_A2W10V10U10, "A2W10V10U10"},
    {D3DFMT_UYVY, "UYVY"},
    {D3DFMT_YUY2, "YUY2"},
    {D3DFMT_DXT1, "DXT1"},
    {D3DFMT_DXT2, "DXT2"},
    {D3DFMT_DXT3, "DXT3"},
    {D3DFMT_DXT4, "DXT4"},
    {D3DFMT_DXT5, "DXT5"},
    {D3DFMT_D16_LOCKABLE, "D16_LOCKABLE"},
    {D3DFMT_D32, "D32"},
    {D3DFMT_D15S1, "D15S1"},
    {D3DFMT_D24S8, "D24S8"},
    {D3DFMT_D24X8, "D24X8"},
    {D3DFMT_D24X4S4, "D24X4S4"},
    {D3DFMT_D16, "D16"},
    {FMT_L16, "L16"},
    {FMT_A16L16, "A16L16"},
    {FMT_R16G16B16, "R16G16B16"},
    {FMT_A16R16G16B16, "A16R16G16B16"},
};

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::string FormatName(uint32_t format) {
  for (const NamedFormat& f : kFormats)
    if (f.format == format) return f.name;
  char text[16];
  std::snprintf(text, sizeof text, "%u", format);
  return text;
}

uint32_t ParseFormatName(std::string_view name) {
  if (name.size() > 7 && SameWord(name.substr(0, 7), "D3DFMT_")) name.remove_prefix(7);
  for (const NamedFormat& f : kFormats)
    if (SameWord(name, f.name)) return f.format;
  return 0;
}

std::string ResultText(HRESULT result) {
  struct Known {
    HRESULT code;
    const char* name;
    const char* words;
  };
  static constexpr Known kKnown[] = {
      {D3D_OK, "D3D_OK", "success"},
      {TEXERR_INVALIDDATA, "TEXERR_INVALIDDATA", "the data is not an image any reader accepts"},
      {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL", "invalid arguments for this image"},
      {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", "no device format fits the one asked for"},
      {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY", "out of texture memory"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY", "out of memory"},
      {E_FAIL, "E_FAIL", "the operation failed"},
  };
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(result));
  for (const Known& k : kKnown)
    if (k.code == result) return std::string(k.words) + " (" + k.name + ", " + code + ")";
  return std::string("error ") + code;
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
