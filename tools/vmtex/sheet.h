// The contact sheet: many picture files on one page, each as a card with every face, level and
// slice over a checkerboard (so that alpha shows) and a label with the file's name, size,
// format and level count. Cards are packed on shelves, tallest first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "texture/byte_sink.h"

namespace vellomir::vmtex {

struct SheetOptions {
  std::vector<std::string> inputs;  // files, or folders whose picture files are all taken
  std::string output;               // a .png file
  uint32_t tile = 256;              // level 0 is shown at most this many pixels wide and high
};

// The picture files of a folder (by extension: bmp, dib, dds, tga, ppm, pgm, pnm, png, jpg,
// jpeg; any case), sorted by name; false with the reason when the folder cannot be read.
bool PictureFilesIn(const std::string& folder, std::vector<std::string>* files, std::string* error);

// Runs the command: 0 when every file is on the sheet; 1 when a file could not be read (the
// others are still laid out; no sheet when none could) or the sheet could not be written.
int RunSheet(const SheetOptions& options);

}  // namespace vellomir::vmtex
