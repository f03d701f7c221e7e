/*
 * Samples the stage-0 texture at a texel coordinate. SamplePoint takes the texel containing (u,
 * v). SampleLinear blends the four texels around it with weights in 1/256 steps. Both use Address
 * and TexelRow, so out-of-range indices come back into the texture by the addressing mode.
 */
#include "d3d8/sampler.h"

#include <cmath>

namespace vellomir::d3d8 {

Color SamplePoint(const TextureView& t, float u, float v) {
  const int tx = Address(static_cast<int>(std::floor(u)), t.width, t.addressU);
  return Unpack(TexelRow(t, static_cast<int>(std::floor(v)))[tx]);
}

Color SampleLinear(const TextureView& t, float u, float v) {
  const float su = u - 0.5f, sv = v - 0.5f;
  const float flu = std::floor(su), flv = std::floor(sv);
  // Fractions in 1/256 steps: u = 3.75 gives su = 3.25 and fu = 64, so texel 3 weighs 192 and
  // texel 4 weighs 64.
  const int fu = static_cast<int>((su - flu) * 256.0f);
  const int fv = static_cast<int>((sv - flv) * 256.0f);
  const int x0 = Address(static_cast<int>(flu), t.width, t.addressU);
  const int x1 = Address(static_cast<int>(flu) + 1, t.width, t.addressU);
  const uint32_t* r0 = TexelRow(t, static_cast<int>(flv));
  const uint32_t* r1 = TexelRow(t, static_cast<int>(flv) + 1);
  const uint32_t texel[4] = {r0[x0], r0[x1], r1[x0], r1[x1]};
  const int weight[4] = {(256 - fu) * (256 - fv), fu * (256 - fv), (256 - fu) * fv, fu * fv};
  int acc[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    acc[0] += static_cast<int>((texel[k] >> 16) & 0xFF) * weight[k];
    acc[1] += static_cast<int>((texel[k] >> 8) & 0xFF) * weight[k];
    acc[2] += static_cast<int>(texel[k] & 0xFF) * weight[k];
    acc[3] += static_cast<int>(texel[k] >> 24) * weight[k];
  }
  // The weights sum to 65536, so adding 32768 and shifting by 16 rounds each channel back to
  // 0..255.
  return {(acc[0] + 32768) >> 16, (acc[1] + 32768) >> 16, (acc[2] + 32768) >> 16,
          (acc[3] + 32768) >> 16};
}

}  // namespace vellomir::d3d8
