// Blit: validates the filter word, creates both codecs and tries the methods in a fixed order.
#include "blit/image_blitter.h"

#include "base/memory_limits.h"
#include "pixel/format_layout.h"

namespace vellomir {
namespace {

bool IsProperBox(const D3DBOX& b) {
  return b.Left < b.Right && b.Top < b.Bottom && b.Front < b.Back;
}

bool Contains(const D3DBOX& outer, const D3DBOX& inner) {
  return outer.Left <= inner.Left && inner.Right <= outer.Right && outer.Top <= inner.Top &&
         inner.Bottom <= outer.Bottom && outer.Front <= inner.Front && inner.Back <= outer.Back;
}

}  // namespace

bool IsUsableImageDesc(const ImageDesc& desc) {
  if (!desc.bits || !IsProperBox(desc.bounds) || !IsProperBox(desc.region) ||
      !Contains(desc.bounds, desc.region))
    return false;
  LevelSizes sizes;
  // Measured from the image origin, which `bits` points at: a row holds Right pixels.
  if (!ComputeLevelSizes(desc.format, desc.bounds.Right, desc.bounds.Bottom, 1, 1, UINT64_MAX,
                         &sizes))
    return true;
  if (desc.rowPitch < sizes.rowPitch) return false;
  if (desc.region.Back > 1 && uint64_t{desc.slicePitch} < uint64_t{desc.rowPitch} * sizes.rows)
    return false;
  return true;
}

HRESULT ImageBlitter::Blit(const ImageDesc& destination, const ImageDesc& source,
                           BlitFilter filter) {
  source_.reset();
  destination_.reset();
  filter_ = filter;
  if (!IsValidBlitFilter(filter)) return D3DERR_INVALIDCALL;
  if (!IsUsableImageDesc(destination) || !IsUsableImageDesc(source)) return D3DERR_INVALIDCALL;

  ImageDesc dst = destination;
  dst.dither = filter & FilterDither;
  // A format without a codec cannot be blitted (E_FAIL); a codec that could not be made for
  // lack of memory is E_OUTOFMEMORY, like every other allocation failure of a blit.
  std::unique_ptr<PixelCodec> dstCodec = CreatePixelCodec(dst);
  if (!dstCodec) return HasPixelCodec(dst.format) ? E_OUTOFMEMORY : E_FAIL;
  std::unique_ptr<PixelCodec> srcCodec = CreatePixelCodec(source);
  if (!srcCodec)  // the destination codec is destroyed on the way out
    return HasPixelCodec(source.format) ? E_OUTOFMEMORY : E_FAIL;
  return BlitCodecs(std::move(dstCodec), std::move(srcCodec), filter);
}

HRESULT ImageBlitter::BlitCodecs(std::unique_ptr<PixelCodec> destination,
                                 std::unique_ptr<PixelCodec> source, BlitFilter filter) {
  filter_ = filter;
  destination_ = std::move(destination);
  source_ = std::move(source);

  HRESULT result = E_FAIL;
  if (!IsValidBlitFilter(filter)) {
    result = D3DERR_INVALIDCALL;
  } else if (destination_ && source_) {
    result = destination_->PrepareRangeConversion(*source_);
    if (result >= 0) {
      using Method = HRESULT (ImageBlitter::*)();
      static constexpr Method kMethods[] = {
          &ImageBlitter::CopyIdentical,      &ImageBlitter::ConvertRows,
          &ImageBlitter::ResampleNone,       &ImageBlitter::ResamplePoint,
          &ImageBlitter::ResampleBox2D,      &ImageBlitter::ResampleBox3D,
          &ImageBlitter::ResampleLinear2D,   &ImageBlitter::ResampleLinear3D,
          &ImageBlitter::ResampleTriangle2D, &ImageBlitter::ResampleTriangle3D,
      };
      // A method's own failure (even E_OUTOFMEMORY) only means "try the next one". When none
      // succeeds and one of them ran out of memory (or would have needed more scratch than the
      // working allowance), the caller hears E_OUTOFMEMORY: the request may well be sound.
      result = E_FAIL;
      bool lackedMemory = false;
      for (Method method : kMethods) {
        const HRESULT hr = (this->*method)();
        if (hr >= 0) {
          result = D3D_OK;
          break;
        }
        lackedMemory = lackedMemory || hr == E_OUTOFMEMORY;
      }
      if (result < 0 && lackedMemory) result = E_OUTOFMEMORY;
      // A block or YUV codec that lost a row for lack of memory has left the destination
      // incomplete: that is a failure even though the method ran to its end.
      if (destination_->outOfMemory || source_->outOfMemory) result = E_OUTOFMEMORY;
    }
  }
  // Destination first: the block and YUV codecs store their last rows when destroyed.
  destination_.reset();
  source_.reset();
  return result;
}

bool ImageBlitter::FitsMethodScratch(uint64_t entries, uint64_t otherBytes) {
  // Entries are at most a few times 2^32, so neither the product nor the sum can wrap.
  return entries * sizeof(FloatColor) + otherBytes <= GetMemoryLimits().maxWorkingBytes / 2;
}

bool ImageBlitter::SameSize() const {
  return source_->width == destination_->width && source_->height == destination_->height &&
         source_->depth == destination_->depth;
}

}  // namespace vellomir
