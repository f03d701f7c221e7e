/*
 * Pulls one element out of an array DDS file by reading it twice. The first read is of the whole
 * file, to check its type and array size; the second reads only the chosen element, whose faces
 * and levels are then rewritten by WriteDds under the extended header. DdsRefusalOf locks level 0
 * of a loaded texture only to describe it, then asks the writer for its refusal without writing
 * anything.
 */
#include "dds_choices.h"

#include <vector>

#include "base/allocation.h"
#include "texture/loaded_image.h"

namespace vellomir::vmtex {

bool ExtractArrayElement(const FileBytes& file, uint32_t element, FileBytes* out,
                         std::string* error) {
  LoadedImage head;
  ImageInfo info{};
  if (FAILED(ReadImageFile(&head, file.data.get(), file.size, &info)) || info.fileFormat != Dds) {
    *error = "--element needs a DDS file";
    return false;
  }
  // Elements count from 0: a file with arraySize 3 accepts 0, 1 and 2, while 3 gives "the file
  // holds 3 images".
  if (element >= info.arraySize) {
    *error = "--element " + std::to_string(element) + ": the file holds " +
             std::to_string(info.arraySize) + (info.arraySize == 1 ? " image" : " images");
    return false;
  }
  // The whole-file contents are released before the same head is filled again with the chosen
  // element alone.
  head.ReleaseContents();
  if (FAILED(ReadDdsElement(&head, file.data.get(), file.size, element))) {
    *error = std::string("element ") + std::to_string(element) +
             " does not read: " + LastImageReadFailure();
    return false;
  }
  std::vector<DdsLevelSource> levels;
  uint32_t levelCount = 0;
  // levels is one flat list, face after face, each face's levels in order; levelCount restarts for
  // each face, so it ends as the last face's count.
  for (const LoadedImage* face = &head; face; face = face->nextFace) {
    levelCount = 0;
    for (const LoadedImage* level = face; level; level = level->nextLevel, ++levelCount)
      levels.push_back({level->bits, level->rowPitch, level->slicePitch});
  }
  DdsImage image;
  image.format = head.format;
  image.resourceType = head.resourceType;
  image.width = head.width;
  image.height = head.height;
  image.depth = head.depth;
  image.levelCount = levelCount;
  image.levels = levels.data();
  image.colorSpace = head.colorSpace;
  image.alphaMode = head.alphaMode;
  image.header = DdsHeaderChoice::Extended;
  const uint64_t size = DdsFileSize(image);
  // A zero size counts as failure, as does a failed allocation.
  std::unique_ptr<uint8_t[]> bytes = size ? AllocateArray<uint8_t>(size) : nullptr;
  if (!bytes || FAILED(WriteDds(bytes.get(), size, image))) {
    *error = "element " + std::to_string(element) + " cannot be taken out of the file";
    return false;
  }
  out->data = std::move(bytes);
  out->size = static_cast<uint32_t>(size);
  return true;
}

std::string DdsRefusalOf(const LoadedTexture& texture, DdsHeaderChoice header) {
  LevelView view;
  if (FAILED(view.Lock(texture, 0, 0))) return {};  // the write reports it
  DdsImage image;
  image.format = view.desc.format;
  image.resourceType = texture.resourceType;
  image.width = view.width;
  image.height = view.height;
  image.depth = view.depth;
  image.levelCount = texture.texture->GetLevelCount();
  image.colorSpace = texture.source.colorSpace;
  image.header = header;
  // A null refusal means this header choice can hold the texture; it becomes the empty string.
  const char* why = DdsWriteRefusal(image);
  return why ? why : "";
}

bool ParseDdsHeaderChoice(const std::string& word, DdsHeaderChoice* out) {
  if (word == "auto")
    *out = DdsHeaderChoice::Auto;
  else if (word == "legacy")
    *out = DdsHeaderChoice::Legacy;
  else if (word == "extended")
    *out = DdsHeaderChoice::Extended;
  else
    return false;
  return true;
}

}  // namespace vellomir::vmtex
