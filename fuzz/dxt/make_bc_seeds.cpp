// Writes the seed corpus of the BC round-trip fuzzer: for every codec, channel blocks of both
// palettes (eight and six values, with -128 among signed end points), flat blocks, and BC6H
// blocks of every mode, reserved ones included. Each file is the codec byte followed by the
// block.
//
// usage: make_bc_seeds <output folder>
#include <algorithm>
#include <cstdint>
#include <string>

#include "support/bytes.h"
#include "support/seed_folder.h"

namespace {

using vellomir::test::Bytes;
using vellomir::test::SeedFolder;

// Codec bytes, in the fuzzer's order.
// 0-5: BC4U fast, normal, high, then BC4S likewise; 6-11: BC5 in the same order.
constexpr int kBc5First = 6;
constexpr int kBc6hU = 12;
constexpr int kBc6hS = 13;

Bytes Channel(uint8_t e0, uint8_t e1, uint64_t indices) {
  Bytes b = {e0, e1};
  for (int k = 0; k < 6; ++k) b.push_back(static_cast<uint8_t>(indices >> (8 * k)));
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  SeedFolder seeds;
  if (!seeds.Open(argc, argv)) return 2;

  struct Named {
    const char* name;
    Bytes bytes;
  };
  const Named channels[] = {
      {"eight", Channel(0xF0, 0x10, 0xFAC688FAC688ull)},  // every index
      {"six", Channel(0x10, 0xF0, 0xFAC688FAC688ull)},    // with both extremes
      {"flat", Channel(0x5A, 0x5A, 0)},
      {"minus128", Channel(0x80, 0x81, 0x249249249249ull)},
      {"extremes", Channel(0x00, 0xFF, 0xFFFFFFC00000ull)},
  };
  for (int codec = 0; codec < 12; ++codec) {
    for (const Named& c : channels) {
      const bool twoChannels = codec >= kBc5First;
      Bytes file(1 + c.bytes.size() * (twoChannels ? 2 : 1));
      file[0] = static_cast<uint8_t>(codec);
      std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + 1);
      if (twoChannels) std::copy(c.bytes.rbegin(), c.bytes.rend(), file.begin() + 9);
      seeds.Save("bc" + std::to_string(codec < kBc5First ? 4 : 5) + "_" +
                     std::to_string(codec % 6) + "_" + c.name,
                 file);
    }
  }

  // BC6H: each mode value in the low bits (2-bit modes 0 and 1, the 5-bit ones, reserved
  // ones), the rest a fixed mixed pattern.
  const uint8_t modes[] = {0x00, 0x01, 0x02, 0x06, 0x0A, 0x0E, 0x12, 0x16, 0x1A,
                           0x1E, 0x03, 0x07, 0x0B, 0x0F, 0x13, 0x17, 0x1B, 0x1F};
  for (int codec : {kBc6hU, kBc6hS}) {
    for (uint8_t mode : modes) {
      Bytes file;
      file.push_back(static_cast<uint8_t>(codec));
      for (int k = 0; k < 16; ++k) file.push_back(static_cast<uint8_t>(0x5C ^ (k * 29)));
      file[1] = static_cast<uint8_t>((file[1] & 0xE0) | mode);
      seeds.Save(std::string(codec == kBc6hU ? "bc6hu_" : "bc6hs_") + std::to_string(mode), file);
    }
  }
  return seeds.ExitCode();
}
