// JPEG through libjpeg: the file is fed from memory, library errors come back as a refusal
// without any message, and the rows come out as L8 or X8R8G8B8.
#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>

#include "base/processor.h"
#include "texture/loaded_image.h"
#include "texture/reader_support.h"

namespace vellomir {

namespace {

// The library's error manager, extended by the place to jump back to.
struct JumpingErrorManager {
  jpeg_error_mgr pub;
  jmp_buf recovery;
};

[[noreturn]] void ExitByJump(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  longjmp(reinterpret_cast<JumpingErrorManager*>(cinfo->err)->recovery, 1);
}

// Formats the message as the library would, and drops it: nothing reaches the user.
void DiscardMessage(j_common_ptr cinfo) {
  char buffer[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, buffer);
}

// The library's source manager followed by the whole block.
struct MemorySourceManager {
  jpeg_source_mgr pub;
  const JOCTET* start;
  size_t size;
  bool delivered;  // the block has been handed over once
};

// Two bytes of end-of-image marker, handed over when the library asks for more than the
// block holds: a truncated file then ends as a partial image (the library warns and fills
// the rest) instead of starting over from the first byte.
constexpr JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<MemorySourceManager*>(cinfo->src);
  // The library takes a successful fill to mean at least one byte: an empty block goes
  // straight to the end marker.
  if (!src->delivered && src->size > 0) {
    src->delivered = true;
    src->pub.next_input_byte = src->start;
    src->pub.bytes_in_buffer = src->size;
  } else {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kEndOfImage;
    src->pub.bytes_in_buffer = sizeof(kEndOfImage);
  }
  return TRUE;
}

// Never moves past the end of what was handed over; a skip beyond it lands on the end.
void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    auto* memory = reinterpret_cast<MemorySourceManager*>(src);
    const bool atEnd = memory->delivered || memory->size == 0;
    FillInputBuffer(cinfo);
    if (atEnd) return;  // the end marker: nothing further to skip into
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

// Bytes of the whole-picture coefficient buffers the library keeps for a file of several scans
// (every progressive file): one 8x8 block of 16-bit coefficients per block of each component,
// rows and columns of blocks rounded up to the component's sampling factors. 0 for a file of
// one interleaved scan, which the library decodes a row of blocks at a time. False when the
// count exceeds `limit`. Valid once the header has been read.
bool CoefficientBytes(j_decompress_ptr cinfo, uint64_t limit, uint64_t* out) {
  *out = 0;
  if (!jpeg_has_multiple_scans(cinfo) && !cinfo->buffered_image) return true;
  uint64_t total = 0;
  for (int c = 0; c < cinfo->num_components; ++c) {
    const jpeg_component_info& component = cinfo->comp_info[c];
    const uint64_t h = component.h_samp_factor > 0 ? component.h_samp_factor : 1;
    const uint64_t v = component.v_samp_factor > 0 ? component.v_samp_factor : 1;
    const uint64_t columns = (uint64_t{component.width_in_blocks} + h - 1) / h * h;
    const uint64_t rows = (uint64_t{component.height_in_blocks} + v - 1) / v * v;
    uint64_t blocks = 0, bytes = 0;
    if (!CheckedMultiply(columns, rows, limit, &blocks) ||
        !CheckedMultiply(blocks, sizeof(JBLOCK), limit, &bytes) ||
        !CheckedAdd(total, bytes, limit, &total))
      return false;
  }
  *out = total;
  return true;
}

// Rows per library call, and the bytes a strip of colour rows may take: small enough to stay in
// the cache between the library writing it and the packing reading it.
constexpr uint32_t kMaxStripRows = 16;
constexpr uint32_t kStripBytes = 64 * 1024;

// 32-bit pixels blue first with the X byte 0xFF, as the library writes them, into X8R8G8B8
// with the X byte 0.
void PackBgrxRow(const JSAMPLE* in, uint8_t* out, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) {
    uint32_t pixel;
    std::memcpy(&pixel, in + 4 * size_t{x}, 4);
    pixel &= 0x00FFFFFFu;
    std::memcpy(out + 4 * size_t{x}, &pixel, 4);
  }
}

// Red, green, blue samples into X8R8G8B8 with the X byte 0.
void PackRgbRow(const JSAMPLE* in, uint8_t* out, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, in += 3) {
    const uint32_t pixel = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
    std::memcpy(out + 4 * size_t{x}, &pixel, 4);
  }
}

// Library state with the recovery point; lives outside the frame that calls setjmp.
struct JpegDecode {
  jpeg_decompress_struct cinfo = {};
  JumpingErrorManager error = {};
  bool created = false;

  ~JpegDecode() {
    if (created) jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo));
  }
};

// Only trivially destructible locals between setjmp and the library calls.
HRESULT DecodeJpeg(JpegDecode& d, LoadedImage* image, const uint8_t* data, uint32_t size) {
  j_decompress_ptr cinfo = &d.cinfo;
  cinfo->err = jpeg_std_error(&d.error.pub);
  d.error.pub.error_exit = ExitByJump;
  d.error.pub.output_message = DiscardMessage;
  if (setjmp(d.error.recovery)) return E_FAIL;

  jpeg_create_decompress(cinfo);
  d.created = true;

  auto* src = static_cast<MemorySourceManager*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySourceManager)));
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->start = data;
  src->size = size;
  src->delivered = false;
  cinfo->src = &src->pub;

  jpeg_read_header(cinfo, TRUE);

  // The header as a whole against the limits, before the library sizes its own buffers (when
  // decompression starts). The picture we build takes at most four bytes per pixel; a file of
  // several scans (every progressive file) makes the library keep every coefficient of the
  // picture besides, and both together must stay within the decoded-image limit.
  const ReaderLimits limits = GetReaderLimits();
  if (!detail::DimensionsWithin(limits, cinfo->image_width, cinfo->image_height)) return E_FAIL;
  uint64_t pictureRowBytes = 0, pictureBytes = 0, coefficientBytes = 0, reserved = 0;
  if (!CheckedMultiply(cinfo->image_width, 4, limits.maxDecodedBytes, &pictureRowBytes) ||
      !detail::DecodedBytes(limits, pictureRowBytes, cinfo->image_height, &pictureBytes) ||
      !CoefficientBytes(cinfo, limits.maxDecodedBytes, &coefficientBytes) ||
      !CheckedAdd(pictureBytes, coefficientBytes, limits.maxDecodedBytes, &reserved))
    return E_FAIL;
  // A second guard for the same rule, kept by the library itself: it refuses (and we decline)
  // to reserve whole-picture buffers beyond what the picture leaves of the limit. 0 would mean
  // no limit at all.
  const uint64_t libraryBudget = limits.maxDecodedBytes - pictureBytes;
  cinfo->mem->max_memory_to_use =
      static_cast<long>(std::clamp<uint64_t>(libraryBudget, 1, static_cast<uint64_t>(LONG_MAX)));

  if (!IsMmxEnabled()) cinfo->dct_method = JDCT_IFAST;
#ifdef JCS_EXTENSIONS
  // Three-component output can be written by the library as 32-bit pixels, blue first, with
  // the fourth byte 0xFF; the packing into the image clears it. The format decision below
  // still counts the three colour components.
  const bool bgrxByLibrary = cinfo->out_color_space == JCS_RGB;
  if (bgrxByLibrary) cinfo->out_color_space = JCS_EXT_BGRX;
#else
  const bool bgrxByLibrary = false;
#endif
  jpeg_start_decompress(cinfo);

  const uint32_t width = cinfo->output_width;
  const uint32_t height = cinfo->output_height;
  const int components = bgrxByLibrary ? 3 : cinfo->output_components;
  uint32_t format, bytesPerPixel;
  if (components == 1) {
    format = D3DFMT_L8;
    bytesPerPixel = 1;
  } else if (components == 3) {
    format = D3DFMT_X8R8G8B8;
    bytesPerPixel = 4;
  } else {
    return E_FAIL;
  }

  uint64_t rowBytes = 0, imageBytes = 0;
  if (!CheckedMultiply(width, bytesPerPixel, limits.maxDecodedBytes, &rowBytes) ||
      !detail::DecodedBytes(limits, rowBytes, height, &imageBytes))
    return E_FAIL;
  image->format = format;
  image->width = width;
  image->height = height;
  image->depth = 1;
  image->slicePitch = 0;
  image->rowPitch = static_cast<uint32_t>(rowBytes);
  if (!detail::AllocateOwnedBits(image, imageBytes)) return E_OUTOFMEMORY;

  // Several rows per library call. Grey rows are decoded straight into the image; colour rows
  // go through a small strip (sized to stay in cache) and are packed into the image, so that
  // every image row is written once, its X bytes 0 as it is written.
  const bool direct = format == D3DFMT_L8;
  const uint32_t sampleBytes = bgrxByLibrary ? 4 : static_cast<uint32_t>(components);
  const uint32_t stripRows =
      direct
          ? kMaxStripRows
          : std::clamp<uint32_t>(kStripBytes / std::max(width * sampleBytes, 1u), 1, kMaxStripRows);
  JSAMPROW imageRows[kMaxStripRows];
  JSAMPARRAY strip = nullptr;
  if (!direct)
    strip = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                        width * sampleBytes, stripRows);

  while (cinfo->output_scanline < height) {
    const uint32_t first = cinfo->output_scanline;
    const uint32_t wanted = std::min(stripRows, height - first);
    uint8_t* target = image->bits + uint64_t{first} * image->rowPitch;
    if (direct)
      for (uint32_t i = 0; i < wanted; ++i) imageRows[i] = target + size_t{i} * image->rowPitch;
    const JDIMENSION got = jpeg_read_scanlines(cinfo, direct ? imageRows : strip, wanted);
    if (got == 0 || got > wanted) return E_FAIL;
    if (direct) continue;
    for (uint32_t i = 0; i < got; ++i) {
      uint8_t* row = target + size_t{i} * image->rowPitch;
      if (bgrxByLibrary)
        PackBgrxRow(strip[i], row, width);
      else
        PackRgbRow(strip[i], row, width);
    }
  }
  jpeg_finish_decompress(cinfo);
  return D3D_OK;
}

}  // namespace

HRESULT ReadJpeg(LoadedImage* image, const void* data, uint32_t size) {
  JpegDecode d;
  return DecodeJpeg(d, image, static_cast<const uint8_t*>(data), size);
}

}  // namespace vellomir
