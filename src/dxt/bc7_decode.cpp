// BC7 block decoding: one pass over the 128 bits in field order, then one interpolation per
// channel and pixel with the integer weights.
#include <cstring>
#include <utility>

#include "dxt/bc7_block.h"
#include "dxt/bc7_tables.h"
#include "dxt/dxt_constants.h"

namespace vellomir {
namespace {

// Reads fields from the low end of a 128-bit value, consuming them.
struct BitReader {
  uint64_t lo, hi;
  // 1 <= n <= 8
  uint32_t Take(int n) {
    const uint32_t v = static_cast<uint32_t>(lo) & ((1u << n) - 1);
    lo = (lo >> n) | (hi << (64 - n));
    hi >>= n;
    return v;
  }
};

}  // namespace

void DecodeBc7BlockBytes(uint8_t out[64], const uint8_t block[16]) {
  const uint32_t first = block[0];
  if (first == 0) {
    std::memset(out, 0, 64);
    return;
  }
  const int mode = __builtin_ctz(first);
  const bc7::ModeInfo& m = bc7::kModes[mode];
  BitReader bits;
  uint64_t words[2];
  std::memcpy(words, block, 16);
  bits.lo = words[0];
  bits.hi = words[1];
  if (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) {
    bits.lo = __builtin_bswap64(bits.lo);
    bits.hi = __builtin_bswap64(bits.hi);
  }
  bits.Take(mode + 1);

  const int partition = m.partitionBits ? static_cast<int>(bits.Take(m.partitionBits)) : 0;
  const int rotation = m.rotationBits ? static_cast<int>(bits.Take(m.rotationBits)) : 0;
  const int selector = m.selectorBits ? static_cast<int>(bits.Take(1)) : 0;

  // End points: [subset * 2 + end][channel], stored channel by channel.
  const int ends = m.subsets * 2;
  int ep[6][4];
  for (int c = 0; c < 3; ++c)
    for (int e = 0; e < ends; ++e) ep[e][c] = static_cast<int>(bits.Take(m.colorBits));
  for (int e = 0; e < ends; ++e)
    ep[e][3] = m.alphaBits ? static_cast<int>(bits.Take(m.alphaBits)) : 255;

  int colorBits = m.colorBits, alphaBits = m.alphaBits;
  if (m.pbits) {
    int p[6];
    if (m.pbits == 1) {
      for (int e = 0; e < ends; ++e) p[e] = static_cast<int>(bits.Take(1));
    } else {
      for (int s = 0; s < m.subsets; ++s) p[2 * s] = p[2 * s + 1] = static_cast<int>(bits.Take(1));
    }
    for (int e = 0; e < ends; ++e) {
      for (int c = 0; c < 3; ++c) ep[e][c] = (ep[e][c] << 1) | p[e];
      if (alphaBits) ep[e][3] = (ep[e][3] << 1) | p[e];
    }
    ++colorBits;
    if (alphaBits) ++alphaBits;
  }
  for (int e = 0; e < ends; ++e) {
    for (int c = 0; c < 3; ++c) ep[e][c] = bc7::Widen(ep[e][c], colorBits);
    if (alphaBits) ep[e][3] = bc7::Widen(ep[e][3], alphaBits);
  }

  // Index sets: pixel i takes indexBits bits, one fewer at an anchor.
  const uint32_t anchors = bc7::AnchorMask(m.subsets, partition);
  uint8_t index[16], second[16];
  for (int i = 0; i < 16; ++i)
    index[i] = static_cast<uint8_t>(bits.Take(m.indexBits - static_cast<int>((anchors >> i) & 1)));

  // Palettes of whole texels (R, G, B, A bytes), then one 4-byte copy per pixel.
  uint8_t palette[3][16][4];
  if (!m.secondIndexBits) {
    const uint8_t* w = bc7::WeightsFor(m.indexBits);
    const int levels = 1 << m.indexBits;
    for (int s = 0; s < m.subsets; ++s) {
      const int* e0 = ep[2 * s];
      const int* e1 = ep[2 * s + 1];
      for (int k = 0; k < levels; ++k)
        for (int c = 0; c < 4; ++c)
          palette[s][k][c] = static_cast<uint8_t>((e0[c] * (64 - w[k]) + e1[c] * w[k] + 32) >> 6);
    }
    const uint8_t* subsetOf = bc7::kSubsetTable.of[m.subsets - 1][partition];
    for (int i = 0; i < 16; ++i) std::memcpy(out + 4 * i, palette[subsetOf[i]][index[i]], 4);
    return;
  }

  // Modes 4 and 5: colour and alpha from separate index sets. The rotation moves alpha's
  // value into channel rotation - 1 and that channel's value into alpha, so the two palettes
  // are built with their bytes already in place (zero where the other palette writes) and
  // each pixel is their OR.
  for (int i = 0; i < 16; ++i)
    second[i] = static_cast<uint8_t>(bits.Take(m.secondIndexBits - (i == 0 ? 1 : 0)));
  const uint8_t* colorIndex = index;
  const uint8_t* alphaIndex = second;
  int colorBitsOfIndex = m.indexBits, alphaBitsOfIndex = m.secondIndexBits;
  if (selector) {
    std::swap(colorIndex, alphaIndex);
    std::swap(colorBitsOfIndex, alphaBitsOfIndex);
  }
  const int alphaSlot = rotation ? rotation - 1 : 3;
  uint8_t colours[8][4], alphas[8][4];
  const uint8_t* wc = bc7::WeightsFor(colorBitsOfIndex);
  for (int k = 0; k < (1 << colorBitsOfIndex); ++k) {
    for (int c = 0; c < 3; ++c)
      colours[k][c] = static_cast<uint8_t>((ep[0][c] * (64 - wc[k]) + ep[1][c] * wc[k] + 32) >> 6);
    colours[k][3] = 0;
    if (rotation) std::swap(colours[k][3], colours[k][alphaSlot]);
  }
  const uint8_t* wa = bc7::WeightsFor(alphaBitsOfIndex);
  for (int k = 0; k < (1 << alphaBitsOfIndex); ++k) {
    std::memset(alphas[k], 0, 4);
    alphas[k][alphaSlot] =
        static_cast<uint8_t>((ep[0][3] * (64 - wa[k]) + ep[1][3] * wa[k] + 32) >> 6);
  }
  for (int i = 0; i < 16; ++i) {
    uint32_t c, a;
    std::memcpy(&c, colours[colorIndex[i]], 4);
    std::memcpy(&a, alphas[alphaIndex[i]], 4);
    c |= a;
    std::memcpy(out + 4 * i, &c, 4);
  }
}

HRESULT DecodeBc7Block(FloatColor out[16], const uint8_t* block) {
  uint8_t bytes[64];
  DecodeBc7BlockBytes(bytes, block);
  for (int i = 0; i < 16; ++i) {
    const uint8_t* px = bytes + 4 * i;
    out[i] = {static_cast<float>(px[0]) * dxt::kInv255, static_cast<float>(px[1]) * dxt::kInv255,
              static_cast<float>(px[2]) * dxt::kInv255, static_cast<float>(px[3]) * dxt::kInv255};
  }
  return D3D_OK;
}

}  // namespace vellomir
