#include "texture_output.h"

#include <memory>
#include <vector>

#include "pixel/pixel_codec.h"
#include "texture/dds_writer.h"
#include "texture/png_writer.h"

namespace vellomir::vmtex {

bool OutputCanStore(uint32_t format, const std::string& type) {
  // A one-block, one-level image: a size every format can take, so only the format decides.
  if (type == "dds") return DdsFileSize(format, 4, 4, 1) != 0;
  return type == "png" && HasPixelCodec(format);
}

HRESULT WriteTextureDds(const LoadedTexture& texture, ByteSink* sink) {
  const uint32_t levels = texture.texture->GetLevelCount();
  const uint32_t faces = texture.resourceType == D3DRTYPE_CUBETEXTURE ? 6 : 1;
  // Every image stays locked until the file is written; a lock only maps memory the texture
  // already holds.
  std::vector<std::unique_ptr<LevelView>> views;
  std::vector<DdsLevelSource> sources;
  for (uint32_t f = 0; f < faces; ++f)
    for (uint32_t l = 0; l < levels; ++l) {
      views.push_back(std::make_unique<LevelView>());
      const HRESULT hr = views.back()->Lock(texture, f, l);
      if (FAILED(hr)) return hr;
      const ImageDesc& d = views.back()->desc;
      sources.push_back({d.bits, d.rowPitch, d.slicePitch});
    }
  DdsImage image;
  image.format = views[0]->desc.format;
  image.resourceType = texture.resourceType;
  image.width = views[0]->width;
  image.height = views[0]->height;
  image.depth = views[0]->depth;
  image.levelCount = levels;
  image.levels = sources.data();
  image.palette = texture.palette;
  return WriteDds(sink, image);
}

HRESULT WriteTexturePng(const LoadedTexture& texture, ByteSink* sink) {
  LevelView view;
  HRESULT hr = view.Lock(texture, 0, 0);
  if (FAILED(hr)) return hr;
  ImageDesc d = view.desc;
  d.region.Back = 1;
  return WritePngFromImage(sink, d);
}

}  // namespace vellomir::vmtex
