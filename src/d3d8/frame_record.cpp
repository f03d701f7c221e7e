// The frame record, and the PNG dump of its last frame for looking at a failing test.
#include "d3d8/frame_record.h"

#include <png.h>

#include <cstdio>
#include <new>

#include "d3d8/runtime.h"

namespace vellomir::d3d8 {

// The frame is copied into the test record before it is passed on. If the copy cannot be
// allocated, the record is emptied, but the present is still counted and the window still gets the
// frame.
void FrameRecord::Show(const uint32_t* pixels, uint32_t width, uint32_t height) {
  Seams& seams = GetSeams();
  auto& frame = seams.lastFrame;
  // The size is computed in size_t so that 65536 by 65536 does not overflow 32 bits.
  const size_t count = static_cast<size_t>(width) * height;
  try {
    frame.pixels.resize(count);
  } catch (const std::bad_alloc&) {
    frame = {};  // no record rather than a wrong one; the window still gets the frame
  }
  // After a failed resize the size is 0, so this copy is skipped.
  if (frame.pixels.size() == count) {
    frame.width = width;
    frame.height = height;
    // Only the recorded copy gets forced alpha; the window receives the pixels unchanged.
    const uint32_t alpha = opaqueAlpha_ ? 0xFF000000u : 0u;
    for (size_t i = 0; i < count; ++i) frame.pixels[i] = pixels[i] | alpha;
  }
  seams.presentCount.Add();
  if (window_) window_->Show(pixels, width, height);
}

}  // namespace vellomir::d3d8

namespace vellomir::platform::testing {

// False when nothing has been presented, when the file cannot be opened, or when libpng reports an
// error.
bool WriteLastFrameToPng(const std::string& path) {
  const PresentedFrame& frame = LastPresentedFrame();
  if (frame.width == 0 || frame.height == 0) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> row(static_cast<size_t>(frame.width) * 4);
  bool ok = false;
  // On an error libpng jumps back here with a nonzero value, so ok stays false and the cleanup
  // below still runs.
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < frame.height; ++y) {
      for (uint32_t x = 0; x < frame.width; ++x) {
        const uint32_t c = frame.At(x, y);
        // 0xAARRGGBB is written as R, G, B, A bytes, the channel order of
        // PNG_COLOR_TYPE_RGB_ALPHA.
        row[x * 4 + 0] = static_cast<uint8_t>(c >> 16);
        row[x * 4 + 1] = static_cast<uint8_t>(c >> 8);
        row[x * 4 + 2] = static_cast<uint8_t>(c);
        row[x * 4 + 3] = static_cast<uint8_t>(c >> 24);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  // Null handles are passed as null, so a failed create is still released.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  std::fclose(file);
  return ok;
}

}  // namespace vellomir::platform::testing
