// What the searching encoders share: the block as 8-bit integers, the 8-bit values that the
// decoder gives for each pair of end points, and the colour fit that the normal and high
// encoders refine. Internal to the DXT library.
#pragma once

#include <cstdint>

#include "base/float_color.h"

namespace vellomir::dxt {

// 8-bit values of decoded end points and palette entries, per channel width (5 or 6 bits).
// third[a * size + b] is the entry one third of the way from end point a to b, half[] the
// midpoint with a as the first stored end point; both exactly as the decoder computes them.
struct ChannelTable {
  uint8_t expand[64];
  uint8_t third[64 * 64];
  uint8_t half[64 * 64];
  // For a flat block: per 8-bit value, the end point pair whose one-third entry (or midpoint)
  // comes closest, and the nearest single end point.
  uint8_t bestThird[256][2];
  uint8_t bestHalf[256][2];
  uint8_t bestEnd[256];
  uint32_t size;  // 32 or 64
};

struct QualityTables {
  ChannelTable five;  // red and blue
  ChannelTable six;   // green
};

// Filled once, on first use, from any thread.
const QualityTables& GetQualityTables();

inline const ChannelTable& TableOf(const QualityTables& t, int c) {
  return c == 1 ? t.six : t.five;
}
// Channel c (0 red, 1 green, 2 blue) of a 5:6:5 value, and three channels packed as one.
inline uint32_t Field(uint32_t v, int c) {
  return c == 0 ? (v >> 11) & 31 : c == 1 ? (v >> 5) & 63 : v & 31;
}
inline uint32_t Pack(const uint32_t q[3]) { return (q[0] << 11) | (q[1] << 5) | q[2]; }

// The sixteen pixels rounded to 8 bits; `active` marks those that take a colour (a DXT1 pixel
// of alpha below one half takes the transparent index instead).
struct Block8 {
  int32_t rgb[16][3];
  alignas(16) float plane[3][16];  // the same colours, channel by channel (exact in floats)
  int32_t alpha[16];
  alignas(16) int32_t activeLane[16];  // -1 where pixel i takes a colour, else 0
  uint32_t active;                     // bit i: pixel i takes a colour
  int32_t count;                       // active pixels
};

void LoadBlock8(Block8* block, const FloatColor pixels[16], bool transparentAllowed);

// A colour block under construction: end points as 5:6:5 (not yet in stored order) and each
// pixel's palette entry (0 = c0, 1 = c1, 2 = one third from c0 or the midpoint, 3 = two thirds
// from c0 or transparent), with its total squared error.
struct ColorFit {
  uint32_t c0 = 0, c1 = 0;
  alignas(16) int32_t index[16] = {};
  int64_t error = INT64_MAX;
};

// Palette and nearest entries of `fit`'s end points (three = three-colour mode); returns the
// error and fills fit->index and fit->error.
int64_t AssignIndices(const Block8& block, bool three, ColorFit* fit);

// From fit->index: the least-squares end points, each channel rounded to the pair of
// neighbouring 5- or 6-bit values that fits those indices best (`reach` more steps either way
// are tried too), then the indices assigned anew; repeated while the error falls, at most
// `rounds` times. Keeps the better of what it had and what it finds.
void RefineColorFit(const Block8& block, bool three, int rounds, int reach, ColorFit* fit);

// Moves one channel of one or both end points a step (each alone, both together, apart or
// closer), choosing the indices anew each time, and keeps every move that lowers the error;
// up to `passes` rounds over the three channels.
// This finds the ramps that overshoot the colours, which refinement with fixed indices cannot.
void PolishColorFit(const Block8& block, bool three, int passes, ColorFit* fit);

// The principal axis of the active colours (not normalised; all zero for a flat block).
void PrincipalAxis(const Block8& block, float axis[3]);

// Every split of the active colours, ordered along `axis`, into the ramp's clusters; the split
// whose least-squares end points leave the least error becomes fit->index (fit->error is then
// not yet known: refine the fit).
void ClusterFitIndices(const Block8& block, bool three, const float axis[3], ColorFit* fit);

}  // namespace vellomir::dxt
