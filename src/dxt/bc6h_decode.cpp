// BC6H decoding: the mode table, the bit layouts of the end points, the partition shapes and
// the integer arithmetic that turns end points and indices into half floats.
#include <cstring>

#include "base/half_float.h"
#include "dxt/bc6h_block.h"
#include "dxt/bc6h_tables.h"

namespace vellomir {

namespace {

using namespace bc6h;

// Reads the block's bits from the lowest upwards.
class BitReader {
 public:
  explicit BitReader(const uint8_t* block) {
    for (int k = 7; k >= 0; --k) low_ = (low_ << 8) | block[k];
    for (int k = 15; k >= 8; --k) high_ = (high_ << 8) | block[k];
  }
  uint32_t Read(uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) value |= Bit() << i;
    return value;
  }
  uint32_t Bit() {
    const uint32_t at = position_++;
    return static_cast<uint32_t>((at < 64 ? low_ >> at : high_ >> (at - 64)) & 1);
  }
  void Seek(uint32_t position) { position_ = position; }

 private:
  uint64_t low_ = 0;
  uint64_t high_ = 0;
  uint32_t position_ = 0;
};

inline int32_t SignExtend(uint32_t value, uint32_t bits) {
  const uint32_t sign = 1u << (bits - 1);
  const uint32_t masked = value & ((sign << 1) - 1);
  return static_cast<int32_t>(masked ^ sign) - static_cast<int32_t>(sign);
}

// An end point of `bits` bits to 16 bits (unsigned) or 16 bits with sign (signed), spreading
// the quantised range evenly and keeping the ends on 0 and the largest value.
int32_t Unquantize(int32_t v, uint32_t bits, bool isSigned) {
  if (!isSigned) {
    if (bits >= 15) return v;
    if (v == 0) return 0;
    if (v == (1 << bits) - 1) return 0xFFFF;
    return ((v << 16) + 0x8000) >> bits;
  }
  if (bits >= 16) return v;
  const bool negative = v < 0;
  int32_t m = negative ? -v : v;
  int32_t u;
  if (m == 0)
    u = 0;
  else if (m >= (1 << (bits - 1)) - 1)
    u = 0x7FFF;
  else
    u = ((m << 15) + 0x4000) >> (bits - 1);
  return negative ? -u : u;
}

// An interpolated 16-bit value to the bits of a half float: 31/64 of it unsigned (at most
// 0x7BFF, the largest finite half); signed, 31/32 of its magnitude with the sign bit.
uint16_t FinishUnquantize(int32_t v, bool isSigned) {
  if (!isSigned) return static_cast<uint16_t>((v * 31) >> 6);
  if (v < 0) return static_cast<uint16_t>(0x8000 | (((-v) * 31) >> 5));
  return static_cast<uint16_t>((v * 31) >> 5);
}

}  // namespace

void DecodeBc6hBlockHalves(uint16_t out[48], const uint8_t* block, bool isSigned) {
  const int mode = FindMode(block[0]);
  if (mode < 0) {
    std::memset(out, 0, 48 * sizeof(uint16_t));  // reserved mode
    return;
  }
  const ModeInfo& info = kModes[mode];
  BitReader reader(block);
  reader.Seek(info.modeBits);
  uint32_t field[kFieldCount] = {};
  for (const Segment* s = kLayouts[mode]; s->count != 0; ++s) {
    for (uint32_t i = 0; i < s->count; ++i) {
      const uint32_t bit = s->reversed ? s->first - i : s->first + i;
      field[s->field] |= reader.Bit() << bit;
    }
  }
  const uint32_t regions = info.regions;
  const uint32_t endpoints = 2 * regions;
  const uint32_t epb = info.endpointBits;
  // endpoint[e][c]: e = 0 (w), 1 (x), 2 (y), 3 (z); c = red, green, blue.
  int32_t endpoint[4][3];
  for (uint32_t c = 0; c < 3; ++c) {
    const uint32_t w = field[FieldOf(0, c)];
    endpoint[0][c] = isSigned ? SignExtend(w, epb) : static_cast<int32_t>(w);
    for (uint32_t e = 1; e < endpoints; ++e) {
      const uint32_t raw = field[FieldOf(e, c)];
      if (info.transformed) {
        const int32_t delta = SignExtend(raw, info.deltaBits[c]);
        const uint32_t sum = (w + static_cast<uint32_t>(delta)) & ((1u << epb) - 1);
        endpoint[e][c] = isSigned ? SignExtend(sum, epb) : static_cast<int32_t>(sum);
      } else {
        endpoint[e][c] = isSigned ? SignExtend(raw, epb) : static_cast<int32_t>(raw);
      }
    }
  }
  for (uint32_t e = 0; e < endpoints; ++e)
    for (uint32_t c = 0; c < 3; ++c) endpoint[e][c] = Unquantize(endpoint[e][c], epb, isSigned);

  // Indices: 3 bits per texel with two regions (from bit 82), 4 with one (from bit 65); each
  // region's anchor texel stores one bit less (its top bit is 0).
  const uint32_t shape = regions == 2 ? field[kPartition] : 0;
  const uint32_t indexBits = regions == 2 ? 3 : 4;
  const uint32_t anchor1 = regions == 2 ? kAnchorSecond[shape] : 0;
  reader.Seek(regions == 2 ? 82 : 65);
  const int32_t* weights = regions == 2 ? kWeights3 : kWeights4;
  for (uint32_t i = 0; i < 16; ++i) {
    const bool anchor = i == 0 || (regions == 2 && i == anchor1);
    const uint32_t index = reader.Read(anchor ? indexBits - 1 : indexBits);
    const uint32_t region = regions == 2 ? (kPartitions[shape] >> i) & 1 : 0;
    const int32_t weight = weights[index];
    for (uint32_t c = 0; c < 3; ++c) {
      const int32_t a = endpoint[2 * region][c], b = endpoint[2 * region + 1][c];
      const int32_t v = (a * (64 - weight) + b * weight + 32) >> 6;
      out[3 * i + c] = FinishUnquantize(v, isSigned);
    }
  }
}

namespace {

HRESULT DecodeFloats(FloatColor out[16], const uint8_t* block, bool isSigned) {
  uint16_t halves[48];
  DecodeBc6hBlockHalves(halves, block, isSigned);
  for (int i = 0; i < 16; ++i)
    out[i] = {HalfToFloat(halves[3 * i]), HalfToFloat(halves[3 * i + 1]),
              HalfToFloat(halves[3 * i + 2]), 1.0f};
  return D3D_OK;
}

}  // namespace

HRESULT DecodeBc6hUBlock(FloatColor out[16], const uint8_t* block) {
  return DecodeFloats(out, block, false);
}
HRESULT DecodeBc6hSBlock(FloatColor out[16], const uint8_t* block) {
  return DecodeFloats(out, block, true);
}

}  // namespace vellomir
