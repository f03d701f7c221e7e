// The single-precision factors shared by the block decoders and encoders. Both sides must use
// the very same float values (a reciprocal, not a division) so that a decoded level is exactly
// what the encoder assumed it would be. Internal to the DXT library.
#pragma once

namespace vellomir::dxt {

constexpr float kInv31 = 1.0f / 31.0f;
constexpr float kInv63 = 1.0f / 63.0f;
constexpr float kInv15 = 1.0f / 15.0f;
constexpr float kInv255 = 1.0f / 255.0f;
constexpr float kOneThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;

}  // namespace vellomir::dxt
