// Images in memory that own their pixels: read from an image file (or its bytes) in a chosen
// format, converted, made into mip chains, and written as DDS or PNG files. The short path for
// programs that want pixels rather than device textures; no device is involved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "blit/blit_filter.h"
#include "pixel/format_table.h"
#include "pixel/image_desc.h"
#include "platform/api/d3d8_types.h"
#include "platform/api/win_types.h"
#include "texture/loaded_image.h"

namespace vellomir {

// Bytes R, G, B, A per pixel, in that order: the layout most other libraries take for 8-bit
// colour. Only the functions of this header know it; inside it travels as D3DFMT_A8R8G8B8.
constexpr uint32_t FMT_RGBA8 = MAKEFOURCC('R', 'G', 'B', 'A');

// One 2-D image, or a volume of Depth() slices, whose pixels (and palette, for D3DFMT_P8 and
// D3DFMT_A8P8) it owns. Rows are tightly packed: RowPitch is the bytes of one row, or of one row
// of 4x4 blocks for DXT; slices follow each other SlicePitch bytes apart.
class OwnedImage {
 public:
  OwnedImage() = default;
  OwnedImage(OwnedImage&&) noexcept = default;
  OwnedImage& operator=(OwnedImage&&) noexcept = default;

  // Gives the image `width` x `height` (x `depth` slices) pixels of `format`, zeroed; the
  // palette of a palettized format starts as opaque white. D3DERR_INVALIDCALL for a size of 0
  // or a format without a byte layout, E_OUTOFMEMORY when the pixels do not fit in memory or
  // exceed the readers' decoded-image limit; on failure the image is left as it was.
  HRESULT Allocate(uint32_t format, uint32_t width, uint32_t height, uint32_t depth = 1);

  bool Empty() const { return !bits_; }
  uint32_t Format() const { return format_; }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint32_t Depth() const { return depth_; }
  uint32_t RowPitch() const { return rowPitch_; }
  size_t SlicePitch() const { return slicePitch_; }
  size_t ByteSize() const { return byteSize_; }
  uint8_t* Bits() { return bits_.get(); }
  const uint8_t* Bits() const { return bits_.get(); }
  // Slice `z` (0 <= z < Depth()) of a volume; Slice(0) is Bits().
  uint8_t* Slice(uint32_t z) { return bits_.get() + z * slicePitch_; }
  const uint8_t* Slice(uint32_t z) const { return bits_.get() + z * slicePitch_; }
  // 256 entries for a palettized format, else null.
  PALETTEENTRY* Palette() { return palette_.get(); }
  const PALETTEENTRY* Palette() const { return palette_.get(); }
  // What the colour values mean (a file's sRGB format marks its image Srgb). Allocate leaves the
  // mark as it was; readers, conversions and mip chains carry it on to their results.
  ColorSpace GetColorSpace() const { return colorSpace_; }
  void SetColorSpace(ColorSpace space) { colorSpace_ = space; }

 private:
  std::unique_ptr<uint8_t[]> bits_;
  std::unique_ptr<PALETTEENTRY[]> palette_;
  uint32_t format_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t depth_ = 0;
  uint32_t rowPitch_ = 0;
  size_t slicePitch_ = 0;
  size_t byteSize_ = 0;
  ColorSpace colorSpace_ = ColorSpace::Unmarked;
};

// The most levels a chain can have: an edge of 2^31 halves 31 times down to 1.
constexpr uint32_t kMaxMipLevels = 32;

// Levels of a full chain for this size: halving until every edge is 1 (1 for a 1x1x1 image).
uint32_t FullMipLevelCount(uint32_t width, uint32_t height, uint32_t depth = 1);

// A mip chain: level 0, then each level half the one above in every edge (rounded down, at
// least 1), all of one format. A 2-D chain holds 2-D images, a volume chain volumes whose depth
// halves as well. Each level of a palettized chain carries its own copy of the palette.
class OwnedMipChain {
 public:
  OwnedMipChain() = default;
  OwnedMipChain(OwnedMipChain&&) noexcept = default;
  OwnedMipChain& operator=(OwnedMipChain&&) noexcept = default;

  bool Empty() const { return levelCount_ == 0; }
  uint32_t LevelCount() const { return levelCount_; }
  // Of level 0 (0 for an empty chain).
  uint32_t Format() const { return levels_[0].Format(); }
  uint32_t Width() const { return levels_[0].Width(); }
  uint32_t Height() const { return levels_[0].Height(); }
  uint32_t Depth() const { return levels_[0].Depth(); }
  OwnedImage& Level(uint32_t level) { return levels_[level]; }
  const OwnedImage& Level(uint32_t level) const { return levels_[level]; }

  // Adds `image` as the next level, taking its pixels; a chain can so be built from images made
  // elsewhere. D3DERR_INVALIDCALL, with `image` untouched, for an empty image, a chain already
  // at kMaxMipLevels, or an image whose format or size is not the next level's (the first image
  // sets both).
  HRESULT Append(OwnedImage&& image);

 private:
  OwnedImage levels_[kMaxMipLevels];
  uint32_t levelCount_ = 0;
};

// A cube map: one chain per face, in the order +X, -X, +Y, -Y, +Z, -Z. For a file the six
// chains must agree in format, size (square) and level count.
using OwnedCubeMap = std::array<OwnedMipChain, 6>;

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

// Converts `source` into a new image of `format` (the same size, every slice) in *out; results
// as for ReadImage. `out` may be `source` itself. A block-compressed `format` is written with the
// encoder of `quality`: EncodeExact (the default, the loaders' encoder bit for bit), EncodeFast
// or EncodeNormal (a least-error search), EncodeHigh (a slower, closer search). A source already
// in `format` is copied, not encoded again.
HRESULT ConvertImage(const OwnedImage& source, uint32_t format, OwnedImage* out,
                     EncodeQuality quality = EncodeExact);

// Makes a chain of `levelCount` levels from `source` (0: the full chain down to 1x1(x1)) with
// the blitter's `filter` (FilterBox is the usual choice: the mean of each 2x2, or 2x2x2 for a
// volume). Level 0 is a copy of `source`; every further level is filtered from the level above
// in the source's format, so each level is encoded once. A block-compressed source is decoded
// once into an A8R8G8B8 working chain, and each level is compressed from that: no level is
// ever filtered from compressed data. D3D_OK; D3DERR_INVALIDCALL for an empty source,
// a filter Blit refuses or more levels than the full chain; E_OUTOFMEMORY; E_FAIL from the
// filter. *out changes only on success. The levels of a block-compressed chain are written with
// the encoder of `quality`, as in ConvertImage.
HRESULT MakeMipChain(const OwnedImage& source, BlitFilter filter, uint32_t levelCount,
                     OwnedMipChain* out, EncodeQuality quality = EncodeExact);

// Converts every level of `source` to `format` (each level encoded once, from its own pixels)
// into *out, which may be `source` itself. Results as for ConvertImage, `quality` too; *out
// changes only on success.
HRESULT ConvertMipChain(const OwnedMipChain& source, uint32_t format, OwnedMipChain* out,
                        EncodeQuality quality = EncodeExact);

// Writes the image as a DDS file of one level (a volume texture when its depth is above 1).
// D3D_OK; D3DERR_INVALIDCALL for a null path, an empty image or a format the DDS writer does not
// take; E_OUTOFMEMORY; E_FAIL when the file cannot be created or written (a file left
// incomplete is removed), or the path names something other than a regular file (a directory,
// FIFO or device is left alone). The file is written level by level, never whole in memory.
HRESULT WriteImageDds(const char* path, const OwnedImage& image);

// Writes a chain (2-D or volume) as one DDS file with all of its levels. Results as for
// WriteImageDds.
HRESULT WriteMipChainDds(const char* path, const OwnedMipChain& chain);

// Writes six chains as a DDS cube map. Results as for WriteImageDds; D3DERR_INVALIDCALL also when
// the faces are not square or differ in format, size or level count, or are volumes.
HRESULT WriteCubeMapDds(const char* path, const OwnedCubeMap& faces);

// Writes the image (its first slice) as a PNG file: RGBA, 8 bits per channel, or 16 when the
// format has a wider channel, compressed row by row as it is written. Results as for
// WriteImageDds (E_FAIL also for a format without a codec).
HRESULT WriteImagePng(const char* path, const OwnedImage& image);

}  // namespace vellomir
