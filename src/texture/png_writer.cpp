// PNG files out. libpng reports errors by longjmp, so everything with a destructor lives in
// PngEncode, outside the frame that calls setjmp, as in the reader.
#include "texture/png_writer.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "base/allocation.h"
#include "pixel/format_table.h"

namespace vellomir {

namespace {

constexpr uint32_t kMaxPngExtent = 0x7FFFFFFF;

struct PngEncode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngFile* out = nullptr;
  bool outOfMemory = false;

  ~PngEncode() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

// Appends to the output, doubling its capacity as needed.
void WriteToMemory(png_structp png, png_bytep data, size_t count) {
  auto* e = static_cast<PngEncode*>(png_get_io_ptr(png));
  PngFile* out = e->out;
  if (count > out->capacity - out->size) {
    size_t capacity = std::max<size_t>(out->capacity, 4096);
    while (capacity - out->size < count) {
      if (capacity > SIZE_MAX / 2) {
        e->outOfMemory = true;
        png_error(png, "output too large");
      }
      capacity *= 2;
    }
    std::unique_ptr<uint8_t[]> grown = AllocateArray<uint8_t>(capacity);
    if (!grown) {
      e->outOfMemory = true;
      png_error(png, "out of memory");
    }
    if (out->size) std::memcpy(grown.get(), out->bytes.get(), out->size);
    out->bytes = std::move(grown);
    out->capacity = capacity;
  }
  std::memcpy(out->bytes.get() + out->size, data, count);
  out->size += count;
}

void FlushNothing(png_structp) {}
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// The body of the write; only trivially destructible locals between setjmp and the calls.
HRESULT EncodeRows(PngEncode& e, const PngRgbaImage& image) {
  if (setjmp(png_jmpbuf(e.png))) return e.outOfMemory ? E_OUTOFMEMORY : E_FAIL;
  png_set_write_fn(e.png, &e, WriteToMemory, FlushNothing);
  png_set_IHDR(e.png, e.info, image.width, image.height, static_cast<int>(image.bitsPerChannel),
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(e.png, e.info);
  // The file stores 16-bit samples big-endian; ours are in host order.
  if (image.bitsPerChannel == 16) {
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    if (first == 1) png_set_swap(e.png);
  }
  const auto* bits = static_cast<const uint8_t*>(image.bits);
  for (uint32_t y = 0; y < image.height; ++y)
    png_write_row(e.png, const_cast<png_bytep>(bits + size_t{y} * image.rowPitch));
  png_write_end(e.png, nullptr);
  return D3D_OK;
}

uint16_t ToUnorm16(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return static_cast<uint16_t>(v * 65535.0f + 0.5f);
}

uint8_t ToUnorm8(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

bool HasWideChannel(uint32_t format) {
  for (uint32_t bits : GetFormatInfo(format).channelBits)
    if (bits > 8) return true;
  return false;
}

}  // namespace

HRESULT EncodePng(const PngRgbaImage& image, PngFile* out) {
  if (!out || !image.bits || image.width == 0 || image.height == 0 || image.width > kMaxPngExtent ||
      image.height > kMaxPngExtent || (image.bitsPerChannel != 8 && image.bitsPerChannel != 16))
    return D3DERR_INVALIDCALL;
  if (uint64_t{image.width} * (image.bitsPerChannel / 2) > image.rowPitch)
    return D3DERR_INVALIDCALL;
  out->size = 0;

  PngEncode e;
  e.out = out;
  e.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  if (!e.png) return E_OUTOFMEMORY;
  e.info = png_create_info_struct(e.png);
  if (!e.info) return E_OUTOFMEMORY;
  const HRESULT hr = EncodeRows(e, image);
  if (FAILED(hr)) out->size = 0;
  return hr;
}

HRESULT EncodePngFromImage(const ImageDesc& source, PngFile* out) {
  if (!out || !source.bits) return D3DERR_INVALIDCALL;
  const uint32_t width = source.region.Right - source.region.Left;
  const uint32_t height = source.region.Bottom - source.region.Top;
  if (source.region.Right <= source.region.Left || source.region.Bottom <= source.region.Top ||
      source.region.Back <= source.region.Front)
    return D3DERR_INVALIDCALL;
  ImageDesc slice = source;
  slice.region.Back = slice.region.Front + 1;
  std::unique_ptr<PixelCodec> codec = CreatePixelCodec(slice);
  if (!codec) return E_FAIL;

  const bool wide = HasWideChannel(source.format);
  const uint32_t channelBytes = wide ? 2 : 1;
  const uint64_t pitch = uint64_t{width} * 4 * channelBytes;
  if (pitch > 0xFFFFFFFFu) return D3DERR_INVALIDCALL;
  std::unique_ptr<FloatColor[]> row = AllocateArray<FloatColor>(width);
  std::unique_ptr<uint8_t[]> pixels = AllocateArray<uint8_t>(
      height && pitch <= SIZE_MAX / height ? static_cast<size_t>(pitch * height) : SIZE_MAX);
  if (!row || !pixels) return E_OUTOFMEMORY;

  for (uint32_t y = 0; y < height; ++y) {
    codec->DecodeRow(y, 0, row.get());
    if (codec->range != Unsigned)
      for (uint32_t x = 0; x < width; ++x)
        row[x] = ConvertColorRange(row[x], codec->range, Unsigned);
    uint8_t* at = pixels.get() + size_t{y} * pitch;
    if (wide) {
      for (uint32_t x = 0; x < width; ++x) {
        const uint16_t c[4] = {ToUnorm16(row[x].r), ToUnorm16(row[x].g), ToUnorm16(row[x].b),
                               ToUnorm16(row[x].a)};
        std::memcpy(at + size_t{x} * 8, c, 8);
      }
    } else {
      for (uint32_t x = 0; x < width; ++x) {
        at[x * 4 + 0] = ToUnorm8(row[x].r);
        at[x * 4 + 1] = ToUnorm8(row[x].g);
        at[x * 4 + 2] = ToUnorm8(row[x].b);
        at[x * 4 + 3] = ToUnorm8(row[x].a);
      }
    }
  }
  PngRgbaImage image;
  image.bits = pixels.get();
  image.width = width;
  image.height = height;
  image.rowPitch = static_cast<uint32_t>(pitch);
  image.bitsPerChannel = wide ? 16 : 8;
  return EncodePng(image, out);
}

}  // namespace vellomir
