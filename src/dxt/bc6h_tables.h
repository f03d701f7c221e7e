// The constant tables of BC6H: modes, bit layouts of their end points, partition shapes and
// anchors, interpolation weights. Shared by the decoder and the encoder.
#pragma once

#include <cstdint>

namespace vellomir::bc6h {

// Fields of a block's header: end point e (0 = w, 1 = x, 2 = y, 3 = z) channel c (red,
// green, blue) is field 3 e + c; the partition shape follows.
constexpr uint32_t kFieldCount = 13;
constexpr uint32_t kPartition = 12;
constexpr uint32_t FieldOf(uint32_t endpoint, uint32_t channel) { return 3 * endpoint + channel; }

struct ModeInfo {
  uint32_t modeBits;      // 2 or 5
  uint32_t value;         // the mode bits' value
  uint32_t regions;       // 1 or 2
  bool transformed;       // end points after w are deltas from w
  uint32_t endpointBits;  // precision of w (and of every end point after the transform)
  uint32_t deltaBits[3];  // stored bits of x, y, z per channel (endpointBits when plain)
};

// Modes 1 to 14 of the format, in its order.
constexpr ModeInfo kModes[14] = {
    {2, 0x00, 2, true, 10, {5, 5, 5}},     {2, 0x01, 2, true, 7, {6, 6, 6}},
    {5, 0x02, 2, true, 11, {5, 4, 4}},     {5, 0x06, 2, true, 11, {4, 5, 4}},
    {5, 0x0A, 2, true, 11, {4, 4, 5}},     {5, 0x0E, 2, true, 9, {5, 5, 5}},
    {5, 0x12, 2, true, 8, {6, 5, 5}},      {5, 0x16, 2, true, 8, {5, 6, 5}},
    {5, 0x1A, 2, true, 8, {5, 5, 6}},      {5, 0x1E, 2, false, 6, {6, 6, 6}},
    {5, 0x03, 1, false, 10, {10, 10, 10}}, {5, 0x07, 1, true, 11, {9, 9, 9}},
    {5, 0x0B, 1, true, 12, {8, 8, 8}},     {5, 0x0F, 1, true, 16, {4, 4, 4}},
};

// The mode of a block from its first byte: 0..13, or -1 for the reserved 5-bit values.
inline int FindMode(uint8_t first) {
  if ((first & 3) < 2) return first & 1;
  const uint32_t value = first & 31u;
  for (int m = 2; m < 14; ++m)
    if (kModes[m].value == value) return m;
  return -1;
}

// A run of header bits read upwards from the block: `count` bits of `field` from bit `first`
// upwards, or (reversed) from bit `first` downwards.
struct Segment {
  uint8_t field;
  uint8_t first;
  uint8_t count;
  bool reversed;
};

// Field names for the layouts.
enum : uint8_t { RW, GW, BW, RX, GX, BX, RY, GY, BY, RZ, GZ, BZ, D };

// Bits msb..lsb of a field, stored lowest first.
constexpr Segment F(uint8_t field, uint8_t msb, uint8_t lsb) {
  return {field, lsb, static_cast<uint8_t>(msb - lsb + 1), false};
}
// Bits from..to (from > to) of a field stored in that order: the highest bit lowest.
constexpr Segment Rev(uint8_t field, uint8_t from, uint8_t to) {
  return {field, from, static_cast<uint8_t>(from - to + 1), true};
}
constexpr Segment kEnd = {0, 0, 0, false};

// The header after the mode bits, per mode, ending with kEnd. The partition shape (D) comes
// last in the two-region modes, so the indices start at bit 82 there and at 65 otherwise.
constexpr Segment kLayout1[] = {
    F(GY, 4, 4), F(BY, 4, 4), F(BZ, 4, 4), F(RW, 9, 0), F(GW, 9, 0), F(BW, 9, 0), F(RX, 4, 0),
    F(GZ, 4, 4), F(GY, 3, 0), F(GX, 4, 0), F(BZ, 0, 0), F(GZ, 3, 0), F(BX, 4, 0), F(BZ, 1, 1),
    F(BY, 3, 0), F(RY, 4, 0), F(BZ, 2, 2), F(RZ, 4, 0), F(BZ, 3, 3), F(D, 4, 0),  kEnd};
constexpr Segment kLayout2[] = {F(GY, 5, 5), F(GZ, 4, 4), F(GZ, 5, 5), F(RW, 6, 0), F(BZ, 0, 0),
                                F(BZ, 1, 1), F(BY, 4, 4), F(GW, 6, 0), F(BY, 5, 5), F(BZ, 2, 2),
                                F(GY, 4, 4), F(BW, 6, 0), F(BZ, 3, 3), F(BZ, 5, 5), F(BZ, 4, 4),
                                F(RX, 5, 0), F(GY, 3, 0), F(GX, 5, 0), F(GZ, 3, 0), F(BX, 5, 0),
                                F(BY, 3, 0), F(RY, 5, 0), F(RZ, 5, 0), F(D, 4, 0),  kEnd};
constexpr Segment kLayout3[] = {
    F(RW, 9, 0),   F(GW, 9, 0), F(BW, 9, 0), F(RX, 4, 0), F(RW, 10, 10), F(GY, 3, 0), F(GX, 3, 0),
    F(GW, 10, 10), F(BZ, 0, 0), F(GZ, 3, 0), F(BX, 3, 0), F(BW, 10, 10), F(BZ, 1, 1), F(BY, 3, 0),
    F(RY, 4, 0),   F(BZ, 2, 2), F(RZ, 4, 0), F(BZ, 3, 3), F(D, 4, 0),    kEnd};
constexpr Segment kLayout4[] = {
    F(RW, 9, 0), F(GW, 9, 0), F(BW, 9, 0),   F(RX, 3, 0), F(RW, 10, 10), F(GZ, 4, 4),
    F(GY, 3, 0), F(GX, 4, 0), F(GW, 10, 10), F(GZ, 3, 0), F(BX, 3, 0),   F(BW, 10, 10),
    F(BZ, 1, 1), F(BY, 3, 0), F(RY, 3, 0),   F(BZ, 0, 0), F(BZ, 2, 2),   F(RZ, 3, 0),
    F(GY, 4, 4), F(BZ, 3, 3), F(D, 4, 0),    kEnd};
constexpr Segment kLayout5[] = {
    F(RW, 9, 0),   F(GW, 9, 0), F(BW, 9, 0),   F(RX, 3, 0), F(RW, 10, 10), F(BY, 4, 4),
    F(GY, 3, 0),   F(GX, 3, 0), F(GW, 10, 10), F(BZ, 0, 0), F(GZ, 3, 0),   F(BX, 4, 0),
    F(BW, 10, 10), F(BY, 3, 0), F(RY, 3, 0),   F(BZ, 1, 1), F(BZ, 2, 2),   F(RZ, 3, 0),
    F(BZ, 4, 4),   F(BZ, 3, 3), F(D, 4, 0),    kEnd};
constexpr Segment kLayout6[] = {
    F(RW, 8, 0), F(BY, 4, 4), F(GW, 8, 0), F(GY, 4, 4), F(BW, 8, 0), F(BZ, 4, 4), F(RX, 4, 0),
    F(GZ, 4, 4), F(GY, 3, 0), F(GX, 4, 0), F(BZ, 0, 0), F(GZ, 3, 0), F(BX, 4, 0), F(BZ, 1, 1),
    F(BY, 3, 0), F(RY, 4, 0), F(BZ, 2, 2), F(RZ, 4, 0), F(BZ, 3, 3), F(D, 4, 0),  kEnd};
constexpr Segment kLayout7[] = {
    F(RW, 7, 0), F(GZ, 4, 4), F(BY, 4, 4), F(GW, 7, 0), F(BZ, 2, 2), F(GY, 4, 4), F(BW, 7, 0),
    F(BZ, 3, 3), F(BZ, 4, 4), F(RX, 5, 0), F(GY, 3, 0), F(GX, 4, 0), F(BZ, 0, 0), F(GZ, 3, 0),
    F(BX, 4, 0), F(BZ, 1, 1), F(BY, 3, 0), F(RY, 5, 0), F(RZ, 5, 0), F(D, 4, 0),  kEnd};
constexpr Segment kLayout8[] = {F(RW, 7, 0), F(BZ, 0, 0), F(BY, 4, 4), F(GW, 7, 0), F(GY, 5, 5),
                                F(GY, 4, 4), F(BW, 7, 0), F(GZ, 5, 5), F(BZ, 4, 4), F(RX, 4, 0),
                                F(GZ, 4, 4), F(GY, 3, 0), F(GX, 5, 0), F(GZ, 3, 0), F(BX, 4, 0),
                                F(BZ, 1, 1), F(BY, 3, 0), F(RY, 4, 0), F(BZ, 2, 2), F(RZ, 4, 0),
                                F(BZ, 3, 3), F(D, 4, 0),  kEnd};
constexpr Segment kLayout9[] = {F(RW, 7, 0), F(BZ, 1, 1), F(BY, 4, 4), F(GW, 7, 0), F(BY, 5, 5),
                                F(GY, 4, 4), F(BW, 7, 0), F(BZ, 5, 5), F(BZ, 4, 4), F(RX, 4, 0),
                                F(GZ, 4, 4), F(GY, 3, 0), F(GX, 4, 0), F(BZ, 0, 0), F(GZ, 3, 0),
                                F(BX, 5, 0), F(BY, 3, 0), F(RY, 4, 0), F(BZ, 2, 2), F(RZ, 4, 0),
                                F(BZ, 3, 3), F(D, 4, 0),  kEnd};
constexpr Segment kLayout10[] = {F(RW, 5, 0), F(GZ, 4, 4), F(BZ, 0, 0), F(BZ, 1, 1), F(BY, 4, 4),
                                 F(GW, 5, 0), F(GY, 5, 5), F(BY, 5, 5), F(BZ, 2, 2), F(GY, 4, 4),
                                 F(BW, 5, 0), F(GZ, 5, 5), F(BZ, 3, 3), F(BZ, 5, 5), F(BZ, 4, 4),
                                 F(RX, 5, 0), F(GY, 3, 0), F(GX, 5, 0), F(GZ, 3, 0), F(BX, 5, 0),
                                 F(BY, 3, 0), F(RY, 5, 0), F(RZ, 5, 0), F(D, 4, 0),  kEnd};
constexpr Segment kLayout11[] = {F(RW, 9, 0), F(GW, 9, 0), F(BW, 9, 0), F(RX, 9, 0),
                                 F(GX, 9, 0), F(BX, 9, 0), kEnd};
constexpr Segment kLayout12[] = {F(RW, 9, 0),   F(GW, 9, 0), F(BW, 9, 0),   F(RX, 8, 0),
                                 F(RW, 10, 10), F(GX, 8, 0), F(GW, 10, 10), F(BX, 8, 0),
                                 F(BW, 10, 10), kEnd};
constexpr Segment kLayout13[] = {F(RW, 9, 0),     F(GW, 9, 0), F(BW, 9, 0),     F(RX, 7, 0),
                                 Rev(RW, 11, 10), F(GX, 7, 0), Rev(GW, 11, 10), F(BX, 7, 0),
                                 Rev(BW, 11, 10), kEnd};
constexpr Segment kLayout14[] = {F(RW, 9, 0),     F(GW, 9, 0), F(BW, 9, 0),     F(RX, 3, 0),
                                 Rev(RW, 15, 10), F(GX, 3, 0), Rev(GW, 15, 10), F(BX, 3, 0),
                                 Rev(BW, 15, 10), kEnd};

constexpr const Segment* kLayouts[14] = {kLayout1,  kLayout2,  kLayout3,  kLayout4, kLayout5,
                                         kLayout6,  kLayout7,  kLayout8,  kLayout9, kLayout10,
                                         kLayout11, kLayout12, kLayout13, kLayout14};

// The 32 two-region shapes: bit i is the region of texel i.
constexpr uint16_t kPartitions[32] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80,
    0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310,
    0x3100, 0x8CCE, 0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C};

// The anchor texel of region 1 per shape (region 0's is texel 0).
constexpr uint8_t kAnchorSecond[32] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                       15, 15, 15, 15, 15, 15, 2,  8,  2,  2,  8,
                                       8,  15, 2,  8,  2,  2,  8,  8,  2,  2};

// Interpolation weights out of 64 for 3-bit and 4-bit indices.
constexpr int32_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr int32_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

}  // namespace vellomir::bc6h
