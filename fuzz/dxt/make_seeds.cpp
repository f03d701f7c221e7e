// Writes the seed corpus of the DXT round-trip fuzzer: for each of DXT1 to DXT5, blocks of every
// palette mode (four and three colours, eight and six alpha values), flat and two-colour blocks,
// transparent texels and alpha ramps. Each file is the format byte followed by the block.
//
// usage: make_dxt_seeds <output folder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bytes.h"
#include "support/seed_folder.h"

namespace {

using vellomir::test::Bytes;
using vellomir::test::SeedFolder;

// Colour half: end points c0, c1 and the 32-bit index word, little-endian.
Bytes Colour(uint16_t c0, uint16_t c1, uint32_t indices) {
  Bytes b;
  for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(c0 >> 8 * i));
  for (int i = 0; i < 2; ++i) b.push_back(static_cast<uint8_t>(c1 >> 8 * i));
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(indices >> 8 * i));
  return b;
}

// One seed: the format byte, then the alpha half (none for DXT1) and the colour half.
Bytes Seed(int format, const Bytes& alpha, const Bytes& colour) {
  Bytes file(1 + alpha.size() + colour.size());
  file[0] = static_cast<uint8_t>(format);
  std::copy(alpha.begin(), alpha.end(), file.begin() + 1);
  std::copy(colour.begin(), colour.end(), file.begin() + 1 + alpha.size());
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  SeedFolder seeds;
  if (!seeds.Open(argc, argv)) return 2;

  struct Half {
    const char* name;
    Bytes bytes;
  };
  const Half colours[] = {
      {"four", Colour(0xF81F, 0x07E0, 0xE4E4E4E4)},      // every index, four-colour mode
      {"three", Colour(0x001F, 0xFFE0, 0x1B1B1B1B)},     // every index, transparent black
      {"flat_end", Colour(0x7BEF, 0x7BEF, 0)},           // one colour, equal end points
      {"flat_mid", Colour(0xFFFF, 0x0841, 0xAAAAAAAA)},  // one interpolated colour
      {"two", Colour(0xA534, 0x18C3, 0x11441144)},       // end points only
      {"white_black", Colour(0xFFFF, 0x0000, 0xFAFA0505)},
  };
  const Half alphas[] = {
      {"ramp4", {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE}},  // explicit: alpha i/15
      {"eight", {0xFF, 0x00, 0x88, 0xC6, 0xFA, 0x05, 0x39, 0x77}},  // a0 > a1
      {"six", {0x00, 0xFF, 0x88, 0xC6, 0xFA, 0x05, 0x39, 0x77}},    // a0 <= a1, 0 and 1 fixed
      {"opaque", {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
      {"mid", {0xC0, 0x30, 0x49, 0x92, 0x24, 0xB6, 0x6D, 0xDB}},
  };
  for (int format = 0; format < 5; ++format) {
    for (const Half& colour : colours) {
      if (format == 0) {
        seeds.Save(std::string("dxt1_") + colour.name, Seed(0, {}, colour.bytes));
        continue;
      }
      for (const Half& alpha : alphas) {
        const std::string name =
            "dxt" + std::to_string(format + 1) + "_" + alpha.name + "_" + colour.name;
        seeds.Save(name, Seed(format, alpha.bytes, colour.bytes));
      }
    }
  }
  return seeds.ExitCode();
}
