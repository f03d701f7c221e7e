#include "texture/loaded_image.h"

#include <cstdarg>
#include <cstdio>

#include "pixel/format_table.h"
#include "texture/reader_support.h"

namespace vellomir {

namespace {

// Destroys a nextLevel chain without recursing down it, so that a long chain cannot exhaust
// the stack. Faces hang only off first levels, and each image frees its own face chain.
void DestroyLevelChain(LoadedImage* level) {
  while (level) {
    LoadedImage* next = level->nextLevel;
    level->nextLevel = nullptr;
    delete level;
    level = next;
  }
}

void DestroyFaceChain(LoadedImage* face) {
  while (face) {
    LoadedImage* next = face->nextFace;
    face->nextFace = nullptr;
    delete face;
    face = next;
  }
}

thread_local char readFailure[256];

using Reader = HRESULT (*)(LoadedImage*, const void*, uint32_t, const RowProgress*);

// The readers that report no progress, in the shape of those that do.
template <HRESULT (*read)(LoadedImage*, const void*, uint32_t)>
HRESULT Whole(LoadedImage* image, const void* data, uint32_t size, const RowProgress*) {
  return read(image, data, size);
}

struct ReaderSlot {
  ImageFileFormat format;
  Reader read;
};

// Readers that test a signature come first; TGA has none and a bare DIB header is only
// plausible, so those two are asked last.
constexpr ReaderSlot kReaderOrder[] = {
    {Bmp, Whole<ReadBmp>}, {Ppm, Whole<ReadPpm>}, {Dds, Whole<ReadDds>}, {Jpg, Whole<ReadJpeg>},
    {Png, ReadPng},        {Tga, Whole<ReadTga>}, {Dib, Whole<ReadDib>},
};

// Passes a caller's progress on and remembers whether any rows were reported, so that a reader
// failing afterwards can be withdrawn before its rows are freed.
struct ProgressRelay {
  const RowProgress* caller;
  bool reported = false;

  static void RowsReady(void* context, const LoadedImage& image, uint32_t rows) {
    auto* relay = static_cast<ProgressRelay*>(context);
    relay->reported = true;
    relay->caller->rowsReady(relay->caller->context, image, rows);
  }
  void WithdrawIfReported() {
    if (reported) caller->withdrawn(caller->context);
    reported = false;
  }
};

}  // namespace

void detail::NoteReadFailure(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(readFailure, sizeof readFailure, format, args);
  va_end(args);
}

const char* LastImageReadFailure() { return readFailure; }

LoadedImage::~LoadedImage() { ReleaseContents(); }

void LoadedImage::ReleaseContents() {
  if (bits && ownsBits) delete[] bits;
  if (palette && ownsPalette) delete[] palette;
  bits = nullptr;
  palette = nullptr;
  ownsBits = 0;
  ownsPalette = 0;
  DestroyLevelChain(nextLevel);
  nextLevel = nullptr;
  DestroyFaceChain(nextFace);
  nextFace = nullptr;
}

HRESULT ReadImageFile(LoadedImage* image, const void* data, uint32_t size, ImageInfo* info,
                      const RowProgress* progress) {
  if (!image) return D3DERR_INVALIDCALL;
  if (!data) size = 0;
  readFailure[0] = '\0';
  ProgressRelay relay{progress};
  const RowProgress relayed{&ProgressRelay::RowsReady, nullptr, &relay};
  bool accepted = false;
  for (const ReaderSlot& slot : kReaderOrder) {
    image->resourceType = D3DRTYPE_TEXTURE;
    image->fileFormat = slot.format;
    image->arraySize = 1;
    image->colorSpace = ColorSpace::Unmarked;
    image->alphaMode = AlphaUnknown;
    // A null block is offered as an empty one: every reader declines it.
    static const uint8_t kEmpty[1] = {0};
    if (slot.read(image, data ? data : kEmpty, size, progress ? &relayed : nullptr) >= 0) {
      accepted = true;
      break;
    }
    relay.WithdrawIfReported();
    image->ReleaseContents();
  }
  if (!accepted) return TEXERR_INVALIDDATA;
  readFailure[0] = '\0';  // a later reader took what an earlier one refused

  if (info) {
    *info = ImageInfo{};
    info->width = image->width;
    info->height = image->height;
    info->depth = image->depth;
    info->mipLevels = 1;
    for (const LoadedImage* level = image->nextLevel; level; level = level->nextLevel)
      ++info->mipLevels;
    info->format = NearestExternalFormat(image->format);
    info->resourceType = image->resourceType;
    info->fileFormat = image->fileFormat;
    info->colorSpace = image->colorSpace;
    info->arraySize = image->arraySize;
    info->alphaMode = image->alphaMode;
  }

  for (LoadedImage* face = image; face; face = face->nextFace) {
    for (LoadedImage* level = face; level; level = level->nextLevel)
      level->region = D3DBOX{0, 0, level->width, level->height, 0, level->depth};
  }
  return D3D_OK;
}

}  // namespace vellomir
