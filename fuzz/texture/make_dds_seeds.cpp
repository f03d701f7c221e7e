// Writes the seed corpus of the DDS round-trip fuzzer: a 2-D file of three levels (5x3 and
// below) in every format the DDS writer takes, cube and volume files, files with the extended
// header (every format of today's files, sRGB marks, alpha modes, 1-D, arrays and cube arrays, a
// volume, one cut short), and a few pictures of other readers whose decoded formats the writer
// takes too.
//
// usage: make_dds_seeds <output folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pixel/format_layout.h"
#include "pixel/format_table.h"
#include "support/image_files.h"
#include "support/seed_folder.h"
#include "texture/dds_writer.h"

namespace {

using namespace vellomir;
using namespace vellomir::test;

Bytes Pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 97 + seed * 61) >> 1);
  return b;
}

// What the extended header adds to a seed.
struct Extras {
  DdsHeaderChoice header = DdsHeaderChoice::Auto;
  uint32_t arraySize = 1;
  ColorSpace colorSpace = ColorSpace::Unmarked;
  uint32_t alphaMode = 0;
};

// One DDS file from patterned levels; empty when the writer does not take the image.
Bytes DdsSeed(uint32_t format, uint32_t type, uint32_t width, uint32_t height, uint32_t depth,
              uint32_t levelCount, uint32_t seed, const Extras& extras = {}) {
  const FormatLayout layout = GetFormatLayout(format);
  if (!layout.blockBytes) return {};
  const uint32_t faces = (type == D3DRTYPE_CUBETEXTURE ? 6 : 1) * extras.arraySize;
  std::vector<Bytes> storage;
  std::vector<DdsLevelSource> levels;
  for (uint32_t f = 0; f < faces; ++f)
    for (uint32_t l = 0; l < levelCount; ++l) {
      const uint32_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
      const uint32_t d = std::max(1u, depth >> l);
      const uint32_t rowPitch = (w + layout.blockWidth - 1) / layout.blockWidth * layout.blockBytes;
      const uint32_t slicePitch = rowPitch * ((h + layout.blockHeight - 1) / layout.blockHeight);
      storage.push_back(Pattern(size_t{slicePitch} * d, seed + f * 7 + l));
    }
  for (size_t i = 0; i < storage.size(); ++i) {
    const uint32_t l = static_cast<uint32_t>(i % levelCount);
    const uint32_t w = std::max(1u, width >> l), h = std::max(1u, height >> l);
    const uint32_t rowPitch = (w + layout.blockWidth - 1) / layout.blockWidth * layout.blockBytes;
    levels.push_back({storage[i].data(), rowPitch,
                      rowPitch * ((h + layout.blockHeight - 1) / layout.blockHeight)});
  }
  std::vector<PALETTEENTRY> palette(256);
  for (int i = 0; i < 256; ++i)
    palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3),
                  static_cast<BYTE>(i * 5)};
  DdsImage image;
  image.format = format;
  image.resourceType = type;
  image.width = width;
  image.height = height;
  image.depth = depth;
  image.levelCount = levelCount;
  image.levels = levels.data();
  image.palette = palette.data();
  image.header = extras.header;
  image.arraySize = extras.arraySize;
  image.colorSpace = extras.colorSpace;
  image.alphaMode = extras.alphaMode;
  const uint64_t size = DdsFileSize(image);
  if (!size) return {};
  Bytes file(size);
  if (WriteDds(file.data(), size, image) != D3D_OK) return {};
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  SeedFolder seeds;
  if (!seeds.Open(argc, argv)) return 2;
  auto save = [&](const std::string& name, const Bytes& content) { seeds.Save(name, content); };

  int written = 0;
  for (const FormatInfo& row : FormatTable()) {
    const Bytes file = DdsSeed(row.format, D3DRTYPE_TEXTURE, 5, 3, 1, 3, row.format);
    if (file.empty()) continue;
    save("2d_" + std::to_string(row.format) + ".dds", file);
    ++written;
  }
  if (written == 0) seeds.Fail();
  save("cube_a8r8g8b8.dds", DdsSeed(D3DFMT_A8R8G8B8, D3DRTYPE_CUBETEXTURE, 2, 2, 1, 2, 1));
  save("cube_dxt1.dds", DdsSeed(D3DFMT_DXT1, D3DRTYPE_CUBETEXTURE, 4, 4, 1, 1, 2));
  save("volume_x8r8g8b8.dds", DdsSeed(D3DFMT_X8R8G8B8, D3DRTYPE_VOLUMETEXTURE, 4, 2, 3, 2, 3));
  save("volume_p8.dds", DdsSeed(D3DFMT_P8, D3DRTYPE_VOLUMETEXTURE, 3, 3, 2, 2, 4));

  // The extended header.
  const Extras extended{DdsHeaderChoice::Extended};
  for (const FormatInfo& row : FileFormatTable()) {
    const Bytes file = DdsSeed(row.format, D3DRTYPE_TEXTURE, 5, 3, 1, 2, row.format, extended);
    if (!file.empty()) save("dx10_" + std::to_string(row.format) + ".dds", file);
  }
  for (const uint32_t format :
       {uint32_t{D3DFMT_A8R8G8B8}, uint32_t{D3DFMT_DXT1}, FMT_BC7, FMT_A8B8G8R8}) {
    const Extras srgb{DdsHeaderChoice::Auto, 1, ColorSpace::Srgb, 1};
    save("srgb_" + std::to_string(format) + ".dds",
         DdsSeed(format, D3DRTYPE_TEXTURE, 6, 4, 1, 2, format, srgb));
  }
  save("dx10_premultiplied_a8r8g8b8.dds",
       DdsSeed(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, 3, 2, 1, 1, 9,
               {DdsHeaderChoice::Extended, 1, ColorSpace::Unmarked, 2}));
  save("array_r16f.dds",
       DdsSeed(FMT_R16F, D3DRTYPE_TEXTURE, 4, 2, 1, 2, 10, {DdsHeaderChoice::Auto, 3}));
  save("cube_array_dxt1.dds",
       DdsSeed(D3DFMT_DXT1, D3DRTYPE_CUBETEXTURE, 4, 4, 1, 1, 11, {DdsHeaderChoice::Auto, 2}));
  save("volume_r11g11b10f.dds",
       DdsSeed(FMT_R11G11B10F, D3DRTYPE_VOLUMETEXTURE, 3, 2, 2, 2, 12, extended));
  {
    // A 1-D texture: a one-row file whose dimension field says so.
    Bytes file = DdsSeed(FMT_R8G8, D3DRTYPE_TEXTURE, 8, 1, 1, 4, 13, extended);
    if (file.size() > 136) file[132] = 2;
    save("dx10_1d_r8g8.dds", file);
    // The extended header cut short.
    file.resize(140);
    save("dx10_cut.dds", file);
  }
  {
    DibSpec s;
    s.width = 3, s.height = 2, s.bitCount = 24;
    s.pixels = Pattern(16, 5);
    save("bmp24.bmp", BmpFile(DibFile(s)));
  }
  {
    TgaSpec s;
    s.width = 2, s.height = 2, s.pixelDepth = 16, s.descriptor = 0x21;
    s.pixels = Pattern(8, 6);
    save("tga16.tga", TgaFile(s));
  }
  return seeds.ExitCode();
}
