/*
 * Builds a readable name for a format code. A linear search of a fixed name list gives the
 * platform's spelling; any other code is printed in hexadecimal, with its four bytes added as
 * characters when each one is printable. The result lives in a fixed-size ShortText, so snprintf
 * truncates anything longer than its buffer.
 */
#include "pixel/format_name.h"

#include <cstdio>

#include "pixel/format_table.h"

namespace vellomir {
namespace {

struct FormatRow {
  uint32_t format;
  const char* name;
};

// The stringizing operator pairs each code with its own identifier, so a name is always the
// spelling of its code.
#define VELLOMIR_FORMAT_ROW(f) \
  { f, #f }

// Every row of the format table, plus the platform codes that name no pixel layout.
constexpr FormatRow kNames[] = {
    VELLOMIR_FORMAT_ROW(D3DFMT_UNKNOWN),     VELLOMIR_FORMAT_ROW(D3DFMT_R8G8B8),
    VELLOMIR_FORMAT_ROW(D3DFMT_A8R8G8B8),    VELLOMIR_FORMAT_ROW(D3DFMT_X8R8G8B8),
    VELLOMIR_FORMAT_ROW(D3DFMT_R5G6B5),      VELLOMIR_FORMAT_ROW(D3DFMT_X1R5G5B5),
    VELLOMIR_FORMAT_ROW(D3DFMT_A1R5G5B5),    VELLOMIR_FORMAT_ROW(D3DFMT_A4R4G4B4),
    VELLOMIR_FORMAT_ROW(D3DFMT_R3G3B2),      VELLOMIR_FORMAT_ROW(D3DFMT_A8),
    VELLOMIR_FORMAT_ROW(D3DFMT_A8R3G3B2),    VELLOMIR_FORMAT_ROW(D3DFMT_X4R4G4B4),
    VELLOMIR_FORMAT_ROW(D3DFMT_A2B10G10R10), VELLOMIR_FORMAT_ROW(D3DFMT_G16R16),
    VELLOMIR_FORMAT_ROW(D3DFMT_A8P8),        VELLOMIR_FORMAT_ROW(D3DFMT_P8),
    VELLOMIR_FORMAT_ROW(D3DFMT_L8),          VELLOMIR_FORMAT_ROW(D3DFMT_A8L8),
    VELLOMIR_FORMAT_ROW(D3DFMT_A4L4),        VELLOMIR_FORMAT_ROW(D3DFMT_V8U8),
    VELLOMIR_FORMAT_ROW(D3DFMT_L6V5U5),      VELLOMIR_FORMAT_ROW(D3DFMT_X8L8V8U8),
    VELLOMIR_FORMAT_ROW(D3DFMT_Q8W8V8U8),    VELLOMIR_FORMAT_ROW(D3DFMT_V16U16),
    VELLOMIR_FORMAT_ROW(D3DFMT_W11V11U10),   VELLOMIR_FORMAT_ROW(D3DFMT_A2W10V10U10),
    VELLOMIR_FORMAT_ROW(D3DFMT_UYVY),        VELLOMIR_FORMAT_ROW(D3DFMT_YUY2),
    VELLOMIR_FORMAT_ROW(D3DFMT_DXT1),        VELLOMIR_FORMAT_ROW(D3DFMT_DXT2),
    VELLOMIR_FORMAT_ROW(D3DFMT_DXT3),        VELLOMIR_FORMAT_ROW(D3DFMT_DXT4),
    VELLOMIR_FORMAT_ROW(D3DFMT_DXT5),        VELLOMIR_FORMAT_ROW(D3DFMT_D16_LOCKABLE),
    VELLOMIR_FORMAT_ROW(D3DFMT_D32),         VELLOMIR_FORMAT_ROW(D3DFMT_D15S1),
    VELLOMIR_FORMAT_ROW(D3DFMT_D24S8),       VELLOMIR_FORMAT_ROW(D3DFMT_D24X8),
    VELLOMIR_FORMAT_ROW(D3DFMT_D24X4S4),     VELLOMIR_FORMAT_ROW(D3DFMT_D16),
    VELLOMIR_FORMAT_ROW(D3DFMT_VERTEXDATA),  VELLOMIR_FORMAT_ROW(D3DFMT_INDEX16),
    VELLOMIR_FORMAT_ROW(D3DFMT_INDEX32),     VELLOMIR_FORMAT_ROW(FMT_L16),
    VELLOMIR_FORMAT_ROW(FMT_A16L16),         VELLOMIR_FORMAT_ROW(FMT_R16G16B16),
    VELLOMIR_FORMAT_ROW(FMT_A16R16G16B16),
};

#undef VELLOMIR_FORMAT_ROW

// Printable ASCII, space to tilde; a control byte or one above 0x7E would garble the text, so such
// codes keep the plain hex form.
bool Printable(uint32_t c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

ShortText FormatName(uint32_t format) {
  ShortText out{};
  for (const FormatRow& row : kNames) {
    // The first matching row wins; codes of the file-format table, such as FMT_R16F, have no row
    // here and fall through to the hex form.
    if (row.format == format) {
      std::snprintf(out.text, sizeof out.text, "%s", row.name);
      return out;
    }
  }
  // c0 is the lowest byte, which MAKEFOURCC fills from its first character, so the characters
  // print in the order they were written.
  const uint32_t c0 = format & 0xFF, c1 = (format >> 8) & 0xFF, c2 = (format >> 16) & 0xFF,
                 c3 = format >> 24;
  if (Printable(c0) && Printable(c1) && Printable(c2) && Printable(c3)) {
    std::snprintf(out.text, sizeof out.text, "format 0x%08X '%c%c%c%c'", format,
                  static_cast<char>(c0), static_cast<char>(c1), static_cast<char>(c2),
                  static_cast<char>(c3));
  } else {
    std::snprintf(out.text, sizeof out.text, "format 0x%08X", format);
  }
  return out;
}

}  // namespace vellomir
