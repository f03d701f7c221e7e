/*
 * Opens a picture file for viewing by reading all of its bytes and decoding them into a linked set
 * of LoadedImages. Faces are chained through nextFace from the head and levels through nextLevel,
 * and the face and level counts are taken from those chains. DecodeSlice turns one slice of any
 * image into tightly packed ARGB through the blitter, resampling when the requested size differs.
 */
#include "picture_file.h"

#include <cstdio>

#include "base/allocation.h"
#include "base/checked_size.h"
#include "blit/blit.h"
#include "names.h"

namespace vellomir::vmtex {

bool PictureFile::Open(const std::string& path, std::string* error) {
  path_ = path;
  // The bytes stay in file_ for as long as the object lives, because the decoded images may point
  // into them.
  if (!ReadWholeFile(path, &file_, error)) return false;
  const HRESULT hr = ReadImageFile(&head_, file_.data.get(), file_.size, &info_);
  if (FAILED(hr)) {
    *error = "not a readable image: " + ResultText(hr);
    return false;
  }
  // Counts the faces along head_'s face chain and the levels along head_'s level chain; both
  // counts are only ever read from head_.
  for (const LoadedImage* f = &head_; f; f = f->nextFace) ++faces_;
  for (const LoadedImage* l = &head_; l; l = l->nextLevel) ++levels_;
  return true;
}

const LoadedImage* PictureFile::Image(uint32_t face, uint32_t level) const {
  const LoadedImage* image = &head_;
  // Steps along the face chain first and then down that face's level chain; either walk stops at
  // null, so an index past the end returns null.
  for (uint32_t f = 0; image && f < face; ++f) image = image->nextFace;
  for (uint32_t l = 0; image && l < level; ++l) image = image->nextLevel;
  return image;
}

void PictureFile::LevelSize(uint32_t level, uint32_t* width, uint32_t* height,
                            uint32_t* depth) const {
  // A level that is missing reports 0 x 0 x 0 instead of failing.
  const LoadedImage* image = Image(0, level);
  *width = image ? image->region.Right - image->region.Left : 0;
  *height = image ? image->region.Bottom - image->region.Top : 0;
  *depth = image ? image->region.Back - image->region.Front : 0;
}

std::string PictureFile::Summary() const {
  uint32_t w, h, d;
  LevelSize(0, &w, &h, &d);
  char size[48];
  // The depth appears only when there is more than one slice: "64x64x16" for a volume, "256x256"
  // otherwise.
  if (d > 1)
    std::snprintf(size, sizeof size, "%ux%ux%u", w, h, d);
  else
    std::snprintf(size, sizeof size, "%ux%u", w, h);
  char levels[24];
  std::snprintf(levels, sizeof levels, " %u level%s", levels_, levels_ == 1 ? "" : "s");
  std::string text = size;
  text.append(" ").append(FormatName(head_.format)).append(levels);
  if (info_.resourceType == D3DRTYPE_CUBETEXTURE) text += " cube";
  if (info_.resourceType == D3DRTYPE_VOLUMETEXTURE) text += " volume";
  return text;
}

HRESULT DecodeSlice(const LoadedImage& image, uint32_t slice, uint32_t width, uint32_t height,
                    std::unique_ptr<uint32_t[]>* out) {
  uint64_t count;
  // Caps the pixel count at 2^28, which is 1 GiB of 4-byte pixels; a larger request, or an
  // overflowing product, reports E_OUTOFMEMORY.
  if (!CheckedMultiply(uint64_t{width}, height, uint64_t{1} << 28, &count)) return E_OUTOFMEMORY;
  auto pixels = AllocateArray<uint32_t>(static_cast<size_t>(count));
  if (!pixels) return E_OUTOFMEMORY;
  ImageDesc source{};
  source.bits = image.bits;
  source.format = image.format;
  source.rowPitch = image.rowPitch;
  source.slicePitch = image.slicePitch;
  source.bounds = image.region;
  source.region = image.region;
  // Narrows the source to one slice, counted from the image's own front, so the blit reads a
  // single 2D slice.
  source.region.Front = image.region.Front + slice;
  source.region.Back = source.region.Front + 1;
  source.palette = image.palette;
  ImageDesc destination{};
  destination.bits = pixels.get();
  destination.format = D3DFMT_A8R8G8B8;
  destination.rowPitch = width * 4;
  destination.bounds = destination.region = {0, 0, width, height, 0, 1};
  const bool sameSize = width == image.region.Right - image.region.Left &&
                        height == image.region.Bottom - image.region.Top;
  // An exact copy needs no filter; any other size is resampled with the triangle filter, e.g. a
  // 512x512 level drawn at 128x128.
  const HRESULT hr = Blit(destination, source, sameSize ? FilterNone : FilterTriangle);
  if (FAILED(hr)) return hr;
  *out = std::move(pixels);
  return D3D_OK;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // Only '/' separates folders, so "a/b/c.png" gives "c.png" and a path without a slash comes back
  // whole.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vellomir::vmtex
