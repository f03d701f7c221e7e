// Reading 2048x2048 pictures from memory through the reader dispatch, beside the libraries'
// own decode of the same files (the baseline the adapters are measured against).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "support/image_files.h"
#include "support/png_jpeg_files.h"
#include "texture/loaded_image.h"

namespace {

using vellomir::test::Bytes;
using vellomir::test::DdsSpec;
using vellomir::test::DibSpec;
using vellomir::test::EncodeJpeg;
using vellomir::test::PngMemorySource;
using vellomir::test::PngSpec;
using vellomir::test::TgaRunLengthPackets;
using vellomir::test::TgaSpec;
constexpr uint32_t kSize = 2048;

// A picture with smooth areas and some texture, so that every codec has real work.
const Bytes& Rgb() {
  static const Bytes rgb = [] {
    Bytes b(size_t{kSize} * kSize * 3);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        noise = noise * 1103515245 + 12345;
        uint8_t* p = &b[(size_t{y} * kSize + x) * 3];
        const uint8_t grain =
            ((x / 64 + y / 64) & 1) ? static_cast<uint8_t>((noise >> 16) & 15) : 0;
        p[0] = static_cast<uint8_t>(x / 8 + grain);
        p[1] = static_cast<uint8_t>(y / 8);
        p[2] = static_cast<uint8_t>(((x ^ y) >> 4) & 0xF0);
      }
    return b;
  }();
  return rgb;
}

// The picture as 32-bit pixels, blue first, alpha 255, rows bottom-up as a TGA stores them.
Bytes StoredBgraBottomUp() {
  Bytes b;
  b.reserve(size_t{kSize} * kSize * 4);
  for (uint32_t y = 0; y < kSize; ++y) {
    const uint8_t* row = &Rgb()[size_t{kSize - 1 - y} * kSize * 3];
    for (uint32_t x = 0; x < kSize; ++x) {
      for (uint8_t v : {row[3 * x + 2], row[3 * x + 1], row[3 * x], uint8_t{255}}) b.push_back(v);
    }
  }
  return b;
}

const Bytes& PngFile() {
  static const Bytes file = [] {
    PngSpec spec;
    spec.width = spec.height = kSize;
    spec.colourType = PNG_COLOR_TYPE_RGB;
    spec.samples = Rgb();
    return EncodePng(spec);
  }();
  return file;
}

const Bytes& JpegFile() {
  static const Bytes file = EncodeJpeg(kSize, kSize, 3, Rgb(), 90);
  return file;
}

const Bytes& BmpFile() {  // 24-bit, bottom-up
  static const Bytes file = [] {
    DibSpec dib;
    dib.width = dib.height = kSize;
    dib.bitCount = 24;
    dib.pixels.reserve(size_t{kSize} * kSize * 3);
    for (uint32_t y = 0; y < kSize; ++y) {
      const uint8_t* row = &Rgb()[size_t{kSize - 1 - y} * kSize * 3];
      for (uint32_t x = 0; x < kSize; ++x)
        for (uint8_t v : {row[3 * x + 2], row[3 * x + 1], row[3 * x]}) dib.pixels.push_back(v);
    }
    return vellomir::test::BmpFile(DibFile(dib));
  }();
  return file;
}

const Bytes& TgaFile() {  // 32-bit, run-length encoded, bottom-left origin
  static const Bytes file = [] {
    TgaSpec tga;
    tga.imageType = 10;
    tga.width = tga.height = kSize;
    tga.pixelDepth = 32;
    tga.descriptor = 8;
    tga.pixels = TgaRunLengthPackets(StoredBgraBottomUp(), kSize, kSize, 4);
    return vellomir::test::TgaFile(tga);
  }();
  return file;
}

const Bytes& DdsFile() {  // A8R8G8B8 with the whole mip chain
  static const Bytes file = [] {
    DdsSpec dds;
    dds.flags = 0x2100F;
    dds.width = dds.height = kSize;
    dds.mipCount = 12;
    dds.pfFlags = 0x41;
    dds.alpha = 0xFF000000;
    Bytes b = DdsHeader(dds);
    size_t payload = 0;
    for (uint32_t w = kSize; w >= 1; w /= 2) payload += size_t{w} * w * 4;
    b.resize(b.size() + payload, 0x5A);
    return b;
  }();
  return file;
}

void ReadThroughDispatcher(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    vellomir::LoadedImage image;
    vellomir::ImageInfo info;
    if (vellomir::ReadImageFile(&image, file.data(), static_cast<uint32_t>(file.size()), &info) !=
        0)
      state.SkipWithError("not read");
    benchmark::DoNotOptimize(image.bits);
  }
}

void BM_ReadPng(benchmark::State& state) { ReadThroughDispatcher(state, PngFile()); }
void BM_ReadJpeg(benchmark::State& state) { ReadThroughDispatcher(state, JpegFile()); }
void BM_ReadBmp24(benchmark::State& state) { ReadThroughDispatcher(state, BmpFile()); }
void BM_ReadTgaRle(benchmark::State& state) { ReadThroughDispatcher(state, TgaFile()); }
void BM_ReadDdsMips(benchmark::State& state) { ReadThroughDispatcher(state, DdsFile()); }

// libpng's own decode: the file's native three bytes per pixel, no transformation, into a
// buffer kept across iterations. The floor for any PNG reader, whatever layout it must produce.
void BM_LibpngBaseline(benchmark::State& state) {
  const Bytes& file = PngFile();
  std::vector<uint8_t> pixels(size_t{kSize} * kSize * 3);
  std::vector<png_bytep> rows(kSize);
  for (uint32_t y = 0; y < kSize; ++y) rows[y] = pixels.data() + size_t{y} * kSize * 3;
  for (auto _ : state) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngMemorySource source{file.data(), file.size()};
    png_set_read_fn(png, &source, PngMemorySource::Read);
    png_read_info(png, info);
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}

// libpng's decode into the reader's layout (blue first, filler byte 255) through `rows`.
void DecodeSameLayout(const Bytes& file, png_bytep* rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngMemorySource source{file.data(), file.size()};
  png_set_read_fn(png, &source, PngMemorySource::Read);
  png_read_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 255, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  png_read_image(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
}

// The same decode with the layout the reader must produce (blue first, filler byte) into a
// buffer allocated per call, as the reader allocates its image: the share of the cost that
// comes from the format rather than from the adapter.
void BM_LibpngSameLayoutBaseline(benchmark::State& state) {
  const Bytes& file = PngFile();
  std::vector<png_bytep> rows(kSize);
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t{kSize} * kSize * 4]);
    for (uint32_t y = 0; y < kSize; ++y) rows[y] = pixels.get() + size_t{y} * kSize * 4;
    DecodeSameLayout(file, rows.data());
    benchmark::DoNotOptimize(pixels.get());
  }
}

// The same-layout decode into a buffer kept across iterations: set against the baseline above,
// the difference is what a fresh 16 MB image buffer costs per read.
void BM_LibpngSameLayoutReusedBuffer(benchmark::State& state) {
  const Bytes& file = PngFile();
  std::vector<uint8_t> pixels(size_t{kSize} * kSize * 4);
  std::vector<png_bytep> rows(kSize);
  for (uint32_t y = 0; y < kSize; ++y) rows[y] = pixels.data() + size_t{y} * kSize * 4;
  for (auto _ : state) {
    DecodeSameLayout(file, rows.data());
    benchmark::DoNotOptimize(pixels.data());
  }
}

// libjpeg's own decode with its memory source: RGB scanlines into one buffer.
void BM_LibjpegBaseline(benchmark::State& state) {
  const Bytes& file = JpegFile();
  std::vector<uint8_t> pixels(size_t{kSize} * kSize * 3);
  for (auto _ : state) {
    jpeg_decompress_struct d;
    jpeg_error_mgr e;
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = pixels.data() + size_t{d.output_scanline} * kSize * 3;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(pixels.data());
  }
}

// What a plain copy of the 24-bit picture costs: the floor for the BMP reader.
void BM_MemcpyBaseline(benchmark::State& state) {
  const Bytes& file = BmpFile();
  std::vector<uint8_t> out(file.size());
  for (auto _ : state) {
    std::memcpy(out.data(), file.data(), file.size());
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(BM_ReadPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngSameLayoutBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngSameLayoutReusedBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTgaRle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDdsMips)->Unit(benchmark::kMicrosecond);
