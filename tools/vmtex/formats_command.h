// `vmtex formats`: every pixel format the toolkit knows, with its names and what can be done
// with it: stored in a DDS file, stored in a PNG file, decoded, encoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vellomir::vmtex {

// How a PNG file holds a format's pixels.
enum class PngStorage {
  None,     // the toolkit cannot decode the format
  Exact,    // unsigned integers of at most 16 bits: the PNG holds the very values
  Decoded,  // the decoded pixels, moved into 8 or 16 bits (blocks, floats, signed, YUV)
};

struct FormatAbilities {
  uint32_t format = 0;
  bool deviceTable = true;  // a row of the device's table, not only of the file formats'
  std::vector<std::string> names;
  bool dds = false;  // the DDS writer stores it
  PngStorage png = PngStorage::None;
  bool decodes = false;  // a codec turns its pixels into colours
  bool encodes = false;  // a codec turns colours into its pixels
};

// Every format of the device's table, then of the file formats' table, each tried for real: a
// 4x4 image is encoded and decoded through its codec and sized by the DDS writer.
std::vector<FormatAbilities> ListFormats();

// Prints the list as a table, or as a JSON array; returns the exit code (0).
int RunFormats(bool json);

}  // namespace vellomir::vmtex
