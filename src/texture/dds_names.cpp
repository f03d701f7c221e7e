// Names of the DXGI formats a DDS file's extended header can state, and why we do not read the
// ones that have no row in our table: the words of a refusal.
#include <cstring>

#include "texture/dds_format.h"

namespace vellomir::dds {

namespace {

// Numbers 0 to 115, in order.
constexpr const char* kNames[] = {
    "UNKNOWN",
    "R32G32B32A32_TYPELESS",
    "R32G32B32A32_FLOAT",
    "R32G32B32A32_UINT",
    "R32G32B32A32_SINT",
    "R32G32B32_TYPELESS",
    "R32G32B32_FLOAT",
    "R32G32B32_UINT",
    "R32G32B32_SINT",
    "R16G16B16A16_TYPELESS",
    "R16G16B16A16_FLOAT",
    "R16G16B16A16_UNORM",
    "R16G16B16A16_UINT",
    "R16G16B16A16_SNORM",
    "R16G16B16A16_SINT",
    "R32G32_TYPELESS",
    "R32G32_FLOAT",
    "R32G32_UINT",
    "R32G32_SINT",
    "R32G8X24_TYPELESS",
    "D32_FLOAT_S8X24_UINT",
    "R32_FLOAT_X8X24_TYPELESS",
    "X32_TYPELESS_G8X24_UINT",
    "R10G10B10A2_TYPELESS",
    "R10G10B10A2_UNORM",
    "R10G10B10A2_UINT",
    "R11G11B10_FLOAT",
    "R8G8B8A8_TYPELESS",
    "R8G8B8A8_UNORM",
    "R8G8B8A8_UNORM_SRGB",
    "R8G8B8A8_UINT",
    "R8G8B8A8_SNORM",
    "R8G8B8A8_SINT",
    "R16G16_TYPELESS",
    "R16G16_FLOAT",
    "R16G16_UNORM",
    "R16G16_UINT",
    "R16G16_SNORM",
    "R16G16_SINT",
    "R32_TYPELESS",
    "D32_FLOAT",
    "R32_FLOAT",
    "R32_UINT",
    "R32_SINT",
    "R24G8_TYPELESS",
    "D24_UNORM_S8_UINT",
    "R24_UNORM_X8_TYPELESS",
    "X24_TYPELESS_G8_UINT",
    "R8G8_TYPELESS",
    "R8G8_UNORM",
    "R8G8_UINT",
    "R8G8_SNORM",
    "R8G8_SINT",
    "R16_TYPELESS",
    "R16_FLOAT",
    "D16_UNORM",
    "R16_UNORM",
    "R16_UINT",
    "R16_SNORM",
    "R16_SINT",
    "R8_TYPELESS",
    "R8_UNORM",
    "R8_UINT",
    "R8_SNORM",
    "R8_SINT",
    "A8_UNORM",
    "R1_UNORM",
    "R9G9B9E5_SHAREDEXP",
    "R8G8_B8G8_UNORM",
    "G8R8_G8B8_UNORM",
    "BC1_TYPELESS",
    "BC1_UNORM",
    "BC1_UNORM_SRGB",
    "BC2_TYPELESS",
    "BC2_UNORM",
    "BC2_UNORM_SRGB",
    "BC3_TYPELESS",
    "BC3_UNORM",
    "BC3_UNORM_SRGB",
    "BC4_TYPELESS",
    "BC4_UNORM",
    "BC4_SNORM",
    "BC5_TYPELESS",
    "BC5_UNORM",
    "BC5_SNORM",
    "B5G6R5_UNORM",
    "B5G5R5A1_UNORM",
    "B8G8R8A8_UNORM",
    "B8G8R8X8_UNORM",
    "R10G10B10_XR_BIAS_A2_UNORM",
    "B8G8R8A8_TYPELESS",
    "B8G8R8A8_UNORM_SRGB",
    "B8G8R8X8_TYPELESS",
    "B8G8R8X8_UNORM_SRGB",
    "BC6H_TYPELESS",
    "BC6H_UF16",
    "BC6H_SF16",
    "BC7_TYPELESS",
    "BC7_UNORM",
    "BC7_UNORM_SRGB",
    "AYUV",
    "Y410",
    "Y416",
    "NV12",
    "P010",
    "P016",
    "420_OPAQUE",
    "YUY2",
    "Y210",
    "Y216",
    "NV11",
    "AI44",
    "IA44",
    "P8",
    "A8P8",
    "B4G4R4A4_UNORM",
};

// Numbers 130 to 132.
constexpr const char* kLaterVideoNames[] = {"P208", "V208", "V408"};

// ASTC formats were given numbers 133 to 186.
constexpr uint32_t kFirstAstc = 133;
constexpr uint32_t kLastAstc = 186;

// Matches the part anywhere in the name, not only at its start, so "R32G8X24_TYPELESS" and
// "X32_TYPELESS_G8X24_UINT" are both caught by "X24".
bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

// The length test comes before the pointer arithmetic, so a tail longer than the text never points
// before its start. For "R32_UINT" (n 8) and "_UINT" (m 5), text + 3 is compared.
bool EndsWith(const char* text, const char* tail) {
  const size_t n = std::strlen(text), m = std::strlen(tail);
  return n >= m && std::strcmp(text + n - m, tail) == 0;
}

}  // namespace

// Three numbered ranges have names; numbers between them (116 to 129) and past 186 give nullptr.
// For example, 131 is index 1 of kLaterVideoNames, "V208", and every ASTC number shares one name.
const char* DxgiFormatName(uint32_t dxgi) {
  // The bound is the array's own length, so a name added at the end widens this range with it.
  if (dxgi < sizeof kNames / sizeof kNames[0]) return kNames[dxgi];
  if (dxgi >= 130 && dxgi <= 132) return kLaterVideoNames[dxgi - 130];
  if (dxgi >= kFirstAstc && dxgi <= kLastAstc) return "ASTC";
  return nullptr;
}

// Tests run in order and the first match wins, so a name caught by an earlier test never reaches a
// later one.
const char* DxgiRefusalReason(uint32_t dxgi) {
  const char* name = DxgiFormatName(dxgi);
  if (!name) return "no such format";
  // 0 has a name ("UNKNOWN"), so it passes the null test and is caught here.
  if (dxgi == 0) return "the file names no format";
  // Numbers past kLastAstc already returned at the null test, so this test holds only for 133 to
  // 186.
  if (dxgi >= kFirstAstc) return "ASTC block formats are not read";
  // Depth before the integer test: several depth/stencil formats end in _UINT.
  if ((name[0] == 'D' && name[1] >= '0' && name[1] <= '9') || Contains(name, "X24") ||
      Contains(name, "R24") || Contains(name, "G8X24"))
    return "a depth/stencil format holds no picture";
  // A depth typeless such as R24G8_TYPELESS was already taken above; R32G32_TYPELESS ends here.
  if (Contains(name, "TYPELESS")) return "a typeless format does not say how to read its values";
  // D24_UNORM_S8_UINT ends in _UINT but was taken as depth first; R32_UINT (42) ends here.
  if (EndsWith(name, "_UINT") || EndsWith(name, "_SINT"))
    return "integer-only formats are not read (no normalised reading of the values)";
  // Only 130 to 132 reach the second half: 133 and above returned earlier. The range 100 to 112
  // includes YUY2 (107).
  if ((dxgi >= 100 && dxgi <= 112) || dxgi >= 130)
    return "video formats other than YUY2 are not read";
  // 113 and 114 are P8 and A8P8 in kNames.
  if (dxgi == 113 || dxgi == 114) return "palettized formats of the extended header are not read";
  // Any named format past every test, such as R8G8B8A8_UNORM (28), gets this.
  return "this layout has no pixel format here";
}

}  // namespace vellomir::dds
