// DDS files: a surface description followed by every level of every face (or every level of a
// volume), tightly packed. Nothing is copied: each image of the comb points into the file.
#include <cstdio>

#include "base/allocation.h"
#include "base/checked_size.h"
#include "pixel/format_layout.h"
#include "pixel/format_table.h"
#include "texture/dds_format.h"
#include "texture/loaded_image.h"
#include "texture/reader_support.h"

namespace vellomir {

namespace {

using namespace dds;  // the file layout shared with the writer
using detail::ByteView;
using detail::DimensionsWithin;
using detail::NoteReadFailure;

uint32_t FindDdsFormat(const DdsPixelFormat& file) {
  if (file.size != 32) return 0;
  for (const DdsFormatRow* row = kDdsPixelFormatTable; row->format != 0; ++row) {
    const DdsPixelFormat& pf = row->pf;
    if (pf.flags != file.flags) continue;
    if ((pf.flags & DDPF_FOURCC) && pf.fourCC != file.fourCC) continue;
    if ((pf.flags & kComparesBitCount) && pf.bitCount != file.bitCount) continue;
    if ((pf.flags & kComparesRedMask) && pf.redMask != file.redMask) continue;
    if ((pf.flags & kComparesGreenMask) && pf.greenMask != file.greenMask) continue;
    if ((pf.flags & kComparesBlueMask) && pf.blueMask != file.blueMask) continue;
    if ((pf.flags & kComparesAlphaMask) && pf.alphaMask != file.alphaMask) continue;
    return row->format;
  }
  return 0;
}

uint32_t HalveAtLeastOne(uint32_t v) { return v > 1 ? v >> 1 : 1; }

// A FourCC's four characters for a message, or its number when they are not all printable.
void DescribeFourCC(uint32_t fourCC, char* out, size_t size) {
  char c[4];
  bool printable = true;
  for (int i = 0; i < 4; ++i) {
    c[i] = static_cast<char>(fourCC >> (8 * i));
    if (c[i] < 0x20 || c[i] > 0x7E) printable = false;
  }
  if (printable)
    std::snprintf(out, size, "FourCC '%c%c%c%c'", c[0], c[1], c[2], c[3]);
  else
    std::snprintf(out, size, "FourCC %u", fourCC);
}

// Why a legacy pixel-format description matched no row.
void NoteUnknownLegacyFormat(const DdsPixelFormat& pf) {
  if (pf.size != 32) {
    NoteReadFailure("DDS: the pixel-format description is %u bytes, not 32", pf.size);
  } else if (pf.flags == DDPF_FOURCC) {
    char name[32];
    DescribeFourCC(pf.fourCC, name, sizeof name);
    NoteReadFailure("DDS: %s is not a format read here", name);
  } else if (pf.flags & DDPF_FOURCC) {
    char name[32];
    DescribeFourCC(pf.fourCC, name, sizeof name);
    NoteReadFailure(
        "DDS: %s with pixel-format flags 0x%X is not read (the flags of a FourCC format are "
        "exactly 0x4)",
        name, pf.flags);
  } else {
    NoteReadFailure(
        "DDS: pixel-format flags 0x%X, %u bits, masks R 0x%X G 0x%X B 0x%X A 0x%X describe no "
        "format read here",
        pf.flags, pf.bitCount, pf.redMask, pf.greenMask, pf.blueMask, pf.alphaMask);
  }
}

// What the header says about the images, before any is built.
struct DdsShape {
  uint32_t format = 0;
  uint32_t width = 0, height = 0, depth = 1;
  uint32_t faces = 1;
  uint32_t levels = 1;
  uint32_t arraySize = 1;
  uint32_t resourceType = D3DRTYPE_TEXTURE;
  ColorSpace colorSpace = ColorSpace::Unmarked;
  uint32_t alphaMode = AlphaUnknown;
  size_t pixelStart = kHeaderBytes;
};

// The 20 bytes after the description: format, dimension, cube flag, array size, alpha mode.
HRESULT ReadExtendedHeader(const ByteView& file, uint32_t depth, DdsShape* shape) {
  if (!file.Has(kHeaderBytes, kExtendedHeaderBytes)) {
    NoteReadFailure("DDS: the extended header is cut short (%zu bytes of %zu)",
                    file.size - kHeaderBytes, kExtendedHeaderBytes);
    return E_FAIL;
  }
  uint32_t dxgi = 0, dimension = 0, misc = 0, arraySize = 0, misc2 = 0;
  file.U32(kHeaderBytes + 0, &dxgi);
  file.U32(kHeaderBytes + 4, &dimension);
  file.U32(kHeaderBytes + 8, &misc);
  file.U32(kHeaderBytes + 12, &arraySize);
  file.U32(kHeaderBytes + 16, &misc2);
  shape->pixelStart = kHeaderBytes + kExtendedHeaderBytes;

  const DxgiFormatRow* row = nullptr;
  for (const DxgiFormatRow& r : kDxgiFormatTable)
    if (r.dxgi == dxgi) {
      row = &r;
      break;
    }
  if (!row) {
    const char* name = DxgiFormatName(dxgi);
    NoteReadFailure("DDS: DXGI format %u (%s) is not read: %s", dxgi, name ? name : "unknown",
                    DxgiRefusalReason(dxgi));
    return E_FAIL;
  }
  shape->format = row->format;
  shape->colorSpace = row->srgb ? ColorSpace::Srgb : ColorSpace::Unmarked;
  const uint32_t alphaMode = misc2 & kAlphaModeMask;
  shape->alphaMode = alphaMode <= AlphaCustom ? alphaMode : AlphaUnknown;

  if (arraySize == 0) {
    NoteReadFailure("DDS: the extended header gives an array of 0 images");
    return E_FAIL;
  }
  shape->arraySize = arraySize;
  const bool cube = (misc & kMiscTextureCube) != 0;
  switch (dimension) {
    case kDimensionTexture1D:
      shape->height = 1;  // a 1-D texture is one row, whatever the height field holds
      shape->depth = 1;
      break;
    case kDimensionTexture2D: shape->depth = 1; break;
    case kDimensionTexture3D:
      shape->depth = depth == 0 ? 1 : depth;
      if (arraySize != 1) {
        NoteReadFailure("DDS: a volume cannot be an array (array size %u)", arraySize);
        return E_FAIL;
      }
      shape->resourceType = D3DRTYPE_VOLUMETEXTURE;
      break;
    default:
      NoteReadFailure("DDS: resource dimension %u is not a texture (2, 3 or 4 for 1-D, 2-D, 3-D)",
                      dimension);
      return E_FAIL;
  }
  if (cube) {
    if (dimension != kDimensionTexture2D) {
      NoteReadFailure("DDS: only a 2-D texture can be a cube map (dimension %u)", dimension);
      return E_FAIL;
    }
    if (shape->width != shape->height) {
      NoteReadFailure("DDS: the faces of a cube map are %ux%u, not square", shape->width,
                      shape->height);
      return E_FAIL;
    }
    shape->faces = 6;
    shape->resourceType = D3DRTYPE_CUBETEXTURE;
  }
  return D3D_OK;
}

// Bytes of one element (every level of every face), or false when they do not fit in what is
// left of the file.
bool ElementBytes(const DdsShape& shape, uint64_t remaining, uint64_t* out) {
  uint64_t faceBytes = 0;
  uint32_t w = shape.width, h = shape.height, d = shape.depth;
  for (uint32_t l = 0; l < shape.levels; ++l) {
    LevelSizes sizes;
    if (!ComputeLevelSizes(shape.format, w, h, d, 1, remaining, &sizes)) return false;
    if (!CheckedAdd(faceBytes, sizes.bytes, remaining, &faceBytes)) return false;
    w = HalveAtLeastOne(w);
    h = HalveAtLeastOne(h);
    d = HalveAtLeastOne(d);
  }
  return CheckedMultiply(faceBytes, shape.faces, remaining, out);
}

}  // namespace

HRESULT ReadDds(LoadedImage* image, const void* data, uint32_t size) {
  return ReadDdsElement(image, data, size, 0);
}

HRESULT ReadDdsElement(LoadedImage* image, const void* data, uint32_t size, uint32_t element) {
  const ByteView file{static_cast<const uint8_t*>(data), size};
  uint32_t signature = 0;
  if (!file.U32(0, &signature) || signature != kSignature) return E_FAIL;
  if (!file.Has(0, kHeaderBytes)) {
    NoteReadFailure("DDS: the header is cut short (%u bytes of %zu)", size, kHeaderBytes);
    return E_FAIL;
  }

  // The whole header is known to be present; the zeroes only keep every path defined.
  uint32_t flags = 0, height = 0, width = 0, depth = 0, mipCount = 0, caps2 = 0;
  DdsPixelFormat pf = {};
  file.U32(8, &flags);
  file.U32(12, &height);
  file.U32(16, &width);
  file.U32(24, &depth);
  file.U32(28, &mipCount);
  file.U32(76, &pf.size);
  file.U32(80, &pf.flags);
  file.U32(84, &pf.fourCC);
  file.U32(88, &pf.bitCount);
  file.U32(92, &pf.redMask);
  file.U32(96, &pf.greenMask);
  file.U32(100, &pf.blueMask);
  file.U32(104, &pf.alphaMask);
  file.U32(112, &caps2);

  DdsShape shape;
  shape.width = width;
  shape.height = height;
  shape.levels = mipCount == 0 ? 1 : mipCount;
  const bool extended = (pf.flags & DDPF_FOURCC) && pf.fourCC == kExtendedFourCC;
  if (extended) {
    // The extended header says everything the description's depth flag and cube bits say.
    const HRESULT hr = ReadExtendedHeader(file, depth, &shape);
    if (FAILED(hr)) return hr;
  } else {
    shape.depth = (flags & DDSD_DEPTH) ? depth : 1;
    if (shape.depth == 0) shape.depth = 1;
    if ((caps2 & kCubeFaceBits) == kCubeFaceBits) {
      shape.faces = 6;
    } else if (caps2 & kCubeFaceBits) {
      NoteReadFailure("DDS: a cube map with only some of its six faces (face bits 0x%X)",
                      caps2 & kCubeFaceBits);
      return E_FAIL;
    }
    shape.format = FindDdsFormat(pf);
    if (flags & DDSD_DEPTH)
      shape.resourceType = D3DRTYPE_VOLUMETEXTURE;
    else if (shape.faces == 6)
      shape.resourceType = D3DRTYPE_CUBETEXTURE;
  }

  image->width = shape.width;
  image->height = shape.height;
  image->depth = shape.depth;

  // The header as a whole against the limits. Level counts above the limit are refused:
  // otherwise a few header bytes would make the reader build one image object (about a
  // hundred bytes) per byte of trailing data, repeating 1 x 1 x 1 levels.
  const ReaderLimits limits = GetReaderLimits();
  if (shape.levels > limits.maxLevels) {
    NoteReadFailure("DDS: %u mip levels, more than the %u a file may have", shape.levels,
                    limits.maxLevels);
    return E_FAIL;
  }
  if (!DimensionsWithin(limits, image->width, image->height, image->depth)) {
    NoteReadFailure("DDS: %ux%ux%u is larger than the readers' limit of %u", image->width,
                    image->height, image->depth, limits.maxDimension);
    return E_FAIL;
  }
  if (shape.format == 0) {
    NoteUnknownLegacyFormat(pf);
    return E_FAIL;
  }
  if (element >= shape.arraySize) {
    NoteReadFailure("DDS: element %u asked of an array of %u", element, shape.arraySize);
    return E_FAIL;
  }
  image->resourceType = shape.resourceType;
  image->arraySize = shape.arraySize;
  image->colorSpace = shape.colorSpace;
  image->alphaMode = shape.alphaMode;
  const uint32_t format = shape.format;
  const uint32_t faces = shape.faces;
  const uint32_t levels = shape.levels;

  size_t pixelStart = shape.pixelStart;
  PALETTEENTRY* palette = nullptr;
  if (GetFormatInfo(format).kind == Palette) {
    if (!file.Has(kHeaderBytes, kPaletteBytes)) {
      NoteReadFailure("DDS: the palette is cut short");
      return E_FAIL;
    }
    // Entries are stored red, green, blue, flags: the memory layout of PALETTEENTRY. The
    // palette stays in the file (not owned), like the pixels.
    palette = reinterpret_cast<PALETTEENTRY*>(const_cast<uint8_t*>(file.data + kHeaderBytes));
    pixelStart += kPaletteBytes;
  }

  const uint8_t* p = file.data + pixelStart;
  uint64_t remaining = file.size - pixelStart;
  if (extended) {
    // The data must hold every element, whichever is read; the comb is built from the chosen
    // one's start.
    uint64_t elementBytes = 0, arrayBytes = 0;
    if (!ElementBytes(shape, remaining, &elementBytes) ||
        !CheckedMultiply(elementBytes, shape.arraySize, remaining, &arrayBytes)) {
      NoteReadFailure(
          "DDS: the data is shorter than the %u level%s x %u face%s x %u element%s "
          "the header describes (%llu bytes after the header)",
          levels, levels == 1 ? "" : "s", faces, faces == 1 ? "" : "s", shape.arraySize,
          shape.arraySize == 1 ? "" : "s", static_cast<unsigned long long>(remaining));
      return E_FAIL;
    }
    p += elementBytes * element;
    remaining = elementBytes;
  }
  LoadedImage* previousFace = nullptr;
  for (uint32_t f = 0; f < faces; ++f) {
    LoadedImage* faceImage = image;
    if (f > 0) {
      std::unique_ptr<LoadedImage> created = AllocateObject<LoadedImage>();
      if (!created) return E_OUTOFMEMORY;
      faceImage = created.release();
      previousFace->nextFace = faceImage;
    }
    previousFace = faceImage;

    uint32_t w = image->width, h = image->height, d = image->depth;
    LoadedImage* level = faceImage;
    // Every level occupies at least one byte, so the size check below also ends a chain at
    // the end of the data.
    for (uint32_t l = 0; l < levels; ++l) {
      if (l > 0) {
        std::unique_ptr<LoadedImage> created = AllocateObject<LoadedImage>();
        if (!created) return E_OUTOFMEMORY;
        level->nextLevel = created.release();
        level = level->nextLevel;
      }
      // Levels lie tightly packed in the file, one after another; a level that does not fit
      // in what is left of the file (or has no byte layout) ends the read.
      LevelSizes sizes;
      if (!ComputeLevelSizes(format, w, h, d, 1, remaining, &sizes) || sizes.slicePitch == 0) {
        // A zero-sized level would let the chain run on.
        NoteReadFailure("DDS: the data ends inside level %u of face %u (%ux%ux%u)", l, f, w, h, d);
        return E_FAIL;
      }
      level->ownsBits = 0;
      level->ownsPalette = 0;
      level->format = format;
      level->bits = const_cast<uint8_t*>(p);
      level->depth = d;
      level->width = w;
      level->height = h;
      level->palette = palette;
      // The sizes were computed against what is left of a 32-bit sized file.
      level->rowPitch = static_cast<uint32_t>(sizes.rowPitch);
      level->slicePitch = static_cast<uint32_t>(sizes.slicePitch);
      const uint64_t bytes = sizes.bytes;
      p += bytes;
      remaining -= bytes;
      w = HalveAtLeastOne(w);
      h = HalveAtLeastOne(h);
      d = HalveAtLeastOne(d);
    }
  }
  return D3D_OK;
}

}  // namespace vellomir
