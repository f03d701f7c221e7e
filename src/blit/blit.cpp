// The public Blit: one blitter per call, so that calls share nothing.
#include "blit/blit.h"

#include "blit/image_blitter.h"

namespace vellomir {

HRESULT Blit(const ImageDesc& destination, const ImageDesc& source, BlitFilter filter) {
  ImageBlitter blitter;
  return blitter.Blit(destination, source, filter);
}

}  // namespace vellomir
