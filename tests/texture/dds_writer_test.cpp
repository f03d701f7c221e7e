// The DDS writer against the DDS reader: every format the reader knows is written with a few
// levels of odd sizes and must read back as the same format, sizes, level bytes and palette. The
// file streamed into a sink is the file written in memory, and a refusing sink stops the write.
#include "texture/dds_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pixel/format_layout.h"
#include "pixel/format_name.h"
#include "pixel/format_table.h"
#include "support/refusing_sink.h"
#include "texture/loaded_image.h"

using namespace vellomir;

namespace {

// The formats the write-then-read test covers: the classic formats mapped by the reader's
// pixel-format table, followed by the newer formats also listed in kNewFormats.
const uint32_t kReadableFormats[] = {
    D3DFMT_R8G8B8,
    D3DFMT_A8R8G8B8,
    D3DFMT_X8R8G8B8,
    D3DFMT_R5G6B5,
    D3DFMT_X1R5G5B5,
    D3DFMT_A8P8,
    D3DFMT_P8,
    D3DFMT_A1R5G5B5,
    D3DFMT_A4R4G4B4,
    D3DFMT_R3G3B2,
    D3DFMT_A8,
    D3DFMT_A8R3G3B2,
    D3DFMT_X4R4G4B4,
    D3DFMT_A2B10G10R10,
    D3DFMT_G16R16,
    D3DFMT_L8,
    D3DFMT_A8L8,
    D3DFMT_A4L4,
    D3DFMT_V8U8,
    D3DFMT_L6V5U5,
    D3DFMT_X8L8V8U8,
    D3DFMT_Q8W8V8U8,
    D3DFMT_V16U16,
    D3DFMT_W11V11U10,
    D3DFMT_A2W10V10U10,
    D3DFMT_UYVY,
    D3DFMT_YUY2,
    D3DFMT_DXT1,
    D3DFMT_DXT2,
    D3DFMT_DXT3,
    D3DFMT_DXT4,
    D3DFMT_DXT5,
    D3DFMT_D16_LOCKABLE,
    FMT_A8B8G8R8,
    FMT_A16B16G16R16,
    FMT_R8,
    FMT_R8G8,
    FMT_R16,
    FMT_R16F,
    FMT_G16R16F,
    FMT_A16B16G16R16F,
    FMT_R32F,
    FMT_G32R32F,
    FMT_A32B32G32R32F,
    FMT_R11G11B10F,
    FMT_R9G9B9E5,
    FMT_BC4U,
    FMT_BC4S,
    FMT_BC5U,
    FMT_BC5S,
    FMT_BC6HU,
    FMT_BC6HS,
    FMT_BC7,
};

// The formats of today's files, which only the extended header (or a later FourCC) names.
const uint32_t kNewFormats[] = {
    FMT_A8B8G8R8, FMT_A16B16G16R16,  FMT_R8,   FMT_R8G8,    FMT_R16,           FMT_R16F,
    FMT_G16R16F,  FMT_A16B16G16R16F, FMT_R32F, FMT_G32R32F, FMT_A32B32G32R32F, FMT_R11G11B10F,
    FMT_R9G9B9E5, FMT_BC4U,          FMT_BC4S, FMT_BC5U,    FMT_BC5S,          FMT_BC6HU,
    FMT_BC6HS,    FMT_BC7,
};

// Reads the 32-bit header field at a byte offset; memcpy avoids an unaligned, type-punned load
// from the byte buffer.
uint32_t Field(const std::vector<uint8_t>& file, size_t offset) {
  uint32_t v;
  std::memcpy(&v, file.data() + offset, 4);
  return v;
}

// Source levels with a padded row pitch (the writer must drop the padding) and distinct bytes.
struct SourceImage {
  // The bytes of each level, padded by 3 bytes per row.
  std::vector<std::vector<uint8_t>> levels;
  // Writer input for each level, pointing into levels with the padded pitch; filled in a second
  // pass once every level exists.
  std::vector<DdsLevelSource> sources;
  // Unpadded sizes of each level as ComputeLevelSizes reports them; the read-back pitch and row
  // count are compared against these.
  std::vector<LevelSizes> packed;
};

// Builds levelCount 2-D levels of width >> l by height >> l, never below 1. Each row is 3 bytes
// longer than the packed rowPitch, so a writer that copied the source pitch would misplace every
// row after the first. The bytes come from a linear congruential generator seeded from the format,
// so each format gets its own fill.
SourceImage MakeSource(uint32_t format, uint32_t width, uint32_t height, uint32_t levelCount) {
  SourceImage image;
  uint32_t seed = format * 2654435761u;
  for (uint32_t l = 0; l < levelCount; ++l) {
    LevelSizes sizes;
    // EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(ComputeLevelSizes(format, std::max(1u, width >> l), std::max(1u, height >> l), 1, 1,
                                  1u << 30, &sizes));
    const uint32_t pitch = static_cast<uint32_t>(sizes.rowPitch) + 3;
    // Padded pitch times row count, so the padding after the last row is present too.
    std::vector<uint8_t> bytes(pitch * sizes.rows);
    for (uint8_t& b : bytes) {
      // Only the top byte of each step is kept, since the low bits of this kind of generator
      // repeat with short periods.
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(seed >> 24);
    }
    image.levels.push_back(std::move(bytes));
    image.packed.push_back(sizes);
  }
  for (size_t l = 0; l < image.levels.size(); ++l)
    image.sources.push_back(
        {image.levels[l].data(), static_cast<uint32_t>(image.packed[l].rowPitch) + 3});
  return image;
}

// Writes each readable format at three sizes and reads the file back through ReadImageFile,
// checking format, level count, dimensions, the packed row pitch, every row's bytes against the
// padded source, and the palette.
TEST(DdsWriter, EveryReadableFormatReadsBackWithIdenticalBytes) {
  // No two entries are equal, so a palette written shifted or reordered fails the memcmp below.
  PALETTEENTRY palette[256];
  for (int i = 0; i < 256; ++i)
    palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7),
                  static_cast<BYTE>(i ^ 0x5A)};
  struct Size {
    uint32_t width, height, levels;
  };
  // Odd sizes that are not multiples of a block or a YUV pair; one level and a full chain.
  const Size sizes[] = {{5, 3, 3}, {1, 1, 1}, {13, 6, 4}};
  for (uint32_t format : kReadableFormats) {
    for (const Size& s : sizes) {
      SCOPED_TRACE(testing::Message() << "format " << format << " " << s.width << "x" << s.height
                                      << " levels " << s.levels);
      SourceImage source = MakeSource(format, s.width, s.height, s.levels);
      // DdsFileSize gives the exact file length; the buffer is allocated to it, and WriteDds is
      // handed that same size.
      const uint64_t size = DdsFileSize(format, s.width, s.height, s.levels);
      ASSERT_GT(size, 128u);
      std::vector<uint8_t> file(size);
      ASSERT_EQ(WriteDds(file.data(), size, format, s.width, s.height, s.levels,
                         source.sources.data(), palette),
                D3D_OK);

      LoadedImage head;
      ImageInfo info{};
      ASSERT_EQ(ReadImageFile(&head, file.data(), static_cast<uint32_t>(size), &info), D3D_OK);
      EXPECT_EQ(info.fileFormat, Dds);
      EXPECT_EQ(head.format, format);
      EXPECT_EQ(info.mipLevels, s.levels);
      EXPECT_EQ(head.resourceType, static_cast<uint32_t>(D3DRTYPE_TEXTURE));
      const LoadedImage* level = &head;
      for (uint32_t l = 0; l < s.levels; ++l, level = level->nextLevel) {
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->width, std::max(1u, s.width >> l));
        EXPECT_EQ(level->height, std::max(1u, s.height >> l));
        // The read-back pitch must be the packed one, showing that the 3 padding bytes per row
        // never reached the file.
        ASSERT_EQ(level->rowPitch, source.packed[l].rowPitch);
        // Rows are compared one at a time because file rows are packed and source rows are not:
        // row r sits at r * rowPitch in the file and at r * (rowPitch + 3) in the source.
        for (uint64_t r = 0; r < source.packed[l].rows; ++r)
          ASSERT_EQ(std::memcmp(level->bits + r * level->rowPitch,
                                source.levels[l].data() + r * source.sources[l].rowPitch,
                                level->rowPitch),
                    0)
              << "level " << l << " row " << r;
      }
      // The chain must end after exactly s.levels levels.
      EXPECT_EQ(level, nullptr);
      const bool palettized = format == D3DFMT_P8 || format == D3DFMT_A8P8;
      ASSERT_EQ(head.palette != nullptr, palettized);
      if (palettized) {
        // sizeof palette covers all 256 entries, so the whole table must match.
        EXPECT_EQ(std::memcmp(head.palette, palette, sizeof palette), 0);
      }
      // The level data fills the file exactly: one byte less is refused by the reader.
      LoadedImage shorter;
      EXPECT_EQ(ReadImageFile(&shorter, file.data(), static_cast<uint32_t>(size - 1), nullptr),
                TEXERR_INVALIDDATA);
    }
  }
}

// Each bad input must make DdsFileSize return 0 and WriteDds return D3DERR_INVALIDCALL, so a 0
// from DdsFileSize means the write would fail too.
TEST(DdsWriter, RefusesWhatItCannotWrite) {
  uint8_t pixels[64] = {};
  const DdsLevelSource level{pixels, 8};
  std::vector<uint8_t> file(4096);
  struct Case {
    const char* what;
    uint32_t format, width, height, levels;
  } cases[] = {
      {"unknown format", D3DFMT_D24S8, 4, 4, 1},
      {"zero width", D3DFMT_A8R8G8B8, 0, 4, 1},
      {"zero height", D3DFMT_A8R8G8B8, 4, 0, 1},
      {"no levels", D3DFMT_A8R8G8B8, 4, 4, 0},
      {"more than 32 levels", D3DFMT_A8R8G8B8, 4, 4, 33},
      {"over 4 GiB", D3DFMT_A8R8G8B8, 65536, 65536, 1},
  };
  // The "over 4 GiB" case is 65536 x 65536 pixels at 4 bytes each, 2^34 bytes.
  for (const Case& c : cases) {
    EXPECT_EQ(DdsFileSize(c.format, c.width, c.height, c.levels), 0u) << c.what;
    EXPECT_EQ(
        WriteDds(file.data(), file.size(), c.format, c.width, c.height, c.levels, &level, nullptr),
        D3DERR_INVALIDCALL)
        << c.what;
  }
  // A 4x4 P8 file is the 128-byte header, the 1024-byte palette and 16 one-byte pixels.
  const uint64_t size = DdsFileSize(D3DFMT_P8, 4, 4, 1);
  ASSERT_EQ(size, 128u + 1024u + 16u);
  // The buffer has exactly the right size, so the missing palette alone is what gets refused.
  EXPECT_EQ(WriteDds(file.data(), size, D3DFMT_P8, 4, 4, 1, &level, nullptr), D3DERR_INVALIDCALL)
      << "palettized without a palette";
  EXPECT_EQ(WriteDds(file.data(), size - 1, D3DFMT_P8, 4, 4, 1, &level, nullptr),
            D3DERR_INVALIDCALL)
      << "buffer of the wrong size";
}

// Cube and volume files: every face (every slice) of every level reads back with identical
// bytes, and the header carries the fields other DDS readers look at.
TEST(DdsWriter, CubeAndVolumeReadBackWithIdenticalBytes) {
  // Cubes use square faces and depth 1; volumes carry a depth and a single face.
  struct Case {
    uint32_t format, resourceType, width, height, depth, levels;
  } cases[] = {
      {D3DFMT_A8R8G8B8, D3DRTYPE_CUBETEXTURE, 8, 8, 1, 4},
      {D3DFMT_DXT5, D3DRTYPE_CUBETEXTURE, 8, 8, 1, 2},
      {D3DFMT_A8R8G8B8, D3DRTYPE_VOLUMETEXTURE, 5, 4, 3, 3},
      {D3DFMT_DXT1, D3DRTYPE_VOLUMETEXTURE, 8, 4, 6, 4},
      {D3DFMT_R5G6B5, D3DRTYPE_VOLUMETEXTURE, 3, 1, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " type " << c.resourceType << " "
                                    << c.width << "x" << c.height << "x" << c.depth);
    // Sources are ordered face-major, all levels of face 0 then all levels of face 1, which
    // matches the f * levels + l index used to check them below.
    const uint32_t faces = c.resourceType == D3DRTYPE_CUBETEXTURE ? 6 : 1;
    // Source levels with padded rows and padded slices, distinct bytes everywhere.
    std::vector<std::vector<uint8_t>> store;
    std::vector<DdsLevelSource> sources;
    std::vector<LevelSizes> packed;
    uint32_t seed = c.format ^ c.resourceType;
    for (uint32_t f = 0; f < faces; ++f)
      for (uint32_t l = 0; l < c.levels; ++l) {
        LevelSizes sizes;
        ASSERT_TRUE(ComputeLevelSizes(c.format, std::max(1u, c.width >> l),
                                      std::max(1u, c.height >> l), std::max(1u, c.depth >> l), 1,
                                      1u << 30, &sizes));
        // Rows are padded by 5 bytes and each slice by another 7, so neither the row pitch nor the
        // slice pitch can be taken for packed.
        const uint32_t pitch = static_cast<uint32_t>(sizes.rowPitch) + 5;
        const uint32_t slicePitch = pitch * static_cast<uint32_t>(sizes.rows) + 7;
        // The level's slice count: for the 5x4x3 volume, 3 at level 0, then 1 at levels 1 and 2,
        // since 3 >> 1 = 1 and 3 >> 2 is raised to 1; cube faces always have 1.
        const uint64_t slices = sizes.bytes / sizes.slicePitch;
        std::vector<uint8_t> bytes(slicePitch * slices);
        for (uint8_t& b : bytes) {
          seed = seed * 1664525u + 1013904223u;
          b = static_cast<uint8_t>(seed >> 24);
        }
        store.push_back(std::move(bytes));
        packed.push_back(sizes);
        // store.back().data() stays valid as store grows, because moving a std::vector during
        // reallocation keeps its heap buffer.
        sources.push_back({store.back().data(), pitch, slicePitch});
      }
    DdsImage image;
    image.format = c.format;
    image.resourceType = c.resourceType;
    image.width = c.width;
    image.height = c.height;
    image.depth = c.depth;
    image.levelCount = c.levels;
    image.levels = sources.data();
    // The DdsImage form of DdsFileSize sizes every face or slice of every level.
    const uint64_t size = DdsFileSize(image);
    ASSERT_GT(size, 128u);
    std::vector<uint8_t> file(size);
    ASSERT_EQ(WriteDds(file.data(), size, image), D3D_OK);

    auto field = [&](size_t offset) {
      uint32_t v;
      std::memcpy(&v, file.data() + offset, 4);
      return v;
    };
    const bool volume = c.resourceType == D3DRTYPE_VOLUMETEXTURE;
    // Header flags at offset 8 carry 0x800000 only for volumes, and offset 24 holds the depth,
    // which is 0 for a cube.
    EXPECT_EQ((field(8) & 0x800000) != 0, volume) << "depth flag";
    EXPECT_EQ(field(24), volume ? c.depth : 0u);
    EXPECT_EQ(field(28), c.levels);
    EXPECT_EQ(field(108) & 0x8, 0x8u) << "complex";
    // caps2 at offset 112: 0x200000 for a volume and 0xFE00 for a cube, a cube value the reader
    // test also accepts.
    EXPECT_EQ(field(112), volume ? 0x200000u : 0xFE00u);
    // Offset 20 holds the top level's size: the whole level for block-compressed formats, one
    // packed row otherwise.
    if (IsBlockCompressedFormat(c.format))
      EXPECT_EQ(field(20), packed[0].slicePitch) << "linear size";
    else
      EXPECT_EQ(field(20), packed[0].rowPitch) << "pitch";

    LoadedImage head;
    ImageInfo info{};
    ASSERT_EQ(ReadImageFile(&head, file.data(), static_cast<uint32_t>(size), &info), D3D_OK);
    EXPECT_EQ(head.resourceType, c.resourceType);
    EXPECT_EQ(head.format, c.format);
    EXPECT_EQ(head.depth, c.depth);
    const LoadedImage* face = &head;
    // Faces are walked through nextFace and levels through nextLevel, and face f, level l is
    // compared with source f * levels + l.
    for (uint32_t f = 0; f < faces; ++f, face = face->nextFace) {
      ASSERT_NE(face, nullptr);
      const LoadedImage* level = face;
      for (uint32_t l = 0; l < c.levels; ++l, level = level->nextLevel) {
        ASSERT_NE(level, nullptr);
        const size_t i = f * c.levels + l;
        ASSERT_EQ(level->rowPitch, packed[i].rowPitch);
        const uint64_t slices = packed[i].bytes / packed[i].slicePitch;
        // A level's depth is its slice count, so volume levels halve their depth down to 1.
        EXPECT_EQ(level->depth, slices);
        // Every slice and row is compared on its own, because the file is packed while the source
        // has 5 extra bytes per row and 7 per slice.
        for (uint64_t z = 0; z < slices; ++z)
          for (uint64_t r = 0; r < packed[i].rows; ++r)
            ASSERT_EQ(
                std::memcmp(level->bits + z * level->slicePitch + r * level->rowPitch,
                            store[i].data() + z * sources[i].slicePitch + r * sources[i].rowPitch,
                            level->rowPitch),
                0)
                << "face " << f << " level " << l << " slice " << z << " row " << r;
      }
      EXPECT_EQ(level, nullptr);
    }
    EXPECT_EQ(face, nullptr);
  }
}

// Shapes refused by both DdsFileSize and WriteDds even though A8R8G8B8 itself can be written. All
// six sources describe the same 4x4 data at 16 bytes per row and 64 per slice, so a cube case
// never runs short of faces.
TEST(DdsWriter, RefusesShapesItCannotWrite) {
  uint8_t pixels[256] = {};
  const DdsLevelSource levels[6] = {{pixels, 16, 64}, {pixels, 16, 64}, {pixels, 16, 64},
                                    {pixels, 16, 64}, {pixels, 16, 64}, {pixels, 16, 64}};
  struct Case {
    const char* what;
    uint32_t resourceType, width, height, depth;
  } cases[] = {
      {"cube with faces that are not square", D3DRTYPE_CUBETEXTURE, 4, 2, 1},
      {"cube with depth", D3DRTYPE_CUBETEXTURE, 4, 4, 2},
      {"2-D image with depth", D3DRTYPE_TEXTURE, 4, 4, 2},
      {"volume of depth 0", D3DRTYPE_VOLUMETEXTURE, 4, 4, 0},
      {"surface resource type", D3DRTYPE_SURFACE, 4, 4, 1},
      {"volume over 4 GiB", D3DRTYPE_VOLUMETEXTURE, 4096, 4096, 128},
  };
  std::vector<uint8_t> file(8192);
  // The volume case is 4096 x 4096 x 128 pixels at 4 bytes each, 2^33 bytes.
  for (const Case& c : cases) {
    DdsImage image;
    image.format = D3DFMT_A8R8G8B8;
    image.resourceType = c.resourceType;
    image.width = c.width;
    image.height = c.height;
    image.depth = c.depth;
    image.levelCount = 1;
    image.levels = levels;
    EXPECT_EQ(DdsFileSize(image), 0u) << c.what;
    EXPECT_EQ(WriteDds(file.data(), file.size(), image), D3DERR_INVALIDCALL) << c.what;
  }
}

using vellomir::test::RefusingSink;

// Writes each image both into memory and through FileDescriptorSink into a temporary file,
// requiring identical bytes. It then refuses at several offsets with RefusingSink, expecting the
// sink's error back and no further writes.
TEST(DdsWriter, StreamedFileEqualsTheMemoryFileAndStopsWhereTheSinkRefuses) {
  // Padded rows (written row by row) and packed ones (a slice at a time), a palette, a cube and
  // a volume; the 512 x 256 level is larger than the file sink's buffer.
  struct Case {
    // padding is the number of extra bytes per source row; 0 makes the source rows packed.
    uint32_t format, resourceType, width, height, depth, levels, padding;
  } cases[] = {
      {D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, 512, 256, 1, 10, 0},
      {D3DFMT_P8, D3DRTYPE_TEXTURE, 7, 5, 1, 3, 3},
      {D3DFMT_DXT5, D3DRTYPE_CUBETEXTURE, 8, 8, 1, 4, 0},
      {D3DFMT_R5G6B5, D3DRTYPE_VOLUMETEXTURE, 5, 3, 4, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height
                                    << "x" << c.depth << " padding " << c.padding);
    const uint32_t faces = c.resourceType == D3DRTYPE_CUBETEXTURE ? 6 : 1;
    std::vector<std::vector<uint8_t>> store;
    std::vector<DdsLevelSource> sources;
    uint32_t seed = c.format + c.padding;
    for (uint32_t f = 0; f < faces; ++f)
      for (uint32_t l = 0; l < c.levels; ++l) {
        LevelSizes sizes;
        ASSERT_TRUE(ComputeLevelSizes(c.format, std::max(1u, c.width >> l),
                                      std::max(1u, c.height >> l), std::max(1u, c.depth >> l), 1,
                                      1u << 30, &sizes));
        const uint32_t pitch = static_cast<uint32_t>(sizes.rowPitch) + c.padding;
        // Unlike the previous test, slices carry no padding beyond their rows.
        const uint32_t slicePitch = pitch * static_cast<uint32_t>(sizes.rows);
        std::vector<uint8_t> bytes(slicePitch * (sizes.bytes / sizes.slicePitch));
        for (uint8_t& b : bytes)
          b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
        store.push_back(std::move(bytes));
        sources.push_back({store.back().data(), pitch, slicePitch});
      }
    PALETTEENTRY palette[256];
    for (int i = 0; i < 256; ++i)
      palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7, 200};
    DdsImage image;
    image.format = c.format;
    image.resourceType = c.resourceType;
    image.width = c.width;
    image.height = c.height;
    image.depth = c.depth;
    image.levelCount = c.levels;
    image.levels = sources.data();
    image.palette = palette;
    std::vector<uint8_t> memory(DdsFileSize(image));
    ASSERT_GT(memory.size(), 128u);
    ASSERT_EQ(WriteDds(memory.data(), memory.size(), image), D3D_OK);

    // A temporary file that is removed when closed; the sink writes through its descriptor, and
    // the inner scope destroys the sink before the file is read back.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
      FileDescriptorSink sink(fileno(file));
      ASSERT_EQ(WriteDds(&sink, image), D3D_OK);
      EXPECT_EQ(sink.BytesWritten(), memory.size());
    }
    // One byte more than expected is requested, so fread returning exactly memory.size() shows the
    // stream wrote nothing extra.
    std::vector<uint8_t> streamed(memory.size() + 1);
    std::rewind(file);
    EXPECT_EQ(std::fread(streamed.data(), 1, streamed.size(), file), memory.size());
    std::fclose(file);
    streamed.resize(memory.size());
    EXPECT_EQ(streamed, memory);

    // Refused in the header, at the first level and at the last byte: the sink's own result,
    // and nothing more is offered.
    for (const size_t limit : {size_t{0}, size_t{130}, memory.size() - 1}) {
      // Limit 130 falls two bytes past the 128-byte header and uses E_OUTOFMEMORY, so its code
      // cannot be confused with the E_FAIL of the other limits.
      RefusingSink refusing(limit, limit == 130 ? E_OUTOFMEMORY : E_FAIL);
      EXPECT_EQ(WriteDds(&refusing, image), limit == 130 ? E_OUTOFMEMORY : E_FAIL) << limit;
      EXPECT_FALSE(refusing.writtenAfterRefusal) << limit;
    }
  }
  // A full disk reports the system's reason through the sink.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  SourceImage source = MakeSource(D3DFMT_A8R8G8B8, 300, 300, 1);
  DdsImage image;
  image.format = D3DFMT_A8R8G8B8;
  image.width = image.height = 300;
  image.levelCount = 1;
  // image.levels points into source.sources, which points into source.levels, so source must
  // outlive every write below.
  image.levels = source.sources.data();
  FileDescriptorSink sink(full);
  // The writer returns E_FAIL, while the sink keeps the errno it saw.
  EXPECT_EQ(WriteDds(&sink, image), E_FAIL);
  EXPECT_EQ(sink.Error(), ENOSPC);
  ::close(full);
  // Nothing is offered to the sink for an image it cannot write.
  RefusingSink untouched(0, E_FAIL);
  image.width = 0;
  EXPECT_EQ(WriteDds(&untouched, image), D3DERR_INVALIDCALL);
  EXPECT_FALSE(untouched.writtenAfterRefusal);
  // A null sink is rejected as an invalid call.
  EXPECT_EQ(WriteDds(static_cast<ByteSink*>(nullptr), image), D3DERR_INVALIDCALL);
}

// Which header each image gets, the DXGI number written, and what reads back.
TEST(DdsWriter, HeaderChoice) {
  constexpr ColorSpace kSrgb = ColorSpace::Srgb, kPlain = ColorSpace::Unmarked;
  // Values for the dxgi column: kLegacy for a file with only the classic header, kRefused for an
  // image that must not be written at all.
  constexpr uint32_t kLegacy = 0, kRefused = 0xFFFFFFFF;
  struct Case {
    const char* what;
    uint32_t format;
    ColorSpace space;
    DdsHeaderChoice header;
    uint32_t arraySize;
    uint32_t dxgi;  // kLegacy: the classic header
    // The color space ReadImageFile must report for the written file.
    ColorSpace readBack;
  } cases[] = {
      {"classic format", D3DFMT_A8R8G8B8, kPlain, DdsHeaderChoice::Auto, 1, kLegacy, kPlain},
      {"classic format, extended asked", D3DFMT_A8R8G8B8, kPlain, DdsHeaderChoice::Extended, 1, 87,
       kPlain},
      {"sRGB mark", D3DFMT_A8R8G8B8, kSrgb, DdsHeaderChoice::Auto, 1, 91, kSrgb},
      {"sRGB mark, classic asked", D3DFMT_A8R8G8B8, kSrgb, DdsHeaderChoice::Legacy, 1, kLegacy,
       kPlain},
      {"sRGB X8R8G8B8", D3DFMT_X8R8G8B8, kSrgb, DdsHeaderChoice::Auto, 1, 93, kSrgb},
      {"sRGB DXT1", D3DFMT_DXT1, kSrgb, DdsHeaderChoice::Auto, 1, 72, kSrgb},
      {"sRGB DXT3", D3DFMT_DXT3, kSrgb, DdsHeaderChoice::Auto, 1, 75, kSrgb},
      {"sRGB DXT5", D3DFMT_DXT5, kSrgb, DdsHeaderChoice::Auto, 1, 78, kSrgb},
      {"sRGB BC7", FMT_BC7, kSrgb, DdsHeaderChoice::Auto, 1, 99, kSrgb},
      {"sRGB A8B8G8R8", FMT_A8B8G8R8, kSrgb, DdsHeaderChoice::Auto, 1, 29, kSrgb},
      // No sRGB twin: the mark cannot be stored.
      {"sRGB R5G6B5", D3DFMT_R5G6B5, kSrgb, DdsHeaderChoice::Auto, 1, kLegacy, kPlain},
      {"linear mark", D3DFMT_A8R8G8B8, ColorSpace::Linear, DdsHeaderChoice::Auto, 1, kLegacy,
       kPlain},
      {"A8B8G8R8 has a classic description", FMT_A8B8G8R8, kPlain, DdsHeaderChoice::Auto, 1,
       kLegacy, kPlain},
      {"BC7 has none", FMT_BC7, kPlain, DdsHeaderChoice::Auto, 1, 98, kPlain},
      {"BC7, classic asked", FMT_BC7, kPlain, DdsHeaderChoice::Legacy, 1, kRefused, kPlain},
      {"R11G11B10F", FMT_R11G11B10F, kPlain, DdsHeaderChoice::Auto, 1, 26, kPlain},
      {"BC4 by its FourCC", FMT_BC4U, kPlain, DdsHeaderChoice::Auto, 1, kLegacy, kPlain},
      {"R16F by its FourCC", FMT_R16F, kPlain, DdsHeaderChoice::Auto, 1, kLegacy, kPlain},
      {"R16F, extended asked", FMT_R16F, kPlain, DdsHeaderChoice::Extended, 1, 54, kPlain},
      {"array needs the extended header", D3DFMT_R5G6B5, kPlain, DdsHeaderChoice::Auto, 2, 85,
       kPlain},
      {"array, classic asked", D3DFMT_R5G6B5, kPlain, DdsHeaderChoice::Legacy, 2, kRefused, kPlain},
      {"no DXGI number", D3DFMT_P8, kPlain, DdsHeaderChoice::Extended, 1, kRefused, kPlain},
      {"no DXGI number for an array", D3DFMT_X1R5G5B5, kPlain, DdsHeaderChoice::Auto, 2, kRefused,
       kPlain},
  };
  // Room for two 4x4 elements of 256 bytes each at a 64-byte row pitch, so arraySize 2 has one
  // source per element.
  uint8_t pixels[4 * 4 * 16 * 2] = {};
  const DdsLevelSource levels[2] = {{pixels, 64, 0}, {pixels + 256, 64, 0}};
  PALETTEENTRY palette[256] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DdsImage image;
    image.format = c.format;
    image.width = image.height = 4;
    image.levelCount = 1;
    image.levels = levels;
    image.palette = palette;
    image.colorSpace = c.space;
    image.header = c.header;
    image.arraySize = c.arraySize;
    // alphaMode 3 is written into the extended header, and offset 144 is checked for it.
    image.alphaMode = 3;
    const uint64_t size = DdsFileSize(image);
    // For a refused image, DdsFileSize returns 0, DdsWriteRefusal gives a non-null reason and
    // WriteDds fails; all three must agree.
    if (c.dxgi == kRefused) {
      EXPECT_EQ(size, 0u);
      EXPECT_NE(DdsWriteRefusal(image), nullptr);
      std::vector<uint8_t> file(4096);
      EXPECT_EQ(WriteDds(file.data(), file.size(), image), D3DERR_INVALIDCALL);
      continue;
    }
    EXPECT_EQ(DdsWriteRefusal(image), nullptr);
    ASSERT_GT(size, 128u);
    std::vector<uint8_t> file(size);
    ASSERT_EQ(WriteDds(file.data(), size, image), D3D_OK);
    // Offset 84 is the FourCC field; 'DX10' there marks the extended header that starts at 128.
    EXPECT_EQ(Field(file, 84) == MAKEFOURCC('D', 'X', '1', '0'), c.dxgi != kLegacy);
    EXPECT_EQ(DdsUsesExtendedHeader(image), c.dxgi != kLegacy);
    if (c.dxgi != kLegacy) {
      EXPECT_EQ(Field(file, 128), c.dxgi);
      EXPECT_EQ(Field(file, 132), 3u) << "2-D";
      EXPECT_EQ(Field(file, 140), c.arraySize);
      EXPECT_EQ(Field(file, 144), 3u) << "alpha mode";
    }
    LoadedImage head;
    ImageInfo info{};
    ASSERT_EQ(ReadImageFile(&head, file.data(), static_cast<uint32_t>(size), &info), D3D_OK);
    EXPECT_EQ(head.format, c.format);
    // The classic header cannot hold a color space, so the "classic asked" sRGB case reads back
    // unmarked.
    EXPECT_EQ(info.colorSpace, c.readBack);
    EXPECT_EQ(info.arraySize, c.arraySize);
  }
}

// Every format of today's files in every shape: 2-D with levels, cube, volume, array and cube
// array. What is written reads back byte for byte, element by element, and writing what was read
// gives the same file again.
TEST(DdsWriter, NewFormatsRoundTripInEveryShape) {
  // Each shape is written for every new format; arraySize above 1 makes an array, and with a cube
  // a cube array.
  struct Shape {
    const char* what;
    uint32_t resourceType, width, height, depth, levels, arraySize;
  } shapes[] = {
      {"2-D", D3DRTYPE_TEXTURE, 13, 6, 1, 4, 1},
      {"cube", D3DRTYPE_CUBETEXTURE, 8, 8, 1, 2, 1},
      {"volume", D3DRTYPE_VOLUMETEXTURE, 5, 4, 3, 3, 1},
      {"array", D3DRTYPE_TEXTURE, 6, 3, 1, 2, 3},
      {"cube array", D3DRTYPE_CUBETEXTURE, 4, 4, 1, 3, 2},
  };
  for (uint32_t format : kNewFormats) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(testing::Message() << FormatName(format).c_str() << " " << shape.what);
      // A cube array of 2 holds 12 faces; sources are ordered element, face, level, matching the
      // (e * faces + f) * levels + l index below.
      const uint32_t faces = shape.resourceType == D3DRTYPE_CUBETEXTURE ? 6 : 1;
      std::vector<std::vector<uint8_t>> store;
      std::vector<DdsLevelSource> sources;
      uint32_t seed = format ^ shape.width;
      for (uint32_t i = 0; i < shape.arraySize * faces; ++i)
        for (uint32_t l = 0; l < shape.levels; ++l) {
          LevelSizes sizes;
          ASSERT_TRUE(ComputeLevelSizes(format, std::max(1u, shape.width >> l),
                                        std::max(1u, shape.height >> l),
                                        std::max(1u, shape.depth >> l), 1, 1u << 30, &sizes));
          // Sources are packed here, with pitches straight from ComputeLevelSizes, so each level
          // is one contiguous block that a single memcmp can check.
          std::vector<uint8_t> bytes(sizes.bytes);
          for (uint8_t& b : bytes)
            b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
          store.push_back(std::move(bytes));
          sources.push_back({store.back().data(), static_cast<uint32_t>(sizes.rowPitch),
                             static_cast<uint32_t>(sizes.slicePitch)});
        }
      DdsImage image;
      image.format = format;
      image.resourceType = shape.resourceType;
      image.width = shape.width;
      image.height = shape.height;
      image.depth = shape.depth;
      image.levelCount = shape.levels;
      image.arraySize = shape.arraySize;
      image.levels = sources.data();
      std::vector<uint8_t> file(DdsFileSize(image));
      ASSERT_GT(file.size(), 128u);
      ASSERT_EQ(WriteDds(file.data(), file.size(), image), D3D_OK);

      // Read every element back and describe it again as the writer's input.
      std::vector<LoadedImage> elements(shape.arraySize);
      std::vector<DdsLevelSource> reread;
      for (uint32_t e = 0; e < shape.arraySize; ++e) {
        LoadedImage& head = elements[e];
        ASSERT_EQ(ReadDdsElement(&head, file.data(), static_cast<uint32_t>(file.size()), e),
                  D3D_OK);
        EXPECT_EQ(head.format, format);
        EXPECT_EQ(head.resourceType, shape.resourceType);
        EXPECT_EQ(head.depth, shape.depth);
        EXPECT_EQ(head.arraySize, shape.arraySize);
        const LoadedImage* face = &head;
        for (uint32_t f = 0; f < faces; ++f, face = face->nextFace) {
          ASSERT_NE(face, nullptr);
          const LoadedImage* level = face;
          for (uint32_t l = 0; l < shape.levels; ++l, level = level->nextLevel) {
            ASSERT_NE(level, nullptr);
            const std::vector<uint8_t>& expected = store[(e * faces + f) * shape.levels + l];
            ASSERT_EQ(std::memcmp(level->bits, expected.data(), expected.size()), 0)
                << "element " << e << " face " << f << " level " << l;
            reread.push_back({level->bits, level->rowPitch, level->slicePitch});
          }
          EXPECT_EQ(level, nullptr);
        }
        EXPECT_EQ(face, nullptr);
      }
      // reread lists the level bytes the reader found, with the pitches it reported, in the same
      // element, face, level order, so writing it again must reproduce file exactly.
      image.levels = reread.data();
      std::vector<uint8_t> again(file.size());
      ASSERT_EQ(WriteDds(again.data(), again.size(), image), D3D_OK);
      EXPECT_EQ(again, file);
    }
  }
}

}  // namespace
