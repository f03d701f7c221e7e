// The decoded source image of a load and the reader dispatch that produces it.
#pragma once

#include <cstdint>

#include "pixel/format_table.h"
#include "platform/api/d3d8_types.h"
#include "platform/api/win_types.h"

namespace vellomir {

// Which reader accepted a file.
enum ImageFileFormat : uint32_t {
  Bmp = 0,
  Jpg = 1,
  Tga = 2,
  Png = 3,
  Dds = 4,
  Ppm = 5,
  Dib = 6,
};

// One mip level of one face (or one whole volume level). The images of a file form a comb:
// `nextLevel` runs down the levels of a face, `nextFace` runs from the first level of one face
// to the first level of the next. Each image owns (and destroys) both of its links.
struct LoadedImage {
  LoadedImage() = default;
  ~LoadedImage();
  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;

  // Frees owned bits and palette and destroys both chains; leaves the image as constructed
  // apart from its size, format and pitch members.
  void ReleaseContents();

  uint32_t format = 0;              // D3DFORMAT, or one of our 16-bit-per-channel formats
  uint8_t* bits = nullptr;          // top row (top block row) of the first slice
  PALETTEENTRY* palette = nullptr;  // 256 entries, only for P8 and A8P8
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
  D3DBOX region = {};
  uint32_t rowPitch = 0;     // bytes from one row (block row) to the next
  uint32_t slicePitch = 0;   // bytes from one slice to the next (0 from single-slice readers)
  uint32_t ownsBits = 0;     // nonzero: bits was allocated with new[] by the reader
  uint32_t ownsPalette = 0;  // nonzero: palette was allocated with new[] by the reader
  uint32_t resourceType = D3DRTYPE_TEXTURE;
  uint32_t fileFormat = Bmp;
  LoadedImage* nextLevel = nullptr;  // owned
  LoadedImage* nextFace = nullptr;   // owned
  // Set on the head only. A DDS file may hold an array of equal images (cube maps, for a cube
  // array); the comb is one element of it.
  uint32_t arraySize = 1;
  ColorSpace colorSpace = ColorSpace::Unmarked;
  uint32_t alphaMode = 0;  // DdsAlphaMode of a DDS file's extended header; 0 for every other file
};

// How a file says its alpha channel is meant (the extended DDS header's alpha mode).
enum DdsAlphaMode : uint32_t {
  AlphaUnknown = 0,
  AlphaStraight = 1,
  AlphaPremultiplied = 2,
  AlphaOpaque = 3,  // the channel holds no transparency
  AlphaCustom = 4,  // the channel holds something other than transparency
};

// What the loader reports about a file.
struct ImageInfo {
  uint32_t width;
  uint32_t height;
  uint32_t depth;
  uint32_t mipLevels;  // 1 + length of the head's nextLevel chain
  uint32_t format;     // D3DFORMAT; our 16-bit-per-channel formats appear as their 8-bit peers
  uint32_t resourceType;
  uint32_t fileFormat;
  ColorSpace colorSpace;  // Srgb for the sRGB formats of a DDS file's extended header
  uint32_t arraySize;     // images of an array file (1 for every other file)
  uint32_t alphaMode;     // DdsAlphaMode
};

// Lets a caller work on the top rows of a picture while the rest is still being decoded.
// Readers that decode row by row (PNG without interlacing) call `rowsReady` on the reading
// thread with the first image (its format, size, pitch and bits set) and how many of its top rows
// hold their final pixels; the count only grows. The palette, the region and further images are
// final only when the read returns, and every row is final when it returns success. Other readers
// report nothing. When a reader fails after it reported rows, `withdrawn` is called before the
// image's contents are released; it must return only once nothing uses the rows any more. Neither
// callback may throw.
struct RowProgress {
  void (*rowsReady)(void* context, const LoadedImage& image, uint32_t rows);
  void (*withdrawn)(void* context);
  void* context;
};

// Offers `data` (the whole file, `size` bytes) to the readers in the fixed order BMP, PPM, DDS,
// JPEG, PNG, TGA, DIB until one accepts it. `image` must be freshly constructed; `info` and
// `progress` may be null. Returns D3D_OK or TEXERR_INVALIDDATA. Images may point into `data`,
// which must outlive the comb.
HRESULT ReadImageFile(LoadedImage* image, const void* data, uint32_t size, ImageInfo* info,
                      const RowProgress* progress = nullptr);

// Why the calling thread's last ReadImageFile refused a file that a reader recognised (a DDS file
// in a format we do not read, with a broken extended header...), in words for a message; the
// loaders set it too when a file's format has no device format. Empty after a success and when
// no reader recognised the data. The text stays valid until the thread's next read.
const char* LastImageReadFailure();

// The readers. Each fills `image` (and links further images) as far as it gets and returns a
// negative result when it does not accept the data; it never frees what it built, the
// dispatcher does.
HRESULT ReadBmp(LoadedImage* image, const void* data, uint32_t size);
HRESULT ReadDib(LoadedImage* image, const void* data, uint32_t size);
HRESULT ReadDds(LoadedImage* image, const void* data, uint32_t size);
// Element `element` of an array file (ReadDds reads element 0); E_FAIL also when the file has no
// such element.
HRESULT ReadDdsElement(LoadedImage* image, const void* data, uint32_t size, uint32_t element);
HRESULT ReadTga(LoadedImage* image, const void* data, uint32_t size);
HRESULT ReadPpm(LoadedImage* image, const void* data, uint32_t size);
HRESULT ReadPng(LoadedImage* image, const void* data, uint32_t size,
                const RowProgress* progress = nullptr);
HRESULT ReadJpeg(LoadedImage* image, const void* data, uint32_t size);

}  // namespace vellomir
