// What `vmtex convert` adds for DDS files with the extended header: one element of an array
// file taken as a file of its own, and why a texture cannot be written under the chosen header.
#pragma once

#include <cstdint>
#include <string>

#include "texture/dds_writer.h"
#include "texture_work.h"

namespace vellomir::vmtex {

// Element `element` of an array DDS file as a file of one element (every face and level, the
// extended header keeping its format, colour-space mark and alpha mode) in *out; false with the
// reason in *error (not a DDS file, no such element).
bool ExtractArrayElement(const FileBytes& file, uint32_t element, FileBytes* out,
                         std::string* error);

// Why the texture cannot be written as a DDS file with this header choice, or empty.
std::string DdsRefusalOf(const LoadedTexture& texture, DdsHeaderChoice header);

// "auto", "legacy" or "extended" into *out; false for any other word.
bool ParseDdsHeaderChoice(const std::string& word, DdsHeaderChoice* out);

}  // namespace vellomir::vmtex
