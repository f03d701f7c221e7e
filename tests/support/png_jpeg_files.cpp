/*
 * Builds reference PNG and JPEG files with libpng and libjpeg, and decodes PNGs with libpng's
 * simplified interface, so the readers can be compared with the libraries. PNG output flows
 * through AppendToBytes into a local vector, and setjmp catches libpng errors. JPEG output lands
 * in a buffer allocated by libjpeg, which is copied out and then freed. PngMemorySource serves the
 * opposite direction, as a read callback over memory.
 */
#include "support/png_jpeg_files.h"

#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstdlib>
#include <cstring>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <csetjmp>

namespace vellomir::test {

namespace {
// The io pointer is the vector registered by png_set_write_fn, and each chunk of output is
// appended to it.
void AppendToBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
}  // namespace

Bytes EncodePng(const PngSpec& s) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on any later error, such as an IHDR it rejects; the structs are freed
  // and the empty vector reports the refusal.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendToBytes, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty())
    png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  if (!s.trnsAlpha.empty())
    png_set_tRNS(png, info, s.trnsAlpha.data(), static_cast<int>(s.trnsAlpha.size()), nullptr);
  if (s.trnsColour) png_set_tRNS(png, info, nullptr, 0, &s.transparent);
  if (s.gamma > 0) png_set_gAMA(png, info, s.gamma);
  if (s.srgbIntent >= 0) png_set_sRGB(png, info, s.srgbIntent);
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // Gives 7 passes for Adam7 and 1 otherwise; libpng takes each pass's pixels from the full rows,
  // so every row is written once per pass.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < s.height; ++y) png_write_row(png, s.samples.data() + y * rowBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeJpeg(uint32_t width, uint32_t height, int components, const Bytes& samples,
                 const JpegOptions& options) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // jpeg_set_defaults reads in_color_space, so that must be set first; fullChroma then replaces
  // the default sampling factors with 1 for every component.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, options.quality, TRUE);
  if (options.fullChroma)
    for (int i = 0; i < c.num_components; ++i)
      c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (options.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(samples.data()) +
                   size_t{c.next_scanline} * width * static_cast<size_t>(components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return out;
}

Bytes DecodeRgbaWithLibpng(const Bytes& file, uint32_t* width, uint32_t* height,
                           const char** message) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  Bytes rgba;
  if (png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    // Setting the format between begin and finish asks for 8-bit RGBA at four bytes per pixel; a
    // row stride of 0 means tightly packed rows.
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) rgba.clear();
    *width = image.width;
    *height = image.height;
  }
  // image.message lives in the stack struct, so it is copied to a per-thread buffer that stays
  // valid until the same thread's next call.
  static thread_local char lastMessage[sizeof(image.message)];
  std::memcpy(lastMessage, image.message, sizeof(lastMessage));
  if (message) *message = lastMessage;
  png_image_free(&image);
  return rgba;
}

void PngMemorySource::Read(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<PngMemorySource*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below runs only when the request fits.
  if (count > source->left) png_error(png, "read error");
  std::memcpy(out, source->next, count);
  source->next += count;
  source->left -= count;
}

}  // namespace vellomir::test
