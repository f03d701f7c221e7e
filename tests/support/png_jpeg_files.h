// PNG and JPEG files encoded in memory by the libraries themselves, and the libraries' own
// decodes to compare the readers with.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/bytes.h"
#include "support/image_files.h"

namespace vellomir::test {

struct PngSpec {
  uint32_t width = 1, height = 1;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  Bytes samples;  // packed rows as the format stores them (big-endian 16-bit samples)
  std::vector<png_color> palette;
  Bytes trnsAlpha;          // palette images
  bool trnsColour = false;  // other images: the transparent colour below
  png_color_16 transparent = {};
  double gamma = 0;     // gAMA when nonzero
  int srgbIntent = -1;  // sRGB when 0..3
};
// The PNG file; empty when libpng refuses the description.
Bytes EncodePng(const PngSpec& s);

struct JpegOptions {
  int quality = 95;
  bool progressive = false;
  bool fullChroma = false;  // every component at full resolution (4:4:4) instead of 4:2:0
};
// JPEG of `components` (1 or 3, or 4 for CMYK) from interleaved samples.
Bytes EncodeJpeg(uint32_t width, uint32_t height, int components, const Bytes& samples,
                 const JpegOptions& options);
inline Bytes EncodeJpeg(uint32_t width, uint32_t height, int components, const Bytes& samples,
                        int quality = 95) {
  return EncodeJpeg(width, height, components, samples, JpegOptions{quality});
}

// libpng's plain RGBA decode (simplified interface) of a PNG file; empty when it cannot be
// read, with the reason in *message when given.
Bytes DecodeRgbaWithLibpng(const Bytes& file, uint32_t* width, uint32_t* height,
                           const char** message = nullptr);

// A libpng read function over a block of memory: png_set_read_fn(png, &source,
// PngMemorySource::Read). Asking for more than is left raises "read error".
struct PngMemorySource {
  const uint8_t* next;
  size_t left;
  static void Read(png_structp png, png_bytep out, size_t count);
};

}  // namespace vellomir::test
