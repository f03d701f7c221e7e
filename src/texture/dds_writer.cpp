// DDS files out: the surface description, the palette of the palettized formats, then every
// level of every face tightly packed. The pixel-format descriptions written are exactly the ones
// the reader matches, so a written file always reads back as the format it was written in.
#include "texture/dds_writer.h"

#include <cstring>

#include "base/checked_size.h"
#include "pixel/format_layout.h"
#include "texture/dds_format.h"

namespace vellomir {

namespace {

using namespace dds;  // the file layout shared with the reader

constexpr uint32_t kMaxLevels = 32;
constexpr uint64_t kMaxFileBytes = 0xFFFFFFFFu;

// The reader's row for a format; the writer writes exactly that description.
const DdsPixelFormat* FindRow(uint32_t format) {
  for (const DdsFormatRow* row = kDdsPixelFormatTable; row->format != 0; ++row)
    if (row->format == format) return &row->pf;
  return nullptr;
}

bool IsPalettized(uint32_t format) { return format == D3DFMT_P8 || format == D3DFMT_A8P8; }

uint32_t LevelExtent(uint32_t size, uint32_t level) {
  const uint32_t v = size >> level;
  return v ? v : 1;
}

// Sizes of level `level`, tightly packed; false when it cannot be laid out within the limit.
bool PackedLevel(const DdsImage& image, uint32_t level, LevelSizes* out) {
  return ComputeLevelSizes(image.format, LevelExtent(image.width, level),
                           LevelExtent(image.height, level), LevelExtent(image.depth, level), 1,
                           kMaxFileBytes, out);
}

uint32_t FaceCount(const DdsImage& image) {
  return image.resourceType == D3DRTYPE_CUBETEXTURE ? 6 : 1;
}

// The DXGI number of a format; with `srgb` its sRGB twin, or 0 when it has none.
uint32_t DxgiOf(uint32_t format, bool srgb) {
  for (const DxgiFormatRow& row : kDxgiFormatTable)
    if (row.format == format && row.srgb == srgb) return row.dxgi;
  return 0;
}

bool MarkedSrgb(const DdsImage& image) {
  return image.colorSpace == ColorSpace::Srgb && DxgiOf(image.format, true) != 0;
}

// The header the image gets; refused (with the reason) when the choice cannot hold it.
struct HeaderChoice {
  bool extended = false;
  uint32_t dxgi = 0;
  const char* refusal = nullptr;
};

HeaderChoice ChooseHeader(const DdsImage& image) {
  HeaderChoice c;
  const bool legacy = FindRow(image.format) != nullptr;
  const uint32_t dxgi = DxgiOf(image.format, MarkedSrgb(image));
  switch (image.header) {
    case DdsHeaderChoice::Legacy:
      if (!legacy)
        c.refusal = "the classic header has no description of this format";
      else if (image.arraySize != 1)
        c.refusal = "the classic header cannot hold an array";
      return c;
    case DdsHeaderChoice::Extended: c.extended = true; break;
    case DdsHeaderChoice::Auto:
      c.extended = !legacy || image.arraySize != 1 || MarkedSrgb(image);
      break;
    default: c.refusal = "unknown header choice"; return c;
  }
  if (c.extended) {
    c.dxgi = dxgi;
    if (dxgi == 0) c.refusal = "the extended header has no DXGI format for this format";
  }
  return c;
}

const char* ShapeRefusal(const DdsImage& image) {
  if (!FindRow(image.format) && DxgiOf(image.format, false) == 0)
    return "the DDS writer does not take this format";
  if (image.width == 0 || image.height == 0 || image.depth == 0) return "a size of 0";
  if (image.levelCount == 0 || image.levelCount > kMaxLevels)
    return "a level count outside 1 to 32";
  if (image.arraySize == 0) return "an array of 0 images";
  switch (image.resourceType) {
    case D3DRTYPE_TEXTURE:
      return image.depth == 1 ? nullptr : "a 2-D image with more than one slice";
    case D3DRTYPE_CUBETEXTURE:
      // Readers take the faces' edge from the width and height; the faces must be square.
      return image.depth == 1 && image.width == image.height ? nullptr
                                                             : "cube faces that are not square";
    case D3DRTYPE_VOLUMETEXTURE: return image.arraySize == 1 ? nullptr : "an array of volumes";
    default: return "an unknown resource type";
  }
}

bool ShapeIsWritable(const DdsImage& image) {
  return !ShapeRefusal(image) && !ChooseHeader(image).refusal;
}

void Put32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
  at[3] = static_cast<uint8_t>(value >> 24);
}

// Fills a buffer of the file's exact size; the size is checked before the first byte.
class SpanSink final : public ByteSink {
 public:
  SpanSink(uint8_t* at, size_t size) : at_(at), left_(size) {}
  HRESULT Write(const void* bytes, size_t count) override {
    if (count > left_) return E_FAIL;
    std::memcpy(at_, bytes, count);
    at_ += count;
    left_ -= count;
    return D3D_OK;
  }

 private:
  uint8_t* at_;
  size_t left_;
};

}  // namespace

uint64_t DdsFileSize(const DdsImage& image) {
  if (!ShapeIsWritable(image)) return 0;
  uint64_t faceBytes = 0;
  for (uint32_t level = 0; level < image.levelCount; ++level) {
    LevelSizes sizes;
    if (!PackedLevel(image, level, &sizes)) return 0;
    faceBytes += sizes.bytes;
    if (faceBytes > kMaxFileBytes) return 0;
  }
  const bool extended = ChooseHeader(image).extended;
  const uint64_t headerBytes = kHeaderBytes + (extended                     ? kExtendedHeaderBytes
                                               : IsPalettized(image.format) ? kPaletteBytes
                                                                            : 0);
  uint64_t total = 0;
  if (!CheckedMultiply(faceBytes, FaceCount(image), kMaxFileBytes, &total) ||
      !CheckedMultiply(total, image.arraySize, kMaxFileBytes, &total) ||
      !CheckedAdd(total, headerBytes, kMaxFileBytes, &total))
    return 0;
  return total;
}

const char* DdsWriteRefusal(const DdsImage& image) {
  if (const char* why = ShapeRefusal(image)) return why;
  if (const char* why = ChooseHeader(image).refusal) return why;
  if (DdsFileSize(image) == 0) return "the file would be larger than 4 GiB";
  return nullptr;
}

bool DdsUsesExtendedHeader(const DdsImage& image) {
  return ShapeIsWritable(image) && ChooseHeader(image).extended;
}

HRESULT WriteDds(ByteSink* sink, const DdsImage& image) {
  if (!sink || !image.levels || (IsPalettized(image.format) && !image.palette))
    return D3DERR_INVALIDCALL;
  if (DdsFileSize(image) == 0) return D3DERR_INVALIDCALL;
  const HeaderChoice choice = ChooseHeader(image);
  // Under the extended header the description names no format itself.
  static constexpr DdsPixelFormat kExtendedDescription = {
      sizeof(DdsPixelFormat), DDPF_FOURCC, kExtendedFourCC, 0, 0, 0, 0, 0};
  const DdsPixelFormat* row = choice.extended ? &kExtendedDescription : FindRow(image.format);
  const uint32_t faces = FaceCount(image);
  const bool volume = image.resourceType == D3DRTYPE_VOLUMETEXTURE;
  // The file is at most 4 GiB with every image at least one byte: the count fits.
  const uint64_t images = uint64_t{faces} * image.levelCount * image.arraySize;
  for (uint64_t i = 0; i < images; ++i)
    if (!image.levels[i].bits) return D3DERR_INVALIDCALL;

  LevelSizes top;
  PackedLevel(image, 0, &top);
  const bool compressed = IsBlockCompressedFormat(image.format);
  const bool levels = image.levelCount > 1;

  uint8_t header[kHeaderBytes] = {};
  uint8_t* out = header;
  Put32(out + 0, kSignature);
  Put32(out + 4, kDescriptionBytes);
  Put32(out + 8, DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT |
                     (compressed ? DDSD_LINEARSIZE : DDSD_PITCH) | (levels ? DDSD_MIPMAPCOUNT : 0) |
                     (volume ? DDSD_DEPTH : 0));
  Put32(out + 12, image.height);
  Put32(out + 16, image.width);
  // Uncompressed: bytes of one row of level 0. Compressed: bytes of one slice of level 0.
  Put32(out + 20, static_cast<uint32_t>(compressed ? top.slicePitch : top.rowPitch));
  Put32(out + 24, volume ? image.depth : 0);
  Put32(out + 28, image.levelCount);
  Put32(out + 76, sizeof(DdsPixelFormat));
  Put32(out + 80, row->flags);
  Put32(out + 84, row->fourCC);
  // The reader ignores the bit count of luminance formats; other readers expect it.
  const uint32_t bitCount =
      (row->flags & DDPF_LUMINANCE) ? GetFormatLayout(image.format).blockBytes * 8 : row->bitCount;
  Put32(out + 88, bitCount);
  Put32(out + 92, row->redMask);
  Put32(out + 96, row->greenMask);
  Put32(out + 100, row->blueMask);
  Put32(out + 104, row->alphaMask);
  const bool complex = levels || faces > 1 || volume;
  Put32(out + 108,
        DDSCAPS_TEXTURE | (complex ? DDSCAPS_COMPLEX : 0) | (levels ? DDSCAPS_MIPMAP : 0));
  Put32(out + 112,
        (faces > 1 ? DDSCAPS2_CUBEMAP | kCubeFaceBits : 0) | (volume ? DDSCAPS2_VOLUME : 0));
  HRESULT hr = sink->Write(header, kHeaderBytes);
  if (FAILED(hr)) return hr;

  if (choice.extended) {
    uint8_t extended[kExtendedHeaderBytes] = {};
    Put32(extended + 0, choice.dxgi);
    Put32(extended + 4, volume ? kDimensionTexture3D : kDimensionTexture2D);
    Put32(extended + 8, faces > 1 ? kMiscTextureCube : 0);
    Put32(extended + 12, image.arraySize);
    Put32(extended + 16, image.alphaMode & kAlphaModeMask);
    hr = sink->Write(extended, kExtendedHeaderBytes);
    if (FAILED(hr)) return hr;
  } else if (IsPalettized(image.format)) {
    static_assert(sizeof(PALETTEENTRY) * 256 == kPaletteBytes);
    hr = sink->Write(image.palette, kPaletteBytes);
    if (FAILED(hr)) return hr;
  }
  for (uint64_t face = 0; face < uint64_t{faces} * image.arraySize; ++face) {
    for (uint32_t level = 0; level < image.levelCount; ++level) {
      LevelSizes sizes;
      PackedLevel(image, level, &sizes);
      const DdsLevelSource& source = image.levels[face * image.levelCount + level];
      const uint64_t slices = sizes.rows ? sizes.bytes / sizes.slicePitch : 0;
      // Rows already packed as the file packs them go out a slice at a time.
      const bool packed = source.rowPitch == sizes.rowPitch;
      for (uint64_t z = 0; z < slices && SUCCEEDED(hr); ++z) {
        const uint8_t* slice = static_cast<const uint8_t*>(source.bits) + z * source.slicePitch;
        if (packed) {
          hr = sink->Write(slice, static_cast<size_t>(sizes.rows * sizes.rowPitch));
          continue;
        }
        for (uint64_t r = 0; r < sizes.rows && SUCCEEDED(hr); ++r)
          hr = sink->Write(slice + r * source.rowPitch, static_cast<size_t>(sizes.rowPitch));
      }
      if (FAILED(hr)) return hr;
    }
  }
  return sink->Flush();
}

HRESULT WriteDds(void* file, uint64_t fileSize, const DdsImage& image) {
  if (!file) return D3DERR_INVALIDCALL;
  const uint64_t needed = DdsFileSize(image);
  if (needed == 0 || needed != fileSize) return D3DERR_INVALIDCALL;
  SpanSink sink(static_cast<uint8_t*>(file), static_cast<size_t>(fileSize));
  return WriteDds(&sink, image);
}

uint64_t DdsFileSize(uint32_t format, uint32_t width, uint32_t height, uint32_t levelCount) {
  DdsImage image;
  image.format = format;
  image.width = width;
  image.height = height;
  image.levelCount = levelCount;
  return DdsFileSize(image);
}

HRESULT WriteDds(void* file, uint64_t fileSize, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t levelCount, const DdsLevelSource* levels, const PALETTEENTRY* palette) {
  DdsImage image;
  image.format = format;
  image.width = width;
  image.height = height;
  image.levelCount = levelCount;
  image.levels = levels;
  image.palette = palette;
  return WriteDds(file, fileSize, image);
}

}  // namespace vellomir
