// PNG files out. libpng reports errors by longjmp, so everything with a destructor lives in
// PngEncode or in the caller of EncodeRows, outside the frame that calls setjmp, as in the reader.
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

// Hands row `y` of the picture to libpng: a pointer to its bytes in the file's sample layout.
// `context` is the source the encode was given; the pointer stays valid until the next call.
using RowSource = const uint8_t* (*)(void* context, uint32_t y);

struct PngEncode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ByteSink* sink = nullptr;
  HRESULT sinkResult = D3D_OK;  // the sink's failure, when it is what stopped the encode

  ~PngEncode() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

void WriteToSink(png_structp png, png_bytep data, size_t count) {
  auto* e = static_cast<PngEncode*>(png_get_io_ptr(png));
  const HRESULT hr = e->sink->Write(data, count);
  if (FAILED(hr)) {
    e->sinkResult = hr;
    png_error(png, "output refused");
  }
}

// The sink is flushed once, after the last chunk; libpng's intermediate flushes add nothing.
void FlushNothing(png_structp) {}
[[noreturn]] void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// The body of the write; only trivially destructible locals between setjmp and the calls.
HRESULT EncodeRows(PngEncode& e, uint32_t width, uint32_t height, uint32_t bitsPerChannel,
                   RowSource rows, void* context) {
  if (setjmp(png_jmpbuf(e.png))) return FAILED(e.sinkResult) ? e.sinkResult : E_FAIL;
  png_set_write_fn(e.png, &e, WriteToSink, FlushNothing);
  png_set_IHDR(e.png, e.info, width, height, static_cast<int>(bitsPerChannel),
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(e.png, e.info);
  // The file stores 16-bit samples big-endian; ours are in host order.
  if (bitsPerChannel == 16) {
    const uint16_t probe = 1;
    uint8_t first;
    std::memcpy(&first, &probe, 1);
    if (first == 1) png_set_swap(e.png);
  }
  for (uint32_t y = 0; y < height; ++y)
    png_write_row(e.png, const_cast<png_bytep>(rows(context, y)));
  png_write_end(e.png, nullptr);
  return D3D_OK;
}

HRESULT Encode(ByteSink* sink, uint32_t width, uint32_t height, uint32_t bitsPerChannel,
               RowSource rows, void* context) {
  PngEncode e;
  e.sink = sink;
  e.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
  if (!e.png) return E_OUTOFMEMORY;
  e.info = png_create_info_struct(e.png);
  if (!e.info) return E_OUTOFMEMORY;
  const HRESULT hr = EncodeRows(e, width, height, bitsPerChannel, rows, context);
  if (FAILED(hr)) return hr;
  return sink->Flush();
}

const uint8_t* RowOfRgbaImage(void* context, uint32_t y) {
  const auto* image = static_cast<const PngRgbaImage*>(context);
  return static_cast<const uint8_t*>(image->bits) + size_t{y} * image->rowPitch;
}

// Float formats may hold anything: above 1 saturates, below 0 and NaN (which fails both
// comparisons) store 0, so the conversion below always has a value in range.
float Saturate(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

uint16_t ToUnorm16(float v) { return static_cast<uint16_t>(Saturate(v) * 65535.0f + 0.5f); }

uint8_t ToUnorm8(float v) { return static_cast<uint8_t>(Saturate(v) * 255.0f + 0.5f); }

bool HasWideChannel(uint32_t format) {
  for (uint32_t bits : GetFormatInfo(format).channelBits)
    if (bits > 8) return true;
  return false;
}

// A source image decoded one row at a time, just before libpng takes the row.
struct DecodedRows {
  PixelCodec* codec;
  FloatColor* colors;  // one row
  uint8_t* samples;    // one row in the file's layout
  uint32_t width;
  bool wide;
};

const uint8_t* DecodeRowForFile(void* context, uint32_t y) {
  const auto* d = static_cast<const DecodedRows*>(context);
  FloatColor* row = d->colors;
  d->codec->DecodeRow(y, 0, row);
  if (d->codec->range != Unsigned)
    for (uint32_t x = 0; x < d->width; ++x)
      row[x] = ConvertColorRange(row[x], d->codec->range, Unsigned);
  uint8_t* at = d->samples;
  if (d->wide) {
    for (uint32_t x = 0; x < d->width; ++x) {
      const uint16_t c[4] = {ToUnorm16(row[x].r), ToUnorm16(row[x].g), ToUnorm16(row[x].b),
                             ToUnorm16(row[x].a)};
      std::memcpy(at + size_t{x} * 8, c, 8);
    }
  } else {
    for (uint32_t x = 0; x < d->width; ++x) {
      at[size_t{x} * 4 + 0] = ToUnorm8(row[x].r);
      at[size_t{x} * 4 + 1] = ToUnorm8(row[x].g);
      at[size_t{x} * 4 + 2] = ToUnorm8(row[x].b);
      at[size_t{x} * 4 + 3] = ToUnorm8(row[x].a);
    }
  }
  return at;
}

// Collects the file in a PngFile, doubling its capacity as needed.
class PngFileSink final : public ByteSink {
 public:
  explicit PngFileSink(PngFile* out) : out_(out) {}
  HRESULT Write(const void* bytes, size_t count) override {
    if (count > out_->capacity - out_->size) {
      size_t capacity = std::max<size_t>(out_->capacity, 4096);
      while (capacity - out_->size < count) {
        if (capacity > SIZE_MAX / 2) return E_OUTOFMEMORY;
        capacity *= 2;
      }
      std::unique_ptr<uint8_t[]> grown = AllocateArray<uint8_t>(capacity);
      if (!grown) return E_OUTOFMEMORY;
      if (out_->size) std::memcpy(grown.get(), out_->bytes.get(), out_->size);
      out_->bytes = std::move(grown);
      out_->capacity = capacity;
    }
    std::memcpy(out_->bytes.get() + out_->size, bytes, count);
    out_->size += count;
    return D3D_OK;
  }

 private:
  PngFile* out_;
};

}  // namespace

HRESULT WritePng(ByteSink* sink, const PngRgbaImage& image) {
  if (!sink || !image.bits || image.width == 0 || image.height == 0 ||
      image.width > kMaxPngExtent || image.height > kMaxPngExtent ||
      (image.bitsPerChannel != 8 && image.bitsPerChannel != 16))
    return D3DERR_INVALIDCALL;
  if (uint64_t{image.width} * (image.bitsPerChannel / 2) > image.rowPitch)
    return D3DERR_INVALIDCALL;
  PngRgbaImage copy = image;
  return Encode(sink, image.width, image.height, image.bitsPerChannel, RowOfRgbaImage, &copy);
}

HRESULT WritePngFromImage(ByteSink* sink, const ImageDesc& source) {
  if (!sink || !source.bits) return D3DERR_INVALIDCALL;
  if (source.region.Right <= source.region.Left || source.region.Bottom <= source.region.Top ||
      source.region.Back <= source.region.Front)
    return D3DERR_INVALIDCALL;
  const uint32_t width = source.region.Right - source.region.Left;
  const uint32_t height = source.region.Bottom - source.region.Top;
  if (width > kMaxPngExtent || height > kMaxPngExtent) return D3DERR_INVALIDCALL;
  const bool wide = HasWideChannel(source.format);
  // The row's pitch as a PngRgbaImage would state it must fit its 32 bits.
  if (uint64_t{width} * (wide ? 8 : 4) > 0xFFFFFFFFu) return D3DERR_INVALIDCALL;
  ImageDesc slice = source;
  slice.region.Back = slice.region.Front + 1;
  std::unique_ptr<PixelCodec> codec = CreatePixelCodec(slice);
  // No codec for the format is a format the writer cannot take; a format that has one ran out
  // of memory making it.
  if (!codec) return HasPixelCodec(slice.format) ? E_OUTOFMEMORY : E_FAIL;

  std::unique_ptr<FloatColor[]> colors = AllocateArray<FloatColor>(width);
  std::unique_ptr<uint8_t[]> samples = AllocateArray<uint8_t>(size_t{width} * (wide ? 8 : 4));
  if (!colors || !samples) return E_OUTOFMEMORY;
  DecodedRows rows{codec.get(), colors.get(), samples.get(), width, wide};
  return Encode(sink, width, height, wide ? 16 : 8, DecodeRowForFile, &rows);
}

HRESULT EncodePng(const PngRgbaImage& image, PngFile* out) {
  if (!out) return D3DERR_INVALIDCALL;
  out->size = 0;
  PngFileSink sink(out);
  const HRESULT hr = WritePng(&sink, image);
  if (FAILED(hr)) out->size = 0;
  return hr;
}

HRESULT EncodePngFromImage(const ImageDesc& source, PngFile* out) {
  if (!out) return D3DERR_INVALIDCALL;
  out->size = 0;
  PngFileSink sink(out);
  const HRESULT hr = WritePngFromImage(&sink, source);
  if (FAILED(hr)) out->size = 0;
  return hr;
}

}  // namespace vellomir
