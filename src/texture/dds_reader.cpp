// DDS files: a surface description followed by every level of every face (or every level of a
// volume), tightly packed. Nothing is copied: each image of the comb points into the file.
#include "base/allocation.h"
#include "pixel/format_layout.h"
#include "pixel/format_table.h"
#include "texture/dds_format.h"
#include "texture/loaded_image.h"
#include "texture/reader_support.h"

namespace vellomir {

namespace {

using namespace dds;  // the file layout shared with the writer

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

}  // namespace

HRESULT ReadDds(LoadedImage* image, const void* data, uint32_t size) {
  const detail::ByteView file{static_cast<const uint8_t*>(data), size};
  uint32_t signature = 0;
  if (!file.U32(0, &signature) || signature != kSignature || !file.Has(0, kHeaderBytes))
    return E_FAIL;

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

  image->width = width;
  image->height = height;
  image->depth = (flags & DDSD_DEPTH) ? depth : 1;
  if (image->depth == 0) image->depth = 1;

  uint32_t faces = 1;
  if ((caps2 & kCubeFaceBits) == kCubeFaceBits)
    faces = 6;
  else if (caps2 & kCubeFaceBits)
    return E_FAIL;

  const uint32_t levels = mipCount == 0 ? 1 : mipCount;
  const uint32_t format = FindDdsFormat(pf);

  // The header as a whole against the limits. Level counts above the limit are refused:
  // otherwise a few header bytes would make the reader build one image object (about a
  // hundred bytes) per byte of trailing data, repeating 1 x 1 x 1 levels.
  const ReaderLimits limits = GetReaderLimits();
  if (levels > limits.maxLevels) return E_FAIL;
  if (!detail::DimensionsWithin(limits, image->width, image->height, image->depth)) return E_FAIL;
  if (format == 0) return E_FAIL;

  if (flags & DDSD_DEPTH)
    image->resourceType = D3DRTYPE_VOLUMETEXTURE;
  else if (faces == 6)
    image->resourceType = D3DRTYPE_CUBETEXTURE;
  else
    image->resourceType = D3DRTYPE_TEXTURE;

  size_t pixelStart = kHeaderBytes;
  PALETTEENTRY* palette = nullptr;
  if (GetFormatInfo(format).kind == Palette) {
    if (!file.Has(kHeaderBytes, kPaletteBytes)) return E_FAIL;
    // Entries are stored red, green, blue, flags: the memory layout of PALETTEENTRY. The
    // palette stays in the file (not owned), like the pixels.
    palette = reinterpret_cast<PALETTEENTRY*>(const_cast<uint8_t*>(file.data + kHeaderBytes));
    pixelStart += kPaletteBytes;
  }

  const uint8_t* p = file.data + pixelStart;
  uint64_t remaining = file.size - pixelStart;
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
      if (!ComputeLevelSizes(format, w, h, d, 1, remaining, &sizes)) return E_FAIL;
      if (sizes.slicePitch == 0) return E_FAIL;  // a zero-sized level would let the chain run on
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
