// Writes a small seed corpus for the reader fuzzer: one tiny file per reader and variant.
//
// usage: make_reader_seeds <output folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "support/image_files.h"
#include "support/png_jpeg_files.h"
#include "support/seed_folder.h"

namespace {

using namespace vellomir::test;

// Reads two hex digits per byte, so "1f7c" gives {0x1f, 0x7c}; a trailing odd digit is dropped
// because the loop needs both characters of a pair.
Bytes Hex(const char* text) {
  Bytes b;
  for (const char* p = text; p[0] && p[1]; p += 2)
    b.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  return b;
}

// The colour count is taken from the table at four bytes per entry, so the 64-byte grey4 gives
// clrUsed 16 and an empty table gives 0.
Bytes Dib(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& pixels,
          const Bytes& table = {}, std::vector<uint32_t> masks = {}) {
  DibSpec s;
  s.width = width;
  s.height = height;
  s.bitCount = bits;
  s.compression = compression;
  s.clrUsed = static_cast<uint32_t>(table.size() / 4);
  s.table = table;
  s.masks = std::move(masks);
  s.pixels = pixels;
  return DibFile(s);
}

Bytes Tga(uint8_t imageType, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor,
          const Bytes& pixels) {
  TgaSpec s;
  s.imageType = imageType;
  s.width = width;
  s.height = height;
  s.pixelDepth = depth;
  s.descriptor = descriptor;
  s.pixels = pixels;
  return TgaFile(s);
}

// Any palette bytes go between the header and the pixel payload.
Bytes Dds(DdsSpec s, const Bytes& palette, const Bytes& payload) {
  Bytes b = DdsHeader(s);
  Append(b, palette);
  Append(b, payload);
  return b;
}

Bytes Png(uint32_t width, int colourType, int depth, const Bytes& samples) {
  PngSpec s;
  s.width = width;
  s.colourType = colourType;
  s.bitDepth = depth;
  s.samples = samples;
  return EncodePng(s);
}

}  // namespace

int main(int argc, char** argv) {
  SeedFolder seeds;
  if (!seeds.Open(argc, argv)) return 2;
  auto save = [&](const std::string& name, const Bytes& content) { seeds.Save(name, content); };

  // Sixteen four-byte entries with three equal channels of i * 17 and a zero byte, spanning 0 to
  // 255; grey256 repeats them to fill 256 entries.
  Bytes grey4;
  for (int i = 0; i < 16; ++i)
    for (int v : {i * 17, i * 17, i * 17, 0}) Put8(grey4, v);
  Bytes grey256;
  for (int i = 0; i < 16; ++i) Append(grey256, grey4);
  // Two 24-bit pixels take 6 bytes, padded to 8 per row, so two rows take the 16 bytes given.
  save("bmp24.bmp", BmpFile(Dib(2, 2, 24, 0, Hex("0000ff00ff000000ff0000ffffff0000"))));
  // The negative height marks top-down rows; three 8-bit pixels are padded to 4 bytes per row.
  save("bmp8_topdown.bmp", BmpFile(Dib(3, -2, 8, 0, Hex("0001020003040500"), grey256)));
  // Ten 1-bit pixels fill 2 bytes, padded to 4 per row.
  save("bmp1.bmp", BmpFile(Dib(10, 2, 1, 0, Hex("aac0000055400000"), Hex("00000000ffffff00"))));
  save("bmp4.bmp", BmpFile(Dib(5, 1, 4, 0, Hex("01234000"), grey4)));
  save("bmp_rle8.bmp", BmpFile(Dib(4, 2, 8, 1, Hex("0307000002050001"), grey256)));
  save("bmp_rle4.bmp",
       BmpFile(Dib(8, 2, 4, 2, Hex("0412000501234000000002020004a5000001"), grey4)));
  // Compression 3 uses the three masks as 5-6-5 bit fields for the two 16-bit pixels.
  save("bmp565.bmp", BmpFile(Dib(2, 1, 16, 3, Hex("1f00e007"), {}, {0xF800, 0x7E0, 0x1F})));
  // Saved without BmpFile, so the reader sees a DIB with no file header.
  save("bare.dib", Dib(1, 1, 32, 0, Hex("01020304")));

  save("tga24_topleft.tga", Tga(2, 2, 1, 24, 0x20, Hex("010203040506")));
  // Packet 0x83 is a run of four copies of the one 32-bit pixel that follows, which fills the
  // width of 4.
  save("tga32_rle.tga", Tga(10, 4, 1, 32, 0, Hex("8301020304")));
  save("tga16_opaque.tga", Tga(2, 2, 1, 16, 0x20, Hex("1f7ce083")));
  // 0x82 repeats the pixel 0x7c1f three times; descriptor 0x01 declares one attribute bit.
  save("tga16_alpha_rle.tga", Tga(10, 3, 1, 16, 0x01, Hex("821f7c")));
  {
    TgaSpec s;
    s.colourMapType = 1;
    s.imageType = 1;
    s.width = 2;
    s.pixelDepth = 8;
    s.descriptor = 0x11;
    s.mapLength = 2;
    s.entrySize = 16;
    s.id = FromString("id");
    s.map = Hex("007c00fc");
    s.pixels = Hex("0001");
    save("tga_mapped.tga", TgaFile(s));
  }
  // A raw packet of three grey pixels, then a run of three 0x40, gives the six pixels of a 3x2
  // image.
  save("tga_grey_rle.tga", Tga(11, 3, 2, 8, 0, Hex("021020308240")));

  save("p6.ppm", PpmFile(false, 2, 1, 255, {255, 0, 0, 0, 0, 255}));
  save("p3.ppm", FromString("P3\n# comment\n1 1\n15\n15 0 7\n"));

  {
    DdsSpec s;
    s.mipCount = 3;
    s.pfFlags = 0x4;
    s.fourCC = 0x31545844;  // "DXT1"
    Bytes payload;
    for (int i = 0; i < 24; ++i) payload.push_back(static_cast<uint8_t>(i));
    save("dxt1_mips.dds", Dds(s, {}, payload));
  }
  {
    DdsSpec s;
    s.width = s.height = 1;
    s.mipCount = 1;
    s.pfFlags = 0x41;
    s.alpha = 0xFF000000;
    s.caps2 = 0xFE00;
    // caps2 0xFE00 sets the cube flag and all six face flags, so the payload is six 1x1 ARGB faces
    // of 4 bytes, 24 in all.
    save("argb_cube.dds", Dds(s, {}, Bytes(24, 0)));
  }
  {
    DdsSpec s;
    // Width, height, pixel-format and caps flags plus the depth flag. The 1024-byte palette holds
    // 256 four-byte entries, and the 9 payload bytes cover levels of 2x2x2 and 1x1x1.
    s.flags = 0x801007;
    s.width = s.height = 2;
    s.depth = 2;
    s.mipCount = 2;
    s.pfFlags = 0x20;
    s.bitCount = 8;
    s.red = s.green = s.blue = 0;
    save("p8_volume.dds", Dds(s, Bytes(1024, 0), Bytes(9, 0)));
  }

  save("rgb8.png", Png(2, PNG_COLOR_TYPE_RGB, 8, Hex("ff000000ff00")));
  {
    PngSpec s;
    s.width = 8;
    s.colourType = PNG_COLOR_TYPE_GRAY;
    s.bitDepth = 1;
    s.samples = Hex("a5");
    s.gamma = 0.45455;
    save("grey1_gamma.png", EncodePng(s));
  }
  {
    PngSpec s;
    s.width = 2;
    s.colourType = PNG_COLOR_TYPE_PALETTE;
    s.samples = Hex("0003");
    s.palette = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}};
    s.trnsAlpha = Hex("0080");
    save("palette_trns.png", EncodePng(s));
  }
  save("rgba16.png", Png(1, PNG_COLOR_TYPE_RGB_ALPHA, 16, Hex("0001020304050607")));

  Bytes row;
  for (int i = 0; i < 9 * 7 * 3; ++i) row.push_back(static_cast<uint8_t>(i * 9));
  JpegOptions progressive;
  progressive.progressive = true;
  save("colour_progressive.jpg", EncodeJpeg(9, 7, 3, row, progressive));
  // The same options are reused, so this seed is also progressive.
  progressive.fullChroma = true;
  save("colour_progressive_444.jpg", EncodeJpeg(9, 7, 3, row, progressive));
  save("grey.jpg", EncodeJpeg(9, 7, 1, row));

  return seeds.ExitCode();
}
