// `vmtex diff A B`: how far two pictures or textures are apart, per face, level and channel,
// as PSNR, RMSE and largest error, with an exit code for quality gates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "texture/loaded_image.h"

namespace vellomir::vmtex {

struct DiffOptions {
  std::string a, b;
  bool json = false;
  // The largest RGB RMSE over every compared level that still passes; negative: no gate.
  double maxRmse = -1;
};

// Error figures of one channel (or of several channels pooled). Errors are in steps of 1/255
// when the comparison is in 8 bits, in units of full scale (1.0) when it is in floating point.
struct ErrorFigures {
  double sumSquares = 0;
  double largest = 0;
  uint64_t samples = 0;

  void Add(const ErrorFigures& other);
  double Rmse() const;
  // Infinite when the two sides are identical.
  double Psnr(double peak) const;
};

// One face and level of both files.
struct LevelDiff {
  uint32_t face = 0, level = 0;
  uint32_t width = 0, height = 0, depth = 1;
  ErrorFigures channel[4];  // R, G, B, A
  ErrorFigures Rgb() const;
};

struct DiffResult {
  // True when either side has a channel wider than 8 bits or stores floats: then the rows are
  // compared as decoded floats, otherwise quantized to 8 bits per channel.
  bool floatingPoint = false;
  std::vector<LevelDiff> levels;
  std::vector<std::string> notes;  // faces or levels only one side has
  ErrorFigures rgb;                // R, G and B over every compared level
  double Peak() const { return floatingPoint ? 1.0 : 255.0; }
};

// Compares two decoded files (image combs as ReadImageFile makes them): every face and level
// both have. False with the reason in *error when level 0 differs in size or a format has no
// decoder.
bool CompareImages(const LoadedImage& a, const LoadedImage& b, DiffResult* out, std::string* error);

// Runs the command: 0 when the files compare within the gate, 1 when a file cannot be read or
// compared or the gate is exceeded.
int RunDiff(const DiffOptions& options);

}  // namespace vellomir::vmtex
