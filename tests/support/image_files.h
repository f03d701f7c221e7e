// Small image files built in memory (DDS, bare DIB, BMP, TGA, PPM), and access to what the
// readers make of them.
#pragma once

#include <cstdint>
#include <vector>

#include "support/bytes.h"
#include "texture/loaded_image.h"

namespace vellomir::test {

// Runs the reader dispatch on `file`; the image keeps pointing into `file`.
inline HRESULT Read(LoadedImage& image, const Bytes& file, ImageInfo* info = nullptr) {
  return ReadImageFile(&image, file.data(), static_cast<uint32_t>(file.size()), info);
}

// The 32-bit pixel at (x, y) of an image of four bytes per pixel.
inline uint32_t Pixel32(const LoadedImage& image, uint32_t x, uint32_t y) {
  const uint8_t* p = image.bits + uint64_t{y} * image.rowPitch + uint64_t{x} * 4;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}

// A DDS file: header only; palette and payload are appended by the caller.
struct DdsSpec {
  uint32_t flags = 0x1007;
  uint32_t width = 4, height = 4, depth = 0, mipCount = 0;
  uint32_t pfSize = 32, pfFlags = 0x40, fourCC = 0, bitCount = 32;
  uint32_t red = 0xFF0000, green = 0xFF00, blue = 0xFF, alpha = 0;
  uint32_t caps2 = 0;
};
Bytes DdsHeader(const DdsSpec& s);

// A bare DIB: BITMAPINFOHEADER (+ padding to headerSize), masks, colour table, pixel data.
struct DibSpec {
  uint32_t headerSize = 40;
  int32_t width = 1, height = 1;
  uint16_t planes = 1, bitCount = 24;
  uint32_t compression = 0, clrUsed = 0;
  std::vector<uint32_t> masks;  // written at offset 40 (long header) or after the header
  Bytes table;                  // colour table bytes (blue, green, red, reserved)
  Bytes pixels;
};
Bytes DibFile(const DibSpec& s);
// A BMP file: the file header in front of a bare DIB.
Bytes BmpFile(const Bytes& dib);

// A TGA file.
struct TgaSpec {
  uint8_t colourMapType = 0, imageType = 2;
  uint16_t firstEntry = 0, mapLength = 0;
  uint8_t entrySize = 0;
  uint16_t width = 1, height = 1;
  uint8_t pixelDepth = 24, descriptor = 0x20;
  Bytes id, map, pixels;
};
Bytes TgaFile(const TgaSpec& s);
// Run-length packets for `pixels` (rows in the order they are stored, `bytesPerPixel` each):
// runs of equal pixels become run packets, the rest raw packets; no packet crosses a row end.
Bytes TgaRunLengthPackets(const Bytes& pixels, uint32_t width, uint32_t height,
                          uint32_t bytesPerPixel);

// A portable pixmap: "P3" (text) or "P6" (bytes; samples up to 255), three samples per pixel.
Bytes PpmFile(bool text, uint32_t width, uint32_t height, uint32_t maximum,
              const std::vector<uint32_t>& samples);

}  // namespace vellomir::test
