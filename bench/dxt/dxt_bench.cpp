// DXT1 and DXT5 block encoding and decoding over the 24 Kodak photographs, beside a copy of
// the same texels (the baseline), with the RGB error of DXT1 per photograph and on average.
// Throughput counts source pixels (16 per block). Skips when the photographs are absent.
//
// The exact DXT1 encoder runs beside stb_dxt's normal mode (stb_compress_dxt_block, mode 0)
// on the same photographs in the same run, block by block and through Blit from the decoded
// file into a DXT1 image; each of ours prints its rate over stb's as "x stb".
#include <benchmark/benchmark.h>
#include <stb/stb_dxt.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "blit/blit.h"
#include "dxt/dxt_block.h"
#include "pixel/pixel_codec.h"
#include "texture/loaded_image.h"

namespace vellomir {
namespace {

struct Photo {
  std::string name;
  uint32_t width = 0, height = 0;
  std::vector<FloatColor> blocks;  // 16 texels per 4x4 block, blocks in raster order
  std::vector<uint8_t> rgba;       // the same texels as 8-bit R, G, B, A, blocks alike
  std::vector<uint8_t> file;       // the photograph's pixels as read, and their layout
  uint32_t format = 0, rowPitch = 0;
};

// Reads one photograph through our reader dispatch and PNG codec; empty on failure.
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
  photo.width = image.width & ~3u;
  photo.height = image.height & ~3u;
  std::vector<FloatColor> row(image.width);
  photo.blocks.resize(size_t{photo.width} * photo.height);
  photo.rgba.resize(photo.blocks.size() * 4);
  auto to8 = [](float v) {
    return static_cast<uint8_t>(v <= 0.0f ? 0 : v >= 1.0f ? 255 : int(v * 255.0f + 0.5f));
  };
  for (uint32_t y = 0; y < photo.height; ++y) {
    codec->DecodeRow(y, 0, row.data());
    for (uint32_t x = 0; x < photo.width; ++x) {
      const size_t at = (size_t{y / 4} * (photo.width / 4) + x / 4) * 16 + (y & 3) * 4 + (x & 3);
      photo.blocks[at] = row[x];
      const uint8_t c[4] = {to8(row[x].r), to8(row[x].g), to8(row[x].b), to8(row[x].a)};
      std::memcpy(&photo.rgba[at * 4], c, 4);
    }
  }
  photo.format = image.format;
  photo.rowPitch = image.rowPitch;
  photo.file.assign(image.bits, image.bits + size_t{image.rowPitch} * image.height);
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

size_t TotalBlocks() {
  size_t n = 0;
  for (const Photo& p : Photos()) n += p.blocks.size() / 16;
  return n;
}

bool Skip(benchmark::State& state) {
  if (!Photos().empty()) return false;
  state.SkipWithError("Kodak photographs not found");
  return true;
}

void SetRate(benchmark::State& state) {
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(TotalBlocks()) * 16 / 1e6,
      benchmark::Counter::kIsRate);
}

using Encoder = HRESULT (*)(uint8_t*, const FloatColor*);
using Decoder = HRESULT (*)(FloatColor*, const uint8_t*);

std::vector<uint8_t> EncodeAll(Encoder encode, size_t blockBytes) {
  std::vector<uint8_t> out(TotalBlocks() * blockBytes);
  uint8_t* to = out.data();
  for (const Photo& p : Photos())
    for (size_t b = 0; b < p.blocks.size(); b += 16, to += blockBytes) encode(to, &p.blocks[b]);
  return out;
}

// Baseline: copying the encoder's input texels, the least any block loop costs.
void BM_CopyTexels(benchmark::State& state) {
  if (Skip(state)) return;
  std::vector<FloatColor> out(16);
  for (auto _ : state) {
    for (const Photo& p : Photos())
      for (size_t b = 0; b < p.blocks.size(); b += 16) {
        std::memcpy(out.data(), &p.blocks[b], 16 * sizeof(FloatColor));
        benchmark::DoNotOptimize(out.data());
      }
  }
  SetRate(state);
}
BENCHMARK(BM_CopyTexels)->Unit(benchmark::kMillisecond);

template <Encoder E, size_t Bytes>
void BM_Encode(benchmark::State& state) {
  if (Skip(state)) return;
  uint8_t block[16];
  for (auto _ : state) {
    for (const Photo& p : Photos())
      for (size_t b = 0; b < p.blocks.size(); b += 16) {
        E(block, &p.blocks[b]);
        benchmark::DoNotOptimize(block);
      }
  }
  SetRate(state);
}
BENCHMARK(BM_Encode<EncodeDxt1Block, 8>)->Name("BM_EncodeDxt1")->Unit(benchmark::kMillisecond);

// Our exact DXT1 encoder beside stb_dxt's normal mode, timed alternately in one run: each
// iteration encodes every photograph once with each, and the counters give both rates.
template <class Ours>
void RunBesideStb(benchmark::State& state, Ours ours) {
  if (Skip(state)) return;
  // This thread's processor time, so other work on a shared machine does not count.
  auto now = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  double oursTime = 0, stbTime = 0;
  uint8_t block[8];
  for (auto _ : state) {
    const double t0 = now();
    if (!ours()) {
      state.SkipWithError("encode failed");
      return;
    }
    const double t1 = now();
    for (const Photo& p : Photos())
      for (size_t b = 0; b < p.rgba.size(); b += 64) {
        stb_compress_dxt_block(block, &p.rgba[b], 0, 0);
        benchmark::DoNotOptimize(block);
      }
    stbTime += now() - t1;
    oursTime += t1 - t0;
  }
  const double pixels = static_cast<double>(state.iterations()) * TotalBlocks() * 16;
  const double ourRate = pixels / oursTime / 1e6;
  const double stbRate = pixels / stbTime / 1e6;
  state.counters["MP/s"] = ourRate;
  state.counters["stb MP/s"] = stbRate;
  state.counters["x stb"] = ourRate / stbRate;
}

void BM_Dxt1BlockBesideStb(benchmark::State& state) {
  uint8_t block[8];
  RunBesideStb(state, [&] {
    for (const Photo& p : Photos())
      for (size_t b = 0; b < p.blocks.size(); b += 16) {
        EncodeDxt1Block(block, &p.blocks[b]);
        benchmark::DoNotOptimize(block);
      }
    return true;
  });
}
BENCHMARK(BM_Dxt1BlockBesideStb)->Unit(benchmark::kMillisecond);

// Whole photographs from the file's pixel format into DXT1 through Blit (exact quality).
void BM_Dxt1BlitBesideStb(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> out;
  for (const Photo& p : Photos()) out.emplace_back(size_t{p.width / 4} * (p.height / 4) * 8);
  RunBesideStb(state, [&] {
    for (size_t i = 0; i < Photos().size(); ++i) {
      const Photo& p = Photos()[i];
      ImageDesc from{};
      from.bits = const_cast<uint8_t*>(p.file.data());
      from.format = p.format;
      from.rowPitch = p.rowPitch;
      from.bounds = from.region = {0, 0, p.width, p.height, 0, 1};
      ImageDesc to{};
      to.bits = out[i].data();
      to.format = D3DFMT_DXT1;
      to.rowPitch = p.width / 4 * 8;
      to.bounds = to.region = {0, 0, p.width, p.height, 0, 1};
      if (Blit(to, from, FilterNone) != D3D_OK) return false;
      benchmark::DoNotOptimize(out[i].data());
    }
    return true;
  });
}
BENCHMARK(BM_Dxt1BlitBesideStb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode<EncodeDxt5Block, 16>)->Name("BM_EncodeDxt5")->Unit(benchmark::kMillisecond);

template <Encoder E, Decoder D, size_t Bytes>
void BM_Decode(benchmark::State& state) {
  if (Skip(state)) return;
  const std::vector<uint8_t> blocks = EncodeAll(E, Bytes);
  FloatColor out[16];
  for (auto _ : state) {
    for (size_t b = 0; b < blocks.size(); b += Bytes) {
      D(out, &blocks[b]);
      benchmark::DoNotOptimize(out);
    }
  }
  SetRate(state);
}
BENCHMARK(BM_Decode<EncodeDxt1Block, DecodeDxt1Block, 8>)
    ->Name("BM_DecodeDxt1")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode<EncodeDxt5Block, DecodeDxt5Block, 16>)
    ->Name("BM_DecodeDxt5")
    ->Unit(benchmark::kMillisecond);

// RGB root-mean-square error of DXT1 in 8-bit steps, against the photograph as read (both
// sides rounded to 8 bits). One run per photograph, then the mean over all of them.
double Dxt1Rmse(const Photo& p) {
  double sum = 0;
  uint8_t block[8];
  FloatColor out[16];
  auto to8 = [](float v) { return std::floor(static_cast<double>(v) * 255.0 + 0.5); };
  for (size_t b = 0; b < p.blocks.size(); b += 16) {
    EncodeDxt1Block(block, &p.blocks[b]);
    DecodeDxt1Block(out, block);
    for (int i = 0; i < 16; ++i) {
      const FloatColor& c = p.blocks[b + i];
      const double dr = to8(out[i].r) - to8(c.r), dg = to8(out[i].g) - to8(c.g),
                   db = to8(out[i].b) - to8(c.b);
      sum += dr * dr + dg * dg + db * db;
    }
  }
  return std::sqrt(sum / (static_cast<double>(p.blocks.size()) * 3));
}

void BM_Dxt1Rmse(benchmark::State& state) {
  if (Skip(state)) return;
  double total = 0;
  for (auto _ : state) {
    total = 0;
    for (const Photo& p : Photos()) {
      const double e = Dxt1Rmse(p);
      total += e;
      state.counters[p.name] = e;
    }
  }
  state.counters["mean"] = total / static_cast<double>(Photos().size());
}
BENCHMARK(BM_Dxt1Rmse)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellomir
