// Mip chains made for quality rather than for the loaders' bit-exact habits: every level is
// filtered in floating point from the uncompressed level above, in linear light when the colour
// is sRGB-encoded, with the alpha coverage of cut-outs kept and the vectors of normal maps
// renormalised, and is then encoded once into the chain's format. The loaders keep their own
// level making (mip_filter.h), and MakeMipChain without options stays as it was.
#pragma once

#include <cstdint>

#include "pixel/image_desc.h"
#include "platform/api/win_types.h"
#include "texture/image_file.h"

namespace vellomir {

// How each level is filtered from the one above (weights normalised, the same bits on every
// run).
enum class MipChainFilter : uint32_t {
  Box,       // the mean of the texels each coarse texel covers (2x2 when halving)
  Triangle,  // a tent two coarse texels wide: smoother, a little blurrier
  // A Kaiser-windowed sinc (alpha 4) reaching 3 coarse texels each way, 12 taps per axis when
  // halving: keeps detail the coarse level can hold that the box and the tent smear, with a
  // slight ring at hard edges.
  Kaiser,
};

struct MipChainOptions {
  MipChainFilter filter = MipChainFilter::Box;
  // Colour channels are filtered in linear light when the image is marked ColorSpace::Srgb, or
  // is unmarked, has 8-bit colour (or less, DXT1-5 and BC7 included) and unmarkedIsSrgb is
  // set; `linear` turns the conversion off altogether. A one-texel black and white checker
  // so halves to sRGB 188 (half the light), not 128. Alpha is never converted.
  bool unmarkedIsSrgb = true;
  bool linear = false;
  // 0 to 1: the share of texels whose alpha is at least this value is kept on every level as
  // it is on level 0 (within half a texel's share), so cut-outs such as foliage and fences do
  // not thin out in the distance. Negative: off.
  float alphaCoverageRef = -1.0f;
  // The image holds unit vectors, channel values 0..1 standing for -1..1 (signed formats as
  // stored): never taken as sRGB, and every level's vectors are renormalised. Two-channel
  // images (BC5, R8G8, V8U8...) hold x and y, and z is rebuilt; DXT5 holds x in alpha and y in
  // green, and a DXT5 chain is written so (red 1, blue 0), pairing with shaders that read it.
  bool normalMap = false;
  // Texels beyond an edge repeat the opposite edge (a tiling texture) instead of the edge
  // texel.
  bool wrap = false;
  // The chain's format; 0 keeps the source's.
  uint32_t format = 0;
  // How hard the block encoder searches when the chain's format is block-compressed.
  EncodeQuality quality = EncodeExact;
};

// Makes a chain of `levelCount` levels (0: the full chain down to 1x1(x1)) from `source` as
// `options` say. Level 0 is the source itself when it keeps its format and is no normal map,
// else the source encoded once into the chain's format. Odd sizes are filtered over the whole
// level above (a 5-texel edge gives 2 texels of 2.5 each). The levels carry the source's colour
// space mark. D3D_OK; D3DERR_INVALIDCALL for an empty source, a null chain, more levels than
// the full chain, a coverage reference above 1, a palettized format from a source without a
// palette or a format without a byte layout; E_FAIL for a format without a codec;
// E_OUTOFMEMORY, also when the floating-point copy of level 0 (16 bytes a texel; the work
// holds at most 1.75 times that at once) would exceed the readers' decoded-image limit.
// *out changes only on success.
HRESULT MakeMipChain(const OwnedImage& source, const MipChainOptions& options, uint32_t levelCount,
                     OwnedMipChain* out);

// The filter a name stands for: "box", "triangle", "kaiser" (any case). False, leaving *out
// alone, for any other name.
bool ParseMipChainFilter(const char* name, MipChainFilter* out);

}  // namespace vellomir
