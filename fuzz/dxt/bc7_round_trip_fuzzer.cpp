// Decodes one BC7 block, encodes the decoded texels with each encoder profile and decodes the
// result, then checks what the decoder and the encoders guarantee.
//
// Input: the first 16 bytes are the block; shorter inputs are ignored.
//
// Checked:
//  - the byte and colour decoders agree: each colour channel is its byte times 1/255, in
//    [0, 1];
//  - a block with no mode bit in its first byte decodes to transparent black;
//  - the squared RGBA error (8-bit steps) of every profile is at most that of the texels' flat
//    rounded mean: the encoders start from that block (mode 5 stores any colour exactly) and
//    keep a candidate only when its decoded error is lower. An error above it means the bits
//    written differ from the candidate scored;
//  - a flat block comes back exactly (the bound is then 0);
//  - normal and high are never worse than fast: they fit every partition fast fits with fast's
//    passes as well and keep the better, over a superset of fast's modes and partitions.
// No tighter bound holds for every block: texels of a three-subset block with unrelated end
// points can be far from anything the fast profile's modes reach.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dxt/bc7_block.h"

namespace {

using vellomir::FloatColor;

[[noreturn]] void Fail(const uint8_t* block, const char* what, uint32_t a, uint32_t b) {
  std::fprintf(stderr, "BC7 round trip: %s (%u, %u)\n  block ", what, a, b);
  for (int i = 0; i < 16; ++i) std::fprintf(stderr, "%02x", block[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

uint32_t SquaredError(const uint8_t* a, const uint8_t* b) {
  uint32_t sum = 0;
  for (int k = 0; k < 64; ++k) sum += static_cast<uint32_t>((a[k] - b[k]) * (a[k] - b[k]));
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  uint8_t block[16];
  std::memcpy(block, data, 16);

  uint8_t texels[64];
  vellomir::DecodeBc7BlockBytes(texels, block);
  FloatColor colours[16];
  vellomir::DecodeBc7Block(colours, block);
  for (int i = 0; i < 16; ++i) {
    const float c[4] = {colours[i].r, colours[i].g, colours[i].b, colours[i].a};
    for (int ch = 0; ch < 4; ++ch) {
      if (!(c[ch] >= 0.0f && c[ch] <= 1.0f)) Fail(block, "colour outside [0, 1]", i, ch);
      if (static_cast<int>(c[ch] * 255.0f + 0.5f) != texels[4 * i + ch])
        Fail(block, "colour and byte decoders disagree", i, ch);
    }
  }
  if (block[0] == 0)
    for (int k = 0; k < 64; ++k)
      if (texels[k] != 0) Fail(block, "a block without a mode is not transparent black", k, 0);

  uint32_t meanError = 0;
  for (int ch = 0; ch < 4; ++ch) {
    int sum = 8;
    for (int i = 0; i < 16; ++i) sum += texels[4 * i + ch];
    const int mean = sum >> 4;
    for (int i = 0; i < 16; ++i)
      meanError += static_cast<uint32_t>((texels[4 * i + ch] - mean) * (texels[4 * i + ch] - mean));
  }

  HRESULT(*const encoders[3])
  (uint8_t*, const FloatColor*) = {vellomir::EncodeBc7BlockFast, vellomir::EncodeBc7BlockNormal,
                                   vellomir::EncodeBc7BlockHigh};
  uint32_t errors[3];
  for (int p = 0; p < 3; ++p) {
    uint8_t again[16], back[64];
    encoders[p](again, colours);
    vellomir::DecodeBc7BlockBytes(back, again);
    errors[p] = SquaredError(back, texels);
    if (errors[p] > meanError) Fail(block, "worse than the flat mean", errors[p], meanError);
  }
  if (errors[1] > errors[0]) Fail(block, "normal worse than fast", errors[1], errors[0]);
  if (errors[2] > errors[0]) Fail(block, "high worse than fast", errors[2], errors[0]);
  return 0;
}
