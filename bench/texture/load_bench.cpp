// A whole load of a 2048x2048 picture into an A8R8G8B8 texture with a full mip chain (default
// filters), beside the reader dispatch alone on the same bytes: the ratio is what the loader
// adds to the decode.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "d3d8/testing.h"
#include "platform/api/d3d8.h"
#include "texture/loaded_image.h"
#include "texture/texture_from_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
// At 2048 a full mip chain has 12 levels (2048, 1024, ..., 1), which WholeLoad checks.
constexpr uint32_t kSize = 2048;

// Smooth gradients with a grain in every other 64x64 tile, so that both the decoder and the
// filters have real work.
uint8_t Channel(uint32_t x, uint32_t y, int c, uint32_t noise) {
  // The sum of the tile indices is odd on alternate 64x64 tiles, like a checkerboard. On those
  // tiles, bits 16 to 19 of the generator give a grain of 0 to 15. For example, x = 70 and y = 10
  // give 1 + 0, which is odd, so that pixel gets grain.
  const uint8_t grain = ((x / 64 + y / 64) & 1) ? static_cast<uint8_t>((noise >> 16) & 15) : 0;
  switch (c) {
    // x / 8 spans 0 to 255 across the row; adding grain can wrap past 255 in the cast.
    case 0: return static_cast<uint8_t>(x / 8 + grain);
    case 1: return static_cast<uint8_t>(y / 8);
    // Keeps only the high nibble, so this channel is always a multiple of 16.
    default: return static_cast<uint8_t>(((x ^ y) >> 4) & 0xF0);
  }
}

// Writes little-endian, the byte order the BMP header fields use.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

// The libpng write callback appends each chunk to the vector registered with png_set_write_fn.
void AppendToBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

const Bytes& PngFile() {
  // Built once, on first use, and shared by every benchmark and iteration that reads the PNG.
  static const Bytes file = [] {
    Bytes rgb(size_t{kSize} * kSize * 3);
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        // The generator advances once per pixel from the same seed as in BmpFile, so both files
        // hold the same picture.
        noise = noise * 1103515245 + 12345;
        for (int c = 0; c < 3; ++c) rgb[(size_t{y} * kSize + x) * 3 + c] = Channel(x, y, c, noise);
      }
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, AppendToBytes, nullptr);
    png_set_IHDR(png, info, kSize, kSize, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < kSize; ++y) png_write_row(png, rgb.data() + size_t{y} * kSize * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return file;
}

// A bottom-up 24-bit BMP of the same picture.
const Bytes& BmpFile() {
  static const Bytes file = [] {
    // 2048 * 3 = 6144 bytes per row, which is already a multiple of 4, so the rows need no
    // padding.
    const uint32_t stride = kSize * 3;
    const uint32_t pixelBytes = stride * kSize;
    Bytes b;
    // File header: signature, total size (54 + pixel bytes), reserved, and pixel offset 54. The
    // 40-byte info header follows, with a positive height, which means the rows are stored
    // bottom-up.
    Put16(b, 0x4D42);
    Put32(b, 14 + 40 + pixelBytes);
    Put32(b, 0);
    Put32(b, 14 + 40);
    Put32(b, 40);
    Put32(b, kSize);
    Put32(b, kSize);
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, pixelBytes);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    uint32_t noise = 12345;
    Bytes rows(pixelBytes);
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        noise = noise * 1103515245 + 12345;
        // Picture row y is stored at row 2047 - y, so y = 0 lands last in the file.
        uint8_t* p = &rows[size_t{kSize - 1 - y} * stride + x * 3];
        // Writes blue, green, red, the order 24-bit BMP pixels use.
        p[0] = Channel(x, y, 2, noise), p[1] = Channel(x, y, 1, noise),
        p[2] = Channel(x, y, 0, noise);
      }
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
  }();
  return file;
}

IDirect3DDevice8* Device() {
  static IDirect3DDevice8* device = [] {
    // Set before the device is created so that no window or display is needed.
    vellomir::platform::testing::ForceHeadlessPresenter(true);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    pp.Windowed = TRUE;
    IDirect3DDevice8* created = nullptr;
    // On any failure the cached device is null, and WholeLoad skips with "no device".
    if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &pp, &created) != D3D_OK)
      return static_cast<IDirect3DDevice8*>(nullptr);
    // Never released, and shared by all WholeLoad runs.
    return created;  // lives for the whole run
  }();
  return device;
}

void ReadOnly(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    vellomir::LoadedImage image;
    if (vellomir::ReadImageFile(&image, file.data(), static_cast<uint32_t>(file.size()), nullptr) !=
        D3D_OK) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(image.bits);
  }
  // Counts 2048 * 2048 = 4,194,304 pixels per iteration.
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void WholeLoad(benchmark::State& state, const Bytes& file) {
  IDirect3DDevice8* device = Device();
  if (!device) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) {
    IDirect3DTexture8* texture = nullptr;
    const HRESULT hr = vellomir::LoadTextureFromFileInMemory(
        device, file.data(), static_cast<UINT>(file.size()), 0xFFFFFFFF, 0xFFFFFFFF, 0, 0,
        D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 0xFFFFFFFF, 0, nullptr, nullptr, &texture);
    // If the load fails, the short-circuit keeps `texture` (still null) from being used. Twelve
    // levels confirms a full chain was built.
    if (hr != D3D_OK || texture->GetLevelCount() != 12) {
      state.SkipWithError("load failed");
      break;
    }
    // Released each iteration, so textures don't pile up across the timed loop.
    texture->Release();
  }
  state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void BM_PngReadOnly(benchmark::State& state) { ReadOnly(state, PngFile()); }
void BM_PngWholeLoad(benchmark::State& state) { WholeLoad(state, PngFile()); }
void BM_BmpReadOnly(benchmark::State& state) { ReadOnly(state, BmpFile()); }
void BM_BmpWholeLoad(benchmark::State& state) { WholeLoad(state, BmpFile()); }

BENCHMARK(BM_PngReadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngWholeLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpReadOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpWholeLoad)->Unit(benchmark::kMillisecond);

}  // namespace
