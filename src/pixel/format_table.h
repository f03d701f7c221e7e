// The pixel format vocabulary: one constant row per format the toolkit knows.
#pragma once

#include <cstdint>
#include <span>

#include "platform/api/d3d8_types.h"

namespace vellomir {

enum FormatKind : uint32_t {
  Rgb = 0,
  Palette = 1,
  Luminance = 2,
  BumpMap = 3,
  Depth = 4,
};

// Our own 16-bit-per-channel formats. The image readers produce them; they never reach a device.
constexpr uint32_t FMT_L16 = MAKEFOURCC(' ', 'L', '1', '6');
constexpr uint32_t FMT_A16L16 = MAKEFOURCC('A', 'L', '1', '6');
constexpr uint32_t FMT_R16G16B16 = MAKEFOURCC(' ', 'R', '1', '6');
constexpr uint32_t FMT_A16R16G16B16 = MAKEFOURCC('A', 'R', '1', '6');

// Formats of today's texture files (DDS files with the extended header, mostly) that the device
// never takes. Their rows sit in a table of their own beside the device's table, so the
// closest-format search and the loaders' choices do not see them. The float codes are the
// numbers DDS files store for these layouts; the rest are our own.
constexpr uint32_t FMT_A8B8G8R8 = MAKEFOURCC('A', 'B', '8', ' ');      // bytes R, G, B, A
constexpr uint32_t FMT_A16B16G16R16 = MAKEFOURCC('A', 'B', '1', '6');  // 16-bit R, G, B, A
constexpr uint32_t FMT_R8 = MAKEFOURCC('R', '8', ' ', ' ');            // one byte of red
constexpr uint32_t FMT_R8G8 = MAKEFOURCC('R', 'G', '8', ' ');          // bytes R, G
constexpr uint32_t FMT_R16 = MAKEFOURCC('R', '1', '6', 'U');           // 16-bit red
constexpr uint32_t FMT_R16F = 111;                                     // half-float red
constexpr uint32_t FMT_G16R16F = 112;                                  // half-float R, G
constexpr uint32_t FMT_A16B16G16R16F = 113;                            // half-float R, G, B, A
constexpr uint32_t FMT_R32F = 114;                                     // float red
constexpr uint32_t FMT_G32R32F = 115;                                  // float R, G
constexpr uint32_t FMT_A32B32G32R32F = 116;                            // float R, G, B, A
// Packed floats: 11-bit R and G, 10-bit B, no sign (R in bits 0-10); and three 9-bit mantissas
// sharing a 5-bit exponent (R in bits 0-8, exponent in bits 27-31).
constexpr uint32_t FMT_R11G11B10F = MAKEFOURCC('R', 'B', '1', '1');
constexpr uint32_t FMT_R9G9B9E5 = MAKEFOURCC('R', 'G', 'B', 'E');
// Block formats of 4x4 texels: BC4 (one channel, 8 bytes), BC5 (two channels, 16 bytes), each
// unsigned or signed; BC6H (half-float RGB, 16 bytes), unsigned or signed; BC7 (RGBA, 16 bytes).
constexpr uint32_t FMT_BC4U = MAKEFOURCC('B', 'C', '4', 'U');
constexpr uint32_t FMT_BC4S = MAKEFOURCC('B', 'C', '4', 'S');
constexpr uint32_t FMT_BC5U = MAKEFOURCC('B', 'C', '5', 'U');
constexpr uint32_t FMT_BC5S = MAKEFOURCC('B', 'C', '5', 'S');
constexpr uint32_t FMT_BC6HU = MAKEFOURCC('B', 'C', '6', 'U');
constexpr uint32_t FMT_BC6HS = MAKEFOURCC('B', 'C', '6', 'S');
constexpr uint32_t FMT_BC7 = MAKEFOURCC('B', 'C', '7', 'U');

// How the stored values of an image's colour channels relate to light. Unmarked images are
// taken as they come (8-bit pictures are usually sRGB, but nothing says so).
enum class ColorSpace : uint32_t {
  Unmarked = 0,
  Srgb = 1,    // the sRGB transfer curve: filter in linear light, keep the mark when writing
  Linear = 2,  // values proportional to light
};

// Channel widths by kind:
//   Rgb:       [0] 0, [1] alpha, [2] red, [3] green, [4] blue
//   Palette:   [0] 0, [1] alpha, [2..4] red/green/blue of the palette entries
//   Luminance: [0] 0, [1] alpha, [2..4] luminance
//   BumpMap:   [0] luminance or alpha beside the signed channels, [1] Q, [2] W, [3] V, [4] U
//   Depth:     [0] 1 for the lockable 16-bit format, [1] 0, [2] 0, [3] stencil, [4] depth
struct FormatInfo {
  uint32_t format;
  uint32_t kind;          // FormatKind
  uint32_t bitsPerPixel;  // 16 for the DXT formats
  uint32_t channelBits[5];
  uint32_t substitutable;  // 1: the closest-format search may offer it in place of another
};

// Every row, in the fixed order that the closest-format search walks.
std::span<const FormatInfo> FormatTable();

// The rows of the file formats above (none substitutable). BumpMap rows are signed.
std::span<const FormatInfo> FileFormatTable();

// The row for a format code of either table; the default row (32-bit ARGB, not substitutable)
// when none matches.
const FormatInfo& GetFormatInfo(uint32_t format);

// The platform format that stands for a format outside the loader: our 16-bit-per-channel
// formats map to their 8-bit counterparts, everything else to itself.
uint32_t NearestExternalFormat(uint32_t format);

}  // namespace vellomir
