// In-memory PNG and JPEG files for the adapter tests; they live in the shared test support.
#pragma once

#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "support/png_jpeg_files.h"
