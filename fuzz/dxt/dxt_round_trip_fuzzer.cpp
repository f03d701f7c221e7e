// Decodes one DXT block, encodes the decoded texels again with the block encoder of the same
// format and decodes the result, then checks what the encoder guarantees for such texels.
//
// Input: byte 0 picks the format (DXT1 + byte 0 mod 5), the next 8 (DXT1) or 16 bytes are the
// block. Shorter inputs are ignored.
//
// No per-texel error bound below the trivial one holds for every block, so none is asserted.
// The encoder dithers every quantisation by error diffusion inside the block and chooses end
// points and indices in a space where red and blue weigh 0.30 and 0.10 against green, so it
// trades red and blue accuracy for green and pushes a texel's error onto its neighbours. Decoded
// texels can also leave the single line the encoder fits: a three-colour palette adds
// transparent black, and DXT2/DXT4 divide by alpha. Sampled blocks come back with errors up to
// the full range (1.0) in red or blue, up to 12-23 5:6:5 steps outside the original block's
// channel range, and repeated rounds are not even a fixed point (they settle into cycles of up
// to five blocks after as many as 43 rounds). What does hold, and is checked:
//
//  - every decoded channel is finite and within [0, 1] (end points are clamped to 5:6:5, the
//    palettes interpolate between them, alpha levels are k/15 or interpolate bytes);
//  - DXT2 and DXT3 alpha comes back bit for bit: a decoded alpha is k x (1/15), which the
//    encoder rounds back to k with a residual of exactly 0, so no error is ever diffused;
//  - DXT1 transparency comes back exactly: the encoder gives index 3 of a three-colour block to
//    precisely the texels with alpha below 0.5, and a decoded alpha is 0 or 1;
//  - the colour half of DXT2-DXT5 is never stored as a three-colour block (first end point not
//    below the second, and equal end points with every index 0);
//  - opaque texels that all equal one of the block's two 5:6:5 end points come back exactly:
//    such colours quantise to themselves (no error to diffuse), the box of the colours has the
//    two end points as opposite corners, every texel sits at a ramp end so the refinement sees a
//    residual of 0, and each texel then picks the end point it equals;
//  - a flat opaque block comes back within one 5:6:5 step per channel: its quantised colours are
//    the two grid neighbours of the flat colour (diffusion keeps the running value within one
//    step), so both end points and every palette entry between them lie within one step.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dxt/dxt_block.h"

namespace {

using vellomir::FloatColor;

struct Codec {
  const char* name;
  size_t blockBytes;
  HRESULT (*decode)(FloatColor*, const uint8_t*);
  HRESULT (*encode)(uint8_t*, const FloatColor*);
  bool explicitAlpha;  // DXT2, DXT3: 4-bit alpha per texel
  bool premultiplied;  // DXT2, DXT4
};

constexpr Codec kCodecs[] = {
    {"DXT1", 8, vellomir::DecodeDxt1Block, vellomir::EncodeDxt1Block, false, false},
    {"DXT2", 16, vellomir::DecodeDxt2Block, vellomir::EncodeDxt2Block, true, true},
    {"DXT3", 16, vellomir::DecodeDxt3Block, vellomir::EncodeDxt3Block, true, false},
    {"DXT4", 16, vellomir::DecodeDxt4Block, vellomir::EncodeDxt4Block, false, true},
    {"DXT5", 16, vellomir::DecodeDxt5Block, vellomir::EncodeDxt5Block, false, false},
};

[[noreturn]] void Fail(const Codec& codec, const uint8_t* block, const uint8_t* again,
                       const char* what) {
  std::fprintf(stderr, "%s round trip: %s\n  block   ", codec.name, what);
  for (size_t i = 0; i < codec.blockBytes; ++i) std::fprintf(stderr, "%02x", block[i]);
  std::fprintf(stderr, "\n  encoded ");
  for (size_t i = 0; i < codec.blockBytes; ++i) std::fprintf(stderr, "%02x", again[i]);
  std::fprintf(stderr, "\n");
  std::abort();
}

bool InUnitRange(float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; }

bool SameRgb(const FloatColor& a, const FloatColor& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Codec& codec = kCodecs[data[0] % 5];
  if (size < 1 + codec.blockBytes) return 0;
  uint8_t block[16] = {};
  std::memcpy(block, data + 1, codec.blockBytes);
  const size_t colourAt = codec.blockBytes - 8;  // the colour half is the last 8 bytes

  FloatColor first[16], second[16];
  uint8_t again[16] = {};
  codec.decode(first, block);
  codec.encode(again, first);
  codec.decode(second, again);

  for (const FloatColor& c : second)
    if (!InUnitRange(c.r) || !InUnitRange(c.g) || !InUnitRange(c.b) || !InUnitRange(c.a))
      Fail(codec, block, again, "a channel outside [0, 1]");

  if (codec.explicitAlpha && std::memcmp(block, again, 8) != 0)
    Fail(codec, block, again, "explicit alpha changed");

  if (codec.blockBytes == 8) {
    for (int i = 0; i < 16; ++i)
      if ((first[i].a == 0.0f) != (second[i].a == 0.0f))
        Fail(codec, block, again, "transparency changed");
  } else {
    const uint16_t c0 = Read16(again + 8), c1 = Read16(again + 10);
    uint32_t indices = 0;
    std::memcpy(&indices, again + 12, 4);
    if (c0 < c1 || (c0 == c1 && indices != 0))
      Fail(codec, block, again, "colour half stored as a three-colour block");
  }

  // The checks on colour values: opaque texels only (a transparent DXT1 texel is black to the
  // encoder), and not the premultiplied formats, whose colours are divided by alpha.
  if (codec.premultiplied) return 0;
  bool opaque = true, flat = true, endPointsOnly = true;
  const FloatColor p0 = vellomir::Rgb565ToFloat(Read16(block + colourAt));
  const FloatColor p1 = vellomir::Rgb565ToFloat(Read16(block + colourAt + 2));
  for (const FloatColor& c : first) {
    opaque = opaque && (codec.blockBytes == 16 || c.a == 1.0f);
    flat = flat && SameRgb(c, first[0]);
    endPointsOnly = endPointsOnly && (SameRgb(c, p0) || SameRgb(c, p1));
  }
  if (!opaque) return 0;
  if (endPointsOnly)
    for (int i = 0; i < 16; ++i)
      if (!SameRgb(first[i], second[i])) Fail(codec, block, again, "end-point colours changed");
  if (flat) {
    // One step of 5, 6 and 5 bits, with room for the float rounding of k x (1/31).
    constexpr float kSlack = 1e-6f;
    for (int i = 0; i < 16; ++i)
      if (std::fabs(first[i].r - second[i].r) > 1.0f / 31 + kSlack ||
          std::fabs(first[i].g - second[i].g) > 1.0f / 63 + kSlack ||
          std::fabs(first[i].b - second[i].b) > 1.0f / 31 + kSlack)
        Fail(codec, block, again, "flat colour moved by more than one step");
  }
  return 0;
}
