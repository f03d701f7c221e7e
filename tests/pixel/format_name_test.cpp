/*
 * Checks FormatName against the format table and fixed spellings. Each table row must get a name
 * with the "D3DFMT_" or "FMT_" prefix, and no two rows may share a name. Codes missing from the
 * table fall back to eight upper-case hex digits, with the four characters quoted for DXT6 but not
 * for a code holding a newline.
 */
#include "pixel/format_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pixel/format_table.h"

namespace vellomir {
namespace {

// Copying into a std::string makes EXPECT_EQ and the set compare text rather than pointers.
std::string Name(uint32_t format) { return FormatName(format).c_str(); }

TEST(FormatName, EveryTableRowHasItsOwnName) {
  std::set<std::string> seen;
  for (const FormatInfo& row : FormatTable()) {
    const std::string name = Name(row.format);
    // rfind with start position 0 matches only at the front, so this is a prefix test.
    EXPECT_TRUE(name.rfind("D3DFMT_", 0) == 0 || name.rfind("FMT_", 0) == 0)
        << "format 0x" << std::hex << row.format << " named " << name;
    // insert reports false for a name already seen, which flags two formats sharing it.
    EXPECT_TRUE(seen.insert(name).second) << name << " names two formats";
  }
}

TEST(FormatName, PlatformAndOwnSpellings) {
  const struct {
    uint32_t format;
    const char* name;
  } cases[] = {
      {D3DFMT_UNKNOWN, "D3DFMT_UNKNOWN"},
      {D3DFMT_R8G8B8, "D3DFMT_R8G8B8"},
      {D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8"},
      {D3DFMT_P8, "D3DFMT_P8"},
      {D3DFMT_A2W10V10U10, "D3DFMT_A2W10V10U10"},
      {D3DFMT_YUY2, "D3DFMT_YUY2"},
      {D3DFMT_DXT1, "D3DFMT_DXT1"},
      {D3DFMT_DXT5, "D3DFMT_DXT5"},
      {D3DFMT_D24X4S4, "D3DFMT_D24X4S4"},
      {D3DFMT_INDEX32, "D3DFMT_INDEX32"},
      {FMT_L16, "FMT_L16"},
      {FMT_A16L16, "FMT_A16L16"},
      {FMT_R16G16B16, "FMT_R16G16B16"},
      {FMT_A16R16G16B16, "FMT_A16R16G16B16"},
  };
  for (const auto& c : cases) EXPECT_EQ(Name(c.format), c.name);
}

TEST(FormatName, UnknownCodesFallBackToHex) {
  const struct {
    uint32_t format;
    const char* name;
  } cases[] = {
      {33, "format 0x00000021"},
      {0xFFFFFFFFu, "format 0xFFFFFFFF"},
      {MAKEFOURCC('D', 'X', 'T', '6'), "format 0x36545844 'DXT6'"},
      {MAKEFOURCC('A', 'B', '\n', 'D'), "format 0x440A4241"},
  };
  for (const auto& c : cases) EXPECT_EQ(Name(c.format), c.name);
}

}  // namespace
}  // namespace vellomir
