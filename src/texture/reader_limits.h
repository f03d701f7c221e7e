// How much a single image file may make a reader build. Every reader checks its header against
// these before it computes a size or allocates anything, so a few bytes of hostile header cannot
// reserve gigabytes or build millions of images.
//
// The limits are process-wide data. Reads are relaxed atomics: loads may run on several threads
// at once, and each read takes one snapshot at its start. Change them (texture/testing.h) before
// loads start; a change made while loads run reaches the reads that start after it.
//
// What the toolkit may use beyond a decoded image (scratch memory, the textures the loaders make)
// is bounded by base/memory_limits.h, which states the whole promise.
#pragma once

#include <cstdint>

namespace vellomir {

struct ReaderLimits {
  // Bytes a reader may reserve for one decoded image: its owned pixel buffer, and for JPEG the
  // decoding library's own working memory as well (a progressive file keeps every coefficient
  // of the picture). 256 MiB holds an 8192x8192 32-bit picture.
  uint64_t maxDecodedBytes;
  // Mip levels per face of a DDS file. Sizes of 32 bits reach 1x1x1 within 32 levels; any
  // further level could only repeat a 1x1x1 level.
  uint32_t maxLevels;
  // Largest width, height or depth of any image a reader accepts.
  uint32_t maxDimension;
};

inline constexpr ReaderLimits kDefaultReaderLimits = {
    uint64_t{1} << 28,  // maxDecodedBytes
    32,                 // maxLevels
    0xFFFFFFFFu,        // maxDimension: no limit beyond what each format can express
};

// The limits in force now.
ReaderLimits GetReaderLimits();

}  // namespace vellomir
