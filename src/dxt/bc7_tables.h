// The fixed tables of the BC7 block format: the eight modes' field widths, the subset shapes
// of the two- and three-subset partitions with their anchor pixels, and the interpolation
// weights. Shared by the decoder and the encoder; internal to the DXT library.
//
// Pixels are numbered i = 4 y + x. A block's 128 bits are read from bit 0 of byte 0 upwards.
#pragma once

#include <cstdint>

namespace vellomir::bc7 {

struct ModeInfo {
  uint8_t subsets;          // 1 to 3
  uint8_t partitionBits;    // 0, 4 or 6
  uint8_t rotationBits;     // 0 or 2
  uint8_t selectorBits;     // 0 or 1: which index set colour uses (mode 4 only)
  uint8_t colorBits;        // stored bits per colour channel end point, before any p-bit
  uint8_t alphaBits;        // 0: the block is opaque (alpha 255)
  uint8_t pbits;            // 0 none, 1 one per end point, 2 one per subset (shared)
  uint8_t indexBits;        // bits of the first index set
  uint8_t secondIndexBits;  // 0: one index set for all channels
};

inline constexpr ModeInfo kModes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 3, 0}, {2, 6, 0, 0, 6, 0, 2, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 2, 0},
};

// Interpolation weights out of 64 for 2-, 3- and 4-bit indices; a texel is
// (e0 (64 - w) + e1 w + 32) >> 6 per channel, on end points already widened to 8 bits.
inline constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
inline constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
inline constexpr uint8_t kWeights4[16] = {0,  4,  9,  13, 17, 21, 26, 30,
                                          34, 38, 43, 47, 51, 55, 60, 64};
inline constexpr const uint8_t* WeightsFor(int indexBits) {
  return indexBits == 2 ? kWeights2 : indexBits == 3 ? kWeights3 : kWeights4;
}

// Two-subset shapes: bit i set means pixel i belongs to subset 1.
inline constexpr uint16_t kPartitions2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80,
    0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310,
    0x3100, 0x8CCE, 0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA,
    0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696, 0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC,
    0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720, 0xC936, 0x936C, 0x39C6,
    0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// Three-subset shapes: two bits per pixel (pixel i in bits 2i and 2i+1) give its subset.
inline constexpr uint32_t Shape3(const char (&s)[17]) {
  uint32_t v = 0;
  for (int i = 0; i < 16; ++i) v |= static_cast<uint32_t>(s[i] - '0') << (2 * i);
  return v;
}
inline constexpr uint32_t kPartitions3[64] = {
    Shape3("0011001102212222"), Shape3("0001001122112221"), Shape3("0000200122112211"),
    Shape3("0222002200110111"), Shape3("0000000011221122"), Shape3("0011001100220022"),
    Shape3("0022002211111111"), Shape3("0011001122112211"), Shape3("0000000011112222"),
    Shape3("0000111111112222"), Shape3("0000111122222222"), Shape3("0012001200120012"),
    Shape3("0112011201120112"), Shape3("0122012201220122"), Shape3("0011011211221222"),
    Shape3("0011200122002220"), Shape3("0001001101121122"), Shape3("0111001120012200"),
    Shape3("0000112211221122"), Shape3("0022002200221111"), Shape3("0111011102220222"),
    Shape3("0001000122212221"), Shape3("0000001101220122"), Shape3("0000110022102210"),
    Shape3("0122012200110000"), Shape3("0012001211222222"), Shape3("0110122112210110"),
    Shape3("0000011012211221"), Shape3("0022110211020022"), Shape3("0110011020022222"),
    Shape3("0011012201220011"), Shape3("0000200022112221"), Shape3("0000000211221222"),
    Shape3("0222002200120011"), Shape3("0011001200220222"), Shape3("0120012001200120"),
    Shape3("0000111122220000"), Shape3("0120120120120120"), Shape3("0120201212010120"),
    Shape3("0011220011220011"), Shape3("0011112222000011"), Shape3("0101010122222222"),
    Shape3("0000000021212121"), Shape3("0022112200221122"), Shape3("0022001100220011"),
    Shape3("0220122102201221"), Shape3("0101222222220101"), Shape3("0000212121212121"),
    Shape3("0101010101012222"), Shape3("0222011102220111"), Shape3("0002111200021112"),
    Shape3("0000211221122112"), Shape3("0222011101110222"), Shape3("0002111211120002"),
    Shape3("0110011001102222"), Shape3("0000000021122112"), Shape3("0110011022222222"),
    Shape3("0022001100110022"), Shape3("0022112211220022"), Shape3("0000000000002112"),
    Shape3("0002000100020001"), Shape3("0222122202221222"), Shape3("0101222222222222"),
    Shape3("0111201122012220"),
};

// Anchor pixels: the first index of each subset lies at its anchor and is stored with one bit
// fewer (its top bit is zero). Subset 0's anchor is always pixel 0.
inline constexpr uint8_t kAnchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2, 8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8,  2, 2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15,
};
inline constexpr uint8_t kAnchor3Second[64] = {
    3,  3,  15, 15, 8, 3,  15, 15, 8,  8,  6, 6,  6, 5,  3, 3,  3,  3,  8,  15, 3,  3,
    6,  10, 5,  8,  8, 6,  8,  5,  15, 15, 8, 15, 3, 5,  6, 10, 8,  15, 15, 3,  15, 5,
    15, 15, 15, 15, 3, 15, 5,  5,  5,  8,  5, 10, 5, 10, 8, 13, 15, 12, 3,  3,
};
inline constexpr uint8_t kAnchor3Third[64] = {
    15, 8, 8, 3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8, 3, 15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6, 6, 8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

// The subset of pixel i under partition p of a mode with `subsets` subsets.
inline constexpr int SubsetOf(int subsets, int p, int i) {
  return subsets == 1   ? 0
         : subsets == 2 ? (kPartitions2[p] >> i) & 1
                        : static_cast<int>((kPartitions3[p] >> (2 * i)) & 3);
}
// The subset of every pixel for every partition, by subset count - 1 (one subset: all zero).
struct SubsetTable {
  uint8_t of[3][64][16];
};
inline constexpr SubsetTable MakeSubsetTable() {
  SubsetTable t{};
  for (int n = 1; n <= 3; ++n)
    for (int p = 0; p < 64; ++p)
      for (int i = 0; i < 16; ++i) t.of[n - 1][p][i] = static_cast<uint8_t>(SubsetOf(n, p, i));
  return t;
}
inline constexpr SubsetTable kSubsetTable = MakeSubsetTable();

// Bit i set when pixel i is an anchor (its index has one bit fewer).
inline constexpr uint16_t AnchorMask(int subsets, int p) {
  return subsets == 1 ? 1
         : subsets == 2
             ? static_cast<uint16_t>(1u | (1u << kAnchor2[p]))
             : static_cast<uint16_t>(1u | (1u << kAnchor3Second[p]) | (1u << kAnchor3Third[p]));
}
inline constexpr int AnchorOf(int subsets, int p, int s) {
  return s == 0 ? 0 : subsets == 2 ? kAnchor2[p] : s == 1 ? kAnchor3Second[p] : kAnchor3Third[p];
}

// An end point of `bits` bits (p-bit included) widened to 8 bits by repeating its top bits.
inline constexpr int Widen(int v, int bits) {
  return bits >= 8 ? v : (v << (8 - bits)) | (v >> (2 * bits - 8));
}

}  // namespace vellomir::bc7
