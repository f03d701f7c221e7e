// DDS files with the extended header: the DXGI formats, dimensions, cube and array flags, alpha
// modes and colour-space marks, the refusals and their reasons, and a collection of files made
// by other tools, each read as its format, size, levels and colour space or refused with why.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "image_builders.h"
#include "pixel/format_layout.h"
#include "pixel/format_table.h"
#include "pixel/pixel_codec.h"
#include "texture/image_file.h"
#include "texture/loaded_image.h"

namespace vellomir::test {
namespace {

namespace fs = std::filesystem;

// The FourCC that marks the extended header; Dx10File writes it with the FourCC flag as the only
// pixel-format flag, so the reader looks for the five extra 32-bit fields after the 128-byte
// header.
constexpr uint32_t kDx10 = MAKEFOURCC('D', 'X', '1', '0');

// A file with the extended header; `payload` bytes of a counting pattern follow it.
struct Dx10Spec {
  // Number 28 reads as FMT_A8B8G8R8 (see kDxgiCases), so a default 4x4 file needs 64 payload bytes
  // for its one level.
  uint32_t dxgi = 28;  // R8G8B8A8_UNORM
  // In these tests 2 is read as 1-D, 3 as 2-D and 4 as 3-D, and 1 is refused with "dimension 1".
  uint32_t dimension = 3;
  // 4 here makes the image a cube: six faces, each with all its levels, per array element.
  uint32_t misc = 0;
  // Elements in the file; 0 is refused ("array of 0"), and huge values must fail the size check
  // rather than wrap.
  uint32_t arraySize = 1;
  // Only the low bits carry the alpha mode; AlphaModeIsReported sets 0x10 above them and expects
  // it dropped.
  uint32_t misc2 = 0;
  // Depth only counts for 3-D files (the 2-D case gives 9 and reads depth 1); a mipCount of 0
  // reads as one level.
  uint32_t width = 4, height = 4, depth = 0, mipCount = 0;
};

// Builds the legacy header through DdsHeader, then the extended fields, then `payload` bytes, so
// pixel data starts at 128 + 20 = 148.
Bytes Dx10File(const Dx10Spec& s, size_t payload) {
  DdsSpec d;
  d.width = s.width;
  d.height = s.height;
  d.depth = s.depth;
  d.mipCount = s.mipCount;
  d.pfFlags = 0x4;
  d.fourCC = kDx10;
  // A FourCC pixel format carries no bit count or masks; leaving them set could make the flags and
  // fields disagree with any one format.
  d.bitCount = d.red = d.green = d.blue = d.alpha = 0;
  Bytes b = DdsHeader(d);
  // The order is the layout the reader expects: format, dimension, misc flags, array size, second
  // misc field.
  for (uint32_t v : {s.dxgi, s.dimension, s.misc, s.arraySize, s.misc2}) Put32(b, v);
  // Bytes 1, 8, 15, ... (wrapping at 256) so neighbouring levels differ and no data is all zeros.
  for (size_t i = 0; i < payload; ++i) b.push_back(static_cast<uint8_t>(i * 7 + 1));
  return b;
}

// Goes straight to the DDS reader for one array element, which fails with E_FAIL, while Read goes
// through the dispatcher and reports TEXERR_INVALIDDATA.
HRESULT ReadBytes(LoadedImage& image, const Bytes& file, uint32_t element = 0) {
  return ReadDdsElement(&image, file.data(), static_cast<uint32_t>(file.size()), element);
}

// What the issue names, from the published DXGI numbering: each number read, its format in our
// table and whether it marks the image sRGB.
struct DxgiCase {
  // The number written into the extended header.
  uint32_t dxgi;
  // The table format the reader must report for it.
  uint32_t format;
  bool srgb;
};
// Formats that map to one entry appear more than once, differing only in the sRGB mark.
const DxgiCase kDxgiCases[] = {
    {87, D3DFMT_A8R8G8B8, false},
    {91, D3DFMT_A8R8G8B8, true},
    {88, D3DFMT_X8R8G8B8, false},
    {93, D3DFMT_X8R8G8B8, true},
    {85, D3DFMT_R5G6B5, false},
    {86, D3DFMT_A1R5G5B5, false},
    {24, D3DFMT_A2B10G10R10, false},
    {35, D3DFMT_G16R16, false},
    {51, D3DFMT_V8U8, false},
    {71, D3DFMT_DXT1, false},
    {72, D3DFMT_DXT1, true},
    {74, D3DFMT_DXT3, false},
    {75, D3DFMT_DXT3, true},
    {77, D3DFMT_DXT5, false},
    {78, D3DFMT_DXT5, true},
    {65, D3DFMT_A8, false},
    {107, D3DFMT_YUY2, false},
    {115, D3DFMT_A4R4G4B4, false},
    {28, FMT_A8B8G8R8, false},
    {29, FMT_A8B8G8R8, true},
    {61, FMT_R8, false},
    {49, FMT_R8G8, false},
    {56, FMT_R16, false},
    {11, FMT_A16B16G16R16, false},
    {54, FMT_R16F, false},
    {34, FMT_G16R16F, false},
    {10, FMT_A16B16G16R16F, false},
    {41, FMT_R32F, false},
    {16, FMT_G32R32F, false},
    {2, FMT_A32B32G32R32F, false},
    {26, FMT_R11G11B10F, false},
    {67, FMT_R9G9B9E5, false},
    {80, FMT_BC4U, false},
    {81, FMT_BC4S, false},
    {83, FMT_BC5U, false},
    {84, FMT_BC5S, false},
    {95, FMT_BC6HU, false},
    {96, FMT_BC6HS, false},
    {98, FMT_BC7, false},
    {99, FMT_BC7, true},
};

// Each case is an 8x4 image with two levels whose payload is exactly their sizes; for DXT1 that is
// two 8-byte blocks for 8x4 and one for 4x2, 24 bytes.
TEST(DdsExtendedHeader, EachDxgiFormatReadsAsItsLayout) {
  for (const DxgiCase& c : kDxgiCases) {
    SCOPED_TRACE(testing::Message() << "DXGI " << c.dxgi);
    Dx10Spec spec;
    spec.dxgi = c.dxgi;
    spec.width = 8;
    spec.height = 4;
    spec.mipCount = 2;
    LevelSizes top, second;
    ASSERT_TRUE(ComputeLevelSizes(c.format, 8, 4, 1, 1, 1 << 20, &top));
    ASSERT_TRUE(ComputeLevelSizes(c.format, 4, 2, 1, 1, 1 << 20, &second));
    const Bytes file = Dx10File(spec, top.bytes + second.bytes);
    LoadedImage image;
    ImageInfo info{};
    ASSERT_EQ(Read(image, file, &info), D3D_OK);
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.colorSpace, c.srgb ? ColorSpace::Srgb : ColorSpace::Unmarked);
    EXPECT_EQ(info.mipLevels, 2u);
    EXPECT_EQ(info.arraySize, 1u);
    // The reader points into the caller's buffer rather than copying, so the address is checkable.
    EXPECT_EQ(image.bits, file.data() + 148);  // past both headers
    ASSERT_NE(image.nextLevel, nullptr);
    // Levels are stored back to back, the second right after the first's byte count.
    EXPECT_EQ(image.nextLevel->bits, image.bits + top.bytes);
    // One byte short of the second level is refused.
    LoadedImage shorter;
    // The last byte belongs to the second level, so the file without it must fail as a whole.
    EXPECT_EQ(ReadDds(&shorter, file.data(), static_cast<uint32_t>(file.size() - 1)), E_FAIL);
  }
}

// Every refusal's reason must name the number, the format and the category that rules it out.
TEST(DdsExtendedHeader, RefusedFormatsNameThemselvesAndSayWhy) {
  const struct {
    uint32_t dxgi;
    const char* name;
    const char* why;
  } cases[] = {
      {45, "D24_UNORM_S8_UINT", "depth/stencil"},
      {20, "D32_FLOAT_S8X24_UINT", "depth/stencil"},
      {55, "D16_UNORM", "depth/stencil"},
      {27, "R8G8B8A8_TYPELESS", "typeless"},
      {30, "R8G8B8A8_UINT", "integer"},
      {43, "R32_SINT", "integer"},
      {103, "NV12", "video"},
      {134, "ASTC", "ASTC"},
      {6, "R32G32B32_FLOAT", "no pixel format"},
      {0, "UNKNOWN", "no format"},
      {500, "unknown", "no such format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dx10Spec spec;
    spec.dxgi = c.dxgi;
    const Bytes file = Dx10File(spec, 4096);
    LoadedImage image;
    // No other reader claims a file with a DDS header, so the dispatcher reports invalid data
    // rather than an unknown type.
    EXPECT_EQ(Read(image, file), TEXERR_INVALIDDATA);
    const std::string why = LastImageReadFailure();
    // Checked by substring, so the reason's wording may change around these three parts.
    EXPECT_NE(why.find(std::to_string(c.dxgi)), std::string::npos) << why;
    EXPECT_NE(why.find(c.name), std::string::npos) << why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  // A file that reads leaves no reason behind from an earlier refusal.
  Dx10Spec good;
  const Bytes file = Dx10File(good, 64);
  LoadedImage image;
  ASSERT_EQ(Read(image, file), D3D_OK);
  // The reason is cleared on a successful read, so a stale text from the loop above cannot be
  // mistaken for this file's.
  EXPECT_STREQ(LastImageReadFailure(), "");
}

// The dimension, cube and array fields, and every rule a hostile header can break.
TEST(DdsExtendedHeader, ShapesAndTheirRefusals) {
  // Each row gives a spec, a payload size, the result from ReadBytes, and either the expected
  // shape or part of the refusal's text.
  const struct Case {
    const char* what;
    Dx10Spec spec;
    size_t payload;
    HRESULT result;
    // faces counts the nextFace chain: 6 for cubes, 1 otherwise.
    uint32_t width, height, depth, faces, arraySize, resourceType;
    // Unused by the rows that read.
    const char* why;  // part of the refusal's text
  } cases[] = {
      {"2-D", {28, 3, 0, 1, 0, 4, 2, 9, 0}, 32, D3D_OK, 4, 2, 1, 1, 1, D3DRTYPE_TEXTURE, ""},
      {"1-D is one row whatever the height says",
       {28, 2, 0, 1, 0, 8, 5, 0, 0},
       32,
       D3D_OK,
       8,
       1,
       1,
       1,
       1,
       D3DRTYPE_TEXTURE,
       ""},
      {"3-D", {28, 4, 0, 1, 0, 2, 2, 3, 0}, 48, D3D_OK, 2, 2, 3, 1, 1, D3DRTYPE_VOLUMETEXTURE, ""},
      {"cube", {28, 3, 4, 1, 0, 2, 2, 0, 0}, 96, D3D_OK, 2, 2, 1, 6, 1, D3DRTYPE_CUBETEXTURE, ""},
      {"array of 3", {28, 3, 0, 3, 0, 2, 2, 0, 0}, 48, D3D_OK, 2, 2, 1, 1, 3, D3DRTYPE_TEXTURE, ""},
      {"cube array of 2",
       {28, 3, 4, 2, 0, 1, 1, 0, 0},
       48,
       D3D_OK,
       1,
       1,
       1,
       6,
       2,
       D3DRTYPE_CUBETEXTURE,
       ""},
      {"array one byte short",
       {28, 3, 0, 3, 0, 2, 2, 0, 0},
       47,
       E_FAIL,
       0,
       0,
       0,
       0,
       0,
       0,
       "shorter"},
      {"cube array one byte short",
       {28, 3, 4, 2, 0, 1, 1, 0, 0},
       47,
       E_FAIL,
       0,
       0,
       0,
       0,
       0,
       0,
       "shorter"},
      {"array size overflows",
       {28, 3, 0, 0xFFFFFFFF, 0, 1, 1, 0, 0},
       4096,
       E_FAIL,
       0,
       0,
       0,
       0,
       0,
       0,
       "shorter"},
      {"cube array size overflows",
       {28, 3, 4, 0x80000000, 0, 1, 1, 0, 0},
       4096,
       E_FAIL,
       0,
       0,
       0,
       0,
       0,
       0,
       "shorter"},
      {"array of none", {28, 3, 0, 0, 0, 2, 2, 0, 0}, 64, E_FAIL, 0, 0, 0, 0, 0, 0, "array of 0"},
      {"array of volumes", {28, 4, 0, 2, 0, 2, 2, 2, 0}, 256, E_FAIL, 0, 0, 0, 0, 0, 0, "volume"},
      {"cube of a volume", {28, 4, 4, 1, 0, 2, 2, 2, 0}, 512, E_FAIL, 0, 0, 0, 0, 0, 0, "cube"},
      {"cube not square", {28, 3, 4, 1, 0, 4, 2, 0, 0}, 512, E_FAIL, 0, 0, 0, 0, 0, 0, "square"},
      {"buffer dimension",
       {28, 1, 0, 1, 0, 2, 2, 0, 0},
       64,
       E_FAIL,
       0,
       0,
       0,
       0,
       0,
       0,
       "dimension 1"},
      {"too many levels", {28, 3, 0, 1, 0, 2, 2, 0, 33}, 4096, E_FAIL, 0, 0, 0, 0, 0, 0, "levels"},
      {"levels beyond the data",
       {28, 3, 0, 1, 0, 2, 2, 0, 32},
       16 + 4 * 30,
       E_FAIL,
       0,
       0,
       0,
       0,
       0,
       0,
       "shorter"},
  };
  // Payloads are exact: a 2x2 RGBA level is 16 bytes, so three elements need 48 and 47 is one
  // short; 2x2 with 32 levels needs 16 + 31 x 4 = 140 bytes, 136 leaves the last level out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = Dx10File(c.spec, c.payload);
    LoadedImage image;
    // Only element 0 is read; the reason is printed on failure to show why an expected read was
    // refused.
    ASSERT_EQ(ReadBytes(image, file), c.result) << LastImageReadFailure();
    // Both overflow rows carry element counts whose byte total is past 32 bits (0xFFFFFFFF x 4,
    // 0x80000000 x 6); they must fail as "shorter", not wrap to a small size.
    if (FAILED(c.result)) {
      // Through the dispatcher the refusal keeps its reason (no other reader takes the file).
      LoadedImage again;
      // Read must pass the DDS reader's reason through unchanged.
      EXPECT_EQ(Read(again, file), TEXERR_INVALIDDATA);
      EXPECT_NE(std::string(LastImageReadFailure()).find(c.why), std::string::npos)
          << LastImageReadFailure();
      continue;
    }
    // A 1-D file reports height 1 whatever its header's height says, so these come from the image,
    // not the spec.
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.depth, c.depth);
    EXPECT_EQ(image.arraySize, c.arraySize);
    EXPECT_EQ(image.resourceType, c.resourceType);
    uint32_t faces = 0;
    // The chain ends at null; a cube array still has six faces per element, its elements counted
    // in arraySize.
    for (const LoadedImage* f = &image; f; f = f->nextFace) ++faces;
    EXPECT_EQ(faces, c.faces);
  }
}

TEST(DdsExtendedHeader, AlphaModeIsReported) {
  // All five modes the low bits may hold, each with an extra bit above them.
  for (uint32_t mode : {0u, 1u, 2u, 3u, 4u}) {
    Dx10Spec spec;
    // 0x10 is set on each mode to show masking is needed.
    spec.misc2 = mode | 0x10;  // bits above the mode are not part of it
    const Bytes file = Dx10File(spec, 64);
    LoadedImage image;
    ImageInfo info{};
    ASSERT_EQ(Read(image, file, &info), D3D_OK);
    EXPECT_EQ(info.alphaMode, mode);
  }
}

// Each element of an array is a comb of its own, starting where the elements before it end.
TEST(DdsExtendedHeader, ElementsOfACubeArray) {
  // A cube array of three 2x2 elements with two levels each.
  Dx10Spec spec;
  spec.misc = 4;
  spec.arraySize = 3;
  spec.width = spec.height = 2;
  spec.mipCount = 2;
  // Per face 16 bytes for 2x2 RGBA plus 4 for its 1x1 level; six faces make 120 bytes per element.
  const size_t element = 6 * (16 + 4);
  const Bytes file = Dx10File(spec, 3 * element);
  for (uint32_t e = 0; e < 3; ++e) {
    SCOPED_TRACE(e);
    LoadedImage image;
    ASSERT_EQ(ReadBytes(image, file, e), D3D_OK);
    // Element e starts at 148 + 120 x e: element 2 at byte 388.
    const uint8_t* start = file.data() + 148 + e * element;
    const LoadedImage* face = &image;
    for (uint32_t f = 0; f < 6; ++f, face = face->nextFace) {
      ASSERT_NE(face, nullptr);
      // Faces keep all their levels together: face f's first level at f x 20, its second 16 bytes
      // further.
      EXPECT_EQ(face->bits, start + f * 20);
      ASSERT_NE(face->nextLevel, nullptr);
      EXPECT_EQ(face->nextLevel->bits, start + f * 20 + 16);
    }
    // After six faces the chain must end, not run into the next element.
    EXPECT_EQ(face, nullptr);
  }
  LoadedImage beyond;
  // Elements are counted from 0, so 3 is one past the end and must be refused by name.
  EXPECT_EQ(ReadBytes(beyond, file, 3), E_FAIL);
  EXPECT_NE(std::string(LastImageReadFailure()).find("element 3"), std::string::npos);
}

// The extended header cut anywhere is refused, never read past.
TEST(DdsExtendedHeader, CutAnywhereIsRefused) {
  // The whole file is 148 + 64 = 212 bytes, one 4x4 RGBA level.
  Dx10Spec spec;
  const Bytes whole = Dx10File(spec, 64);
  // From 128 the cut falls inside the 20 extended bytes or the pixels; each size must fail, and
  // the sanitizers catch any read past the copy.
  for (size_t size = 128; size < whole.size(); ++size) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    LoadedImage image;
    EXPECT_EQ(ReadBytes(image, cut), E_FAIL) << size;
  }
}

// --- Files made by other tools ------------------------------------------------------------

struct FileCase {
  // A format of 0 marks a file that must be refused; then only `why` is checked.
  uint32_t format;  // 0: refused
  uint32_t width, height, levels;
  ColorSpace space;
  // The value the reader reports from the extended header's second misc field; legacy files report
  // 0.
  uint32_t alphaMode;
  const char* why;  // part of the refusal's text
};

// Short names keep the table's rows on one line.
constexpr ColorSpace kPlain = ColorSpace::Unmarked;
constexpr ColorSpace kSrgb = ColorSpace::Srgb;

// Built on first call and kept; keys are paths below the collection folder with forward slashes,
// broken files under "broken/".
const std::map<std::string, FileCase>& CollectionCases() {
  static const std::map<std::string, FileCase> cases = {
      {"dds_a8.dds", {D3DFMT_A8, 24, 20, 1, kPlain, 0, ""}},
      {"dds_abgr8.dds", {FMT_A8B8G8R8, 24, 20, 1, kPlain, 0, ""}},
      {"dds_bc1.dds", {D3DFMT_DXT1, 16, 8, 1, kPlain, 0, ""}},
      {"dds_bc1_mips.dds", {D3DFMT_DXT1, 16, 8, 5, kPlain, 0, ""}},
      {"dds_bc2.dds", {D3DFMT_DXT3, 16, 8, 1, kPlain, 0, ""}},
      {"dds_bc3.dds", {D3DFMT_DXT5, 16, 8, 1, kPlain, 0, ""}},
      // A normal-map flag beside the FourCC flag: the flags must be exactly a format's.
      {"dds_bc3nm.dds", {0, 0, 0, 0, kPlain, 0, "flags 0x80000004"}},
      {"dds_bc3rxgb.dds", {0, 0, 0, 0, kPlain, 0, "'RXGB'"}},
      {"dds_bc3ycocg.dds", {D3DFMT_DXT5, 24, 20, 1, kPlain, 0, ""}},
      {"dds_bc4.dds", {FMT_BC4U, 16, 8, 1, kPlain, 0, ""}},
      {"dds_bc5.dds", {FMT_BC5U, 16, 8, 1, kPlain, 0, ""}},
      {"dds_bc6hu.dds", {FMT_BC6HU, 16, 8, 1, kPlain, 0, ""}},
      {"dds_bc6hu_hdr.dds", {FMT_BC6HU, 128, 64, 1, kPlain, 0, ""}},
      {"dds_bc7.dds", {FMT_BC7, 16, 8, 1, kPlain, 0, ""}},
      // Bytes R, G, B without alpha: no format of that layout.
      {"dds_bgr8.dds", {0, 0, 0, 0, kPlain, 0, "24 bits, masks R 0xFF G 0xFF00 B 0xFF0000"}},
      {"dds_dxgi_bc1_srgb.dds", {D3DFMT_DXT1, 16, 8, 1, kSrgb, 1, ""}},
      {"dds_dxgi_bc2_srgb.dds", {D3DFMT_DXT3, 16, 8, 1, kSrgb, 1, ""}},
      {"dds_dxgi_bc3_srgb.dds", {D3DFMT_DXT5, 16, 8, 1, kSrgb, 1, ""}},
      {"dds_dxgi_bc7_srgb.dds", {FMT_BC7, 16, 8, 1, kSrgb, 1, ""}},
      {"dds_dxgi_bgra8_srgb.dds", {D3DFMT_A8R8G8B8, 16, 8, 1, kSrgb, 1, ""}},
      {"dds_dxgi_bgrx8_srgb.dds", {D3DFMT_X8R8G8B8, 16, 8, 1, kSrgb, 0, ""}},
      {"dds_dxgi_r16.dds", {FMT_R16, 16, 8, 1, kPlain, 0, ""}},
      {"dds_dxgi_rgb10a2.dds", {D3DFMT_A2B10G10R10, 16, 8, 1, kPlain, 1, ""}},
      {"dds_dxgi_rgba8_srgb.dds", {FMT_A8B8G8R8, 16, 8, 1, kSrgb, 1, ""}},
      {"dds_l8.dds", {D3DFMT_L8, 24, 20, 1, kPlain, 0, ""}},
      {"dds_l8a8.dds", {D3DFMT_A8L8, 24, 20, 1, kPlain, 0, ""}},
      {"dds_npot_bc3.dds", {D3DFMT_DXT5, 13, 7, 1, kPlain, 0, ""}},
      {"dds_npot_bc3_mips.dds", {D3DFMT_DXT5, 13, 7, 4, kPlain, 0, ""}},
      {"dds_npot_rgba8.dds", {D3DFMT_A8R8G8B8, 13, 7, 1, kPlain, 0, ""}},
      {"dds_npot_rgba8_mips.dds", {D3DFMT_A8R8G8B8, 13, 7, 4, kPlain, 0, ""}},
      {"dds_r5g6b5.dds", {D3DFMT_R5G6B5, 16, 8, 1, kPlain, 0, ""}},
      // Red in the low bits: the classic table's row for this format has the masks the other
      // way round, and files that match it keep reading as they always did.
      {"dds_rgb10a2.dds", {0, 0, 0, 0, kPlain, 0, "masks R 0x3FF G 0xFFC00 B 0x3FF00000"}},
      {"dds_rgb332.dds", {D3DFMT_R3G3B2, 24, 20, 1, kPlain, 0, ""}},
      {"dds_rgb5a1.dds", {D3DFMT_A1R5G5B5, 24, 20, 1, kPlain, 0, ""}},
      {"dds_rgb8.dds", {D3DFMT_R8G8B8, 16, 8, 1, kPlain, 0, ""}},
      {"dds_rgba4.dds", {D3DFMT_A4R4G4B4, 16, 8, 1, kPlain, 0, ""}},
      {"dds_rgba8.dds", {D3DFMT_A8R8G8B8, 16, 8, 1, kPlain, 0, ""}},
      {"dds_rgba8_mips.dds", {D3DFMT_A8R8G8B8, 16, 8, 5, kPlain, 0, ""}},
      {"sample-DXT1.dds", {D3DFMT_DXT1, 123, 456, 1, kPlain, 0, ""}},
      {"broken/dds_8bytes.dds", {0, 0, 0, 0, kPlain, 0, "header is cut short"}},
      {"broken/dds_bc3_just_header.dds", {0, 0, 0, 0, kPlain, 0, "ends inside level 0"}},
      {"broken/dds_bc3_no_full_header.dds", {0, 0, 0, 0, kPlain, 0, "header is cut short"}},
      {"broken/dds_bc7_just_header.dds", {0, 0, 0, 0, kPlain, 0, "shorter"}},
      {"broken/dds_bc7_not_enough_data.dds", {0, 0, 0, 0, kPlain, 0, "shorter"}},
  };
  return cases;
}

// Skipped tests depend on this folder existing, not on each file.
const fs::path kCollection = fs::path(VELLOMIR_TESTDATA_DIR) / "dds-oiio";

TEST(DdsCollection, EveryFileReadsOrIsRefusedWithItsReason) {
  if (!fs::is_directory(kCollection)) GTEST_SKIP() << "no " << kCollection;
  size_t seen = 0;
  // The empty folder name is the collection's top level; the loop visits it and "broken".
  for (const char* folder : {"", "broken"}) {
    for (const fs::path& path : FilesWithExtension(kCollection / folder, ".dds")) {
      // generic_string uses forward slashes on every platform, so names match the table's keys.
      const std::string name = (fs::path(folder) / path.filename()).generic_string();
      SCOPED_TRACE(name);
      const auto found = CollectionCases().find(name);
      // Together with the count at the end, this keeps folder and table one to one: no unlisted
      // file, no listed file absent.
      ASSERT_NE(found, CollectionCases().end()) << "a file the table does not describe";
      ++seen;
      const FileCase& c = found->second;
      // The bytes in a buffer of exactly their size: a read past the end shows under the
      // address sanitizer.
      const Bytes file = LoadFile(path);
      ASSERT_FALSE(file.empty());
      LoadedImage image;
      ImageInfo info{};
      const HRESULT hr = Read(image, file, &info);
      // Refused files are checked through the dispatcher, like the hand-built refusals above.
      if (c.format == 0) {
        EXPECT_EQ(hr, TEXERR_INVALIDDATA);
        EXPECT_NE(std::string(LastImageReadFailure()).find(c.why), std::string::npos)
            << LastImageReadFailure();
        continue;
      }
      ASSERT_EQ(hr, D3D_OK) << LastImageReadFailure();
      EXPECT_EQ(info.fileFormat, Dds);
      EXPECT_EQ(image.format, c.format);
      EXPECT_EQ(info.width, c.width);
      EXPECT_EQ(info.height, c.height);
      // Every accepted file in the collection is a single 2-D image.
      EXPECT_EQ(info.depth, 1u);
      EXPECT_EQ(info.mipLevels, c.levels);
      EXPECT_EQ(info.colorSpace, c.space);
      EXPECT_EQ(info.alphaMode, c.alphaMode);
      EXPECT_EQ(info.arraySize, 1u);
    }
  }
  // seen counts files found; a lower number means a table entry has no file.
  EXPECT_EQ(seen, CollectionCases().size()) << "files of the table missing from the folder";
}

// The pixels of the uncompressed files: each file's level 0 decoded here from its format's
// definition (bytes per pixel and the bit field of each channel) and compared with what the
// toolkit reads into A8R8G8B8. A colour mask of 0 is a channel the format does not define (not
// compared); an alpha mask of 0 is opaque.
TEST(DdsCollection, UncompressedPixelsMatchTheirFormatsDefinition) {
  if (!fs::is_directory(kCollection)) GTEST_SKIP() << "no " << kCollection;
  // Each row gives where level 0 starts (148 after the extended header, 128 otherwise), its pixel
  // size, and the bit field of every channel.
  const struct Case {
    const char* name;
    size_t dataStart;
    uint32_t bytesPerPixel;
    uint32_t red, green, blue, alpha;
    // Used for the grey formats, whose only colour field is given as red.
    bool luminance;  // the red field is grey: red, green and blue alike
  } cases[] = {
      {"dds_a8.dds", 128, 1, 0, 0, 0, 0xFF, false},
      {"dds_l8.dds", 128, 1, 0xFF, 0, 0, 0, true},
      {"dds_l8a8.dds", 128, 2, 0xFF, 0, 0, 0xFF00, true},
      {"dds_r5g6b5.dds", 128, 2, 0xF800, 0x7E0, 0x1F, 0, false},
      {"dds_rgb5a1.dds", 128, 2, 0x7C00, 0x3E0, 0x1F, 0x8000, false},
      {"dds_rgba4.dds", 128, 2, 0xF00, 0xF0, 0xF, 0xF000, false},
      {"dds_rgb332.dds", 128, 1, 0xE0, 0x1C, 0x3, 0, false},
      {"dds_rgb8.dds", 128, 3, 0xFF0000, 0xFF00, 0xFF, 0, false},
      {"dds_rgba8.dds", 128, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false},
      {"dds_npot_rgba8_mips.dds", 128, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false},
      {"dds_abgr8.dds", 128, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, false},
      {"dds_dxgi_rgba8_srgb.dds", 148, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, false},
      {"dds_dxgi_bgra8_srgb.dds", 148, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false},
      {"dds_dxgi_bgrx8_srgb.dds", 148, 4, 0xFF0000, 0xFF00, 0xFF, 0, false},
      {"dds_dxgi_r16.dds", 148, 2, 0xFFFF, 0, 0, 0, false},
      {"dds_dxgi_rgb10a2.dds", 148, 4, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000, false},
  };
  // The field's value as an 8-bit channel, as an encoder rounds it.
  auto field8 = [](uint32_t pixel, uint32_t mask) {
    // The mask must be nonzero; both callers check. The field is scaled to 0..255 and rounded:
    // green 0x7E0 has shift 5 and max 63, so a field of 32 gives 32 / 63 x 255 + 0.5 = 130.02,
    // that is 130.
    const uint32_t shift = static_cast<uint32_t>(__builtin_ctz(mask));
    const double max = static_cast<double>(mask >> shift);
    return static_cast<int>(((pixel & mask) >> shift) / max * 255.0 + 0.5);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = kCollection / c.name;
    const Bytes file = LoadFile(path);
    ImageInfo info{};
    LoadedImage head;
    ASSERT_EQ(Read(head, file, &info), D3D_OK);
    // Only formats with a pixel codec can be converted to A8R8G8B8 below.
    ASSERT_TRUE(HasPixelCodec(head.format));
    OwnedImage argb;
    // A second, independent path: the toolkit reads and converts from the file name, not the
    // loaded bytes.
    ASSERT_EQ(ReadImage(path.c_str(), D3DFMT_A8R8G8B8, &argb), D3D_OK);
    // Guards the indexing below: level 0 must lie whole inside the file.
    ASSERT_EQ(file.size() >= c.dataStart + size_t{info.width} * info.height * c.bytesPerPixel,
              true);
    int worst = 0;
    for (uint32_t y = 0; y < info.height; ++y)
      for (uint32_t x = 0; x < info.width; ++x) {
        // Rows are taken as tightly packed, width x bytesPerPixel each, with no padding.
        const uint8_t* at = &file[c.dataStart + (size_t{y} * info.width + x) * c.bytesPerPixel];
        uint32_t pixel = 0;
        // Bytes are joined least significant first, the order the masks are written in.
        for (uint32_t i = 0; i < c.bytesPerPixel; ++i) pixel |= uint32_t{at[i]} << (8 * i);
        const uint8_t* got = argb.Bits() + size_t{y} * argb.RowPitch() + x * 4;  // B, G, R, A
        // Ordered blue, green, red so index ch meets the same channel in the B, G, R, A output.
        const uint32_t colour[3] = {c.blue, c.green, c.red};
        for (int ch = 0; ch < 3; ++ch) {
          const uint32_t mask = c.luminance ? c.red : colour[ch];
          if (mask) worst = std::max(worst, std::abs(got[ch] - field8(pixel, mask)));
        }
        // A format without alpha must read as fully opaque.
        const int alpha = c.alpha ? field8(pixel, c.alpha) : 255;
        worst = std::max(worst, std::abs(got[3] - alpha));
      }
    // One step allows for the converter rounding differently from field8.
    EXPECT_LE(worst, 1) << "largest difference of a channel, in 8-bit steps";
  }
}

}  // namespace
}  // namespace vellomir::test
