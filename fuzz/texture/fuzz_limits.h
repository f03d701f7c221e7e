// The limits the texture fuzz targets run under: a decoded-image limit of 16 MiB instead of
// 256 MiB keeps each run cheap whatever size a hostile header claims, while every limit check is
// still reached.
#pragma once

#include <cstdint>

#include "texture/reader_limits.h"
#include "texture/testing.h"

namespace vellomir::fuzz {

inline constexpr uint64_t kFuzzDecodedBytes = uint64_t{16} << 20;

inline void UseFuzzReaderLimits() {
  ReaderLimits limits = kDefaultReaderLimits;
  limits.maxDecodedBytes = kFuzzDecodedBytes;
  SetReaderLimits(limits);
}

}  // namespace vellomir::fuzz
