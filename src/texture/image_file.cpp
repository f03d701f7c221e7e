#include "texture/image_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "base/allocation.h"
#include "blit/image_blitter.h"
#include "pixel/format_layout.h"
#include "texture/dds_writer.h"
#include "texture/mapped_file.h"
#include "texture/png_writer.h"
#include "texture/reader_limits.h"

namespace vellomir {
namespace {

bool IsPalettized(uint32_t format) { return format == D3DFMT_P8 || format == D3DFMT_A8P8; }

// The format the blitter sees for a format of this header.
uint32_t StoredFormat(uint32_t format) { return format == FMT_RGBA8 ? D3DFMT_A8R8G8B8 : format; }

// A8R8G8B8 in memory is B, G, R, A; swapping the first and third byte of every pixel turns it
// into R, G, B, A and back.
void SwapRedAndBlue(OwnedImage& image) {
  for (uint32_t y = 0; y < image.Height(); ++y) {
    uint8_t* p = image.Bits() + static_cast<size_t>(y) * image.RowPitch();
    for (uint32_t x = 0; x < image.Width(); ++x, p += 4) std::swap(p[0], p[2]);
  }
}

// Blits one 2-D source into a new image of `format` and its size.
// The whole of an image in its stored order, for decoding only.
ImageDesc DescOf(const OwnedImage& image) {
  ImageDesc d{};
  d.bits = const_cast<uint8_t*>(image.Bits());  // only decoded, never written
  d.format = StoredFormat(image.Format());
  d.rowPitch = image.RowPitch();
  d.bounds = {0, 0, image.Width(), image.Height(), 0, 1};
  d.region = d.bounds;
  d.palette = image.Palette();
  return d;
}

// Whether `path` may be written as a file: nothing is there, or a regular file (links
// followed). A directory, FIFO or device is not written to: a FIFO would wait for a reader, and
// a device that fails a write (/dev/full) would be removed below as a half-written file.
bool MayWriteFileAt(const char* path) {
  try {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    return !error && status.type() == std::filesystem::file_type::regular;
  } catch (...) {  // no memory for the name
    return false;
  }
}

// Writes `size` bytes as the whole file at `path`; a file that could not be written whole is
// removed again, so no half-written file is left behind.
HRESULT WriteWholeFile(const char* path, const uint8_t* bytes, size_t size) {
  if (!MayWriteFileAt(path)) return E_FAIL;
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return E_FAIL;
  const bool written = std::fwrite(bytes, 1, size, out) == size;
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    std::remove(path);
    return E_FAIL;
  }
  return D3D_OK;
}

HRESULT ConvertInto(const ImageDesc& source, uint32_t format, OwnedImage* out) {
  const uint32_t width = source.region.Right - source.region.Left;
  const uint32_t height = source.region.Bottom - source.region.Top;
  if (IsPalettized(format) && !source.palette) return D3DERR_INVALIDCALL;
  OwnedImage image;
  HRESULT hr = image.Allocate(format, width, height);
  if (FAILED(hr)) return hr;
  if (IsPalettized(format))
    std::memcpy(image.Palette(), source.palette, 256 * sizeof(PALETTEENTRY));

  // The same format on the block grid is copied as it stands: the blitter's raw copy needs
  // every edge on a multiple of 4 for DXT, and a decode and encode would lose detail.
  if (source.format == StoredFormat(format) &&
      IsOnBlockGrid(source.format, source.region.Left, source.region.Top, source.region.Right,
                    source.region.Bottom, source.bounds.Right, source.bounds.Bottom)) {
    const FormatLayout layout = GetFormatLayout(source.format);
    const uint8_t* from = static_cast<const uint8_t*>(source.bits) +
                          BlockOffset(layout, source.rowPitch, source.slicePitch,
                                      source.region.Left, source.region.Top, source.region.Front);
    const uint32_t rows = static_cast<uint32_t>(image.ByteSize() / image.RowPitch());
    for (uint32_t row = 0; row < rows; ++row) {
      std::memcpy(image.Bits() + size_t{row} * image.RowPitch(),
                  from + size_t{row} * source.rowPitch, image.RowPitch());
    }
    if (format == FMT_RGBA8) SwapRedAndBlue(image);
    *out = std::move(image);
    return D3D_OK;
  }

  ImageDesc dst{};
  dst.bits = image.Bits();
  dst.format = StoredFormat(image.Format());
  dst.rowPitch = image.RowPitch();
  dst.bounds = {0, 0, width, height, 0, 1};
  dst.region = dst.bounds;
  dst.palette = image.Palette();
  ImageBlitter blitter;
  // Equal sizes: a raw copy or a row conversion, never a resampling filter.
  hr = blitter.Blit(dst, source, FilterNone);
  if (FAILED(hr)) return hr;
  if (format == FMT_RGBA8) SwapRedAndBlue(image);
  *out = std::move(image);
  return D3D_OK;
}

}  // namespace

HRESULT OwnedImage::Allocate(uint32_t format, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return D3DERR_INVALIDCALL;
  const uint32_t stored = StoredFormat(format);
  LevelSizes sizes;
  if (GetFormatLayout(stored).blockBytes == 0) return D3DERR_INVALIDCALL;
  if (!ComputeLevelSizes(stored, width, height, 1, 1, GetReaderLimits().maxDecodedBytes, &sizes))
    return E_OUTOFMEMORY;
  std::unique_ptr<uint8_t[]> bits = AllocateArray<uint8_t>(sizes.bytes);
  std::unique_ptr<PALETTEENTRY[]> palette;
  if (IsPalettized(stored)) palette = AllocateArray<PALETTEENTRY>(256);
  if (!bits || (IsPalettized(stored) && !palette)) return E_OUTOFMEMORY;
  std::memset(bits.get(), 0, sizes.bytes);
  if (palette) std::memset(palette.get(), 0xFF, 256 * sizeof(PALETTEENTRY));
  bits_ = std::move(bits);
  palette_ = std::move(palette);
  format_ = format;
  width_ = width;
  height_ = height;
  rowPitch_ = static_cast<uint32_t>(sizes.rowPitch);
  byteSize_ = sizes.bytes;
  return D3D_OK;
}

HRESULT ReadImageFromMemory(const void* data, size_t size, uint32_t format, OwnedImage* image,
                            ImageInfo* info) {
  if (!data || size == 0 || size > UINT32_MAX || !image) return D3DERR_INVALIDCALL;
  LoadedImage head;
  HRESULT hr = ReadImageFile(&head, data, static_cast<uint32_t>(size), info);
  if (FAILED(hr)) return hr;

  ImageDesc src{};
  src.bits = head.bits;
  src.format = head.format;
  src.rowPitch = head.rowPitch;
  src.slicePitch = head.slicePitch;
  src.bounds = head.region;
  src.bounds.Back = src.bounds.Front + 1;  // the first slice only
  src.region = src.bounds;
  src.palette = head.palette;
  return ConvertInto(src, format == 0 ? head.format : format, image);
}

HRESULT ReadImage(const char* path, uint32_t format, OwnedImage* image, ImageInfo* info) {
  if (!path || !image) return D3DERR_INVALIDCALL;
  MappedFile file;
  HRESULT hr = file.Open(path, FALSE);
  if (SUCCEEDED(hr)) hr = ReadImageFromMemory(file.view, file.size, format, image, info);
  file.Close();
  return hr;
}

const char* LastFileOpenFailure() { return LastOpenFailureText(); }

HRESULT ConvertImage(const OwnedImage& source, uint32_t format, OwnedImage* out) {
  if (!out || source.Empty()) return D3DERR_INVALIDCALL;
  // An RGBA source is handed to the blitter in its stored order, from a swapped copy.
  OwnedImage swapped;
  const OwnedImage* from = &source;
  if (source.Format() == FMT_RGBA8) {
    HRESULT hr = swapped.Allocate(D3DFMT_A8R8G8B8, source.Width(), source.Height());
    if (FAILED(hr)) return hr;
    std::memcpy(swapped.Bits(), source.Bits(), source.ByteSize());
    SwapRedAndBlue(swapped);
    from = &swapped;
  }
  return ConvertInto(DescOf(*from), format, out);
}

HRESULT WriteImageDds(const char* path, const OwnedImage& image) {
  if (!path || image.Empty()) return D3DERR_INVALIDCALL;
  OwnedImage stored;
  const OwnedImage* from = &image;
  if (image.Format() == FMT_RGBA8) {
    HRESULT hr = ConvertImage(image, D3DFMT_A8R8G8B8, &stored);
    if (FAILED(hr)) return hr;
    from = &stored;
  }
  const uint64_t fileSize = DdsFileSize(from->Format(), from->Width(), from->Height(), 1);
  if (fileSize == 0) return D3DERR_INVALIDCALL;
  std::unique_ptr<uint8_t[]> file = AllocateArray<uint8_t>(fileSize);
  if (!file) return E_OUTOFMEMORY;
  const DdsLevelSource level{from->Bits(), from->RowPitch()};
  HRESULT hr = WriteDds(file.get(), fileSize, from->Format(), from->Width(), from->Height(), 1,
                        &level, from->Palette());
  if (FAILED(hr)) return hr;
  return WriteWholeFile(path, file.get(), fileSize);
}

HRESULT WriteImagePng(const char* path, const OwnedImage& image) {
  if (!path || image.Empty()) return D3DERR_INVALIDCALL;
  PngFile png;
  HRESULT hr;
  if (image.Format() == FMT_RGBA8) {
    PngRgbaImage rgba;
    rgba.bits = image.Bits();
    rgba.width = image.Width();
    rgba.height = image.Height();
    rgba.rowPitch = image.RowPitch();
    hr = EncodePng(rgba, &png);
  } else {
    hr = EncodePngFromImage(DescOf(image), &png);
  }
  if (FAILED(hr)) return hr;
  return WriteWholeFile(path, png.bytes.get(), png.size);
}

}  // namespace vellomir
