/*
 * Checks how FilterTextureLevels fills the levels below a source level: either each level is
 * filtered from the one above it (a chain), or each is resampled straight from level 0. The
 * fixture writes a pattern into level 0 only and runs the fill. It then rebuilds every lower level
 * both ways with FillSurfaceFromSurface into scratch surfaces and requires the texture to match
 * one way exactly. The other way must differ on at least one level, or the test proves nothing.
 * Other tests cover argument refusals, cube faces, volume chains and E_OUTOFMEMORY under a reduced
 * working allowance.
 */
#include "texture/mip_filter.h"

#include <gtest/gtest.h>

#include "base/memory_limits.h"
#include "loader_support.h"
#include "texture/surface_loading.h"

namespace vellomir::test {
namespace {

class MipFilterTest : public LoaderTest {
 protected:
  // Only level 0 gets the pattern; the lower levels are left for FilterTextureLevels, so whatever
  // they hold afterwards comes from the fill under test.
  IDirect3DTexture8* PatternTexture(UINT w, UINT h, UINT levels) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    IDirect3DSurface8* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    WriteSurface32(s, Pattern);
    s->Release();
    return t;
  }
  // What one fill of a fresh level-sized surface from `source` with `filter` gives.
  std::vector<uint32_t> FilledFrom(IDirect3DSurface8* source, UINT w, UINT h, BlitFilter filter) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    IDirect3DSurface8* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    // A single fill with no rectangles and no colour key gives the reference for one step of
    // either strategy, since both are one filter pass from a bigger surface.
    EXPECT_EQ(FillSurfaceFromSurface(s, nullptr, nullptr, source, nullptr, nullptr, filter, 0),
              D3D_OK);
    std::vector<uint32_t> out = ReadSurface32(s);
    s->Release();
    t->Release();
    return out;
  }
  // Checks every level below 0 against the chain (from the level above) or direct (from level
  // 0) strategy, and that the other strategy would have given something else.
  void ExpectStrategy(IDirect3DTexture8* t, bool chain, BlitFilter filter) {
    // Stays false if, on every level, the two strategies give the same pixels; a match then could
    // not tell which strategy ran.
    bool distinguishable = false;
    for (UINT l = 1; l < t->GetLevelCount(); ++l) {
      SCOPED_TRACE(testing::Message() << "level " << l);
      IDirect3DSurface8 *level = nullptr, *above = nullptr, *top = nullptr;
      ASSERT_EQ(t->GetSurfaceLevel(l, &level), D3D_OK);
      ASSERT_EQ(t->GetSurfaceLevel(l - 1, &above), D3D_OK);
      ASSERT_EQ(t->GetSurfaceLevel(0, &top), D3D_OK);
      D3DSURFACE_DESC d{};
      level->GetDesc(&d);
      const std::vector<uint32_t> got = ReadSurface32(level);
      const std::vector<uint32_t> fromAbove = FilledFrom(above, d.Width, d.Height, filter);
      const std::vector<uint32_t> fromTop = FilledFrom(top, d.Width, d.Height, filter);
      // Level 0 is the source, so the chain and direct strategies agree on level 1 and can only
      // part ways from level 2 on.
      EXPECT_EQ(got, chain ? fromAbove : fromTop);
      distinguishable = distinguishable || fromAbove != fromTop;
      level->Release();
      above->Release();
      top->Release();
    }
    EXPECT_TRUE(distinguishable) << "the picture does not tell the strategies apart";
  }
};

TEST_F(MipFilterTest, DefaultFilterOnPowersOfTwoIsABoxChain) {
  IDirect3DTexture8* t = PatternTexture(32, 32, 6);
  // 0xFFFFFFFF is passed as both the source level and the filter and is accepted; the expectations
  // below still treat level 0 as the source and the filter as the default.
  ASSERT_EQ(FilterTextureLevels(t, nullptr, 0xFFFFFFFF, 0xFFFFFFFF), D3D_OK);
  ExpectStrategy(t, true, FilterBox);
  t->Release();
}

TEST_F(MipFilterTest, DefaultFilterOtherwiseResamplesEachLevelFromTheSource) {
  UseTextureCaps(0, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
  // 100 x 60 halves to 50x30, 25x15, 12x7, 6x3, 3x1 and 1x1, seven levels in all; odd sizes from
  // level 2 down make direct resampling differ from halving.
  IDirect3DTexture8* t = PatternTexture(100, 60, 7);
  ASSERT_EQ(FilterTextureLevels(t, nullptr, 0, 0xFFFFFFFF), D3D_OK);
  ExpectStrategy(t, false, FilterTriangle | FilterDither);
  t->Release();
}

TEST_F(MipFilterTest, LinearAndPointPickTheirStrategies) {
  // Odd sizes, so that halving twice and sampling every fourth texel part ways.
  UseTextureCaps(0, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
  struct Case {
    BlitFilter filter;
    bool chain;
  } cases[] = {{FilterLinear, false}, {FilterTriangle, false}, {FilterPoint, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    // 27 x 27 gives levels of 27, 13, 6, 3 and 1 texels across, so two halvings land on different
    // texels than one step of four.
    IDirect3DTexture8* t = PatternTexture(27, 27, 5);
    ASSERT_EQ(FilterTextureLevels(t, nullptr, 0, c.filter), D3D_OK);
    ExpectStrategy(t, c.chain, c.filter);
    t->Release();
  }
}

TEST_F(MipFilterTest, SourceLevelBoundsAndArguments) {
  IDirect3DTexture8* t = PatternTexture(8, 8, 4);
  // The lock count shows whether any surface was touched; a refused call and a source at the last
  // level must not lock anything.
  const uint32_t locks = seams::LockCount();
  EXPECT_EQ(FilterTextureLevels(t, nullptr, 3, FilterBox), D3D_OK);
  EXPECT_EQ(seams::LockCount(), locks) << "nothing to fill below the last level";
  // An 8 x 8 texture with four levels has levels 0 to 3, so source level 4 is out of range.
  EXPECT_EQ(FilterTextureLevels(t, nullptr, 4, FilterBox), D3DERR_INVALIDCALL);
  EXPECT_EQ(FilterTextureLevels(nullptr, nullptr, 0, FilterBox), D3DERR_INVALIDCALL);
  EXPECT_EQ(seams::LockCount(), locks);
  // A bad filter word surfaces as the fill's failure.
  EXPECT_EQ(FilterTextureLevels(t, nullptr, 0, 0x100007), D3DERR_INVALIDCALL);
  t->Release();
}

TEST_F(MipFilterTest, CubeFacesAreFilteredApartWithMirroredEdges) {
  IDirect3DCubeTexture8* cube = nullptr;
  // Edge 16 with five levels gives 16, 8, 4, 2 and 1; level 2 is the 4 x 4 checked below.
  ASSERT_EQ(device->CreateCubeTexture(16, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube), D3D_OK);
  for (UINT f = 0; f < 6; ++f) {
    IDirect3DSurface8* s = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(f), 0, &s), D3D_OK);
    // Each face gets a different shift and stretch of the pattern, so a face filtered with its
    // neighbour's texels would not match.
    WriteSurface32(s, [f](UINT x, UINT y) { return Pattern(x + 7 * f, y * (f + 1)); });
    s->Release();
  }
  ASSERT_EQ(FilterTextureLevels(cube, nullptr, 0, FilterTriangle), D3D_OK);
  for (UINT f = 0; f < 6; ++f) {
    SCOPED_TRACE(testing::Message() << "face " << f);
    const auto face = static_cast<D3DCUBEMAP_FACES>(f);
    IDirect3DSurface8 *top = nullptr, *level = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(face, 0, &top), D3D_OK);
    ASSERT_EQ(cube->GetCubeMapSurface(face, 2, &level), D3D_OK);
    // The expected level 2 is a triangle resample straight from level 0 of the same face, with
    // mirroring on every axis instead of wrapping across the edge.
    const BlitFilter mirrored = FilterTriangle | FilterMirrorU | FilterMirrorV | FilterMirrorW;
    const std::vector<uint32_t> expected = FilledFrom(top, 4, 4, mirrored);
    EXPECT_EQ(ReadSurface32(level), expected);
    EXPECT_NE(FilledFrom(top, 4, 4, FilterTriangle), expected) << "edges would wrap";
    top->Release();
    level->Release();
  }
  cube->Release();
}

TEST_F(MipFilterTest, VolumeDefaultIsABoxChain) {
  IDirect3DVolumeTexture8* t = nullptr;
  // Depth 4 with a full chain gives 16x16x4, 8x8x2, 4x4x1, 2x2x1 and 1x1x1, the five levels
  // asserted next.
  ASSERT_EQ(device->CreateVolumeTexture(16, 16, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
            D3D_OK);
  ASSERT_EQ(t->GetLevelCount(), 5u);
  std::vector<uint32_t> texels(16 * 16 * 4);
  for (UINT z = 0; z < 4; ++z)
    for (UINT y = 0; y < 16; ++y)
      for (UINT x = 0; x < 16; ++x) texels[(z * 16 + y) * 16 + x] = Pattern(x + 3 * z, y);
  IDirect3DVolume8 *top = nullptr, *one = nullptr, *two = nullptr;
  ASSERT_EQ(t->GetVolumeLevel(0, &top), D3D_OK);
  ASSERT_EQ(t->GetVolumeLevel(1, &one), D3D_OK);
  ASSERT_EQ(t->GetVolumeLevel(2, &two), D3D_OK);
  const D3DBOX whole{0, 0, 16, 16, 0, 4};
  // Row pitch 64 is 16 texels of 4 bytes, and slice pitch 1024 is 16 such rows; FilterNone copies
  // the texels unchanged into level 0.
  ASSERT_EQ(FillVolumeFromMemory(top, nullptr, nullptr, texels.data(), D3DFMT_A8R8G8B8, 64, 64 * 16,
                                 nullptr, &whole, FilterNone, 0),
            D3D_OK);
  ASSERT_EQ(FilterTextureLevels(t, nullptr, 0, 0xFFFFFFFF), D3D_OK);

  // Copies a volume row by row through the locked pitches, so padding in the locked box never
  // reaches the compared vectors.
  auto read = [](IDirect3DVolume8* v) {
    D3DVOLUME_DESC d{};
    v->GetDesc(&d);
    D3DLOCKED_BOX lb{};
    std::vector<uint32_t> out;
    EXPECT_EQ(v->LockBox(&lb, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT z = 0; z < d.Depth; ++z)
      for (UINT y = 0; y < d.Height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lb.pBits) +
                                                            z * lb.SlicePitch + y * lb.RowPitch);
        out.insert(out.end(), row, row + d.Width);
      }
    v->UnlockBox();
    return out;
  };
  // Level 2 (4 x 4 x 1) must be the box reduction of level 1 (8 x 8 x 2).
  IDirect3DVolumeTexture8* scratch = nullptr;
  // A one-level 4 x 4 x 1 scratch volume matches level 2 in size and receives the reference fills.
  ASSERT_EQ(device->CreateVolumeTexture(4, 4, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &scratch),
            D3D_OK);
  IDirect3DVolume8* expected = nullptr;
  ASSERT_EQ(scratch->GetVolumeLevel(0, &expected), D3D_OK);
  ASSERT_EQ(FillVolumeFromVolume(expected, nullptr, nullptr, one, nullptr, nullptr, FilterBox, 0),
            D3D_OK);
  EXPECT_EQ(read(two), read(expected));
  ASSERT_EQ(FillVolumeFromVolume(expected, nullptr, nullptr, top, nullptr, nullptr,
                                 FilterTriangle | FilterDither, 0),
            D3D_OK);
  // The same scratch volume, refilled by triangle with dither directly from level 0, must differ;
  // otherwise the box-chain match above would not single out the chain.
  EXPECT_NE(read(two), read(expected));
  for (IDirect3DVolume8* v : {top, one, two, expected}) v->Release();
  scratch->Release();
  t->Release();
}

TEST_F(MipFilterTest, LevelsBeyondTheWorkingAllowanceAreReportedOutOfMemory) {
  // A DXT1 chain from 256 x 256: one block row of level 0 decodes to 64 blocks x 256 bytes of
  // texels, more than the block codec's quarter of a 16 KiB allowance. The failure reaches the
  // caller; with the default allowance the same chain is made.
  SKIP_WITHOUT_DXT_CODEC();
  for (BlitFilter filter : {FilterBox, FilterTriangle | FilterDither}) {
    SCOPED_TRACE(filter);
    IDirect3DTexture8* t = nullptr;
    // Zero levels asks for the full chain from 256 x 256.
    ASSERT_EQ(device->CreateTexture(256, 256, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t), D3D_OK);
    MemoryLimits small = kDefaultMemoryLimits;
    small.maxWorkingBytes = 16 * 1024;
    SetMemoryLimits(small);
    EXPECT_EQ(FilterTextureLevels(t, nullptr, 0, filter), E_OUTOFMEMORY);
    // The default limits are restored before the next call, so the success that follows and any
    // later tests run with the normal allowance.
    SetMemoryLimits(kDefaultMemoryLimits);
    EXPECT_EQ(FilterTextureLevels(t, nullptr, 0, filter), D3D_OK);
    t->Release();
  }
}

}  // namespace
}  // namespace vellomir::test
