// The 24 Kodak photographs, in memory, as PNG and as JPEG of quality 90: read through the reader
// dispatch and copied into an A8R8G8B8 image by the blitter, beside the libraries' own decode of
// the same bytes straight into blue-first 32-bit pixels (the baselines). One iteration handles
// all 24 files; the destination image of either side is allocated once, outside the timed loop,
// as a texture level would be. Compare each pair as a ratio of times measured in the same run;
// on a busy machine, --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true and
// the medians of CPU time. Skips when the photographs are absent.
#include <benchmark/benchmark.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "blit/image_blitter.h"
#include "support/bytes.h"
#include "support/png_jpeg_files.h"
#include "texture/loaded_image.h"

namespace {

using vellomir::test::Bytes;

struct Photos {
  std::vector<Bytes> png;
  std::vector<Bytes> jpeg;
  size_t largestPixels = 0;
  size_t totalPixels = 0;
};

// Files are read and the JPEGs encoded (by libjpeg, from libpng's own decode) once.
const Photos& LoadPhotos() {
  static const Photos photos = [] {
    Photos p;
    for (int i = 1; i <= 24; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/kodak/kodim%02d.png", i);
      Bytes file = vellomir::test::LoadFile(std::string(VELLOMIR_TESTDATA_DIR) + name);
      uint32_t width = 0, height = 0;
      const Bytes rgba = vellomir::test::DecodeRgbaWithLibpng(file, &width, &height);
      if (rgba.empty()) continue;
      Bytes rgb(size_t{width} * height * 3);
      for (size_t k = 0; k < size_t{width} * height; ++k)
        for (int c = 0; c < 3; ++c) rgb[3 * k + c] = rgba[4 * k + c];
      p.jpeg.push_back(vellomir::test::EncodeJpeg(width, height, 3, rgb, 90));
      p.png.push_back(std::move(file));
      p.largestPixels = std::max(p.largestPixels, size_t{width} * height);
      p.totalPixels += size_t{width} * height;
    }
    return p;
  }();
  return photos;
}

bool Skip(benchmark::State& state) {
  if (!LoadPhotos().png.empty()) return false;
  state.SkipWithError("Kodak photographs not found");
  return true;
}

// ReadImageFile, then Blit of the whole image into A8R8G8B8 (no dither, same size).
void ReadAndBlit(benchmark::State& state, const std::vector<Bytes>& files) {
  if (Skip(state)) return;
  std::vector<uint32_t> target(LoadPhotos().largestPixels);
  vellomir::ImageBlitter blitter;
  for (auto _ : state) {
    for (const Bytes& file : files) {
      vellomir::LoadedImage image;
      if (vellomir::ReadImageFile(&image, file.data(), static_cast<uint32_t>(file.size()),
                                  nullptr) != D3D_OK) {
        state.SkipWithError("not read");
        return;
      }
      vellomir::ImageDesc src{};
      src.bits = image.bits;
      src.format = image.format;
      src.rowPitch = image.rowPitch;
      src.bounds = src.region = {0, 0, image.width, image.height, 0, 1};
      vellomir::ImageDesc dst{};
      dst.bits = target.data();
      dst.format = D3DFMT_A8R8G8B8;
      dst.rowPitch = image.width * 4;
      dst.bounds = dst.region = src.bounds;
      if (blitter.Blit(dst, src, vellomir::FilterNone) != D3D_OK) {
        state.SkipWithError("not copied");
        return;
      }
      benchmark::DoNotOptimize(target.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * LoadPhotos().totalPixels));
}

void BM_PngReadAndBlit(benchmark::State& state) { ReadAndBlit(state, LoadPhotos().png); }
void BM_JpegReadAndBlit(benchmark::State& state) { ReadAndBlit(state, LoadPhotos().jpeg); }

// libpng alone: blue first, filler 0xFF after, every row in one png_read_image call.
void BM_LibpngBgra(benchmark::State& state) {
  if (Skip(state)) return;
  std::vector<uint32_t> target(LoadPhotos().largestPixels);
  std::vector<png_bytep> rows;
  for (auto _ : state) {
    for (const Bytes& file : LoadPhotos().png) {
      png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
      png_infop info = png_create_info_struct(png);
      vellomir::test::PngMemorySource source{file.data(), file.size()};
      png_set_read_fn(png, &source, vellomir::test::PngMemorySource::Read);
      png_read_info(png, info);
      const uint32_t width = png_get_image_width(png, info);
      const uint32_t height = png_get_image_height(png, info);
      png_set_bgr(png);
      png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
      png_read_update_info(png, info);
      rows.resize(height);
      for (uint32_t y = 0; y < height; ++y)
        rows[y] = reinterpret_cast<png_bytep>(target.data() + size_t{y} * width);
      png_read_image(png, rows.data());
      png_destroy_read_struct(&png, &info, nullptr);
      benchmark::DoNotOptimize(target.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * LoadPhotos().totalPixels));
}

// libjpeg-turbo alone: its own memory source, BGRA output, as many rows per call as it takes.
void BM_LibjpegBgra(benchmark::State& state) {
  if (Skip(state)) return;
  std::vector<uint32_t> target(LoadPhotos().largestPixels);
  std::vector<JSAMPROW> rows;
  for (auto _ : state) {
    for (const Bytes& file : LoadPhotos().jpeg) {
      jpeg_decompress_struct d;
      jpeg_error_mgr e;
      d.err = jpeg_std_error(&e);
      jpeg_create_decompress(&d);
      jpeg_mem_src(&d, file.data(), file.size());
      jpeg_read_header(&d, TRUE);
      d.out_color_space = JCS_EXT_BGRA;
      jpeg_start_decompress(&d);
      rows.resize(d.output_height);
      for (uint32_t y = 0; y < d.output_height; ++y)
        rows[y] = reinterpret_cast<JSAMPROW>(target.data() + size_t{y} * d.output_width);
      while (d.output_scanline < d.output_height)
        jpeg_read_scanlines(&d, rows.data() + d.output_scanline,
                            d.output_height - d.output_scanline);
      jpeg_finish_decompress(&d);
      jpeg_destroy_decompress(&d);
      benchmark::DoNotOptimize(target.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * LoadPhotos().totalPixels));
}

}  // namespace

BENCHMARK(BM_PngReadAndBlit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngBgra)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegReadAndBlit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegBgra)->Unit(benchmark::kMillisecond);
