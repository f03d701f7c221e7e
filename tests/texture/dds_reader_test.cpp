/*
 * Feeds hand-built DDS files to the DDS reader and checks what it decides: which pixel format each
 * header description maps to, which headers it refuses, how it splits the following data into mip
 * levels, cube faces and volume slices, and where it stops on short or oversized input. Each test
 * builds a header with DdsHeader from a DdsSpec and appends a zeroed payload of a computed size.
 * It then calls either ReadDds directly, which answers D3D_OK or E_FAIL, or the Read dispatcher,
 * which fills an ImageInfo and reports short data as TEXERR_INVALIDDATA. The loaded images point
 * into the file buffer, so each buffer must stay alive while its image is checked.
 */
#include <gtest/gtest.h>

#include "image_builders.h"
#include "pixel/format_table.h"

namespace vellomir::test {
namespace {

// Pixel-format flag bits used by name below; the other flag values in the table appear as raw
// numbers.
constexpr uint32_t RGB = 0x40, ALPHAPIXELS = 0x1, FOURCC = 0x4;

// One row per header description: the flags, FourCC, bit count and four channel masks are copied
// straight into a DdsSpec, and expected is the format the reader must report.
struct FormatCase {
  const char* name;
  uint32_t pfFlags, fourCC, bitCount, red, green, blue, alpha;
  uint32_t expected;  // 0: declined
};

// Every row of the table, plus the near misses that tell "exact flags" and "selected fields
// only" apart.
const FormatCase kFormatCases[] = {
    {"R8G8B8", 0x40, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0, D3DFMT_R8G8B8},
    {"A8R8G8B8", 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, D3DFMT_A8R8G8B8},
    {"X8R8G8B8 ignores alpha mask", 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0x12345678,
     D3DFMT_X8R8G8B8},
    {"R5G6B5", 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0, D3DFMT_R5G6B5},
    {"X1R5G5B5", 0x40, 0, 16, 0x7C00, 0x3E0, 0x1F, 0, D3DFMT_X1R5G5B5},
    {"A8P8", 0x21, 0, 16, 1, 2, 3, 0xFF00, D3DFMT_A8P8},
    {"P8 ignores masks", 0x20, 0, 8, 7, 7, 7, 7, D3DFMT_P8},
    {"A1R5G5B5", 0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, D3DFMT_A1R5G5B5},
    {"A4R4G4B4", 0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000, D3DFMT_A4R4G4B4},
    {"R3G3B2", 0x40, 0, 8, 0xE0, 0x1C, 0x3, 0, D3DFMT_R3G3B2},
    {"A8", 0x2, 0, 8, 5, 5, 5, 0xFF, D3DFMT_A8},
    {"A8R3G3B2", 0x41, 0, 16, 0xE0, 0x1C, 0x3, 0xFF00, D3DFMT_A8R3G3B2},
    {"X4R4G4B4", 0x40, 0, 16, 0xF00, 0xF0, 0xF, 0, D3DFMT_X4R4G4B4},
    {"A2B10G10R10", 0x41, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, D3DFMT_A2B10G10R10},
    {"G16R16", 0x40, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0, D3DFMT_G16R16},
    {"L8 whatever the bit count", 0x20000, 0, 99, 0xFF, 1, 2, 3, D3DFMT_L8},
    {"A8L8", 0x20001, 0, 16, 0xFF, 0, 0, 0xFF00, D3DFMT_A8L8},
    {"A4L4", 0x20001, 0, 8, 0xF, 0, 0, 0xF0, D3DFMT_A4L4},
    {"V8U8", 0x80000, 0, 16, 0xFF, 0xFF00, 0, 0, D3DFMT_V8U8},
    {"L6V5U5", 0x40000, 0, 16, 0x1F, 0x3E0, 0xFC00, 9, D3DFMT_L6V5U5},
    {"X8L8V8U8", 0x40000, 0, 32, 0xFF, 0xFF00, 0xFF0000, 9, D3DFMT_X8L8V8U8},
    {"Q8W8V8U8", 0x80000, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, D3DFMT_Q8W8V8U8},
    {"V16U16", 0x80000, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0, D3DFMT_V16U16},
    {"W11V11U10", 0x80000, 0, 32, 0x3FF, 0x1FFC00, 0xFFE00000, 0, D3DFMT_W11V11U10},
    {"A2W10V10U10", 0x80001, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, D3DFMT_A2W10V10U10},
    {"UYVY", FOURCC, D3DFMT_UYVY, 1, 2, 3, 4, 5, D3DFMT_UYVY},
    {"YUY2", FOURCC, D3DFMT_YUY2, 0, 0, 0, 0, 0, D3DFMT_YUY2},
    {"DXT1", FOURCC, D3DFMT_DXT1, 0, 0, 0, 0, 0, D3DFMT_DXT1},
    {"DXT2", FOURCC, D3DFMT_DXT2, 0, 0, 0, 0, 0, D3DFMT_DXT2},
    {"DXT3", FOURCC, D3DFMT_DXT3, 0, 0, 0, 0, 0, D3DFMT_DXT3},
    {"DXT4", FOURCC, D3DFMT_DXT4, 0, 0, 0, 0, 0, D3DFMT_DXT4},
    {"DXT5", FOURCC, D3DFMT_DXT5, 0, 0, 0, 0, 0, D3DFMT_DXT5},
    {"D16_LOCKABLE", 0x400, 0, 16, 0, 0xFFFF, 0, 0, D3DFMT_D16_LOCKABLE},
    {"DXT5 with alpha-pixels flag", FOURCC | ALPHAPIXELS, D3DFMT_DXT5, 0, 0, 0, 0, 0, 0},
    {"unknown FourCC", FOURCC, MAKEFOURCC('R', 'X', 'G', 'B'), 0, 0, 0, 0, 0, 0},
    {"ATI1", FOURCC, MAKEFOURCC('A', 'T', 'I', '1'), 0, 0, 0, 0, 0, FMT_BC4U},
    {"BC4U", FOURCC, MAKEFOURCC('B', 'C', '4', 'U'), 0, 0, 0, 0, 0, FMT_BC4U},
    {"BC4S", FOURCC, MAKEFOURCC('B', 'C', '4', 'S'), 0, 0, 0, 0, 0, FMT_BC4S},
    {"ATI2", FOURCC, MAKEFOURCC('A', 'T', 'I', '2'), 0, 0, 0, 0, 0, FMT_BC5U},
    {"BC5U", FOURCC, MAKEFOURCC('B', 'C', '5', 'U'), 0, 0, 0, 0, 0, FMT_BC5U},
    {"BC5S", FOURCC, MAKEFOURCC('B', 'C', '5', 'S'), 0, 0, 0, 0, 0, FMT_BC5S},
    {"FourCC 36", FOURCC, 36, 0, 0, 0, 0, 0, FMT_A16B16G16R16},
    {"FourCC 111", FOURCC, 111, 0, 0, 0, 0, 0, FMT_R16F},
    {"FourCC 112", FOURCC, 112, 0, 0, 0, 0, 0, FMT_G16R16F},
    {"FourCC 113", FOURCC, 113, 0, 0, 0, 0, 0, FMT_A16B16G16R16F},
    {"FourCC 114", FOURCC, 114, 0, 0, 0, 0, 0, FMT_R32F},
    {"FourCC 115", FOURCC, 115, 0, 0, 0, 0, 0, FMT_G32R32F},
    {"FourCC 116", FOURCC, 116, 0, 0, 0, 0, 0, FMT_A32B32G32R32F},
    {"FourCC 117", FOURCC, 117, 0, 0, 0, 0, 0, 0},
    {"A8B8G8R8 by its masks", 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, FMT_A8B8G8R8},
    {"A2B10G10R10 masks of the bitmap layout", 0x41, 0, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000,
     0},
    {"RGB with odd masks", RGB, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0, 0},
    {"RGB 32 with alpha flag but no alpha mask", 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0},
};

// Each row is read as a 4x4 file. The near-miss rows show which fields a match compares: the
// X8R8G8B8, P8, A8 and L8 rows pass with junk in fields those formats ignore, while DXT5 with the
// alpha flag added and the RGB rows with odd or missing masks are declined.
TEST(DdsReader, PixelFormatTable) {
  for (const FormatCase& c : kFormatCases) {
    // One test covers all rows, so the trace labels any failure with the row's name.
    SCOPED_TRACE(c.name);
    DdsSpec spec;
    spec.width = 4;
    spec.height = 4;
    spec.pfFlags = c.pfFlags;
    spec.fourCC = c.fourCC;
    spec.bitCount = c.bitCount;
    spec.red = c.red;
    spec.green = c.green;
    spec.blue = c.blue;
    spec.alpha = c.alpha;
    Bytes file = DdsHeader(spec);
    file.resize(file.size() + 1024 + 4 * 4 * 4, 0);  // room for a palette and any 4x4 level
    LoadedImage image;
    // A nonzero expected means success; every declined row must give exactly E_FAIL.
    EXPECT_EQ(ReadDds(&image, file.data(), static_cast<uint32_t>(file.size())),
              c.expected ? D3D_OK : E_FAIL);
    if (c.expected) {
      EXPECT_EQ(image.format, c.expected);
      // ownsBits 0 means the image points into the caller's buffer, which is why bits can be
      // compared against addresses inside file.
      EXPECT_EQ(image.ownsBits, 0u);
      // Palettized formats put a 1024-byte palette right after the 128-byte header, so their
      // pixels start at 128 + 1024 = 1152; every other format starts at 128.
      const bool palettized = c.expected == D3DFMT_P8 || c.expected == D3DFMT_A8P8;
      EXPECT_EQ(image.bits, file.data() + (palettized ? 1152 : 128));
      // palette points at the start of that 1024-byte block for palettized formats and is null for
      // all others.
      EXPECT_EQ(reinterpret_cast<uint8_t*>(image.palette),
                palettized ? file.data() + 128 : nullptr);
    }
  }
}

// Each rejection is tried on its own copy of one valid file, so exactly one thing is wrong at a
// time.
TEST(DdsReader, HeaderSizeAndSignature) {
  DdsSpec spec;
  Bytes file = DdsHeader(spec);
  file.resize(file.size() + 64, 0);
  LoadedImage image;
  Bytes badSize = file;
  badSize[76] = 24;  // pixel-format size must be 32
  EXPECT_EQ(ReadDds(&image, badSize.data(), static_cast<uint32_t>(badSize.size())), E_FAIL);
  Bytes badSignature = file;
  // Byte 3 is the last of the four signature bytes at the start of the file.
  badSignature[3] = 'X';
  EXPECT_EQ(ReadDds(&image, badSignature.data(), static_cast<uint32_t>(badSignature.size())),
            E_FAIL);
  // 127 is one byte short of the 128-byte header; 3 is shorter than the signature itself.
  EXPECT_EQ(ReadDds(&image, file.data(), 127), E_FAIL);  // header cut short
  EXPECT_EQ(ReadDds(&image, file.data(), 3), E_FAIL);
}

// Reads a 256x256 DXT1 file with nine levels through the format-detecting Read dispatcher, and
// checks that the levels form a nextLevel chain laid out back to back after the header.
TEST(DdsReader, Dxt1MipChainThroughDispatcher) {
  DdsSpec spec;
  spec.width = spec.height = 256;
  spec.mipCount = 9;
  spec.pfFlags = FOURCC;
  spec.fourCC = D3DFMT_DXT1;
  Bytes file = DdsHeader(spec);
  // 256..4 take (w/4)^2 * 8 bytes; 2 and 1 take one block each.
  uint32_t payload = 0;
  // The loop adds 32768, 8192, 2048, 512, 128, 32, 8, 8 and 8 bytes for widths 256 down to 1, a
  // total of 43704; after 1 the halving gives 0, which ends the loop.
  for (uint32_t w = 256; w >= 1; w /= 2) payload += ((w + 3) / 4) * ((w + 3) / 4) * 8;
  file.resize(file.size() + payload, 0);

  LoadedImage image;
  ImageInfo info;
  ASSERT_EQ(Read(image, file, &info), D3D_OK);
  EXPECT_EQ(info.mipLevels, 9u);
  EXPECT_EQ(info.fileFormat, Dds);
  EXPECT_EQ(info.resourceType, uint32_t{D3DRTYPE_TEXTURE});
  // rowPitch is one row of 4x4 blocks, 64 blocks times 8 bytes = 512, and slicePitch is 64 such
  // rows = 32768.
  EXPECT_EQ(image.rowPitch, 512u);
  EXPECT_EQ(image.slicePitch, 32768u);
  uint32_t expected = 256;
  const uint8_t* p = file.data() + 128;
  int count = 0;
  // Each level must start exactly where the previous one ended, and its region must span the
  // level's width and a depth of 1.
  for (const LoadedImage* level = &image; level; level = level->nextLevel, ++count) {
    EXPECT_EQ(level->width, expected);
    EXPECT_EQ(level->height, expected);
    EXPECT_EQ(level->bits, p);
    EXPECT_EQ(level->region.Right, expected);
    EXPECT_EQ(level->region.Back, 1u);
    // Below 4 pixels a level still takes one whole 8-byte block.
    if (expected <= 2) {
      EXPECT_EQ(level->slicePitch, 8u);
    }
    p += level->slicePitch;
    // Halving stops at 1, so the 2x2 level is followed by 1x1 rather than 0x0.
    expected = expected > 1 ? expected / 2 : 1;
  }
  EXPECT_EQ(count, 9);

  // One byte short of the last level.
  file.pop_back();
  LoadedImage shorter;
  // Through the dispatcher, a short payload comes back as TEXERR_INVALIDDATA, while direct ReadDds
  // calls elsewhere report E_FAIL.
  EXPECT_EQ(Read(shorter, file), TEXERR_INVALIDDATA);
}

// A 4x4 cube with three levels. Faces are stored one after another, each holding its whole level
// chain, so face i starts at 128 + i * faceBytes.
TEST(DdsReader, CubeOfSixFacesWithThreeLevels) {
  DdsSpec spec;
  spec.width = spec.height = 4;
  spec.mipCount = 3;
  spec.pfFlags = 0x41;
  spec.alpha = 0xFF000000;
  // 16 + 4 + 1 pixels for the 4x4, 2x2 and 1x1 levels at 4 bytes each: 84 bytes per face.
  const uint32_t faceBytes = (16 + 4 + 1) * 4;
  // Both caps2 values must be read as a complete cube; they differ only in bit 0x200.
  for (uint32_t caps2 : {0xFC00u, 0xFE00u}) {
    spec.caps2 = caps2;
    Bytes file = DdsHeader(spec);
    file.resize(file.size() + 6 * faceBytes, 0);
    LoadedImage image;
    ImageInfo info;
    ASSERT_EQ(Read(image, file, &info), D3D_OK);
    EXPECT_EQ(info.resourceType, uint32_t{D3DRTYPE_CUBETEXTURE});
    EXPECT_EQ(info.mipLevels, 3u);
    int faces = 0, images = 0;
    // Faces are linked through nextFace from the head and the levels of each face through
    // nextLevel; only a face's first level carries a nextFace link.
    for (const LoadedImage* face = &image; face; face = face->nextFace, ++faces) {
      EXPECT_EQ(face->bits, file.data() + 128 + faces * faceBytes);
      uint32_t w = 4;
      for (const LoadedImage* level = face; level; level = level->nextLevel, ++images, w /= 2) {
        EXPECT_EQ(level->width, w);
        EXPECT_EQ(level->region.Right, w);
        EXPECT_EQ(level->region.Bottom, w);
        if (level != face) {
          EXPECT_EQ(level->nextFace, nullptr);
        }
      }
    }
    EXPECT_EQ(faces, 6);
    // 6 faces times 3 levels.
    EXPECT_EQ(images, 18);

    file.pop_back();
    LoadedImage shorter;
    EXPECT_EQ(Read(shorter, file), TEXERR_INVALIDDATA);
  }

  // Only two of the six bits in the 0xFC00 group are set, so the header describes a cube with
  // faces absent, which ReadDds refuses even though the data would cover six faces.
  spec.caps2 = 0x400 | 0x800;  // only some faces
  Bytes partial = DdsHeader(spec);
  partial.resize(partial.size() + 6 * faceBytes, 0);
  LoadedImage image;
  EXPECT_EQ(ReadDds(&image, partial.data(), static_cast<uint32_t>(partial.size())), E_FAIL);
}

// A 16x16x4 volume with three levels; the 0x800000 header flag makes the depth field count, and
// each level halves width, height and depth.
TEST(DdsReader, VolumeLevelsHalveDepth) {
  DdsSpec spec;
  spec.flags |= 0x800000;
  spec.width = spec.height = 16;
  spec.depth = 4;
  spec.mipCount = 3;
  spec.pfFlags = 0x41;
  spec.alpha = 0xFF000000;
  Bytes file = DdsHeader(spec);
  // At 4 bytes per pixel: 16*16*4 = 1024 bytes per slice times 4 slices, 8*8*4 = 256 times 2, and
  // 4*4*4 = 64 times 1.
  file.resize(file.size() + 1024 * 4 + 256 * 2 + 64, 0);
  LoadedImage image;
  ImageInfo info;
  ASSERT_EQ(Read(image, file, &info), D3D_OK);
  EXPECT_EQ(info.resourceType, uint32_t{D3DRTYPE_VOLUMETEXTURE});
  EXPECT_EQ(info.depth, 4u);
  // Expected slicePitch and depth for each level in order.
  const uint32_t slices[][2] = {{1024, 4}, {256, 2}, {64, 1}};
  const LoadedImage* level = &image;
  for (const auto& s : slices) {
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->slicePitch, s[0]);
    EXPECT_EQ(level->depth, s[1]);
    EXPECT_EQ(level->region.Back, s[1]);
    level = level->nextLevel;
  }
  file.pop_back();
  LoadedImage shorter;
  EXPECT_EQ(Read(shorter, file), TEXERR_INVALIDDATA);
}

TEST(DdsReader, LevelSizesAndDefaults) {
  // 5x3 R5G6B5: rows are not rounded; mip count 0 is one level; a depth without the flag is 1.
  DdsSpec spec;
  spec.width = 5;
  spec.height = 3;
  spec.depth = 7;
  spec.bitCount = 16;
  spec.red = 0xF800;
  spec.green = 0x7E0;
  spec.blue = 0x1F;
  Bytes file = DdsHeader(spec);
  file.resize(file.size() + 30, 0);
  LoadedImage image;
  ASSERT_EQ(ReadDds(&image, file.data(), static_cast<uint32_t>(file.size())), D3D_OK);
  // 5 pixels at 2 bytes give a rowPitch of 10, not rounded up to a multiple of 4, and 10 bytes
  // times 3 rows is the 30-byte payload appended above.
  EXPECT_EQ(image.rowPitch, 10u);
  EXPECT_EQ(image.slicePitch, 30u);
  EXPECT_EQ(image.depth, 1u);
  EXPECT_EQ(image.nextLevel, nullptr);

  // YUY2 pairs pixels; DXT3 rounds up to whole blocks.
  spec.pfFlags = FOURCC;
  spec.fourCC = D3DFMT_YUY2;
  Bytes yuy = DdsHeader(spec);
  yuy.resize(yuy.size() + 12 * 3, 0);
  LoadedImage yuyImage;
  ASSERT_EQ(ReadDds(&yuyImage, yuy.data(), static_cast<uint32_t>(yuy.size())), D3D_OK);
  // Width 5 rounds up to 3 pixel pairs of 4 bytes each, 12 bytes per row, so the 3 rows need the
  // 36 bytes appended.
  EXPECT_EQ(yuyImage.rowPitch, 12u);
  spec.fourCC = D3DFMT_DXT3;
  Bytes dxt = DdsHeader(spec);
  dxt.resize(dxt.size() + 32, 0);
  LoadedImage dxtImage;
  ASSERT_EQ(ReadDds(&dxtImage, dxt.data(), static_cast<uint32_t>(dxt.size())), D3D_OK);
  // 5x3 rounds up to 2x1 blocks of 16 bytes: 32 bytes per row of blocks, and that single block row
  // is the whole slice.
  EXPECT_EQ(dxtImage.rowPitch, 32u);
  EXPECT_EQ(dxtImage.slicePitch, 32u);
}

// A 2x2 P8 image needs the whole 1024-byte palette plus 4 pixel bytes; with only 1023 bytes after
// the header the palette itself is incomplete, so the read fails.
TEST(DdsReader, PalettizedNeedsWholePalette) {
  DdsSpec spec;
  spec.width = spec.height = 2;
  spec.pfFlags = 0x20;
  spec.bitCount = 8;
  Bytes file = DdsHeader(spec);
  file.resize(file.size() + 1023, 0);
  LoadedImage image;
  EXPECT_EQ(ReadDds(&image, file.data(), static_cast<uint32_t>(file.size())), E_FAIL);
  // 128 + 1024 + 4 is exactly enough, and the pixels then start at 1152.
  file.resize(128 + 1024 + 4, 0);
  LoadedImage withPalette;
  ASSERT_EQ(ReadDds(&withPalette, file.data(), static_cast<uint32_t>(file.size())), D3D_OK);
  EXPECT_EQ(withPalette.bits, file.data() + 1152);
}

TEST(DdsReader, HugeDimensionsCannotWrapPastTheSizeCheck) {
  // 0x40000000 x 4 x 4 bytes would wrap to 0 in 32 bits; so would a depth of 2^31 x a 2-byte slice.
  DdsSpec spec;
  spec.width = 0x40000000;
  spec.height = 4;
  Bytes file = DdsHeader(spec);
  file.resize(file.size() + 64, 0);
  LoadedImage image;
  // Each of these files carries only 64 bytes of data, so a size that wrapped to 0 or to a small
  // value would wrongly pass the length check.
  EXPECT_EQ(ReadDds(&image, file.data(), static_cast<uint32_t>(file.size())), E_FAIL);

  DdsSpec volume;
  volume.flags |= 0x800000;
  volume.width = 1;
  volume.height = 1;
  volume.depth = 0x80000000u;
  volume.bitCount = 16;
  volume.red = 0xF800;
  volume.green = 0x7E0;
  volume.blue = 0x1F;
  Bytes vol = DdsHeader(volume);
  vol.resize(vol.size() + 64, 0);
  LoadedImage volumeImage;
  EXPECT_EQ(ReadDds(&volumeImage, vol.data(), static_cast<uint32_t>(vol.size())), E_FAIL);

  // A hostile level count stops at the end of the data.
  DdsSpec many;
  many.width = many.height = 1;
  // 40 bytes hold ten 1x1 levels at the 4 bytes per level that the loop below also uses, far fewer
  // than the count.
  many.mipCount = 0xFFFFFFFFu;
  Bytes chain = DdsHeader(many);
  chain.resize(chain.size() + 40, 0);
  LoadedImage chainImage;
  EXPECT_EQ(ReadDds(&chainImage, chain.data(), static_cast<uint32_t>(chain.size())), E_FAIL);

  // Past 32 levels every further level repeats 1 x 1: such a count is refused even when the
  // data would hold every level, so trailing bytes cannot each become an image object.
  for (const uint32_t levels : {32u, 33u}) {
    SCOPED_TRACE(levels);
    many.mipCount = levels;
    Bytes repeated = DdsHeader(many);
    // 4 bytes per 1x1 level, so the data is exactly enough for every level in both cases and only
    // the count decides the result.
    repeated.resize(repeated.size() + 4 * levels, 0);
    LoadedImage repeatedImage;
    const HRESULT hr =
        ReadDds(&repeatedImage, repeated.data(), static_cast<uint32_t>(repeated.size()));
    if (levels == 32) {
      ASSERT_EQ(hr, D3D_OK);
      uint32_t count = 0;
      // All 32 levels must be present in the nextLevel chain.
      for (const LoadedImage* level = &repeatedImage; level; level = level->nextLevel) ++count;
      EXPECT_EQ(count, 32u);
    } else {
      EXPECT_EQ(hr, E_FAIL);
    }
  }
}

}  // namespace
}  // namespace vellomir::test
