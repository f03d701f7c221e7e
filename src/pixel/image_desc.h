// The description of one region of pixel memory: the record a program fills for each side of a
// Blit, and that the codecs and the device's locks are built from.
#pragma once

#include <cstdint>

#include "platform/api/d3d8_types.h"

namespace vellomir {

// How hard a block encoder searches when this image is written. Exact is the toolkit's own DXT
// encoders bit for bit, what the loaders and every call that does not ask use; formats without
// such an encoder (BC4-BC7) take Normal for it. Fast, Normal and High trade speed for quality.
enum EncodeQuality : uint32_t {
  EncodeExact = 0,
  EncodeFast = 1,
  EncodeNormal = 2,
  EncodeHigh = 3,
};

// One region of pixel memory. The caller keeps `bits` and `palette` alive and unchanged for the
// call that receives the record; nothing keeps a pointer past it.
struct ImageDesc {
  void* bits;                      // pixel (0, 0, 0) of the image, not of the region
  uint32_t format;                 // D3DFORMAT, or one of our own FMT_ codes
  uint32_t rowPitch;               // bytes between rows (between rows of 4x4 blocks for DXT)
  uint32_t slicePitch;             // bytes between slices; 0 for a single 2-D image
  D3DBOX bounds;                   // the whole image (a 2-D image has Front 0, Back 1)
  D3DBOX region;                   // the part to read or write, in the same absolute coordinates
  uint32_t dither;                 // nonzero: dither when encoding into this image
  uint32_t colorKey;               // ARGB (alpha in bits 24-31); 0 means no colour key
  const PALETTEENTRY* palette;     // 256 entries (peFlags is alpha), or null
  uint32_t quality = EncodeExact;  // EncodeQuality, when encoding into a block format
};

}  // namespace vellomir
