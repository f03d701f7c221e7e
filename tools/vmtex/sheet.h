// The contact sheet: every level, face and slice of a texture side by side on a checkerboard
// (so that alpha shows), each labelled with its size.
#pragma once

#include "texture/png_writer.h"
#include "texture_work.h"

namespace vellomir::vmtex {

// `texture` must be A8R8G8B8 (load it so). One row per face (per level for a volume, whose
// slices then lie side by side), levels from left to right. The sheet is laid out in memory and
// written into `sink` as a PNG file.
HRESULT MakeSheet(const LoadedTexture& texture, ByteSink* sink);

}  // namespace vellomir::vmtex
