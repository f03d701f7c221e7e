// A picture file read for looking at: its decoded images (every face, level and slice) and
// ARGB copies of any of them, in the toolkit's own formats, without a device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "texture/loaded_image.h"
#include "texture_work.h"

namespace vellomir::vmtex {

class PictureFile {
 public:
  // Reads and decodes the whole file; false with the reason in *error.
  bool Open(const std::string& path, std::string* error);

  const std::string& path() const { return path_; }
  const ImageInfo& info() const { return info_; }
  uint32_t faces() const { return faces_; }
  uint32_t levels() const { return levels_; }
  // Face f, level l (null when the file has no such image).
  const LoadedImage* Image(uint32_t face, uint32_t level) const;
  // Size of level l of face 0: width, height and slices.
  void LevelSize(uint32_t level, uint32_t* width, uint32_t* height, uint32_t* depth) const;
  // "CUBE" / "VOLUME" / "" and the rest of a one-line description: "256x256 DXT5, 9 levels".
  std::string Summary() const;

 private:
  std::string path_;
  FileBytes file_;  // the images may point into it
  LoadedImage head_;
  ImageInfo info_{};
  uint32_t faces_ = 0, levels_ = 0;
};

// Slice `slice` of `image` as 0xAARRGGBB pixels, `width` x `height` (the image's own size for an
// exact copy, another size to resample with the triangle filter), rows tightly packed.
// D3D_OK, or the blitter's failure (E_FAIL for a format the toolkit cannot decode).
HRESULT DecodeSlice(const LoadedImage& image, uint32_t slice, uint32_t width, uint32_t height,
                    std::unique_ptr<uint32_t[]>* out);

// A file's name without its folders.
std::string BaseName(const std::string& path);

}  // namespace vellomir::vmtex
