// The loader's decisions as a table, without a device: image, request and device support in,
// plan out.
#include "texture/load_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "d3d8/testing.h"

namespace vellomir::test {
namespace {

namespace seams = vellomir::platform::testing;

constexpr UINT kAsk = 0xFFFFFFFF;
constexpr uint64_t kMiB = uint64_t{1} << 20;

// The software device's defaults: powers of two with the conditional bit, 2048 at most, every
// format of the table.
DeviceTextureSupport DefaultSupport() {
  DeviceTextureSupport s;
  // Setting answered marks the device as having been asked. The last cases show what happens
  // without it: a default-constructed value still plans into scratch, while clearing only this
  // flag leaves no formats and D3DERR_NOTAVAILABLE.
  s.answered = true;
  s.caps = seams::DefaultDeviceCaps();
  s.formats = FormatSet::All();
  return s;
}

// Each picture is a single 2-D image with depth 1, and levels defaults to 1, meaning the file
// supplies only the top level. The cube and volume cases set resourceType, faces and depth on top
// of this.
ImageDescription Picture(uint32_t w, uint32_t h, uint32_t format, uint32_t levels = 1) {
  ImageDescription d;
  d.width = w, d.height = h, d.depth = 1, d.format = format, d.levels = levels;
  return d;
}

// An opaque grey palette whose entry 5 is the colour 0x050505.
const PALETTEENTRY* GreyPalette() {
  // The table is static and rewritten on each call, so every description shares the same pointer.
  // Entry i is (i, i, i) with a fourth byte of 0xFF, which the tests treat as opaque alpha.
  static PALETTEENTRY palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = {BYTE(i), BYTE(i), BYTE(i), 0xFF};
  return palette;
}

// Mirrors the LoadPlan fields that the loop compares. textureBytes is summed over every level, and
// over every face or slice, for example 6 × 1364 for the cube.
struct Expect {
  UINT width, height, depth, levels;
  D3DFORMAT format;
  UINT fileLevels;
  MissingLevels missing;
  bool staged, rowsInBands;
  uint64_t textureBytes;
};

// change edits a default LoadRequest and DefaultSupport() before planning, so a case states only
// how it differs from the defaults.
struct PlanCase {
  const char* name;
  ImageDescription image;
  std::function<void(LoadRequest&, DeviceTextureSupport&)> change;
  HRESULT result;
  Expect expect;  // checked whole on success, and on E_OUTOFMEMORY (the plan is complete)
};

TEST(LoadPlan, DecidesEveryLoadFromDataAlone) {
  constexpr auto kNone = MissingLevels::kNone;
  constexpr auto kChain = MissingLevels::kFilteredChain;
  constexpr auto kResampled = MissingLevels::kResampled;
  // A 16 × 16 chain has 5 levels: 1024 + 256 + 64 + 16 + 4 = 1364 bytes per face at 4 bytes a
  // texel.
  ImageDescription cube = Picture(16, 16, D3DFMT_X8R8G8B8);
  cube.resourceType = D3DRTYPE_CUBETEXTURE;
  cube.faces = 6;
  // The depth halves along with width and height: 8×8×4, 4×4×2, 2×2×1, 1×1×1 gives 256 + 32 + 4 +
  // 1 texels over 4 levels.
  ImageDescription volume = Picture(8, 8, D3DFMT_A8R8G8B8);
  volume.resourceType = D3DRTYPE_VOLUMETEXTURE;
  volume.depth = 4;
  ImageDescription palettized = Picture(64, 64, D3DFMT_P8);
  palettized.palette = GreyPalette();
  // At 4 bytes a texel, 16384² is 2^28 × 4 = 2^30 bytes, so the refusal comes after a complete
  // plan whose fields are still checked.
  ImageDescription hugePalettized = Picture(16384, 16384, D3DFMT_P8);
  hugePalettized.palette = GreyPalette();

  const PlanCase cases[] = {
      {"188 x 216 on a power-of-two device: one level, R8G8B8 becomes X8R8G8B8",
       Picture(188, 216, D3DFMT_R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) { r.mipLevels = 1; },
       D3D_OK,
       {256, 256, 1, 1, D3DFMT_X8R8G8B8, 1, kNone, false, false, 256 * 256 * 4}},
      {"aspect ratio 3 survives rounding up: 300 x 100 gives 256 x 128, not 512 x 128",
       Picture(300, 100, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport& d) {
         // Clearing the conditional bit forces plain power-of-two rounding. Rounding 300 up gives
         // 512 × 128, a ratio of 4, which exceeds 3, so the width drops to 256 (ratio 2).
         r.mipLevels = 1;
         d.caps.TextureCaps &= ~DWORD{D3DPTEXTURECAPS_NONPOW2CONDITIONAL};
         d.caps.MaxTextureAspectRatio = 3;
       },
       D3D_OK,
       {256, 128, 1, 1, D3DFMT_X8R8G8B8, 1, kNone, false, false, 256 * 128 * 4}},
      {"aspect ratio 3, tall: 100 x 300 gives 128 x 256, full chain",
       Picture(100, 300, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport& d) {
         // The longer side is 256, so the chain runs 256 down to 1 in 9 levels. Bytes: 131072 +
         // 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 4 = 174764.
         r.mipLevels = 0;
         d.caps.MaxTextureAspectRatio = 3;
       },
       D3D_OK,
       {128, 256, 1, 9, D3DFMT_X8R8G8B8, 1, kChain, false, false, 174764}},
      {"file levels fill the texture; nothing is made",
       Picture(256, 256, D3DFMT_X8R8G8B8, 9),
       [](LoadRequest& r, DeviceTextureSupport&) { r.mipLevels = 0; },
       D3D_OK,
       {256, 256, 1, 9, D3DFMT_X8R8G8B8, 9, kNone, false, false, 349524}},
      {"triangle with a linear mip filter resamples each level from the picture",
       Picture(32, 32, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) {
         // Six levels from 32: 4096 + 1024 + 256 + 64 + 16 + 4 = 5460 bytes.
         r.mipLevels = 0;
         r.filter = FilterTriangle;
         r.mipFilter = FilterLinear;
       },
       D3D_OK,
       {32, 32, 1, 6, D3DFMT_X8R8G8B8, 1, kResampled, false, false, 5460}},
      {"no resampling: the chain is halved even with a linear mip filter",
       Picture(32, 32, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) {
         // Three levels only: 4096 + 1024 + 256 = 5376. With filter None, levels are halved from
         // the one above, not resampled.
         r.mipLevels = 3;
         r.filter = FilterNone;
         r.mipFilter = FilterLinear;
       },
       D3D_OK,
       {32, 32, 1, 3, D3DFMT_X8R8G8B8, 1, kChain, false, false, 5376}},
      {"default pool without the dynamic bit is staged",
       Picture(16, 16, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) {
         // A default-pool texture without D3DUSAGE_DYNAMIC is expected to be filled through a
         // staging copy.
         r.pool = D3DPOOL_DEFAULT;
         r.mipLevels = 1;
       },
       D3D_OK,
       {16, 16, 1, 1, D3DFMT_X8R8G8B8, 1, kNone, true, false, 1024}},
      {"dynamic default-pool texture is filled in place",
       Picture(16, 16, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) {
         r.pool = D3DPOOL_DEFAULT;
         r.usage = D3DUSAGE_DYNAMIC;
         r.mipLevels = 1;
       },
       D3D_OK,
       {16, 16, 1, 1, D3DFMT_X8R8G8B8, 1, kNone, false, false, 1024}},
      {"DXT5 at the picture's size can be encoded in bands",
       Picture(256, 128, D3DFMT_A8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) {
         // DXT5 stores 16 bytes per 4 × 4 block, one byte a texel, so 256 × 128 bytes.
         r.format = D3DFMT_DXT5;
         r.pool = D3DPOOL_SCRATCH;
         r.mipLevels = 1;
       },
       D3D_OK,
       {256, 128, 1, 1, D3DFMT_DXT5, 1, kNone, false, true, 256 * 128}},
      {"DXT5 resized: no bands",
       Picture(256, 128, D3DFMT_A8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) {
         // Narrowing the width to 128 forces a resize, and with it the banded encoding is no
         // longer planned.
         r.format = D3DFMT_DXT5;
         r.pool = D3DPOOL_SCRATCH;
         r.width = 128;
         r.mipLevels = 1;
       },
       D3D_OK,
       {128, 128, 1, 1, D3DFMT_DXT5, 1, kNone, false, false, 128 * 128}},
      {"DXT5 with a colour key: no bands",
       Picture(256, 128, D3DFMT_A8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) {
         // A colour key likewise turns off banding, though the size and bytes match the banded
         // case.
         r.format = D3DFMT_DXT5;
         r.pool = D3DPOOL_SCRATCH;
         r.colorKey = 0xFF000000;
         r.mipLevels = 1;
       },
       D3D_OK,
       {256, 128, 1, 1, D3DFMT_DXT5, 1, kNone, false, false, 256 * 128}},
      {"DXT1 of 6 x 6 is 8 x 8, two levels of whole blocks",
       Picture(6, 6, D3DFMT_DXT1),
       [](LoadRequest& r, DeviceTextureSupport& d) {
         // With neither power-of-two bit the device accepts any size, yet 6 × 6 still becomes 8 ×
         // 8 in whole blocks. That is 2 × 2 blocks of 8 bytes, then one block.
         r.mipLevels = 2;
         d.caps.TextureCaps &= ~DWORD{D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL};
       },
       D3D_OK,
       {8, 8, 1, 2, D3DFMT_DXT1, 1, kChain, false, false, 4 * 8 + 8}},
      {"DXT1 of 37 x 19 asked not to round keeps its size and its bands, partial edge blocks",
       Picture(37, 19, D3DFMT_A8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) {
         // With wholeBlocks false the odd size is kept. fileLevels stays 1, so the other five
         // levels are halved from the picture.
         r.format = D3DFMT_DXT1;
         r.pool = D3DPOOL_SCRATCH;
         r.mipLevels = 0;
         r.wholeBlocks = false;
       },
       D3D_OK,
       // 37 x 19, 18 x 9, 9 x 4, 4 x 2, 2 x 1, 1 x 1: 10 x 5, 5 x 3, 3 x 1 blocks, then one each.
       {37, 19, 1, 6, D3DFMT_DXT1, 1, kChain, false, true, (50 + 15 + 3 + 1 + 1 + 1) * 8}},
      {"R5G6B5 keyed asks for alpha, then the device's nearest: A1R5G5B5",
       Picture(4, 4, D3DFMT_R5G6B5),
       [](LoadRequest& r, DeviceTextureSupport& d) {
         // The key needs alpha. Of the four allowed formats, A1R5G5B5 is expected over A4R4G4B4
         // and X8R8G8B8, at 2 bytes a texel.
         r.colorKey = 0xFF000000;
         r.mipLevels = 1;
         d.formats = FormatSet{};
         for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4})
           d.formats.Add(f);
       },
       D3D_OK,
       {4, 4, 1, 1, D3DFMT_A1R5G5B5, 1, kNone, false, false, 4 * 4 * 2}},
      {"P8 without a palette pointer, keyed entry: A8R8G8B8",
       palettized,
       [](LoadRequest& r, DeviceTextureSupport&) {
         // 0xFF050505 matches entry 5 of the grey palette. Without a palette pointer the picture
         // is expected as A8R8G8B8.
         r.colorKey = 0xFF050505;
         r.mipLevels = 1;
       },
       D3D_OK,
       {64, 64, 1, 1, D3DFMT_A8R8G8B8, 1, kNone, false, false, 64 * 64 * 4}},
      {"P8 with a palette pointer stays P8",
       palettized,
       [](LoadRequest& r, DeviceTextureSupport&) {
         // wantsPalette keeps the indices as P8, one byte a texel.
         r.wantsPalette = true;
         r.mipLevels = 1;
       },
       D3D_OK,
       {64, 64, 1, 1, D3DFMT_P8, 1, kNone, false, false, 64 * 64}},
      {"cube: six faces, full chain",
       cube,
       [](LoadRequest& r, DeviceTextureSupport&) { r.mipLevels = 0; },
       D3D_OK,
       {16, 16, 1, 5, D3DFMT_X8R8G8B8, 1, kChain, false, false, 6 * 1364}},
      {"volume: slices count at every level",
       volume,
       [](LoadRequest& r, DeviceTextureSupport&) { r.mipLevels = 0; },
       D3D_OK,
       {8, 8, 4, 4, D3DFMT_A8R8G8B8, 1, kChain, false, false, (256 + 32 + 4 + 1) * 4}},
      {"scratch keeps a 16384 x 16384 palette picture's size: 1 GiB is refused",
       hugePalettized,
       [](LoadRequest& r, DeviceTextureSupport&) {
         // Scratch keeps the picture's size rather than limiting it to 2048.
         r.pool = D3DPOOL_SCRATCH;
         r.mipLevels = 1;
       },
       E_OUTOFMEMORY,
       {16384, 16384, 1, 1, D3DFMT_X8R8G8B8, 1, kNone, false, false, uint64_t{1} << 30}},
      {"a texture of exactly the limit is made",
       Picture(64, 64, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) {
         // 64 × 64 × 4 = 16384 bytes, equal to the limit, is accepted, so the limit is inclusive.
         r.mipLevels = 1;
         r.maxTextureBytes = 64 * 64 * 4;
       },
       D3D_OK,
       {64, 64, 1, 1, D3DFMT_X8R8G8B8, 1, kNone, false, false, 64 * 64 * 4}},
      {"one byte over the limit is refused",
       Picture(64, 64, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) {
         // 16383 is one byte short of 16384, giving E_OUTOFMEMORY with the plan still filled.
         r.mipLevels = 1;
         r.maxTextureBytes = 64 * 64 * 4 - 1;
       },
       E_OUTOFMEMORY,
       {64, 64, 1, 1, D3DFMT_X8R8G8B8, 1, kNone, false, false, 64 * 64 * 4}},
      {"a device that could not be asked still loads into scratch",
       Picture(8, 8, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport& d) {
         // Replacing d whole still loads into scratch. The default request gives the full chain:
         // (64 + 16 + 4 + 1) × 4 = 340 bytes.
         r.pool = D3DPOOL_SCRATCH;
         d = DeviceTextureSupport{};
       },
       D3D_OK,
       {8, 8, 1, 4, D3DFMT_X8R8G8B8, 1, kChain, false, false, 340}},
      {"no format fits",
       Picture(8, 8, D3DFMT_X8R8G8B8),
       [](LoadRequest&, DeviceTextureSupport& d) { d.formats = FormatSet{}; },
       D3DERR_NOTAVAILABLE,
       {}},
      {"a device that could not be asked has no formats",
       Picture(8, 8, D3DFMT_X8R8G8B8),
       [](LoadRequest&, DeviceTextureSupport& d) { d.answered = false; },
       D3DERR_NOTAVAILABLE,
       {}},
      {"a cube asked of a 2-D picture",
       Picture(8, 8, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) { r.resourceType = D3DRTYPE_CUBETEXTURE; },
       E_FAIL,
       {}},
      {"bad filter",
       Picture(8, 8, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) { r.filter = 0x6; },
       D3DERR_INVALIDCALL,
       {}},
      {"bad resource type",
       Picture(8, 8, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) { r.resourceType = 7; },
       D3DERR_INVALIDCALL,
       {}},
      {"bad usage",
       Picture(8, 8, D3DFMT_X8R8G8B8),
       [](LoadRequest& r, DeviceTextureSupport&) { r.usage = 0x4; },
       D3DERR_INVALIDCALL,
       {}},
  };
  // Each case starts from a fresh request and DefaultSupport(), so no edit leaks between rows.
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadRequest request;
    DeviceTextureSupport support = DefaultSupport();
    c.change(request, support);
    LoadPlan plan;
    ASSERT_EQ(MakeLoadPlan(c.image, request, support, &plan), c.result);
    // Other failures leave an empty expectation, and their plan contents are not compared.
    if (c.result != D3D_OK && c.result != E_OUTOFMEMORY) continue;
    const Expect& e = c.expect;
    EXPECT_EQ(plan.width, e.width);
    EXPECT_EQ(plan.height, e.height);
    EXPECT_EQ(plan.depth, e.depth);
    EXPECT_EQ(plan.levels, e.levels);
    EXPECT_EQ(plan.format, e.format);
    EXPECT_EQ(plan.fileLevels, e.fileLevels);
    EXPECT_EQ(plan.missing, e.missing);
    EXPECT_EQ(plan.staged, e.staged);
    EXPECT_EQ(plan.rowsInBands, e.rowsInBands);
    EXPECT_EQ(plan.textureBytes, e.textureBytes);
  }
}

// The request keeps its defaults apart from the key and the palette pointer, so the expected
// filters are the request's defaults.
TEST(LoadPlan, FiltersPaletteAndKeyAreThoseOfEveryFill) {
  ImageDescription image = Picture(8, 8, D3DFMT_P8);
  image.palette = GreyPalette();
  LoadRequest request;
  request.colorKey = 0xFF050505;
  request.wantsPalette = true;
  LoadPlan plan;
  ASSERT_EQ(MakeLoadPlan(image, request, DefaultSupport(), &plan), D3D_OK);
  EXPECT_EQ(plan.filter, BlitFilter{FilterTriangle | FilterDither});
  EXPECT_EQ(plan.mipFilter, BlitFilter{FilterBox});
  // The keyed entry becomes transparent black in plan.palette, so the fills carry no key.
  EXPECT_EQ(plan.colorKey, 0u) << "the key moved into the palette";
  EXPECT_TRUE(plan.givesPalette);
  const PALETTEENTRY clear{0, 0, 0, 0}, grey6{6, 6, 6, 0xFF};
  // memcmp over 4 bytes compares a whole entry. Entry 5 is cleared, while neighbouring entry 6
  // stays (6, 6, 6, 0xFF).
  EXPECT_EQ(std::memcmp(&plan.palette[5], &clear, 4), 0);
  EXPECT_EQ(std::memcmp(&plan.palette[6], &grey6, 4), 0);

  // Without a palette every entry is opaque white and the key stays for the fills; cube fills
  // clamp at the faces' edges.
  ImageDescription cube = Picture(8, 8, D3DFMT_X8R8G8B8);
  cube.resourceType = D3DRTYPE_CUBETEXTURE;
  cube.faces = 6;
  // Resetting the request drops the first half's key and wantsPalette.
  request = LoadRequest{};
  request.colorKey = 0xFF00FF00;
  request.filter = FilterLinear;
  ASSERT_EQ(MakeLoadPlan(cube, request, DefaultSupport(), &plan), D3D_OK);
  // Both the linear filter and the default box mip filter gain the three mirror flags for cube
  // faces.
  EXPECT_EQ(plan.filter, BlitFilter{FilterLinear | FilterMirrorU | FilterMirrorV | FilterMirrorW});
  EXPECT_EQ(plan.mipFilter, BlitFilter{FilterBox | FilterMirrorU | FilterMirrorV | FilterMirrorW});
  EXPECT_EQ(plan.colorKey, 0xFF00FF00u);
  EXPECT_EQ(plan.faces, 6u);
  const PALETTEENTRY white{0xFF, 0xFF, 0xFF, 0xFF};
  // Entry 200 samples the all-white table that planning fills when the picture has no palette.
  EXPECT_EQ(std::memcmp(&plan.palette[200], &white, 4), 0);
}

}  // namespace
}  // namespace vellomir::test
