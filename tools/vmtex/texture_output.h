// A loaded texture written out as a file, streamed into a sink: DDS level by level, PNG row by
// row. Nothing beyond one level's lock and the encoders' working rows is held.
#pragma once

#include <string>

#include "texture/byte_sink.h"
#include "texture_work.h"

namespace vellomir::vmtex {

// Whether a texture in `format` can be written as `type` ("dds" or "png"). The writers decide:
// DDS stores the formats its writer has a header for, PNG whatever has a pixel codec to read.
bool OutputCanStore(uint32_t format, const std::string& type);

// The texture as a DDS file (every face, level and slice), into `sink`.
HRESULT WriteTextureDds(const LoadedTexture& texture, ByteSink* sink);
// Level 0 (face +X, slice 0) as a PNG file, into `sink`.
HRESULT WriteTexturePng(const LoadedTexture& texture, ByteSink* sink);

}  // namespace vellomir::vmtex
