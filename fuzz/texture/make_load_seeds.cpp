// Writes the seed corpus of the texture-load fuzzer: each small image file of several readers
// behind each of a few argument headers (the header layout is described in
// texture_load_fuzzer.cpp).
//
// usage: make_load_seeds <output folder>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "d3d8/testing.h"
#include "support/image_files.h"
#include "support/png_jpeg_files.h"
#include "support/seed_folder.h"
#include "texture_formats.h"

namespace {

using namespace vellomir::test;

struct Header {
  const char* name;
  D3DFORMAT format;  // D3DFMT_UNKNOWN: the file's
  uint16_t width, height;
  uint8_t levels, poolBits, filter, mipFilter;
  uint32_t colorKey;
};

// Filter bytes: kind in bits 0-2 (0 default, 1 none ... 5 box), 0x08/0x10/0x20 mirror U/V/W,
// 0x40 dither.
constexpr uint8_t kDefault = 0, kNone = 1, kPoint = 2, kLinear = 3, kTriangle = 4, kBox = 5;
constexpr uint8_t kMirrorUV = 0x18, kDither = 0x40;
// Pool byte: pool in bits 0-1, 0x04 dynamic usage, 0x08 palette out, 0x10 info out.
constexpr uint8_t kPoolDefault = 0, kManaged = 1, kSystemMem = 2, kScratch = 3;
constexpr uint8_t kDynamic = 0x04, kPaletteOut = 0x08, kInfoOut = 0x10;

const Header kHeaders[] = {
    {"game", D3DFMT_UNKNOWN, 0xFFFF, 0xFFFF, 1, kManaged, kNone, kNone, 0xFF000000},
    {"defaults_chain", D3DFMT_UNKNOWN, 0xFFFF, 0xFFFF, 0xFF, kManaged, kDefault, kDefault, 0},
    {"dxt5_resampled", D3DFMT_DXT5, 16, 12, 0, kPoolDefault, kTriangle | kDither, kLinear, 0},
    {"dxt1_scratch", D3DFMT_DXT1, 0xFFFF, 0xFFFF, 0, kScratch, kPoint, kPoint, 0},
    {"keyed_palette", D3DFMT_UNKNOWN, 0, 0, 1, kSystemMem | kPaletteOut | kInfoOut, kNone, kNone,
     0xFF808080},
    {"a1r5g5b5_dynamic", D3DFMT_A1R5G5B5, 7, 5, 3, kPoolDefault | kDynamic, kLinear | kMirrorUV,
     kBox | kDither, 0},
    {"scratch_triangle", D3DFMT_UNKNOWN, 0, 0, 0xFF, kScratch, kTriangle, kTriangle, 0},
};

Bytes HeaderBytes(const std::vector<D3DFORMAT>& formats, const Header& h) {
  Bytes b;
  uint8_t code = 0;
  if (h.format != D3DFMT_UNKNOWN) {
    const auto at = std::find(formats.begin(), formats.end(), h.format);
    if (at != formats.end()) code = static_cast<uint8_t>(at - formats.begin() + 1);
  }
  Put8(b, code);
  Put16(b, h.width);
  Put16(b, h.height);
  Put8(b, h.levels);
  Put8(b, h.poolBits);
  Put8(b, h.filter);
  Put8(b, h.mipFilter);
  Put32(b, h.colorKey);
  return b;
}

Bytes Pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 73 + seed * 151) >> 1);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  SeedFolder seeds;
  if (!seeds.Open(argc, argv)) return 2;
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  if (!d3d) {
    std::fprintf(stderr, "no Direct3D\n");
    return 1;
  }
  const std::vector<D3DFORMAT> formats = vellomir::fuzz::TextureFormats(d3d);
  d3d->Release();

  struct File {
    const char* name;
    Bytes bytes;
  };
  std::vector<File> files;
  {
    DibSpec s;
    s.width = 5, s.height = 3, s.bitCount = 24;
    s.pixels = Pattern(16 * 3, 1);
    files.push_back({"bmp24", BmpFile(DibFile(s))});
  }
  {
    DibSpec s;
    s.width = 6, s.height = 2, s.bitCount = 8, s.clrUsed = 4;
    s.table = {0, 0, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0};
    s.pixels = {0, 1, 2, 3, 1, 0, 0, 0, 3, 2, 1, 1, 2, 2, 0, 0};
    files.push_back({"bmp8", BmpFile(DibFile(s))});
  }
  {
    DibSpec s;  // RLE8: a run, an escape to absolute mode, end of line, end of bitmap
    s.width = 9, s.height = 2, s.bitCount = 8, s.compression = 1, s.clrUsed = 2;
    s.table = {0x10, 0x20, 0x30, 0, 0xF0, 0xE0, 0xD0, 0};
    s.pixels = {0x04, 0x01, 0x00, 0x03, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x01};
    files.push_back({"bmp_rle8", BmpFile(DibFile(s))});
  }
  {
    DibSpec s;  // RLE8 that ends at once: a wide picture from four bytes of data
    s.width = 3000, s.height = 2, s.bitCount = 8, s.compression = 1, s.clrUsed = 2;
    s.table = {0x10, 0x20, 0x30, 0, 0xF0, 0xE0, 0xD0, 0};
    s.pixels = {0x02, 0x01, 0x00, 0x01};
    files.push_back({"bmp_rle8_wide", BmpFile(DibFile(s))});
  }
  {
    TgaSpec s;
    s.width = 4, s.height = 3, s.pixelDepth = 32, s.descriptor = 0x28;
    s.pixels = Pattern(4 * 3 * 4, 2);
    files.push_back({"tga32", TgaFile(s)});
  }
  files.push_back(
      {"ppm", PpmFile(false, 3, 2, 255,
                      {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 8, 7, 100, 150, 200, 1, 2, 3})});
  {
    PngSpec s;
    s.width = 3;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.samples = {0, 1, 2, 2, 1, 0};
    s.palette = {{0, 1, 2}, {200, 100, 50}, {6, 7, 8}};
    s.trnsAlpha = {0, 0x80};
    files.push_back({"png_palette", EncodePng(s)});
  }
  files.push_back({"jpeg_grey", EncodeJpeg(9, 7, 1, Pattern(9 * 7, 3))});
  {
    DdsSpec s;  // DXT1, 8x8, three levels
    s.width = s.height = 8, s.mipCount = 3, s.flags |= 0x20000;
    s.pfFlags = 0x4, s.fourCC = 0x31545844;
    Bytes b = DdsHeader(s);
    Append(b, Pattern(32 + 8 + 8, 4));
    files.push_back({"dds_dxt1_mips", b});
  }
  {
    DdsSpec s;  // A8R8G8B8 cube, 2x2, one level
    s.width = s.height = 2, s.pfFlags = 0x41, s.alpha = 0xFF000000, s.caps2 = 0xFE00;
    Bytes b = DdsHeader(s);
    Append(b, Pattern(6 * 16, 5));
    files.push_back({"dds_cube", b});
  }

  for (const auto& h : kHeaders)
    for (const File& f : files) {
      Bytes seed = HeaderBytes(formats, h);
      Append(seed, f.bytes);
      seeds.Save(std::string(h.name) + "_" + f.name, seed);
    }
  return seeds.ExitCode();
}
