// BC7 encoding over the 24 Kodak photographs, per profile, beside the DXT1 encoder measured
// in the same run: mean RGB PSNR (per photograph, then the mean) and throughput on one core.
// Then the same photographs with three kinds of alpha (a gradient, a cut-out, noise): RGBA
// PSNR beside DXT5. Then the BC7 decoders' throughput.
//
// Usage: bc_bench [photographs (24)] [photographs with alpha (8)]. Throughput counts source
// pixels and is measured in process CPU time, so other load on the machine matters less.
// Prints nothing but a note when the photographs are absent.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dxt/bc7_block.h"
#include "dxt/dxt_block.h"
#include "pixel/pixel_codec.h"
#include "texture/loaded_image.h"

namespace vellomir {
namespace {

struct Photo {
  uint32_t width = 0, height = 0;
  std::vector<FloatColor> blocks;  // 16 texels per 4x4 block, blocks in raster order
};

Photo Load(int number) {
  Photo photo;
  char name[32];
  std::snprintf(name, sizeof name, "kodim%02d.png", number);
  std::ifstream file(std::string(VELLOMIR_TESTDATA_DIR) + "/kodak/" + name, std::ios::binary);
  const std::vector<char> data((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
  if (data.empty()) return photo;
  LoadedImage image;
  if (ReadImageFile(&image, data.data(), static_cast<uint32_t>(data.size()), nullptr) != D3D_OK)
    return photo;
  ImageDesc desc{};
  desc.bits = image.bits;
  desc.format = image.format;
  desc.rowPitch = image.rowPitch;
  desc.bounds = {0, 0, image.width, image.height, 0, 1};
  desc.region = desc.bounds;
  std::unique_ptr<PixelCodec> codec = CreatePixelCodec(desc);
  if (!codec) return photo;
  photo.width = image.width & ~3u;
  photo.height = image.height & ~3u;
  std::vector<FloatColor> row(image.width);
  photo.blocks.resize(size_t{photo.width} * photo.height);
  for (uint32_t y = 0; y < photo.height; ++y) {
    codec->DecodeRow(y, 0, row.data());
    for (uint32_t x = 0; x < photo.width; ++x) {
      const size_t block = size_t{y / 4} * (photo.width / 4) + x / 4;
      photo.blocks[block * 16 + (y & 3) * 4 + (x & 3)] = row[x];
    }
  }
  return photo;
}

// The same photograph with an alpha channel: 0 a left-to-right gradient, 1 a disc cut out
// (opaque inside, transparent outside), 2 noise.
Photo WithAlpha(const Photo& p, int kind) {
  Photo q = p;
  uint32_t state = 7;
  const float cx = p.width * 0.5f, cy = p.height * 0.5f, r2 = cx * cx * 0.6f;
  for (size_t b = 0; b < q.blocks.size() / 16; ++b) {
    const uint32_t bx = static_cast<uint32_t>(b % (p.width / 4)) * 4;
    const uint32_t by = static_cast<uint32_t>(b / (p.width / 4)) * 4;
    for (int i = 0; i < 16; ++i) {
      const float x = static_cast<float>(bx + i % 4), y = static_cast<float>(by + i / 4);
      float a;
      if (kind == 0) {
        a = x / static_cast<float>(p.width - 1);
      } else if (kind == 1) {
        a = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r2 ? 1.0f : 0.0f;
      } else {
        state = state * 1664525u + 1013904223u;
        a = static_cast<float>(state >> 24) / 255.0f;
      }
      q.blocks[b * 16 + i].a = a;
    }
  }
  return q;
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int To8(float v) { return static_cast<int>(std::floor(static_cast<double>(v) * 255.0 + 0.5)); }

using Encoder = HRESULT (*)(uint8_t*, const FloatColor*);
using Decoder = HRESULT (*)(FloatColor*, const uint8_t*);

struct Result {
  double psnr = 0;     // mean over the photographs
  double seconds = 0;  // encoding only
  double pixels = 0;
};

// Encodes every photograph, timing the encoder alone, then decodes and measures the error
// over `channels` (3: RGB, 4: RGBA) in 8-bit steps.
Result Run(const std::vector<Photo>& photos, Encoder encode, Decoder decode, size_t blockBytes,
           int channels, std::vector<uint8_t>* keep = nullptr) {
  Result r;
  for (const Photo& p : photos) {
    std::vector<uint8_t> out(p.blocks.size() / 16 * blockBytes);
    const double start = CpuSeconds();
    for (size_t b = 0; b < p.blocks.size() / 16; ++b)
      encode(&out[b * blockBytes], &p.blocks[b * 16]);
    r.seconds += CpuSeconds() - start;
    r.pixels += static_cast<double>(p.blocks.size());
    double sum = 0;
    FloatColor texels[16];
    for (size_t b = 0; b < p.blocks.size() / 16; ++b) {
      decode(texels, &out[b * blockBytes]);
      for (int i = 0; i < 16; ++i) {
        const FloatColor& s = p.blocks[b * 16 + i];
        const float got[4] = {texels[i].r, texels[i].g, texels[i].b, texels[i].a};
        const float want[4] = {s.r, s.g, s.b, s.a};
        for (int c = 0; c < channels; ++c) {
          const double d = To8(got[c]) - To8(want[c]);
          sum += d * d;
        }
      }
    }
    const double mse = sum / (static_cast<double>(p.blocks.size()) * channels);
    r.psnr += mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / mse) : 99.0;
    if (keep) keep->insert(keep->end(), out.begin(), out.end());
  }
  r.psnr /= static_cast<double>(photos.size());
  return r;
}

void Print(const char* name, const Result& r, double baselineRate) {
  const double rate = r.pixels / r.seconds / 1e6;
  std::printf("  %-14s %8.3f dB %9.2f MPix/s %8.3fx\n", name, r.psnr, rate, rate / baselineRate);
}

const struct {
  const char* name;
  Encoder encode;
} kProfiles[] = {{"BC7 fast", EncodeBc7BlockFast},
                 {"BC7 normal", EncodeBc7BlockNormal},
                 {"BC7 high", EncodeBc7BlockHigh}};

int Main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 24;
  const int alphaCount = argc > 2 ? std::atoi(argv[2]) : 8;
  std::vector<Photo> photos;
  for (int i = 1; i <= count && i <= 24; ++i) {
    Photo p = Load(i);
    if (!p.blocks.empty()) photos.push_back(std::move(p));
  }
  if (photos.empty()) {
    std::printf("Kodak photographs not found under %s/kodak\n", VELLOMIR_TESTDATA_DIR);
    return 0;
  }

  std::printf(
      "%zu photographs, RGB PSNR; speed relative to DXT1 (mean of a run before and "
      "after)\n",
      photos.size());
  const Result dxt1a = Run(photos, EncodeDxt1Block, DecodeDxt1Block, 8, 3);
  std::vector<Result> results;
  std::vector<uint8_t> normalBlocks;
  for (const auto& p : kProfiles)
    results.push_back(Run(photos, p.encode, DecodeBc7Block, 16, 3,
                          p.encode == EncodeBc7BlockNormal ? &normalBlocks : nullptr));
  const Result dxt1b = Run(photos, EncodeDxt1Block, DecodeDxt1Block, 8, 3);
  Result dxt1 = dxt1a;
  dxt1.seconds += dxt1b.seconds;
  dxt1.pixels += dxt1b.pixels;
  const double dxt1Rate = dxt1.pixels / dxt1.seconds / 1e6;
  Print("DXT1", dxt1, dxt1Rate);
  for (size_t k = 0; k < results.size(); ++k) Print(kProfiles[k].name, results[k], dxt1Rate);

  std::vector<Photo> alpha;
  for (int i = 0; i < alphaCount && i < static_cast<int>(photos.size()); ++i)
    for (int kind = 0; kind < 3; ++kind) alpha.push_back(WithAlpha(photos[i], kind));
  if (!alpha.empty()) {
    std::printf("%zu photographs with gradient, cut-out and noise alpha, RGBA PSNR\n",
                alpha.size() / 3);
    const Result dxt5 = Run(alpha, EncodeDxt5Block, DecodeDxt5Block, 16, 4);
    const double dxt5Rate = dxt5.pixels / dxt5.seconds / 1e6;
    Print("DXT5", dxt5, dxt5Rate);
    for (const auto& p : kProfiles)
      Print(p.name, Run(alpha, p.encode, DecodeBc7Block, 16, 4), dxt5Rate);
  }

  // Decoders, over the normal profile's blocks of the opaque photographs.
  const size_t blocks = normalBlocks.size() / 16;
  uint8_t bytes[64];
  FloatColor texels[16];
  unsigned sink = 0;
  const int repeats = 5;
  double start = CpuSeconds();
  for (int r = 0; r < repeats; ++r)
    for (size_t b = 0; b < blocks; ++b) {
      DecodeBc7BlockBytes(bytes, &normalBlocks[b * 16]);
      sink += bytes[b & 63];
    }
  const double byteRate = static_cast<double>(blocks) * 16 * repeats / (CpuSeconds() - start) / 1e6;
  start = CpuSeconds();
  for (int r = 0; r < repeats; ++r)
    for (size_t b = 0; b < blocks; ++b) {
      DecodeBc7Block(texels, &normalBlocks[b * 16]);
      sink += texels[b & 15].r > 0.5f;
    }
  const double floatRate =
      static_cast<double>(blocks) * 16 * repeats / (CpuSeconds() - start) / 1e6;
  std::printf("BC7 decoding: %.1f MPix/s to bytes, %.1f MPix/s to colours (%u)\n", byteRate,
              floatRate, sink & 1);

  // TODO(BC4/BC5): once the toolkit has BC4 and BC5 block encoders, measure them here beside
  // stb_dxt's stb_compress_bc4_block / stb_compress_bc5_block (link vm_peer_stb): PSNR of the
  // red channel and of red-green over the same photographs, and MPix/s of each.
  std::printf("BC4/BC5 beside stb_dxt: not measured (no BC4/BC5 encoders in this build)\n");
  return 0;
}

}  // namespace
}  // namespace vellomir

int main(int argc, char** argv) { return vellomir::Main(argc, argv); }
