#include "texture/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "base/allocation.h"
#include "blit/image_blitter.h"
#include "pixel/format_layout.h"
#include "texture/byte_sink.h"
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
// into R, G, B, A and back. Rows and slices of an RGBA image are tightly packed.
void SwapRedAndBlue(OwnedImage& image) {
  uint8_t* p = image.Bits();
  for (size_t i = 0; i < image.ByteSize() / 4; ++i, p += 4) std::swap(p[0], p[2]);
}

// The whole of an image (every slice) in its stored order. Only an image the caller may change
// is ever made a destination through it.
ImageDesc DescOf(const OwnedImage& image) {
  ImageDesc d{};
  d.bits = const_cast<uint8_t*>(image.Bits());
  d.format = StoredFormat(image.Format());
  d.rowPitch = image.RowPitch();
  d.slicePitch = image.Depth() > 1 ? static_cast<uint32_t>(image.SlicePitch()) : 0;
  d.bounds = {0, 0, image.Width(), image.Height(), 0, image.Depth()};
  d.region = d.bounds;
  d.palette = image.Palette();
  return d;
}

// Whether `path` may be written as a file: nothing is there, or a regular file (links
// followed). A directory, FIFO or device is not written to: a FIFO would wait for a reader, and
// a device that fails a write (/dev/full) must not be removed as a half-written file.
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

// The file at `path`, created (or truncated) only when the first byte arrives, so that a writer
// that refuses its arguments leaves an existing file untouched.
class PathSink final : public ByteSink {
 public:
  explicit PathSink(const char* path) : path_(path) {}
  PathSink(const PathSink&) = delete;
  PathSink& operator=(const PathSink&) = delete;
  ~PathSink() override { Close(); }

  HRESULT Write(const void* bytes, size_t count) override {
    if (fd_ < 0) {
      if (opened_) return E_FAIL;
      opened_ = true;
      fd_ = ::open(path_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd_ < 0) return E_FAIL;
      struct stat st;
      regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
      sink_.emplace(fd_);
    }
    return sink_->Write(bytes, count);
  }
  HRESULT Flush() override { return sink_ ? sink_->Flush() : D3D_OK; }

  // Closes the file; false when closing reported a failed write.
  bool Close() {
    sink_.reset();
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }
  // Removes what was written, when it made a regular file (a device or pipe the path named is
  // left alone).
  void Discard() {
    Close();
    if (regular_) ::unlink(path_);
    regular_ = false;
  }

 private:
  const char* path_;
  int fd_ = -1;
  bool opened_ = false;
  bool regular_ = false;
  std::optional<FileDescriptorSink> sink_;
};

// Lets `write` stream a file to `path`; a file that could not be written whole is removed again,
// so no half-written file is left behind.
template <class Writer>
HRESULT WriteFileThrough(const char* path, Writer write) {
  if (!MayWriteFileAt(path)) return E_FAIL;
  PathSink sink(path);
  HRESULT hr = write(&sink);
  if (SUCCEEDED(hr) && !sink.Close()) hr = E_FAIL;
  if (FAILED(hr)) sink.Discard();
  return hr;
}

// The image in a format the DDS writer takes: FMT_RGBA8 goes out as A8R8G8B8.
HRESULT StoredForm(const OwnedImage& image, OwnedImage* scratch, const OwnedImage** out) {
  *out = &image;
  if (image.Format() != FMT_RGBA8) return D3D_OK;
  const HRESULT hr = ConvertImage(image, D3DFMT_A8R8G8B8, scratch);
  if (SUCCEEDED(hr)) *out = scratch;
  return hr;
}

DdsLevelSource LevelSourceOf(const OwnedImage& image) {
  return {image.Bits(), image.RowPitch(), static_cast<uint32_t>(image.SlicePitch())};
}

// Writes `levelCount` levels of each of `faces` chains. Each level of an RGBA chain is put into
// the stored order only while it is written.
HRESULT WriteChainsDds(const char* path, const OwnedMipChain* faces, uint32_t faceCount) {
  const OwnedMipChain& first = faces[0];
  const uint32_t levels = first.LevelCount();
  DdsImage image;
  image.format = StoredFormat(first.Format());
  image.resourceType = faceCount == 6      ? D3DRTYPE_CUBETEXTURE
                       : first.Depth() > 1 ? D3DRTYPE_VOLUMETEXTURE
                                           : D3DRTYPE_TEXTURE;
  image.width = first.Width();
  image.height = first.Height();
  image.depth = first.Depth();
  image.levelCount = levels;
  image.palette = first.Level(0).Palette();
  if (DdsFileSize(image) == 0) return D3DERR_INVALIDCALL;

  // RGBA levels are swapped into copies; everything else is written from where it lies.
  const bool swap = first.Format() == FMT_RGBA8;
  OwnedMipChain swapped[6];
  DdsLevelSource sources[6 * kMaxMipLevels];
  for (uint32_t f = 0; f < faceCount; ++f) {
    for (uint32_t l = 0; l < levels; ++l) {
      const OwnedImage* level = &faces[f].Level(l);
      if (swap) {
        OwnedImage stored;
        const HRESULT hr = ConvertImage(*level, D3DFMT_A8R8G8B8, &stored);
        if (FAILED(hr)) return hr;
        swapped[f].Append(std::move(stored));
        level = &swapped[f].Level(l);
      }
      sources[f * levels + l] = LevelSourceOf(*level);
    }
  }
  image.levels = sources;
  return WriteFileThrough(path, [&](ByteSink* sink) { return WriteDds(sink, image); });
}

bool IsBlockCompressed(uint32_t format) { return IsBlockCompressedFormat(StoredFormat(format)); }

uint32_t HalfExtent(uint32_t extent) { return extent > 1 ? extent / 2 : 1; }

// Filters `above` down into a new image of half its size in its own format.
HRESULT FilterDown(const OwnedImage& above, BlitFilter filter, OwnedImage* out) {
  OwnedImage level;
  HRESULT hr = level.Allocate(above.Format(), HalfExtent(above.Width()), HalfExtent(above.Height()),
                              HalfExtent(above.Depth()));
  if (FAILED(hr)) return hr;
  if (above.Palette()) std::memcpy(level.Palette(), above.Palette(), 256 * sizeof(PALETTEENTRY));
  // An RGBA image filters as A8R8G8B8: every filter treats the four channels alike, so the
  // swapped order in memory comes out swapped the same way.
  ImageBlitter blitter;
  hr = blitter.Blit(DescOf(level), DescOf(above), filter);
  if (FAILED(hr)) return hr;
  *out = std::move(level);
  return D3D_OK;
}

HRESULT ConvertInto(const ImageDesc& source, uint32_t format, OwnedImage* out,
                    uint32_t quality = EncodeExact) {
  const uint32_t width = source.region.Right - source.region.Left;
  const uint32_t height = source.region.Bottom - source.region.Top;
  const uint32_t depth = source.region.Back - source.region.Front;
  if (IsPalettized(format) && !source.palette) return D3DERR_INVALIDCALL;
  OwnedImage image;
  HRESULT hr = image.Allocate(format, width, height, depth);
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
    const size_t rows = image.SlicePitch() / image.RowPitch();
    for (uint32_t z = 0; z < depth; ++z) {
      const uint8_t* slice = from + size_t{z} * source.slicePitch;
      for (size_t row = 0; row < rows; ++row) {
        std::memcpy(image.Slice(z) + row * image.RowPitch(), slice + row * source.rowPitch,
                    image.RowPitch());
      }
    }
    if (format == FMT_RGBA8) SwapRedAndBlue(image);
    *out = std::move(image);
    return D3D_OK;
  }

  ImageDesc dst = DescOf(image);
  dst.quality = quality;
  ImageBlitter blitter;
  // Equal sizes: a raw copy or a row conversion, never a resampling filter.
  hr = blitter.Blit(dst, source, FilterNone);
  if (FAILED(hr)) return hr;
  if (format == FMT_RGBA8) SwapRedAndBlue(image);
  *out = std::move(image);
  return D3D_OK;
}

}  // namespace

HRESULT OwnedImage::Allocate(uint32_t format, uint32_t width, uint32_t height, uint32_t depth) {
  if (width == 0 || height == 0 || depth == 0) return D3DERR_INVALIDCALL;
  const uint32_t stored = StoredFormat(format);
  LevelSizes sizes;
  if (GetFormatLayout(stored).blockBytes == 0) return D3DERR_INVALIDCALL;
  if (!ComputeLevelSizes(stored, width, height, depth, 1, GetReaderLimits().maxDecodedBytes,
                         &sizes))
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
  depth_ = depth;
  rowPitch_ = static_cast<uint32_t>(sizes.rowPitch);
  slicePitch_ = sizes.slicePitch;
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

HRESULT ConvertImage(const OwnedImage& source, uint32_t format, OwnedImage* out,
                     EncodeQuality quality) {
  if (!out || source.Empty()) return D3DERR_INVALIDCALL;
  // An RGBA source is handed to the blitter in its stored order, from a swapped copy.
  OwnedImage swapped;
  const OwnedImage* from = &source;
  if (source.Format() == FMT_RGBA8) {
    HRESULT hr = swapped.Allocate(D3DFMT_A8R8G8B8, source.Width(), source.Height(), source.Depth());
    if (FAILED(hr)) return hr;
    std::memcpy(swapped.Bits(), source.Bits(), source.ByteSize());
    SwapRedAndBlue(swapped);
    from = &swapped;
  }
  return ConvertInto(DescOf(*from), format, out, quality);
}

uint32_t FullMipLevelCount(uint32_t width, uint32_t height, uint32_t depth) {
  uint32_t levels = 1;
  while (width > 1 || height > 1 || depth > 1) {
    width = HalfExtent(width);
    height = HalfExtent(height);
    depth = HalfExtent(depth);
    ++levels;
  }
  return levels;
}

HRESULT OwnedMipChain::Append(OwnedImage&& image) {
  if (image.Empty() || levelCount_ == kMaxMipLevels) return D3DERR_INVALIDCALL;
  if (levelCount_ > 0) {
    const OwnedImage& above = levels_[levelCount_ - 1];
    if (image.Format() != above.Format() || image.Width() != HalfExtent(above.Width()) ||
        image.Height() != HalfExtent(above.Height()) ||
        image.Depth() != HalfExtent(above.Depth()) ||
        (above.Width() == 1 && above.Height() == 1 && above.Depth() == 1))
      return D3DERR_INVALIDCALL;
  }
  levels_[levelCount_++] = std::move(image);
  return D3D_OK;
}

HRESULT MakeMipChain(const OwnedImage& source, BlitFilter filter, uint32_t levelCount,
                     OwnedMipChain* out, EncodeQuality quality) {
  if (!out || source.Empty() || !IsValidBlitFilter(filter)) return D3DERR_INVALIDCALL;
  const uint32_t full = FullMipLevelCount(source.Width(), source.Height(), source.Depth());
  if (levelCount == 0) levelCount = full;
  if (levelCount > full) return D3DERR_INVALIDCALL;

  OwnedMipChain chain;
  OwnedImage top;
  HRESULT hr = ConvertImage(source, source.Format(), &top);
  if (FAILED(hr)) return hr;
  chain.Append(std::move(top));

  // Compressed data is decoded once; the chain is filtered in A8R8G8B8 and each level is
  // compressed from its working copy. Eight bits hold what the blocks decode to within half a
  // step, far finer than the 5:6:5 end points the levels are compressed to again, at half the
  // memory of a 16-bit working copy (which the decoded-image limit would refuse sooner).
  const bool compressed = IsBlockCompressed(source.Format());
  OwnedImage working;
  if (compressed) {
    hr = ConvertImage(source, D3DFMT_A8R8G8B8, &working);
    if (FAILED(hr)) return hr;
  }
  for (uint32_t l = 1; l < levelCount; ++l) {
    OwnedImage level;
    if (compressed) {
      OwnedImage next;
      hr = FilterDown(working, filter, &next);
      if (SUCCEEDED(hr)) hr = ConvertImage(next, source.Format(), &level, quality);
      working = std::move(next);
    } else {
      hr = FilterDown(chain.Level(l - 1), filter, &level);
    }
    if (FAILED(hr)) return hr;
    chain.Append(std::move(level));
  }
  *out = std::move(chain);
  return D3D_OK;
}

HRESULT ConvertMipChain(const OwnedMipChain& source, uint32_t format, OwnedMipChain* out,
                        EncodeQuality quality) {
  if (!out || source.Empty()) return D3DERR_INVALIDCALL;
  OwnedMipChain chain;
  for (uint32_t l = 0; l < source.LevelCount(); ++l) {
    OwnedImage level;
    const HRESULT hr = ConvertImage(source.Level(l), format, &level, quality);
    if (FAILED(hr)) return hr;
    chain.Append(std::move(level));
  }
  *out = std::move(chain);
  return D3D_OK;
}

HRESULT WriteMipChainDds(const char* path, const OwnedMipChain& chain) {
  if (!path || chain.Empty()) return D3DERR_INVALIDCALL;
  return WriteChainsDds(path, &chain, 1);
}

HRESULT WriteCubeMapDds(const char* path, const OwnedCubeMap& faces) {
  if (!path) return D3DERR_INVALIDCALL;
  for (const OwnedMipChain& face : faces) {
    if (face.Empty() || face.Format() != faces[0].Format() || face.Width() != faces[0].Width() ||
        face.Height() != faces[0].Height() || face.Depth() != 1 ||
        face.LevelCount() != faces[0].LevelCount())
      return D3DERR_INVALIDCALL;
    // Palettized faces share one palette in the file; faces with different palettes cannot be
    // written without changing their pixels.
    if (face.Level(0).Palette() && std::memcmp(face.Level(0).Palette(), faces[0].Level(0).Palette(),
                                               256 * sizeof(PALETTEENTRY)) != 0)
      return D3DERR_INVALIDCALL;
  }
  return WriteChainsDds(path, faces.data(), 6);
}

HRESULT WriteImageDds(const char* path, const OwnedImage& image) {
  if (!path || image.Empty()) return D3DERR_INVALIDCALL;
  OwnedImage scratch;
  const OwnedImage* from = nullptr;
  HRESULT hr = StoredForm(image, &scratch, &from);
  if (FAILED(hr)) return hr;
  DdsImage dds;
  dds.format = from->Format();
  dds.resourceType = from->Depth() > 1 ? D3DRTYPE_VOLUMETEXTURE : D3DRTYPE_TEXTURE;
  dds.width = from->Width();
  dds.height = from->Height();
  dds.depth = from->Depth();
  dds.levelCount = 1;
  const DdsLevelSource level = LevelSourceOf(*from);
  dds.levels = &level;
  dds.palette = from->Palette();
  if (DdsFileSize(dds) == 0) return D3DERR_INVALIDCALL;
  return WriteFileThrough(path, [&](ByteSink* sink) { return WriteDds(sink, dds); });
}

HRESULT WriteImagePng(const char* path, const OwnedImage& image) {
  if (!path || image.Empty()) return D3DERR_INVALIDCALL;
  if (image.Format() == FMT_RGBA8) {
    PngRgbaImage rgba;
    rgba.bits = image.Bits();
    rgba.width = image.Width();
    rgba.height = image.Height();
    rgba.rowPitch = image.RowPitch();
    return WriteFileThrough(path, [&](ByteSink* sink) { return WritePng(sink, rgba); });
  }
  ImageDesc first = DescOf(image);
  first.region.Back = 1;
  return WriteFileThrough(path, [&](ByteSink* sink) { return WritePngFromImage(sink, first); });
}

}  // namespace vellomir
