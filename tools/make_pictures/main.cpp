// make_pictures <folder>: paints the game's six pictures and writes them into <folder> (the
// build's texture/ folder), each in the file format and pixel format of the table below. The
// pixels are encoded through the toolkit's own codecs and blitter.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "blit/image_blitter.h"
#include "pictures.h"
#include "pixel/format_layout.h"
#include "pixel/pixel_codec.h"
#include "texture/dds_writer.h"

namespace {

using vellomir::pictures::Picture;

enum class Container { Dds, Bmp };

// Every picture, its file, and the pixel format it is stored in. A block-compressed format is
// used once the codec factory can encode it; until then the entry is written in `fallback` and
// the tool says so.
struct PictureFile {
  const char* name;
  Picture (*paint)();
  Container container;
  uint32_t format;
  uint32_t fallback;
};

const PictureFile kPictureFiles[] = {
    {"char.dds", vellomir::pictures::GlyphSheet, Container::Dds, D3DFMT_DXT5, D3DFMT_A8R8G8B8},
    {"hito.dds", vellomir::pictures::Player, Container::Dds, D3DFMT_DXT1, D3DFMT_X8R8G8B8},
    {"nm.dds", vellomir::pictures::FallingObject, Container::Dds, D3DFMT_R5G6B5, 0},
    {"bakuhatu.dds", vellomir::pictures::Explosion, Container::Dds, D3DFMT_A8R8G8B8, 0},
    {"title.bmp", vellomir::pictures::TitleScreen, Container::Bmp, D3DFMT_R8G8B8, 0},    // 24-bit
    {"gameover.bmp", vellomir::pictures::GameOverScreen, Container::Bmp, D3DFMT_P8, 0},  // 8-bit
};

const char* FormatName(uint32_t format) {
  switch (format) {
    case D3DFMT_DXT1: return "DXT1";
    case D3DFMT_DXT5: return "DXT5";
    case D3DFMT_A8R8G8B8: return "A8R8G8B8";
    case D3DFMT_X8R8G8B8: return "X8R8G8B8";
    case D3DFMT_R5G6B5: return "R5G6B5";
    case D3DFMT_R8G8B8: return "R8G8B8";
    case D3DFMT_P8: return "P8";
    default: return "?";
  }
}

// A picture's pixels in another format, tightly packed rows of blocks.
struct Encoded {
  std::vector<uint8_t> bytes;
  uint32_t rowPitch = 0;
};

vellomir::ImageDesc Describe(void* bits, uint32_t format, uint32_t rowPitch, const Picture& p,
                             const PALETTEENTRY* palette) {
  vellomir::ImageDesc desc{};
  desc.bits = bits;
  desc.format = format;
  desc.rowPitch = rowPitch;
  desc.bounds = D3DBOX{0, 0, static_cast<UINT>(p.width), static_cast<UINT>(p.height), 0, 1};
  desc.region = desc.bounds;
  desc.palette = palette;
  return desc;
}

// Whether the codec factory can write this format.
bool CanEncode(uint32_t format, const Picture& p) {
  vellomir::LevelSizes sizes;
  if (!vellomir::ComputeLevelSizes(format, p.width, p.height, 1, 1, 1u << 30, &sizes)) return false;
  std::vector<uint8_t> scratch(sizes.bytes);
  return vellomir::CreatePixelCodec(Describe(
             scratch.data(), format, static_cast<uint32_t>(sizes.rowPitch), p, nullptr)) != nullptr;
}

bool Encode(const Picture& p, uint32_t format, const PALETTEENTRY* palette, Encoded* out) {
  vellomir::LevelSizes sizes;
  if (!vellomir::ComputeLevelSizes(format, p.width, p.height, 1, 1, 1u << 30, &sizes)) return false;
  out->bytes.assign(sizes.bytes, 0);
  out->rowPitch = static_cast<uint32_t>(sizes.rowPitch);
  std::vector<uint32_t> source = p.pixels;
  vellomir::ImageBlitter blitter;
  return SUCCEEDED(blitter.Blit(
      Describe(out->bytes.data(), format, out->rowPitch, p, palette),
      Describe(source.data(), D3DFMT_A8R8G8B8, static_cast<uint32_t>(p.width) * 4, p, nullptr),
      vellomir::FilterPoint));
}

// Up to 256 colours for an 8-bit picture: pure white first (the screens' background), then the
// most frequent colours at 4 bits per channel, each entry the mean of the pixels it stands for.
std::vector<PALETTEENTRY> ChoosePalette(const Picture& p) {
  struct Bin {
    uint64_t count = 0, r = 0, g = 0, b = 0;
  };
  std::vector<Bin> bins(4096);
  for (uint32_t pixel : p.pixels) {
    if ((pixel & 0xFFFFFF) == 0xFFFFFF) continue;
    const uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    Bin& bin = bins[(r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)];
    ++bin.count, bin.r += r, bin.g += g, bin.b += b;
  }
  std::vector<PALETTEENTRY> palette(256, PALETTEENTRY{255, 255, 255, 0});
  for (int entry = 1; entry < 256; ++entry) {
    Bin* best = nullptr;
    for (Bin& bin : bins)
      if (bin.count && (!best || bin.count > best->count)) best = &bin;
    if (!best) break;
    palette[entry] = {static_cast<BYTE>(best->r / best->count),
                      static_cast<BYTE>(best->g / best->count),
                      static_cast<BYTE>(best->b / best->count), 0};
    best->count = 0;
  }
  return palette;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

void Put(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A bottom-up BI_RGB bitmap: 24-bit from R8G8B8 rows (blue, green, red in memory), or 8-bit
// from P8 rows with their palette.
std::vector<uint8_t> BmpFile(const Picture& p, const Encoded& pixels, uint32_t bitsPerPixel,
                             const std::vector<PALETTEENTRY>& palette) {
  const uint32_t rowBytes = static_cast<uint32_t>(p.width) * bitsPerPixel / 8;
  const uint32_t stride = (rowBytes + 3) & ~3u;
  const uint32_t paletteBytes = bitsPerPixel == 8 ? 1024 : 0;
  const uint32_t offset = 14 + 40 + paletteBytes;
  std::vector<uint8_t> out;
  out.push_back('B'), out.push_back('M');
  Put(out, offset + stride * p.height, 4);
  Put(out, 0, 4);
  Put(out, offset, 4);
  Put(out, 40, 4);
  Put(out, p.width, 4);
  Put(out, p.height, 4);
  Put(out, 1, 2);
  Put(out, bitsPerPixel, 2);
  Put(out, 0, 4);  // BI_RGB
  Put(out, stride * p.height, 4);
  Put(out, 2835, 4), Put(out, 2835, 4);  // 72 dpi
  Put(out, bitsPerPixel == 8 ? 256 : 0, 4);
  Put(out, 0, 4);
  if (bitsPerPixel == 8)
    for (const PALETTEENTRY& e : palette) out.insert(out.end(), {e.peBlue, e.peGreen, e.peRed, 0});
  for (int y = p.height - 1; y >= 0; --y) {
    const uint8_t* row = pixels.bytes.data() + static_cast<size_t>(y) * pixels.rowPitch;
    out.insert(out.end(), row, row + rowBytes);
    out.insert(out.end(), stride - rowBytes, 0);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  for (const PictureFile& file : kPictureFiles) {
    const Picture picture = file.paint();
    const std::string path = folder + "/" + file.name;
    uint32_t format = file.format;
    if (file.fallback && !CanEncode(format, picture)) {
      std::printf("make_pictures: no %s encoder in the codec factory yet; %s is written as %s\n",
                  FormatName(format), file.name, FormatName(file.fallback));
      format = file.fallback;
    }
    std::vector<PALETTEENTRY> palette;
    if (format == D3DFMT_P8) palette = ChoosePalette(picture);
    Encoded encoded;
    if (!Encode(picture, format, palette.empty() ? nullptr : palette.data(), &encoded)) {
      std::fprintf(stderr, "make_pictures: cannot encode %s as %s\n", file.name,
                   FormatName(format));
      return 1;
    }
    std::vector<uint8_t> bytes;
    if (file.container == Container::Bmp) {
      bytes = BmpFile(picture, encoded, format == D3DFMT_P8 ? 8 : 24, palette);
    } else {
      const uint64_t size = vellomir::DdsFileSize(format, picture.width, picture.height, 1);
      bytes.resize(size);
      const vellomir::DdsLevelSource level{encoded.bytes.data(), encoded.rowPitch};
      if (size == 0 || FAILED(vellomir::WriteDds(bytes.data(), size, format, picture.width,
                                                 picture.height, 1, &level, nullptr))) {
        std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    if (!WriteFile(path, bytes)) {
      std::fprintf(stderr, "make_pictures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
