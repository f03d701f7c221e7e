// DXT1 and DXT5 encoders over the 24 Kodak photographs: ours at the exact, normal and high
// settings beside stb_dxt (normal and high quality) and libsquish (range fit and cluster fit,
// uniform metric). Every block, ours or a peer's, is read back with our decoder and both sides
// are rounded to 8 bits as a user reading into A8R8G8B8 sees them; the error is the RGB
// root-mean-square over all pixels of all photographs (and per photograph). One thread.
//
// BM_QualityTable prints one table from a single run (each encoder timed over one to three
// passes, the best counting, so the speed ratios compare like with like); the BM_Encode rows time
// each encoder the usual way. Throughput counts source pixels. Ours read FloatColor blocks, the
// peers 8-bit RGBA blocks, each prepared before timing. Skips when the photographs are absent.
#include <benchmark/benchmark.h>
#include <squish.h>
#include <stb/stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dxt/dxt_block.h"
#include "dxt/dxt_quality.h"
#include "pixel/pixel_codec.h"
#include "texture/loaded_image.h"

namespace vellomir {
namespace {

inline uint8_t To8(float v) {
  const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  return static_cast<uint8_t>(c * 255.0f + 0.5f);
}

struct Photo {
  std::string name;
  std::vector<FloatColor> blocks;  // 16 texels per 4x4 block, blocks in raster order
  std::vector<uint8_t> rgba;       // the same texels as 8-bit RGBA
};

Photo Load(int number) {
  Photo photo;
  char name[32];
  std::snprintf(name, sizeof name, "kodim%02d.png", number);
  photo.name = name;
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
  const uint32_t width = image.width & ~3u, height = image.height & ~3u;
  std::vector<FloatColor> row(image.width);
  photo.blocks.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    codec->DecodeRow(y, 0, row.data());
    for (uint32_t x = 0; x < width; ++x) {
      const size_t block = size_t{y / 4} * (width / 4) + x / 4;
      photo.blocks[block * 16 + (y & 3) * 4 + (x & 3)] = row[x];
    }
  }
  photo.rgba.resize(photo.blocks.size() * 4);
  for (size_t i = 0; i < photo.blocks.size(); ++i) {
    photo.rgba[4 * i] = To8(photo.blocks[i].r);
    photo.rgba[4 * i + 1] = To8(photo.blocks[i].g);
    photo.rgba[4 * i + 2] = To8(photo.blocks[i].b);
    photo.rgba[4 * i + 3] = To8(photo.blocks[i].a);
  }
  return photo;
}

const std::vector<Photo>& Photos() {
  static const std::vector<Photo> photos = [] {
    std::vector<Photo> all;
    for (int i = 1; i <= 24; ++i) {
      Photo p = Load(i);
      if (!p.blocks.empty()) all.push_back(std::move(p));
    }
    return all;
  }();
  return photos;
}

double TotalPixels() {
  double n = 0;
  for (const Photo& p : Photos()) n += static_cast<double>(p.blocks.size());
  return n;
}

// One encoder: block `b` of photograph `p` into `out`.
struct Encoder {
  const char* name;
  bool dxt5;
  void (*encode)(const Photo& p, size_t b, uint8_t* out);
};

template <HRESULT (*E)(uint8_t*, const FloatColor*)>
void Ours(const Photo& p, size_t b, uint8_t* out) {
  E(out, &p.blocks[16 * b]);
}
template <int Alpha, int Mode>
void Stb(const Photo& p, size_t b, uint8_t* out) {
  stb_compress_dxt_block(out, &p.rgba[64 * b], Alpha, Mode);
}
template <int Flags>
void Squish(const Photo& p, size_t b, uint8_t* out) {
  squish::Compress(&p.rgba[64 * b], out, Flags);
}

const Encoder kEncoders[] = {
    {"dxt1 exact", false, Ours<EncodeDxt1Block>},
    {"dxt1 normal", false, Ours<EncodeDxt1BlockNormal>},
    {"dxt1 high", false, Ours<EncodeDxt1BlockHigh>},
    {"dxt1 stb", false, Stb<0, STB_DXT_NORMAL>},
    {"dxt1 stb-hq", false, Stb<0, STB_DXT_HIGHQUAL>},
    {"dxt1 squish-range", false, Squish<squish::kDxt1 | squish::kColourRangeFit>},
    {"dxt1 squish-cluster", false, Squish<squish::kDxt1 | squish::kColourClusterFit>},
    {"dxt5 exact", true, Ours<EncodeDxt5Block>},
    {"dxt5 normal", true, Ours<EncodeDxt5BlockNormal>},
    {"dxt5 high", true, Ours<EncodeDxt5BlockHigh>},
    {"dxt5 stb", true, Stb<1, STB_DXT_NORMAL>},
    {"dxt5 stb-hq", true, Stb<1, STB_DXT_HIGHQUAL>},
    {"dxt5 squish-range", true, Squish<squish::kDxt5 | squish::kColourRangeFit>},
    {"dxt5 squish-cluster", true, Squish<squish::kDxt5 | squish::kColourClusterFit>},
};

// Processor time of this thread, in seconds: the machine may be shared, and its other work
// should not count against whichever encoder happens to run beside it.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Encodes every photograph with `e` into `out` (16 bytes a block); returns the seconds taken.
double EncodeAll(const Encoder& e, std::vector<uint8_t>* out) {
  uint8_t* to = out->data();
  const auto start = ThreadSeconds();
  for (const Photo& p : Photos())
    for (size_t b = 0; b < p.blocks.size() / 16; ++b, to += 16) e.encode(p, b, to);
  benchmark::DoNotOptimize(out->data());
  return ThreadSeconds() - start;
}

// Sum of squared 8-bit RGB differences of photograph `p` from its blocks, read by our decoder.
double SquaredError(const Photo& p, const uint8_t* blocks, bool dxt5) {
  double sum = 0;
  FloatColor out[16];
  for (size_t b = 0; b < p.blocks.size() / 16; ++b) {
    if (dxt5) {
      DecodeDxt5Block(out, blocks + 16 * b);
    } else {
      DecodeDxt1Block(out, blocks + 16 * b);
    }
    const uint8_t* in = &p.rgba[64 * b];
    for (int i = 0; i < 16; ++i) {
      const double dr = static_cast<double>(To8(out[i].r)) - in[4 * i];
      const double dg = static_cast<double>(To8(out[i].g)) - in[4 * i + 1];
      const double db = static_cast<double>(To8(out[i].b)) - in[4 * i + 2];
      sum += dr * dr + dg * dg + db * db;
    }
  }
  return sum;
}

void BM_QualityTable(benchmark::State& state) {
  if (Photos().empty()) {
    state.SkipWithError("Kodak photographs not found");
    return;
  }
  constexpr size_t kCount = sizeof kEncoders / sizeof kEncoders[0];
  std::vector<double> rmse(kCount), rate(kCount);
  std::vector<std::vector<double>> perPhoto(kCount);
  std::vector<uint8_t> blocks(static_cast<size_t>(TotalPixels()));  // 16 bytes per 16 pixels
  for (auto _ : state) {
    for (size_t k = 0; k < kCount; ++k) {
      // Fast encoders are timed over more passes (the best counts), slow ones once.
      double best = EncodeAll(kEncoders[k], &blocks), spent = best;
      for (int pass = 1; pass < 3 && spent < 5.0; ++pass) {
        const double t = EncodeAll(kEncoders[k], &blocks);
        best = std::min(best, t);
        spent += t;
      }
      rate[k] = TotalPixels() / best / 1e6;
      double total = 0;
      const uint8_t* from = blocks.data();
      for (const Photo& p : Photos()) {
        const double s = SquaredError(p, from, kEncoders[k].dxt5);
        from += p.blocks.size();
        total += s;
        perPhoto[k].push_back(std::sqrt(s / (static_cast<double>(p.blocks.size()) * 3)));
      }
      rmse[k] = std::sqrt(total / (TotalPixels() * 3));
    }
  }
  std::printf("\n%-20s %8s %9s %12s %12s\n", "encoder", "RMSE", "MPix/s", "x stb", "x squish-cl");
  for (size_t k = 0; k < kCount; ++k) {
    const size_t base = kEncoders[k].dxt5 ? 7 : 0;
    std::printf("%-20s %8.4f %9.2f %12.3f %12.3f\n", kEncoders[k].name, rmse[k], rate[k],
                rate[k] / rate[base + 3], rate[k] / rate[base + 6]);
    state.counters[kEncoders[k].name] = rmse[k];
  }
  std::printf("\nRMSE per photograph (DXT1)\n%-10s", "photo");
  for (size_t k = 0; k < 7; ++k) std::printf(" %9.9s", kEncoders[k].name + 5);
  std::printf("\n");
  for (size_t i = 0; i < Photos().size(); ++i) {
    std::printf("%-10s", Photos()[i].name.c_str());
    for (size_t k = 0; k < 7; ++k) std::printf(" %9.4f", perPhoto[k][i]);
    std::printf("\n");
  }
}
BENCHMARK(BM_QualityTable)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Encode(benchmark::State& state) {
  if (Photos().empty()) {
    state.SkipWithError("Kodak photographs not found");
    return;
  }
  const Encoder& e = kEncoders[state.range(0)];
  state.SetLabel(e.name);
  std::vector<uint8_t> blocks(static_cast<size_t>(TotalPixels()));
  for (auto _ : state) EncodeAll(e, &blocks);
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * TotalPixels() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Encode)
    ->DenseRange(0, sizeof kEncoders / sizeof kEncoders[0] - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellomir
