// Decoding whole DXT1, DXT3 and DXT5 images into 32-bit pixels, beside libsquish's
// DecompressImage on the same blocks in the same run: the blitter (which decodes straight to
// bytes), the row conversion through FloatColor that it replaces, and squish. The images are the
// 24 Kodak photographs compressed by our encoder. Throughput counts decoded pixels. Skips when
// the photographs are absent.
#include <benchmark/benchmark.h>
#include <squish.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "blit/blit.h"
#include "dxt/dxt_decode_bytes.h"
#include "pixel/format_layout.h"
#include "pixel/pixel_codec.h"
#include "texture/loaded_image.h"

namespace vellomir {
namespace {

struct Compressed {
  uint32_t width = 0, height = 0, rowPitch = 0;
  std::vector<uint8_t> blocks;
  ImageDesc Desc(uint32_t format) {
    ImageDesc d{};
    d.bits = blocks.data();
    d.format = format;
    d.rowPitch = rowPitch;
    d.bounds = d.region = {0, 0, width, height, 0, 1};
    return d;
  }
};

// The photographs compressed to `format` (whole blocks only).
std::vector<Compressed> Load(uint32_t format) {
  std::vector<Compressed> out;
  for (int number = 1; number <= 24; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "kodim%02d.png", number);
    std::ifstream file(std::string(VELLOMIR_TESTDATA_DIR) + "/kodak/" + name, std::ios::binary);
    const std::vector<char> data((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    LoadedImage image;
    if (data.empty() ||
        ReadImageFile(&image, data.data(), static_cast<uint32_t>(data.size()), nullptr) != D3D_OK)
      continue;
    ImageDesc src{};
    src.bits = image.bits;
    src.format = image.format;
    src.rowPitch = image.rowPitch;
    src.bounds = {0, 0, image.width, image.height, 0, 1};
    Compressed c;
    c.width = image.width & ~3u;
    c.height = image.height & ~3u;
    src.region = {0, 0, c.width, c.height, 0, 1};
    c.rowPitch = c.width / 4 * GetFormatLayout(format).blockBytes;
    c.blocks.resize(size_t{c.rowPitch} * (c.height / 4));
    if (Blit(c.Desc(format), src, FilterNone) == D3D_OK) out.push_back(std::move(c));
  }
  return out;
}

// Each format is compressed on first use only, so a filtered run pays for its own.
const std::vector<Compressed>& Photos(uint32_t format) {
  if (format == D3DFMT_DXT1) {
    static const std::vector<Compressed> dxt1 = Load(D3DFMT_DXT1);
    return dxt1;
  }
  if (format == D3DFMT_DXT3) {
    static const std::vector<Compressed> dxt3 = Load(D3DFMT_DXT3);
    return dxt3;
  }
  static const std::vector<Compressed> dxt5 = Load(D3DFMT_DXT5);
  return dxt5;
}

// Runs `decode(photo, pixels)` over every photograph per iteration.
template <class Decode>
void Run(benchmark::State& state, uint32_t format, Decode decode) {
  std::vector<Compressed>& photos = const_cast<std::vector<Compressed>&>(Photos(format));
  if (photos.empty()) {
    state.SkipWithError("Kodak photographs not found");
    return;
  }
  size_t pixelsPerPass = 0;
  for (const Compressed& c : photos) pixelsPerPass += size_t{c.width} * c.height;
  std::vector<uint8_t> pixels(photos[0].width * size_t{photos[0].height} * 4 * 2);
  for (auto _ : state) {
    for (Compressed& c : photos) {
      if (pixels.size() < size_t{c.width} * c.height * 4)
        pixels.resize(size_t{c.width} * c.height * 4);
      decode(c, pixels.data());
      benchmark::DoNotOptimize(pixels.data());
    }
  }
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(pixelsPerPass) / 1e6,
      benchmark::Counter::kIsRate);
}

ImageDesc Argb(uint8_t* pixels, uint32_t width, uint32_t height) {
  ImageDesc d{};
  d.bits = pixels;
  d.format = D3DFMT_A8R8G8B8;
  d.rowPitch = width * 4;
  d.bounds = d.region = {0, 0, width, height, 0, 1};
  return d;
}

void BM_BlitToArgb(benchmark::State& state, uint32_t format) {
  Run(state, format, [format](Compressed& c, uint8_t* pixels) {
    Blit(Argb(pixels, c.width, c.height), c.Desc(format), FilterNone);
  });
}

// The row conversion the blitter used before: decode a row to FloatColor, encode it.
void BM_RowsThroughFloat(benchmark::State& state, uint32_t format) {
  std::vector<FloatColor> row;
  Run(state, format, [format, &row](Compressed& c, uint8_t* pixels) {
    auto source = CreatePixelCodec(c.Desc(format));
    auto destination = CreatePixelCodec(Argb(pixels, c.width, c.height));
    row.resize(c.width);
    for (uint32_t y = 0; y < c.height; ++y) {
      source->DecodeRow(y, 0, row.data());
      destination->EncodeRow(y, 0, row.data());
    }
  });
}

void BM_Squish(benchmark::State& state, uint32_t format) {
  const int flags = format == D3DFMT_DXT1 ? squish::kDxt1
                                          : (format == D3DFMT_DXT3 ? squish::kDxt3 : squish::kDxt5);
  Run(state, format, [flags](Compressed& c, uint8_t* pixels) {
    squish::DecompressImage(pixels, static_cast<int>(c.width), static_cast<int>(c.height),
                            c.blocks.data(), flags);
  });
}

// squish's block decoder alone, each block into 64 bytes that are not placed in an image: the
// least squish's image decode can cost.
void BM_SquishBlocks(benchmark::State& state, uint32_t format) {
  const int flags = format == D3DFMT_DXT1 ? squish::kDxt1
                                          : (format == D3DFMT_DXT3 ? squish::kDxt3 : squish::kDxt5);
  const size_t blockBytes = GetFormatLayout(format).blockBytes;
  Run(state, format, [flags, blockBytes](Compressed& c, uint8_t* pixels) {
    const uint8_t* end = c.blocks.data() + c.blocks.size();
    for (const uint8_t* b = c.blocks.data(); b < end; b += blockBytes) {
      squish::Decompress(pixels, b, flags);
      benchmark::DoNotOptimize(pixels);
    }
  });
}

// Our block decoder alone, likewise into 64 bytes that are not placed in an image.
void BM_ByteBlocks(benchmark::State& state, uint32_t format) {
  const DxtByteDecoder decode = GetDxtByteDecoder(format);
  const size_t blockBytes = GetFormatLayout(format).blockBytes;
  Run(state, format, [decode, blockBytes](Compressed& c, uint8_t* pixels) {
    const uint8_t* end = c.blocks.data() + c.blocks.size();
    for (const uint8_t* b = c.blocks.data(); b < end; b += blockBytes) {
      decode(b, pixels, 16, 0xFFFFFFFFu);
      benchmark::DoNotOptimize(pixels);
    }
  });
}

BENCHMARK_CAPTURE(BM_ByteBlocks, Dxt1, D3DFMT_DXT1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ByteBlocks, Dxt3, D3DFMT_DXT3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ByteBlocks, Dxt5, D3DFMT_DXT5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SquishBlocks, Dxt1, D3DFMT_DXT1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SquishBlocks, Dxt3, D3DFMT_DXT3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SquishBlocks, Dxt5, D3DFMT_DXT5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Squish, Dxt1, D3DFMT_DXT1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlitToArgb, Dxt1, D3DFMT_DXT1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowsThroughFloat, Dxt1, D3DFMT_DXT1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Squish, Dxt3, D3DFMT_DXT3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlitToArgb, Dxt3, D3DFMT_DXT3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowsThroughFloat, Dxt3, D3DFMT_DXT3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Squish, Dxt5, D3DFMT_DXT5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlitToArgb, Dxt5, D3DFMT_DXT5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowsThroughFloat, Dxt5, D3DFMT_DXT5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellomir
