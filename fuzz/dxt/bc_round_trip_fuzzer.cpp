// Decodes one BC4, BC5 or BC6H block, encodes the decoded texels again with the toolkit's
// encoder of that format and decodes the result, then checks what the encoders guarantee.
//
// Input: byte 0 picks the codec (see kCodecs, byte 0 mod their count), the next 8 (BC4) or 16
// bytes are the block. Shorter inputs are ignored.
//
// BC4 and BC5, per channel: the decoded values lie in [bottom, top] of the range, and between
// their minimum m and maximum M. Every effort scores, among others, the eight-value palette
// from floor(m) to ceil(M) (in end-point steps), whose entries are (ceil(M) - floor(m)) / 7
// apart, with each texel on its nearest entry; it keeps the candidate of least total squared
// error. The encoder reads the values to 1/16 of a step (an error of at most 1/32 each), so
// the sum over the block of squared errors in steps is at most 16 ((M - m + 2) / 14 + 1/32)^2.
//
// BC6H: the decoded halves are finite and, unsigned, not negative. The encoder scores, among
// others, the block's bounding box corners quantised to the nearest 10-bit codes, every texel
// on its nearest palette entry; each texel lies in the box and the palette runs from corner
// to corner, so the summed squared error in half units is at most 16 times the squared box
// diagonal grown by two code steps per channel (31 half units unsigned, 62 signed). A flat
// block is at most half a code step off in each channel, for the whole block at most
// 16 x 3 (step / 2 + 1)^2.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dxt/bc45_block.h"
#include "dxt/bc6h_block.h"

namespace {

using vellomir::FloatColor;

enum Kind { Bc4, Bc5, Bc6h };

struct Codec {
  const char* name;
  Kind kind;
  bool isSigned;
  HRESULT (*decode)(FloatColor*, const uint8_t*);
  HRESULT (*encode)(uint8_t*, const FloatColor*);
};

using namespace vellomir;
constexpr Codec kCodecs[] = {
    {"BC4U fast", Bc4, false, DecodeBc4UBlock, EncodeBc4UBlockFast},
    {"BC4U", Bc4, false, DecodeBc4UBlock, EncodeBc4UBlock},
    {"BC4U high", Bc4, false, DecodeBc4UBlock, EncodeBc4UBlockHigh},
    {"BC4S fast", Bc4, true, DecodeBc4SBlock, EncodeBc4SBlockFast},
    {"BC4S", Bc4, true, DecodeBc4SBlock, EncodeBc4SBlock},
    {"BC4S high", Bc4, true, DecodeBc4SBlock, EncodeBc4SBlockHigh},
    {"BC5U fast", Bc5, false, DecodeBc5UBlock, EncodeBc5UBlockFast},
    {"BC5U", Bc5, false, DecodeBc5UBlock, EncodeBc5UBlock},
    {"BC5U high", Bc5, false, DecodeBc5UBlock, EncodeBc5UBlockHigh},
    {"BC5S fast", Bc5, true, DecodeBc5SBlock, EncodeBc5SBlockFast},
    {"BC5S", Bc5, true, DecodeBc5SBlock, EncodeBc5SBlock},
    {"BC5S high", Bc5, true, DecodeBc5SBlock, EncodeBc5SBlockHigh},
    {"BC6HU", Bc6h, false, DecodeBc6hUBlock, EncodeBc6hUBlock},
    {"BC6HS", Bc6h, true, DecodeBc6hSBlock, EncodeBc6hSBlock},
};
constexpr size_t kCodecCount = sizeof kCodecs / sizeof kCodecs[0];

[[noreturn]] void Fail(const Codec& codec, const uint8_t* block, const uint8_t* again, size_t bytes,
                       const char* what) {
  std::fprintf(stderr, "%s round trip: %s\n  block   ", codec.name, what);
  for (size_t i = 0; i < bytes; ++i) std::fprintf(stderr, "%02x", block[i]);
  std::fprintf(stderr, "\n  encoded ");
  for (size_t i = 0; i < bytes; ++i) std::fprintf(stderr, "%02x", again[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

float Channel(const FloatColor& c, int channel) {
  return channel == 0 ? c.r : (channel == 1 ? c.g : c.b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Codec& codec = kCodecs[data[0] % kCodecCount];
  const size_t bytes = codec.kind == Bc4 ? 8 : 16;
  if (size < 1 + bytes) return 0;
  uint8_t block[16] = {};
  std::memcpy(block, data + 1, bytes);

  FloatColor first[16], second[16];
  uint8_t again[16] = {};
  codec.decode(first, block);
  codec.encode(again, first);
  codec.decode(second, again);

  if (codec.kind != Bc6h) {
    const double scale = codec.isSigned ? 127.0 : 255.0;  // values to end-point steps
    const float bottom = codec.isSigned ? -1.0f : 0.0f;
    for (int channel = 0; channel < (codec.kind == Bc5 ? 2 : 1); ++channel) {
      double m = 1e9, top = -1e9, sum = 0;
      for (int i = 0; i < 16; ++i) {
        const float v = Channel(second[i], channel);
        if (!(v >= bottom && v <= 1.0f)) Fail(codec, block, again, bytes, "outside the range");
        const double f = Channel(first[i], channel) * scale;
        m = f < m ? f : m;
        top = f > top ? f : top;
        const double d = (static_cast<double>(v) - Channel(first[i], channel)) * scale;
        sum += d * d;
      }
      const double each = (top - m + 2.0) / 14.0 + 1.0 / 32.0;
      if (sum > 16.0 * each * each * (1.0 + 1e-9) + 1e-9)
        Fail(codec, block, again, bytes, "error beyond the eight-value bound");
    }
    return 0;
  }

  // BC6H, in half units (the decoded floats are halves exactly).
  uint16_t h1[48], h2[48];
  DecodeBc6hBlockHalves(h1, block, codec.isSigned);
  DecodeBc6hBlockHalves(h2, again, codec.isSigned);
  const auto value = [](uint16_t h) { return (h & 0x8000) ? -(h & 0x7FFF) : int{h}; };
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) {
      const float v = Channel(second[i], c);
      if (!std::isfinite(v) || (!codec.isSigned && v < 0.0f))
        Fail(codec, block, again, bytes, "not a finite value of the range");
    }
  const double step = codec.isSigned ? 62.0 : 31.0;
  double box = 0, sum = 0;
  bool flat = true;
  for (int c = 0; c < 3; ++c) {
    int low = value(h1[c]), high = low;
    for (int i = 0; i < 16; ++i) {
      const int a = value(h1[3 * i + c]);
      low = a < low ? a : low;
      high = a > high ? a : high;
      const double d = value(h2[3 * i + c]) - a;
      sum += d * d;
    }
    flat = flat && low == high;
    const double side = high - low + 2.0 * step;
    box += side * side;
  }
  if (sum > 16.0 * box) Fail(codec, block, again, bytes, "error beyond the box bound");
  const double half = step / 2.0 + 1.0;
  if (flat && sum > 16.0 * 3.0 * half * half)
    Fail(codec, block, again, bytes, "flat block moved by more than half a step");
  return 0;
}
