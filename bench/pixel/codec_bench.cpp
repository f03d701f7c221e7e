// Row decode and encode throughput of the common formats, with the vector row loops and with
// the portable ones, beside a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "base/processor.h"
#include "pixel/pixel_codec.h"
#include "platform/api/win32.h"
#include "platform/runtime/win32/testing.h"

namespace vellomir {
namespace {

// One row of 1024 pixels per call; SetRate multiplies the iteration count by this width to get
// pixels.
constexpr uint32_t kWidth = 1024;

// A one-row image over `bytes` with a codec made for it. Decode reads `bytes` into `row`, and
// encode writes `row` back into `bytes`, so both directions share these buffers.
struct Bench {
  Bench(uint32_t format, uint32_t bytesPerPixel, bool vector)
      : bytes(static_cast<size_t>(kWidth) * bytesPerPixel), row(kWidth) {
    // Fills the row with varied bytes, taken modulo 256: bytes[0] = 11, bytes[1] = 48, and
    // bytes[7] = 270 - 256 = 14.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    // Gives a palette entry for each of the 256 values a one-byte index can hold.
    for (int i = 0; i < 256; ++i)
      palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3),
                    255};
    ImageDesc desc{};
    desc.bits = bytes.data();
    desc.format = format;
    desc.rowPitch = static_cast<uint32_t>(bytes.size());
    desc.bounds = {0, 0, kWidth, 1, 0, 1};
    desc.region = desc.bounds;
    desc.palette = palette;
    // The codec settles its loops when it is made: "DisableMMX" switches the vector ones off.
    if (!vector)
      platform::testing::SetRegistryDword(HKEY_LOCAL_MACHINE, "Software\\Direct3D", "DisableMMX",
                                          1);
    // The registry switch only has to hold while the codec is made, because the codec settles its
    // loops at that point. Both the switch and the processor answer are reset straight after, so
    // the next Bench starts from the default.
    codec = CreatePixelCodec(desc);
    platform::testing::ClearRegistry();
    base_testing::ResetMmxAnswer();
    // Decodes once before timing, so `row` holds colours decoded from `bytes` before any timed
    // EncodeRow reads it.
    codec->DecodeRow(0, 0, row.data());
  }
  std::vector<uint8_t> bytes;
  std::vector<FloatColor> row;
  PALETTEENTRY palette[256];
  std::unique_ptr<PixelCodec> codec;
};

// The MP/s counter is marked kIsRate, so it is divided by elapsed time: 1,000,000 iterations in 1
// s give 1024 MP/s. Bytes processed counts the packed row, so the codecs and memcpy are compared
// on the same stored bytes.
void SetRate(benchmark::State& state, size_t bytesPerRow) {
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kWidth / 1e6, benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerRow));
}

void BM_Decode(benchmark::State& state, uint32_t format, uint32_t bytesPerPixel, bool vector) {
  Bench b(format, bytesPerPixel, vector);
  for (auto _ : state) {
    b.codec->DecodeRow(0, 0, b.row.data());
    // DoNotOptimize and ClobberMemory keep the compiler from dropping row writes that are never
    // read.
    benchmark::DoNotOptimize(b.row.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, b.bytes.size());
}

void BM_Encode(benchmark::State& state, uint32_t format, uint32_t bytesPerPixel, bool vector) {
  Bench b(format, bytesPerPixel, vector);
  for (auto _ : state) {
    b.codec->EncodeRow(0, 0, b.row.data());
    // EncodeRow writes into `bytes`, so that buffer is the one kept alive here.
    benchmark::DoNotOptimize(b.bytes.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, b.bytes.size());
}

// The floor: copying the same pixel bytes without any conversion.
void BM_Memcpy(benchmark::State& state, uint32_t bytesPerPixel) {
  std::vector<uint8_t> from(static_cast<size_t>(kWidth) * bytesPerPixel, 1);
  std::vector<uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  SetRate(state, from.size());
}

// Registers four benchmarks per format: decode and encode, each with the vector loops and with the
// portable ones, named like BM_Decode/R5G6B5_portable.
#define VM_CODEC_BENCH(fmt, bpp)                                          \
  BENCHMARK_CAPTURE(BM_Decode, fmt, D3DFMT_##fmt, bpp, true);             \
  BENCHMARK_CAPTURE(BM_Decode, fmt##_portable, D3DFMT_##fmt, bpp, false); \
  BENCHMARK_CAPTURE(BM_Encode, fmt, D3DFMT_##fmt, bpp, true);             \
  BENCHMARK_CAPTURE(BM_Encode, fmt##_portable, D3DFMT_##fmt, bpp, false)

// The second argument must be the format's stored bytes per pixel, because it sizes the row and
// sets rowPitch.
VM_CODEC_BENCH(A8R8G8B8, 4);
VM_CODEC_BENCH(X8R8G8B8, 4);
VM_CODEC_BENCH(R8G8B8, 3);
VM_CODEC_BENCH(R5G6B5, 2);
VM_CODEC_BENCH(X1R5G5B5, 2);
VM_CODEC_BENCH(A1R5G5B5, 2);
VM_CODEC_BENCH(A4R4G4B4, 2);
VM_CODEC_BENCH(A8L8, 2);
VM_CODEC_BENCH(L8, 1);
VM_CODEC_BENCH(A8, 1);
VM_CODEC_BENCH(P8, 1);
// Floors are given only for 4, 2 and 1 bytes per pixel; R8G8B8 has no memcpy twin here.
BENCHMARK_CAPTURE(BM_Memcpy, 4_bytes, 4);
BENCHMARK_CAPTURE(BM_Memcpy, 2_bytes, 2);
BENCHMARK_CAPTURE(BM_Memcpy, 1_byte, 1);

}  // namespace
}  // namespace vellomir
