// Images in memory that own their pixels: read from an image file (or its bytes) in a chosen
// format, converted, and written as DDS files. The short path for programs that want pixels
// rather than device textures; no device is involved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/api/d3d8_types.h"
#include "platform/api/win_types.h"
#include "texture/loaded_image.h"

namespace vellomir {

// Bytes R, G, B, A per pixel, in that order: the layout most other libraries take for 8-bit
// colour. Only the functions of this header know it; inside it travels as D3DFMT_A8R8G8B8.
constexpr uint32_t FMT_RGBA8 = MAKEFOURCC('R', 'G', 'B', 'A');

// One 2-D image whose pixels (and palette, for D3DFMT_P8 and D3DFMT_A8P8) it owns. Rows are
// tightly packed: RowPitch is the bytes of one row, or of one row of 4x4 blocks for DXT.
class OwnedImage {
 public:
  OwnedImage() = default;
  OwnedImage(OwnedImage&&) noexcept = default;
  OwnedImage& operator=(OwnedImage&&) noexcept = default;

  // Gives the image `width` x `height` pixels of `format`, zeroed; the palette of a palettized
  // format starts as opaque white. D3DERR_INVALIDCALL for a size of 0 or a format without a
  // byte layout, E_OUTOFMEMORY when the pixels do not fit in memory; on failure the image is
  // left as it was.
  HRESULT Allocate(uint32_t format, uint32_t width, uint32_t height);

  bool Empty() const { return !bits_; }
  uint32_t Format() const { return format_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t RowPitch() const { return rowPitch_; }
  size_t ByteSize() const { return byteSize_; }
  uint8_t* Bits() { return bits_.get(); }
  const uint8_t* Bits() const { return bits_.get(); }
  // 256 entries for a palettized format, else null.
  PALETTEENTRY* Palette() { return palette_.get(); }
  const PALETTEENTRY* Palette() const { return palette_.get(); }

 private:
  std::unique_ptr<uint8_t[]> bits_;
  std::unique_ptr<PALETTEENTRY[]> palette_;
  uint32_t format_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t rowPitch_ = 0;
  size_t byteSize_ = 0;
};

// Reads an image file (BMP, DIB, DDS, TGA, PPM, PNG, JPEG) into *image in `format`; format 0
// keeps the format the file decodes to (a 16-bit-per-channel file may give one of the FMT_
// formats). Only the first level of the first face (the first slice of a volume) is read.
// `info`, when given, describes the file. D3D_OK; TEXERR_INVALIDDATA when no reader accepts
// the data; D3DERR_INVALIDCALL for a null argument or a format that cannot be produced (a
// palettized format from a picture without a palette); the file's open failure; E_FAIL or
// E_OUTOFMEMORY from the conversion. *image changes only on success.
HRESULT ReadImage(const char* path, uint32_t format, OwnedImage* image, ImageInfo* info = nullptr);
HRESULT ReadImageFromMemory(const void* data, size_t size, uint32_t format, OwnedImage* image,
                            ImageInfo* info = nullptr);

// Why the calling thread's last open of a file by name failed, in words for a message: "No such
// file or directory", "Is a directory", "Not a regular file (a FIFO, socket or device)",
// "Permission denied", "The file is empty"... Empty when that open succeeded (a failure then lay
// in the data or its conversion) or the thread has opened none. ReadImage and
// LoadTextureFromFile set it; their result codes stay as documented. The text is static.
const char* LastFileOpenFailure();

// Converts `source` into a new image of `format` (the same size) in *out; results as for
// ReadImage. `out` may be `source` itself.
HRESULT ConvertImage(const OwnedImage& source, uint32_t format, OwnedImage* out);

// Writes the image as a DDS file of one level. D3D_OK; D3DERR_INVALIDCALL for a null path, an
// empty image or a format the DDS writer does not take; E_OUTOFMEMORY; E_FAIL when the file
// cannot be created or written, or the path names something other than a regular file (a
// directory, FIFO or device is left alone).
HRESULT WriteImageDds(const char* path, const OwnedImage& image);

// Writes the image as a PNG file: RGBA, 8 bits per channel, or 16 when the format has a wider
// channel. Results as for WriteImageDds (E_FAIL also for a format without a codec).
HRESULT WriteImagePng(const char* path, const OwnedImage& image);

}  // namespace vellomir
