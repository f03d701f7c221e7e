// BC4 and BC5 decoding: palettes from integer numerators, one division or rounding each.
#include "dxt/bc45_block.h"

namespace vellomir {

namespace {

// The 48 index bits of a channel block, pixel i at bit 3 i.
inline uint64_t LoadIndices(const uint8_t* block) {
  uint64_t bits = 0;
  for (int k = 5; k >= 0; --k) bits = (bits << 8) | block[2 + k];
  return bits;
}

// The palette as integer numerators: index i stands for n[i] / (steps x scale), scale 255 or
// 127, steps 7 (eight-value palette) or 5.
struct Palette {
  int32_t n[8];
  int32_t steps;
};

inline Palette MakePalette(const uint8_t* block, bool isSigned) {
  Palette p;
  int32_t e0, e1;
  bool eight;
  if (isSigned) {
    const int32_t s0 = static_cast<int8_t>(block[0]);
    const int32_t s1 = static_cast<int8_t>(block[1]);
    eight = s0 > s1;  // the stored values decide, before -128 becomes -127
    e0 = s0 < -127 ? -127 : s0;
    e1 = s1 < -127 ? -127 : s1;
  } else {
    e0 = block[0];
    e1 = block[1];
    eight = e0 > e1;
  }
  const int32_t steps = eight ? 7 : 5;
  p.steps = steps;
  p.n[0] = steps * e0;
  p.n[1] = steps * e1;
  const int32_t interpolated = eight ? 6 : 4;
  for (int32_t k = 1; k <= interpolated; ++k) p.n[k + 1] = (steps - k) * e0 + k * e1;
  if (!eight) {
    p.n[6] = isSigned ? -5 * 127 : 0;
    p.n[7] = 5 * (isSigned ? 127 : 255);
  }
  return p;
}

void DecodeChannel(float out[16], const uint8_t* block, bool isSigned) {
  const Palette p = MakePalette(block, isSigned);
  const float denominator = static_cast<float>(p.steps * (isSigned ? 127 : 255));
  float value[8];
  // Both operands are exact integers: IEEE division rounds the true quotient once.
  for (int i = 0; i < 8; ++i) value[i] = static_cast<float>(p.n[i]) / denominator;
  const uint64_t bits = LoadIndices(block);
  for (int i = 0; i < 16; ++i) out[i] = value[(bits >> (3 * i)) & 7];
}

// Nearest integer to n / steps (never a tie for 5 or 7).
inline int32_t RoundedQuotient(int32_t n, int32_t steps) {
  return n >= 0 ? (2 * n + steps) / (2 * steps) : -((-2 * n + steps) / (2 * steps));
}

void DecodeChannelBytes(uint8_t* out, uint32_t stride, const uint8_t* block, bool isSigned) {
  const Palette p = MakePalette(block, isSigned);
  uint8_t value[8];
  for (int i = 0; i < 8; ++i)
    value[i] = static_cast<uint8_t>(RoundedQuotient(p.n[i], p.steps) & 0xFF);
  const uint64_t bits = LoadIndices(block);
  for (uint32_t i = 0; i < 16; ++i) out[i * stride] = value[(bits >> (3 * i)) & 7];
}

HRESULT DecodeOne(FloatColor out[16], const uint8_t* block, bool isSigned) {
  float v[16];
  DecodeChannel(v, block, isSigned);
  for (int i = 0; i < 16; ++i) out[i] = {v[i], 0.0f, 0.0f, 1.0f};
  return D3D_OK;
}

HRESULT DecodeTwo(FloatColor out[16], const uint8_t* block, bool isSigned) {
  float r[16], g[16];
  DecodeChannel(r, block, isSigned);
  DecodeChannel(g, block + 8, isSigned);
  for (int i = 0; i < 16; ++i) out[i] = {r[i], g[i], 0.0f, 1.0f};
  return D3D_OK;
}

}  // namespace

HRESULT DecodeBc4UBlock(FloatColor out[16], const uint8_t* block) {
  return DecodeOne(out, block, false);
}
HRESULT DecodeBc4SBlock(FloatColor out[16], const uint8_t* block) {
  return DecodeOne(out, block, true);
}
HRESULT DecodeBc5UBlock(FloatColor out[16], const uint8_t* block) {
  return DecodeTwo(out, block, false);
}
HRESULT DecodeBc5SBlock(FloatColor out[16], const uint8_t* block) {
  return DecodeTwo(out, block, true);
}

void DecodeBc4UBlockBytes(uint8_t* out, uint32_t stride, const uint8_t* block) {
  DecodeChannelBytes(out, stride, block, false);
}
void DecodeBc4SBlockBytes(uint8_t* out, uint32_t stride, const uint8_t* block) {
  DecodeChannelBytes(out, stride, block, true);
}

}  // namespace vellomir
