// Blitter throughput in source megapixels per second, beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "blit/image_blitter.h"

namespace vellomir {
namespace {

// An owned, tightly packed pixel buffer of width × height × bpp bytes. The format value is only
// stored and passed on through Desc.
struct Surface {
  uint32_t format, width, height, bpp;
  std::vector<uint8_t> bytes;
  // The byte count is multiplied in size_t, so w × h × b cannot wrap in 32-bit arithmetic. The
  // vector starts zero-filled.
  Surface(uint32_t f, uint32_t w, uint32_t h, uint32_t b)
      : format(f), width(w), height(h), bpp(b), bytes(size_t(w) * h * b) {}
  // Returns a view into bytes, not a copy. It stays valid only while this Surface lives and its
  // vector is not resized.
  ImageDesc Desc() {
    ImageDesc d{};
    d.bits = bytes.data();
    d.format = format;
    // The pitch has no padding, so each row starts exactly width × bpp bytes after the one before.
    d.rowPitch = width * bpp;
    d.bounds = d.region = {0, 0, width, height, 0, 1};
    return d;
  }
};

// The fixed seed gives every run and every benchmark identical content. Each byte is the low 8
// bits of one draw.
Surface RandomArgb(uint32_t w, uint32_t h) {
  Surface s(D3DFMT_A8R8G8B8, w, h, 4);
  std::mt19937 rng(42);
  for (auto& b : s.bytes) b = uint8_t(rng());
  return s;
}

// A whole mip chain from 2048 x 2048 down to 1 x 1, each level from the one before.
void MipChain(benchmark::State& state, BlitFilter filter) {
  std::vector<Surface> levels;
  levels.push_back(RandomArgb(2048, 2048));
  uint64_t pixels = 0;
  // s runs 1024, 512, …, 1, then becomes 0 and stops, giving 11 destination levels after the 2048
  // source. pixels is read from levels.back() before each emplace, so it sums each blit's source:
  // 2048² + 1024² + … + 2².
  for (uint32_t s = 1024; s >= 1; s /= 2) {
    pixels += uint64_t(levels.back().width) * levels.back().height;
    levels.emplace_back(D3DFMT_A8R8G8B8, s, s, 4);
  }
  for (auto _ : state) {
    for (size_t i = 1; i < levels.size(); ++i) {
      // A fresh blitter for each level puts its construction inside the timing. Each level reads
      // the one just written, so the blits must run in order.
      ImageBlitter blitter;
      // The destination comes first and the source second.
      if (blitter.Blit(levels[i].Desc(), levels[i - 1].Desc(), filter) != D3D_OK) {
        state.SkipWithError("blit failed");
        return;
      }
    }
    benchmark::DoNotOptimize(levels.back().bytes.data());
  }
  // Both counters use source pixels, 4 bytes each for A8R8G8B8, so the rates compare directly with
  // Memcpy of the same size.
  state.SetItemsProcessed(int64_t(state.iterations() * pixels));
  state.SetBytesProcessed(int64_t(state.iterations() * pixels * 4));
}
BENCHMARK_CAPTURE(MipChain, Box, FilterBox)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MipChain, Triangle, FilterTriangle)->Unit(benchmark::kMillisecond);

void Resample(benchmark::State& state, BlitFilter filter) {
  Surface src = RandomArgb(1024, 1024);
  // The scale from 1024 × 1024 to 640 × 480 differs in x and y.
  Surface dst(D3DFMT_A8R8G8B8, 640, 480, 4);
  for (auto _ : state) {
    ImageBlitter blitter;
    if (blitter.Blit(dst.Desc(), src.Desc(), filter) != D3D_OK) {
      state.SkipWithError("blit failed");
      return;
    }
    benchmark::DoNotOptimize(dst.bytes.data());
  }
  // Only the 1024 × 1024 source pixels are counted, not the 640 × 480 written.
  state.SetItemsProcessed(int64_t(state.iterations()) * 1024 * 1024);
  state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
}
BENCHMARK_CAPTURE(Resample, Triangle1024To640x480, FilterTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Resample, Linear1024To640x480, FilterLinear)->Unit(benchmark::kMillisecond);

// Equal-size conversion of a 2048 x 2048 image through Blit (integer tables where the pair
// has them), and the same rows decoded and encoded through the codecs one by one.
Surface RandomSurface(uint32_t format, uint32_t bpp) {
  // The seed and loop match RandomArgb, so for bpp 4 the bytes equal RandomArgb(2048, 2048).
  Surface s(format, 2048, 2048, bpp);
  std::mt19937 rng(42);
  for (auto& b : s.bytes) b = uint8_t(rng());
  return s;
}

void Convert(benchmark::State& state, uint32_t from, uint32_t to, uint32_t toBpp,
             BlitFilter filter) {
  // The source always has 4 bytes per pixel, so `from` must be a 32-bit format; toBpp sizes only
  // the destination.
  Surface src = RandomSurface(from, 4);
  Surface dst(to, 2048, 2048, toBpp);
  for (auto _ : state) {
    ImageBlitter blitter;
    if (blitter.Blit(dst.Desc(), src.Desc(), filter) != D3D_OK) {
      state.SkipWithError("blit failed");
      return;
    }
    benchmark::DoNotOptimize(dst.bytes.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2048 * 2048);
  // Bytes are counted at the source's 4 per pixel, whatever the destination size.
  state.SetBytesProcessed(int64_t(state.iterations()) * 2048 * 2048 * 4);
}
// Both sides are the same size, so Blit does format conversion only. FilterDither is ORed onto
// FilterPoint.
BENCHMARK_CAPTURE(Convert, A8R8G8B8ToR5G6B5, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, 2, FilterPoint)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, A8R8G8B8ToR5G6B5Dither, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, 2,
                  FilterPoint | FilterDither)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, X8R8G8B8ToA8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 4, FilterPoint)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Convert, A8R8G8B8ToA4R4G4B4Dither, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, 2,
                  FilterPoint | FilterDither)
    ->Unit(benchmark::kMillisecond);

void FloatRows(benchmark::State& state, uint32_t from, uint32_t to, uint32_t toBpp,
               uint32_t dither) {
  Surface src = RandomSurface(from, 4);
  Surface dst(to, 2048, 2048, toBpp);
  ImageDesc dstDesc = dst.Desc();
  // Dithering is requested on the destination descriptor here, where Convert uses a filter flag.
  dstDesc.dither = dither;
  std::vector<FloatColor> row(2048);
  for (auto _ : state) {
    // The codecs are created inside the loop, as ImageBlitter is in Convert, so the two costs
    // compare.
    auto d = CreatePixelCodec(dstDesc);
    auto s = CreatePixelCodec(src.Desc());
    for (uint32_t y = 0; y < 2048; ++y) {
      // Each full 2048-wide row is decoded into the shared FloatColor buffer and then encoded from
      // it before the next row.
      s->DecodeRow(y, 0, row.data());
      d->EncodeRow(y, 0, row.data());
    }
    benchmark::DoNotOptimize(dst.bytes.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2048 * 2048);
  state.SetBytesProcessed(int64_t(state.iterations()) * 2048 * 2048 * 4);
}
BENCHMARK_CAPTURE(FloatRows, A8R8G8B8ToR5G6B5, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, 2, 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FloatRows, A8R8G8B8ToR5G6B5Dither, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, 2, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FloatRows, X8R8G8B8ToA8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 4, 0)
    ->Unit(benchmark::kMillisecond);

// Baselines: a memcpy of the 1024 x 1024 A8R8G8B8 source, and of the 2048 x 2048 one.
void Memcpy(benchmark::State& state) {
  const uint32_t side = uint32_t(state.range(0));
  // The source is filled with 1s; the destination starts zeroed.
  std::vector<uint8_t> src(size_t(side) * side * 4, 1), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    // Makes the compiler treat the copy's memory writes as observed, so the memcpy is not removed.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
  state.SetBytesProcessed(int64_t(state.iterations() * src.size()));
}
BENCHMARK(Memcpy)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellomir
