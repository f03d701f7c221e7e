// Loading a 4096x4096 A8R8G8B8 picture (a DDS in memory, so nothing is decoded) as DXT1 or
// DXT5 level 0: one thread against two encoding bands. Compare the two in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "texture/dds_writer.h"
#include "texture_work.h"

using namespace vellomir;
using namespace vellomir::vmtex;

namespace {

// 4096 * 4096 = 16,777,216 pixels per load.
constexpr uint32_t kEdge = 4096;

const FileBytes& Picture() {
  static const FileBytes file = [] {
    std::vector<uint32_t> pixels(size_t{kEdge} * kEdge);
    for (uint32_t y = 0; y < kEdge; ++y)
      for (uint32_t x = 0; x < kEdge; ++x)
        pixels[size_t{y} * kEdge + x] =
            0xFF000000u | (x * 255 / kEdge) << 16 | (y * 255 / kEdge) << 8 | ((x ^ y) & 0xFF);
    // The pitch is 4096 * 4 = 16384 bytes per row.
    const DdsLevelSource level{pixels.data(), kEdge * 4};
    DdsImage image;
    image.format = D3DFMT_A8R8G8B8;
    image.width = image.height = kEdge;
    image.levelCount = 1;
    image.levels = &level;
    FileBytes f;
    // The buffer is sized by DdsFileSize before WriteDds fills it, so the two must agree on the
    // layout.
    f.size = static_cast<uint32_t>(DdsFileSize(image));
    f.data.reset(new uint8_t[f.size]);
    WriteDds(f.data.get(), f.size, image);
    return f;
  }();
  return file;
}

void LoadAsDxt(benchmark::State& state, uint32_t format) {
  // The last argument 0 keeps any value already set in the environment.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  std::unique_ptr<Workbench> bench;
  std::string error;
  if (!Workbench::Create(SharedDirect3D(), &bench, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Called before the timed loop, so its work isn't counted in any iteration.
  SettleProcessWideTables();
  LoadOptions options;
  options.format = format;
  options.levels = 1;
  // Thread count comes from Arg(1) or Arg(2).
  options.threads = static_cast<unsigned>(state.range(0));
  const FileBytes& file = Picture();
  for (auto _ : state) {
    LoadedTexture texture;
    if (FAILED(LoadTexture(bench->device(), file, options, &texture))) {
      state.SkipWithError("load failed");
      return;
    }
    benchmark::DoNotOptimize(texture.texture.get());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kEdge} * kEdge);
}

void BM_LoadAsDxt1(benchmark::State& state) { LoadAsDxt(state, D3DFMT_DXT1); }
void BM_LoadAsDxt5(benchmark::State& state) { LoadAsDxt(state, D3DFMT_DXT5); }

// Real time makes the one-band and two-band runs compare by elapsed time rather than by CPU time.
BENCHMARK(BM_LoadAsDxt1)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAsDxt5)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
