// Pixel operations of the general path: texture stage 0, then blending with the pixel already
// in the back buffer. (The alpha and depth tests are Compare in raster_color.h.)
#pragma once

#include <cstdint>

#include "d3d8/draw_state.h"

namespace vellomir::d3d8 {

// Stage 0: colour and alpha operations on the texture, diffuse and factor arguments ("current"
// is the diffuse colour at stage 0). A disabled colour operation passes the diffuse colour.
Color CombineStage0(const StageState& stage, const Color& diffuse, const Color& texel);

// Blends `source` over the pixel `dest` as the blend state says. False when the pixel stays
// as it is (a transparent source under the sprite blend).
bool Blend(const PixelState& state, uint32_t dest, Color* source);

}  // namespace vellomir::d3d8
