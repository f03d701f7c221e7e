// BC4 and BC5 over the 24 Kodak photographs, beside stb_dxt's BC4/BC5 compressors in the same
// run: encoding speed and error (BC4 on each of R, G and B as its own channel; BC5 on R and G),
// and decoding speed to bytes and to FloatColor. Throughput counts channel pixels for BC4 and
// pixels for BC5. Skips when the photographs are absent.
#include <benchmark/benchmark.h>
#include <stb/stb_dxt.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dxt/bc45_block.h"
#include "pixel/pixel_codec.h"
#include "texture/loaded_image.h"

namespace vellomir {
namespace {

// Every 4x4 block of every photograph: one 16-byte channel block per colour channel (BC4
// input) and one 32-byte red-green block (BC5 input, pairs per pixel).
struct Blocks {
  // Per 4×4 block, three blocks follow one another: R, then G, then B.
  std::vector<uint8_t> channel;   // 16 bytes per block
  std::vector<uint8_t> redGreen;  // 32 bytes per block
};

// Adds nothing if the file is missing or empty, fails to read, or has no codec. Otherwise it
// decodes four rows at a time and rounds each channel to 8 bits.
void AddPhoto(int number, Blocks* out) {
  char name[32];
  std::snprintf(name, sizeof name, "kodim%02d.png", number);
  std::ifstream file(std::string(VELLOMIR_TESTDATA_DIR) + "/kodak/" + name, std::ios::binary);
  const std::vector<char> data((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
  if (data.empty()) return;
  LoadedImage image;
  if (ReadImageFile(&image, data.data(), static_cast<uint32_t>(data.size()), nullptr) != D3D_OK)
    return;
  ImageDesc desc{};
  desc.bits = image.bits;
  desc.format = image.format;
  desc.rowPitch = image.rowPitch;
  desc.bounds = {0, 0, image.width, image.height, 0, 1};
  desc.region = desc.bounds;
  std::unique_ptr<PixelCodec> codec = CreatePixelCodec(desc);
  if (!codec) return;
  // Sizes are rounded down to multiples of 4, so partial edge blocks are dropped; a width of 770
  // becomes 768.
  const uint32_t w = image.width & ~3u, h = image.height & ~3u;
  // Holds four rows of the full image width, one band of blocks.
  std::vector<FloatColor> rows(size_t{image.width} * 4);
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(v * 255.0f)); };
  for (uint32_t y = 0; y < h; y += 4) {
    for (uint32_t r = 0; r < 4; ++r) codec->DecodeRow(y + r, 0, &rows[size_t{r} * image.width]);
    for (uint32_t x = 0; x < w; x += 4) {
      uint8_t ch[3][16], rg[32];
      for (uint32_t i = 0; i < 16; ++i) {
        // i / 4 selects the row within the band and i % 4 the column, so texels go in raster
        // order.
        const FloatColor& c = rows[size_t{i / 4} * image.width + x + i % 4];
        ch[0][i] = byte(c.r);
        ch[1][i] = byte(c.g);
        ch[2][i] = byte(c.b);
        // BC5 input interleaves each texel's R then G.
        rg[2 * i] = ch[0][i];
        rg[2 * i + 1] = ch[1][i];
      }
      for (auto& c : ch) out->channel.insert(out->channel.end(), c, c + 16);
      out->redGreen.insert(out->redGreen.end(), rg, rg + 32);
    }
  }
}

const Blocks& Photos() {
  // Built once, on the first call. Every benchmark calls Skip before timing starts, so loading
  // never falls inside a timed loop.
  static const Blocks blocks = [] {
    Blocks all;
    for (int i = 1; i <= 24; ++i) AddPhoto(i, &all);
    return all;
  }();
  return blocks;
}

bool Skip(benchmark::State& state) {
  if (!Photos().channel.empty()) return false;
  state.SkipWithError("Kodak photographs not found");
  return true;
}

void SetRate(benchmark::State& state, size_t pixels) {
  // The 1e6 scaling happens before kIsRate divides by time, so the counter reads millions per
  // second.
  state.counters["MP/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(pixels) / 1e6,
      benchmark::Counter::kIsRate);
}

// Our channel encoder at one effort, or stb_dxt (kStb).
constexpr int kStb = -1;

// Produces one 8-byte block. Non-negative `which` values are cast straight to Bc4Search.
void EncodeChannel(int which, uint8_t* block, const uint8_t* src) {
  if (which == kStb) {
    stb_compress_bc4_block(block, src);
    return;
  }
  int32_t v[16];
  // 8-bit values are scaled by 16 into the encoder's integer range: 255 becomes 4080.
  for (int i = 0; i < 16; ++i) v[i] = 16 * src[i];
  EncodeBc4Channel(block, v, false, static_cast<Bc4Search>(which));
}

void EncodeRedGreen(int which, uint8_t* block, const uint8_t* src) {
  if (which == kStb) {
    stb_compress_bc5_block(block, src);
    return;
  }
  int32_t r[16], g[16];
  for (int i = 0; i < 16; ++i) {
    r[i] = 16 * src[2 * i];
    g[i] = 16 * src[2 * i + 1];
  }
  // Red goes into the first 8 bytes of the BC5 block and green into the next 8.
  EncodeBc4Channel(block, r, false, static_cast<Bc4Search>(which));
  EncodeBc4Channel(block + 8, g, false, static_cast<Bc4Search>(which));
}

// Squared error in 8-bit steps of the exactly decoded channel block against its source.
double ChannelError(const uint8_t* block, const uint8_t* src, uint32_t stride) {
  FloatColor out[16];
  // The decoded value is read from r and scaled back by 255. Stride 2 with offset 0 or 1 picks
  // BC5's interleaved red or green source bytes.
  DecodeBc4UBlock(out, block);
  double sum = 0;
  for (int i = 0; i < 16; ++i) {
    const double d = static_cast<double>(out[i].r) * 255.0 - src[i * stride];
    sum += d * d;
  }
  return sum;
}

void BM_Bc4Encode(benchmark::State& state) {
  if (Skip(state)) return;
  const int which = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& src = Photos().channel;
  // Every 16 source bytes become one 8-byte block.
  std::vector<uint8_t> out(src.size() / 2);
  for (auto _ : state) {
    for (size_t b = 0; b < src.size() / 16; ++b) EncodeChannel(which, &out[8 * b], &src[16 * b]);
    benchmark::DoNotOptimize(out.data());
  }
  double sum = 0;
  // The error is computed after timing, on the last iteration's output.
  for (size_t b = 0; b < src.size() / 16; ++b) sum += ChannelError(&out[8 * b], &src[16 * b], 1);
  // Dividing by src.size(), the count of channel samples, gives the mean squared error per sample.
  state.counters["rmse"] = std::sqrt(sum / static_cast<double>(src.size()));
  SetRate(state, src.size());
}

void BM_Bc5Encode(benchmark::State& state) {
  if (Skip(state)) return;
  const int which = static_cast<int>(state.range(0));
  const std::vector<uint8_t>& src = Photos().redGreen;
  // 32 source bytes, two channels of 16 texels, become one 16-byte block.
  std::vector<uint8_t> out(src.size() / 2);
  for (auto _ : state) {
    for (size_t b = 0; b < src.size() / 32; ++b) EncodeRedGreen(which, &out[16 * b], &src[32 * b]);
    benchmark::DoNotOptimize(out.data());
  }
  double sum = 0;
  for (size_t b = 0; b < src.size() / 32; ++b)
    sum += ChannelError(&out[16 * b], &src[32 * b], 2) +
           ChannelError(&out[16 * b + 8], &src[32 * b + 1], 2);
  state.counters["rmse"] = std::sqrt(sum / static_cast<double>(src.size()));
  // Two source bytes per pixel, so the pixel count is half the byte count.
  SetRate(state, src.size() / 2);
}

// Arguments: -1 stb_dxt, 0 Fast, 1 Normal, 2 High.
BENCHMARK(BM_Bc4Encode)->Arg(kStb)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bc5Encode)->Arg(kStb)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> EncodedChannels() {
  const std::vector<uint8_t>& src = Photos().channel;
  std::vector<uint8_t> out(src.size() / 2);
  // Argument 1 is the Normal search, so both decode benchmarks read the same blocks.
  for (size_t b = 0; b < src.size() / 16; ++b) EncodeChannel(1, &out[8 * b], &src[16 * b]);
  return out;
}

// Baseline: copying the decoded size in bytes.
void BM_Bc4CopyBytes(benchmark::State& state) {
  if (Skip(state)) return;
  const std::vector<uint8_t>& src = Photos().channel;
  std::vector<uint8_t> out(src.size());
  for (auto _ : state) {
    std::memcpy(out.data(), src.data(), src.size());
    benchmark::DoNotOptimize(out.data());
  }
  SetRate(state, src.size());
}
BENCHMARK(BM_Bc4CopyBytes)->Unit(benchmark::kMillisecond);

void BM_Bc4DecodeBytes(benchmark::State& state) {
  if (Skip(state)) return;
  const std::vector<uint8_t> blocks = EncodedChannels();
  // Each 8-byte block decodes to 16 bytes.
  std::vector<uint8_t> out(blocks.size() * 2);
  for (auto _ : state) {
    for (size_t b = 0; b < blocks.size() / 8; ++b)
      DecodeBc4UBlockBytes(&out[16 * b], 1, &blocks[8 * b]);
    benchmark::DoNotOptimize(out.data());
  }
  SetRate(state, out.size());
}
BENCHMARK(BM_Bc4DecodeBytes)->Unit(benchmark::kMillisecond);

void BM_Bc4DecodeFloat(benchmark::State& state) {
  if (Skip(state)) return;
  const std::vector<uint8_t> blocks = EncodedChannels();
  // One 16-texel buffer is overwritten for each block; DoNotOptimize after each decode keeps every
  // decode.
  FloatColor out[16];
  for (auto _ : state) {
    for (size_t b = 0; b < blocks.size() / 8; ++b) {
      DecodeBc4UBlock(out, &blocks[8 * b]);
      benchmark::DoNotOptimize(out);
    }
  }
  // Twice the encoded bytes is the count of decoded channel pixels, the same count
  // BM_Bc4DecodeBytes reports.
  SetRate(state, blocks.size() * 2);
}
BENCHMARK(BM_Bc4DecodeFloat)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellomir
