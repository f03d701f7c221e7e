// The game's start-up as WinMain runs it, headless: the window, the Direct3D object and device,
// the start-up game state and the scene (six pictures loaded, device state, sprite batches),
// then shutdown. Baseline: reading the same six files whole into memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "d3d8/testing.h"
#include "game/scene_resources.h"
#include "game/scenes.h"
#include "game/shell.h"
#include "platform/runtime/win32/testing.h"

namespace {

namespace t = vellomir::platform::testing;

const char* const kFiles[] = {"texture/char.dds",     "texture/hito.dds",  "texture/nm.dds",
                              "texture/bakuhatu.dds", "texture/title.bmp", "texture/gameover.bmp"};

void InBuildFolder() {
  static const bool moved = chdir(VELLOMIR_BUILD_DIR) == 0;
  if (!moved) std::fprintf(stderr, "cannot enter %s\n", VELLOMIR_BUILD_DIR);
}

void BM_ReadPictureFiles(benchmark::State& state) {
  InBuildFolder();
  std::vector<char> buffer(1 << 21);
  for (auto _ : state) {
    size_t total = 0;
    for (const char* name : kFiles) {
      FILE* f = std::fopen(name, "rb");
      if (!f) continue;
      total += std::fread(buffer.data(), 1, buffer.size(), f);
      std::fclose(f);
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadPictureFiles)->Unit(benchmark::kMillisecond);

void BM_StartUp(benchmark::State& state) {
  InBuildFolder();
  t::ResetAll();
  t::ResetDirect3D();
  t::SetHeadless(true);
  t::ForceHeadlessPresenter(true);
  for (auto _ : state) {
    vellomir::ResetShell();
    vellomir::CreateMainWindow(vellomir::kWindowWidth, vellomir::kWindowHeight);
    vellomir::InitDevice(vellomir::kWindowWidth, vellomir::kWindowHeight,
                         vellomir::Shell().mainWindow);
    vellomir::InitGameState();
    vellomir::SetupScene(vellomir::Shell().direct3d, vellomir::Shell().device,
                         vellomir::Shell().deviceWindow);
    benchmark::DoNotOptimize(vellomir::Scene().Texture(vellomir::TextureGameOver));
    state.PauseTiming();
    vellomir::Shutdown();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);

}  // namespace
