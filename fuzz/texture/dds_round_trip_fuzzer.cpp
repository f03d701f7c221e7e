// Reads arbitrary bytes with the reader dispatch; when the image is in a format the DDS writer
// takes, writes it (every element of an array, every face and level, or every slice of a volume)
// as a DDS file, reads that file back and requires the very same image: resource type, array
// size, face and level counts, colour-space mark and alpha mode, and for each level its format,
// size and every byte of every row, and the palette. A file with the extended header is written
// with it again. Writing the image read back must then give the same file again. Any difference
// aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_limits.h"
#include "pixel/format_layout.h"
#include "texture/dds_writer.h"
#include "texture/loaded_image.h"
#include "texture/testing.h"

namespace {

using vellomir::LoadedImage;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "DDS round trip: %s\n", what);
  std::abort();
}

// The images of a comb, face after face, each face's levels in order; 0 faces when the faces
// do not all have the same number of levels (the writer could not express that).
struct Comb {
  std::vector<const LoadedImage*> images;
  uint32_t faces = 0;
  uint32_t levels = 0;
};

void FlattenInto(const LoadedImage& head, Comb& comb) {
  for (const LoadedImage* face = &head; face; face = face->nextFace) {
    uint32_t levels = 0;
    for (const LoadedImage* level = face; level; level = level->nextLevel) {
      comb.images.push_back(level);
      ++levels;
    }
    if (comb.faces && levels != comb.levels) {
      comb = {};
      return;
    }
    comb.levels = levels;
    ++comb.faces;
  }
}

// Arrays of more elements are left alone: every element's comb is held at once.
constexpr uint32_t kMaxElements = 64;

// Every element of the file's array (the comb of element 0 is `head`), face after face of each;
// `elements` keeps the combs of the further elements alive. 0 faces when the elements cannot be
// read or written.
Comb Flatten(const LoadedImage& head, const uint8_t* file, uint32_t size,
             std::vector<LoadedImage>& elements) {
  Comb comb;
  FlattenInto(head, comb);
  if (head.arraySize == 1 || comb.faces == 0) return comb;
  if (head.arraySize > kMaxElements) return {};
  elements = std::vector<LoadedImage>(head.arraySize - 1);
  const uint32_t faces = comb.faces, levels = comb.levels;
  for (uint32_t e = 1; e < head.arraySize; ++e) {
    if (vellomir::ReadDdsElement(&elements[e - 1], file, size, e) != 0)
      Fail("an element of an array that read does not read");
    FlattenInto(elements[e - 1], comb);
    if (comb.levels != levels) return {};
  }
  comb.faces = faces;  // per element
  return comb;
}

// The bytes of one row (row of blocks) of a level, and the number of such rows.
uint64_t RowBytes(const LoadedImage& image) {
  const vellomir::FormatLayout layout = vellomir::GetFormatLayout(image.format);
  return uint64_t{(image.width + layout.blockWidth - 1) / layout.blockWidth} * layout.blockBytes;
}
uint32_t Rows(const LoadedImage& image) {
  const vellomir::FormatLayout layout = vellomir::GetFormatLayout(image.format);
  return (image.height + layout.blockHeight - 1) / layout.blockHeight;
}

// Writes the comb as a DDS file; empty when the writer does not take it.
std::vector<uint8_t> Write(const LoadedImage& head, const Comb& comb, bool extended) {
  if (!comb.faces || !vellomir::GetFormatLayout(head.format).blockBytes) return {};
  std::vector<vellomir::DdsLevelSource> levels;
  for (const LoadedImage* image : comb.images) {
    if (image->format != head.format) return {};
    levels.push_back({image->bits, image->rowPitch, image->slicePitch});
  }
  vellomir::DdsImage dds;
  dds.format = head.format;
  dds.resourceType = head.resourceType;
  dds.width = head.width;
  dds.height = head.height;
  dds.depth = head.resourceType == D3DRTYPE_VOLUMETEXTURE ? head.depth : 1;
  dds.levelCount = comb.levels;
  dds.levels = levels.data();
  dds.palette = head.palette;
  dds.arraySize = head.arraySize;
  dds.colorSpace = head.colorSpace;
  dds.alphaMode = head.alphaMode;
  dds.header = extended ? vellomir::DdsHeaderChoice::Extended : vellomir::DdsHeaderChoice::Auto;
  if (comb.faces != (head.resourceType == D3DRTYPE_CUBETEXTURE ? 6u : 1u)) return {};
  const uint64_t size = vellomir::DdsFileSize(dds);
  if (size == 0) return {};
  std::vector<uint8_t> file(size);
  if (vellomir::WriteDds(file.data(), size, dds) != D3D_OK)
    Fail("the writer refused an image whose size it had given");
  return file;
}

// Levels of an image of `resourceType` (only the head image of a comb carries it).
void CompareLevel(const LoadedImage& a, const LoadedImage& b, uint32_t resourceType) {
  if (a.format != b.format) Fail("format");
  if (a.width != b.width || a.height != b.height) Fail("size");
  const bool volume = resourceType == D3DRTYPE_VOLUMETEXTURE;
  const uint32_t slices = volume ? a.depth : 1;
  if (volume && b.depth != a.depth) Fail("depth");
  const uint64_t rowBytes = RowBytes(a);
  const uint32_t rows = Rows(a);
  for (uint32_t z = 0; z < slices; ++z)
    for (uint32_t y = 0; y < rows; ++y) {
      const uint8_t* rowA = a.bits + uint64_t{z} * a.slicePitch + uint64_t{y} * a.rowPitch;
      const uint8_t* rowB = b.bits + uint64_t{z} * b.slicePitch + uint64_t{y} * b.rowPitch;
      if (std::memcmp(rowA, rowB, rowBytes) != 0) Fail("pixels");
    }
  if ((a.palette == nullptr) != (b.palette == nullptr)) Fail("palette presence");
  if (a.palette && std::memcmp(a.palette, b.palette, 256 * sizeof(PALETTEENTRY)) != 0)
    Fail("palette");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vellomir::fuzz::UseFuzzReaderLimits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  const std::vector<uint8_t> input(data, data + size);
  LoadedImage image;
  if (vellomir::ReadImageFile(&image, input.data(), static_cast<uint32_t>(size), nullptr) != 0)
    return 0;
  std::vector<LoadedImage> elements;
  const Comb comb = Flatten(image, input.data(), static_cast<uint32_t>(size), elements);
  // A DDS file that stated its format by DXGI number keeps the extended header; its alpha mode
  // lives only there.
  uint32_t fourCC = 0;
  if (size >= 88) std::memcpy(&fourCC, input.data() + 84, 4);
  const bool extended =
      image.fileFormat == vellomir::Dds && fourCC == MAKEFOURCC('D', 'X', '1', '0');
  const std::vector<uint8_t> file = Write(image, comb, extended);
  if (file.empty()) return 0;

  LoadedImage again;
  vellomir::ImageInfo info{};
  if (vellomir::ReadImageFile(&again, file.data(), static_cast<uint32_t>(file.size()), &info) != 0)
    Fail("the written file does not read");
  if (info.fileFormat != vellomir::Dds) Fail("the written file reads as another file format");
  if (again.resourceType != image.resourceType) Fail("resource type");
  if (again.arraySize != image.arraySize) Fail("array size");
  if (again.colorSpace != image.colorSpace) Fail("colour space");
  if (extended && again.alphaMode != image.alphaMode) Fail("alpha mode");
  std::vector<LoadedImage> elementsAgain;
  const Comb combAgain =
      Flatten(again, file.data(), static_cast<uint32_t>(file.size()), elementsAgain);
  if (combAgain.faces != comb.faces) Fail("faces");
  if (combAgain.levels != comb.levels) Fail("levels");
  for (size_t i = 0; i < comb.images.size(); ++i)
    CompareLevel(*comb.images[i], *combAgain.images[i], image.resourceType);

  if (Write(again, combAgain, extended) != file)
    Fail("writing the image read back gives another file");
  return 0;
}
