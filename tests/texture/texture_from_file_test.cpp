/*
 * Tests the loader that reads an image file from memory and builds a 2-D, cube or volume texture
 * from it. Load gathers one call's arguments with defaults. Run passes them to
 * LoadTextureFromFileWorker, which also takes a depth and a resource type, while Load2D calls
 * LoadTextureFromFileInMemory and expects success. The tests cover the settled size and format,
 * colour keys and palettes, file and generated levels, default-pool staging, refused calls, memory
 * limits and allocation failures, and check that a failed load leaves the caller's out-pointer as
 * it was.
 */
#include "texture/texture_from_file.h"

#include <gtest/gtest.h>

#include "base/allocation.h"
#include "base/memory_limits.h"
#include "loader_support.h"
#include "texture/surface_loading.h"

namespace vellomir::test {
namespace {

// Asks the loader to take the value from the file, as Load's default size does.
constexpr UINT kAsk = 0xFFFFFFFF;

// The arguments of one load; the defaults are the game's own.
struct Load {
  // By default the size comes from the file and a single level is made.
  UINT width = kAsk, height = kAsk, depth = 1, mipLevels = 1;
  DWORD usage = 0;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  D3DPOOL pool = D3DPOOL_MANAGED;
  BlitFilter filter = FilterNone, mipFilter = FilterNone;
  D3DCOLOR colorKey = 0;
  // Optional outputs: info receives what was read from the file, and palette receives the palette
  // a P8 texture uses.
  ImageInfo* info = nullptr;
  PALETTEENTRY* palette = nullptr;
  // Only Run passes the type on; Load2D always builds a 2-D texture.
  D3DRESOURCETYPE type = D3DRTYPE_TEXTURE;
};

class TextureFromFileTest : public LoaderTest {
 protected:
  HRESULT Run(const Bytes& file, const Load& a, IDirect3DBaseTexture8** out) {
    return LoadTextureFromFileWorker(device, file.data(), static_cast<UINT>(file.size()), a.width,
                                     a.height, a.depth, a.mipLevels, a.usage, a.format, a.pool,
                                     a.filter, a.mipFilter, a.colorKey, a.info, a.palette, a.type,
                                     out);
  }
  // A 2-D load that must succeed.
  IDirect3DTexture8* Load2D(const Bytes& file, const Load& a) {
    IDirect3DTexture8* t = nullptr;
    // EXPECT rather than ASSERT, so a failed load returns null and the caller's ASSERT_NE stops
    // the case.
    EXPECT_EQ(LoadTextureFromFileInMemory(device, file.data(), static_cast<UINT>(file.size()),
                                          a.width, a.height, a.mipLevels, a.usage, a.format, a.pool,
                                          a.filter, a.mipFilter, a.colorKey, a.info, a.palette, &t),
              D3D_OK);
    return t;
  }
  static D3DSURFACE_DESC Desc(IDirect3DTexture8* t, UINT level = 0) {
    D3DSURFACE_DESC d{};
    EXPECT_EQ(t->GetLevelDesc(level, &d), D3D_OK);
    return d;
  }
};

// On the default device, which needs powers of two, a 188 x 216 picture lands top-left in a 256 x
// 256 texture with black padding. With the power-of-two bits cleared, the texture is exactly 188 x
// 216.
TEST_F(TextureFromFileTest, PictureSitsTopLeftInAPowerOfTwoTexture) {
  const Bytes bmp = Bmp24(188, 216, Pattern);
  struct Case {
    bool pow2;
    UINT width, height;
  } cases[] = {{true, 256, 256}, {false, 188, 216}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pow2);
    // The caps are changed only for the second case and are not restored inside the loop, so the
    // power-of-two case has to run first.
    if (!c.pow2) UseTextureCaps(0, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    IDirect3DTexture8* t = Load2D(bmp, Load{});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetLevelCount(), 1u);
    const D3DSURFACE_DESC d = Desc(t);
    EXPECT_EQ(d.Width, c.width);
    EXPECT_EQ(d.Height, c.height);
    EXPECT_EQ(d.Format, D3DFMT_X8R8G8B8);
    const std::vector<uint32_t> got = ReadLevel32(t, 0);
    ASSERT_EQ(got.size(), size_t{c.width} * c.height);
    int wrong = 0;
    for (UINT y = 0; y < c.height; ++y)
      for (UINT x = 0; x < c.width; ++x) {
        // Only the colour bits are compared, because the X8 byte carries no value.
        const uint32_t want = x < 188 && y < 216 ? Pattern(x, y) & 0xFFFFFF : 0;
        wrong += (got[y * c.width + x] & 0xFFFFFF) != want;
      }
    EXPECT_EQ(wrong, 0);
    t->Release();
  }
}

TEST_F(TextureFromFileTest, FormatIsChosenFromTheFile) {
  const Bytes bmp24 = Bmp24(4, 4, Pattern);
  DdsSpec r5g6b5;
  r5g6b5.bitCount = 16, r5g6b5.red = 0xF800, r5g6b5.green = 0x07E0, r5g6b5.blue = 0x001F;
  Bytes dds565 = DdsHeader(r5g6b5);
  // Every texel is 0xF81F except texel 0, which is black so that the 0xFF000000 key matches it.
  for (int i = 0; i < 16; ++i) Put16(dds565, i == 0 ? 0 : 0xF81F);  // texel 0 black
  // An unkeyed 24-bit file prefers X8R8G8B8, then A8R8G8B8 over R5G6B5, and scratch keeps R8G8B8.
  // A keyed file needs alpha, so R5G6B5 becomes A8R8G8B8, or A1R5G5B5 when A8R8G8B8 is
  // unsupported.
  struct Case {
    const char* name;
    const Bytes* file;
    D3DPOOL pool;
    D3DCOLOR key;
    std::vector<D3DFORMAT> supported;  // empty: the device's defaults
    D3DFORMAT expected;
  } cases[] = {
      {"24-bit BMP", &bmp24, D3DPOOL_MANAGED, 0, {}, D3DFMT_X8R8G8B8},
      {"24-bit BMP, scratch keeps R8G8B8", &bmp24, D3DPOOL_SCRATCH, 0, {}, D3DFMT_R8G8B8},
      {"24-bit BMP, no X8R8G8B8",
       &bmp24,
       D3DPOOL_MANAGED,
       0,
       {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5},
       D3DFMT_A8R8G8B8},
      {"R5G6B5 without key", &dds565, D3DPOOL_MANAGED, 0, {}, D3DFMT_R5G6B5},
      {"R5G6B5 keyed", &dds565, D3DPOOL_MANAGED, 0xFF000000, {}, D3DFMT_A8R8G8B8},
      {"R5G6B5 keyed, no A8R8G8B8",
       &dds565,
       D3DPOOL_MANAGED,
       0xFF000000,
       {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4},
       D3DFMT_A1R5G5B5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting for each case keeps one case's format support from reaching the next.
    seams::ResetDirect3D();
    if (!c.supported.empty()) {
      SupportOnly({});
      for (D3DFORMAT f : c.supported)
        seams::SetFormatSupport(f, D3DRTYPE_TEXTURE, 0xFFFFFFFF, true);
    }
    Load a;
    a.pool = c.pool;
    a.colorKey = c.key;
    IDirect3DTexture8* t = Load2D(*c.file, a);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Desc(t).Format, c.expected);
    // The key makes the black texel 0 transparent while texel 1 stays opaque.
    if (c.expected == D3DFMT_A8R8G8B8 && c.key) {
      const std::vector<uint32_t> got = ReadLevel32(t, 0);
      EXPECT_EQ(got[0] >> 24, 0u) << "the keyed black texel is transparent";
      EXPECT_EQ(got[1] >> 24, 0xFFu);
    }
    t->Release();
  }
}

// colours[i] is 0x101010 * i + 0x000307, so entry 2 is 0x202327. Each texel's index is (x + y) %
// 16, and the key is the opaque form of colours[5].
TEST_F(TextureFromFileTest, PaletteKeyedEntriesBecomeTransparentBlack) {
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < 16; ++i) colours.push_back(0x101010u * i + 0x000307u);
  const Bytes bmp = Bmp8(8, 8, colours, [](UINT x, UINT y) { return uint8_t((x + y) % 16); });
  const D3DCOLOR key = 0xFF000000u | colours[5];

  {
    SCOPED_TRACE("no palette pointer: a colour format with alpha");
    Load a;
    a.colorKey = key;
    IDirect3DTexture8* t = Load2D(bmp, a);
    ASSERT_NE(t, nullptr);
    // Without a palette pointer, the keyed palette is expanded into a format with alpha.
    EXPECT_EQ(Desc(t).Format, D3DFMT_A8R8G8B8);
    const std::vector<uint32_t> got = ReadLevel32(t, 0);
    for (UINT y = 0; y < 8; ++y)
      for (UINT x = 0; x < 8; ++x) {
        const uint32_t i = (x + y) % 16;
        // Keyed texels become all zero, alpha included, and every other texel gets opaque alpha.
        EXPECT_EQ(got[y * 8 + x], i == 5 ? 0u : 0xFF000000u | colours[i]) << x << ", " << y;
      }
    t->Release();
  }
  {
    SCOPED_TRACE("no key: opaque palette gives X8R8G8B8");
    IDirect3DTexture8* t = Load2D(bmp, Load{});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Desc(t).Format, D3DFMT_X8R8G8B8);
    t->Release();
  }
  {
    SCOPED_TRACE("palette pointer: P8 stays, the caller gets the keyed palette");
    PALETTEENTRY palette[256];
    // Filling with 0x5A beforehand shows that each checked entry was actually written.
    std::memset(palette, 0x5A, sizeof(palette));
    Load a;
    a.colorKey = key;
    a.palette = palette;
    IDirect3DTexture8* t = Load2D(bmp, a);
    ASSERT_NE(t, nullptr);
    // With a palette to fill, the P8 indices are kept and the key is applied to the palette
    // instead.
    EXPECT_EQ(Desc(t).Format, D3DFMT_P8);
    for (uint32_t i = 0; i < 16; ++i) {
      // Entry 5 becomes all zero. Every other entry carries the colour's red, green and blue with
      // flags 255.
      const PALETTEENTRY want = i == 5 ? PALETTEENTRY{0, 0, 0, 0}
                                       : PALETTEENTRY{BYTE(colours[i] >> 16), BYTE(colours[i] >> 8),
                                                      BYTE(colours[i]), 255};
      EXPECT_EQ(std::memcmp(&palette[i], &want, 4), 0) << "entry " << i;
    }
    IDirect3DSurface8* s = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    const std::vector<uint8_t> indices = ReadSurfaceBytes(s);
    s->Release();
    ASSERT_EQ(indices.size(), 64u);
    for (UINT y = 0; y < 8; ++y)
      for (UINT x = 0; x < 8; ++x) EXPECT_EQ(indices[y * 8 + x], (x + y) % 16);
    t->Release();
  }
}

// A DDS file whose level l is filled with LevelColour(l).
uint32_t LevelColour(UINT l) { return 0xFF000000u | (l * 0x1F2F3Fu & 0xFFFFFF); }

// A 9-level 256 x 256 DDS: asking for 0 levels takes all 9 from the file, and asking for 1 takes
// only the top. Either way, info reports the file's 9 levels.
TEST_F(TextureFromFileTest, FileLevelsFillTheTextureLevels) {
  const Bytes dds =
      Dds32(256, 256, 9, 1, 0, [](UINT, UINT l, UINT, UINT, UINT) { return LevelColour(l); });
  for (UINT asked : {0u, 1u}) {
    SCOPED_TRACE(asked);
    ImageInfo info{};
    Load a;
    a.mipLevels = asked;
    a.info = &info;
    IDirect3DTexture8* t = Load2D(dds, a);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(info.mipLevels, 9u);
    EXPECT_EQ(info.fileFormat, static_cast<uint32_t>(Dds));
    const UINT levels = asked == 0 ? 9 : 1;
    ASSERT_EQ(t->GetLevelCount(), levels);
    for (UINT l = 0; l < levels; ++l) {
      const std::vector<uint32_t> got = ReadLevel32(t, l);
      ASSERT_FALSE(got.empty());
      // The first and last texel of each level must carry that level's colour; for example, level
      // 2 holds 0x3E5E7E.
      EXPECT_EQ(got.front() & 0xFFFFFF, LevelColour(l) & 0xFFFFFF) << "level " << l;
      EXPECT_EQ(got.back() & 0xFFFFFF, LevelColour(l) & 0xFFFFFF) << "level " << l;
    }
    t->Release();
  }
}

// A 32 x 32 picture asked for 0 levels gets 6 levels (32 down to 1). Each block compares the
// generated levels with references built separately.
TEST_F(TextureFromFileTest, MissingLevelsByBoxChainOrByDirectResampling) {
  const Bytes bmp = Bmp24(32, 32, Pattern);
  // Box mip filter: each level from the one above it.
  {
    Load a;
    a.mipLevels = 0;
    a.filter = FilterTriangle;
    a.mipFilter = FilterBox;
    IDirect3DTexture8* t = Load2D(bmp, a);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetLevelCount(), 6u);
    for (UINT l = 1; l < 6; ++l) {
      SCOPED_TRACE(l);
      IDirect3DSurface8 *above = nullptr, *level = nullptr;
      ASSERT_EQ(t->GetSurfaceLevel(l - 1, &above), D3D_OK);
      ASSERT_EQ(t->GetSurfaceLevel(l, &level), D3D_OK);
      IDirect3DTexture8* ref = nullptr;
      // The reference is the level above box-filtered into a texture of this level's size, in
      // X8R8G8B8, the format a 24-bit BMP loads as.
      ASSERT_EQ(
          device->CreateTexture(32 >> l, 32 >> l, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &ref),
          D3D_OK);
      IDirect3DSurface8* refLevel = nullptr;
      ASSERT_EQ(ref->GetSurfaceLevel(0, &refLevel), D3D_OK);
      ASSERT_EQ(
          FillSurfaceFromSurface(refLevel, nullptr, nullptr, above, nullptr, nullptr, FilterBox, 0),
          D3D_OK);
      EXPECT_EQ(ReadSurface32(level), ReadSurface32(refLevel));
      refLevel->Release();
      ref->Release();
      above->Release();
      level->Release();
    }
    t->Release();
  }
  // Triangle filter with a linear mip filter: each level straight from the picture, with the
  // filter; the same as loading the picture at that level's size.
  {
    Load a;
    a.mipLevels = 0;
    a.filter = FilterTriangle;
    a.mipFilter = FilterLinear;
    IDirect3DTexture8* t = Load2D(bmp, a);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetLevelCount(), 6u);
    for (UINT l = 1; l < 6; ++l) {
      SCOPED_TRACE(l);
      Load small;
      // The same picture loaded straight at this level's size, with the same filter, must match
      // the level texel for texel.
      small.width = small.height = 32 >> l;
      small.filter = FilterTriangle;
      IDirect3DTexture8* ref = Load2D(bmp, small);
      ASSERT_NE(ref, nullptr);
      EXPECT_EQ(ReadLevel32(t, l), ReadLevel32(ref, 0));
      ref->Release();
    }
    t->Release();
  }
}

// Default-pool textures are filled without CopyRects. Only a dynamic single-level texture's last
// lock adds D3DLOCK_DISCARD.
TEST_F(TextureFromFileTest, DefaultPoolIsStagedUnlessDynamic) {
  const Bytes bmp = Bmp24(16, 16, Pattern);
  struct Case {
    DWORD usage;
    UINT mipLevels;
    DWORD lastLockFlags;
  } cases[] = {
      {0, 1, D3DLOCK_NOSYSLOCK},
      {0, 0, D3DLOCK_NOSYSLOCK},
      {D3DUSAGE_DYNAMIC, 1, D3DLOCK_NOSYSLOCK | D3DLOCK_DISCARD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "usage " << c.usage << " levels " << c.mipLevels);
    Load a;
    a.pool = D3DPOOL_DEFAULT;
    a.usage = c.usage;
    a.mipLevels = c.mipLevels;
    a.mipFilter = FilterBox;
    const uint32_t copies = seams::CopyRectsCount();
    IDirect3DTexture8* t = Load2D(bmp, a);
    ASSERT_NE(t, nullptr);
    // The twin is locked in place; no level goes through a stand-in copy.
    EXPECT_EQ(seams::CopyRectsCount(), copies);
    EXPECT_EQ(seams::LastLockFlags(), c.lastLockFlags);
    const D3DSURFACE_DESC d = Desc(t);
    EXPECT_EQ(d.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(d.Usage, c.usage);
    const std::vector<uint32_t> got = ReadLevel32(t, 0);
    ASSERT_EQ(got.size(), 256u);
    // Index 17 is texel (1, 1) of the 16-wide level.
    EXPECT_EQ(got[17] & 0xFFFFFF, Pattern(1, 1) & 0xFFFFFF);
    if (t->GetLevelCount() > 1) {
      const std::vector<uint32_t> last = ReadLevel32(t, t->GetLevelCount() - 1);
      ASSERT_EQ(last.size(), 1u);
      // A nonzero 1 x 1 bottom level shows that the generated levels reached the default-pool
      // texture.
      EXPECT_NE(last[0] & 0xFFFFFF, 0u) << "the lower levels reached the device";
    }
    t->Release();
  }
}

// With resource type 0xFFFFFFFF, the worker builds whichever kind the file holds: a cube from the
// six-face DDS and a volume from the 4-slice one.
TEST_F(TextureFromFileTest, CubeAndVolumeFilesThroughTheWorker) {
  const UINT faceColour[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000,
                              0xFF00FFFF, 0xFFFF00FF, 0xFFFFFF00};
  const Bytes cubeFile =
      Dds32(8, 8, 1, 6, 0, [&](UINT f, UINT, UINT, UINT, UINT) { return faceColour[f]; });
  {
    SCOPED_TRACE("cube");
    Load a;
    a.type = static_cast<D3DRESOURCETYPE>(0xFFFFFFFF);
    // Asking for 0 levels on an 8 x 8 cube gives 4 (8, 4, 2, 1). Levels 0 and 3 of each face must
    // keep that face's colour.
    a.mipLevels = 0;
    a.mipFilter = FilterBox;
    IDirect3DBaseTexture8* base = nullptr;
    ASSERT_EQ(Run(cubeFile, a, &base), D3D_OK);
    ASSERT_EQ(base->GetType(), D3DRTYPE_CUBETEXTURE);
    auto* cube = static_cast<IDirect3DCubeTexture8*>(base);
    ASSERT_EQ(cube->GetLevelCount(), 4u);
    for (UINT f = 0; f < 6; ++f)
      for (UINT l : {0u, 3u}) {
        IDirect3DSurface8* s = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(f), l, &s), D3D_OK);
        const std::vector<uint32_t> got = ReadSurface32(s);
        s->Release();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0] & 0xFFFFFF, faceColour[f] & 0xFFFFFF) << "face " << f << " level " << l;
      }
    base->Release();
  }
  {
    SCOPED_TRACE("volume");
    const Bytes volumeFile = Dds32(8, 8, 1, 1, 4, [](UINT, UINT, UINT x, UINT, UINT z) {
      // Slice z holds z * 0x400000 plus x in its colour bits, so texel 3 of slice 2 is 0x800003.
      return 0xFF000000u | (z * 0x400000u) | x;
    });
    Load a;
    a.type = static_cast<D3DRESOURCETYPE>(0xFFFFFFFF);
    // A depth of kAsk takes the depth of 4 from the file.
    a.depth = kAsk;
    IDirect3DBaseTexture8* base = nullptr;
    ASSERT_EQ(Run(volumeFile, a, &base), D3D_OK);
    ASSERT_EQ(base->GetType(), D3DRTYPE_VOLUMETEXTURE);
    auto* volume = static_cast<IDirect3DVolumeTexture8*>(base);
    D3DVOLUME_DESC d{};
    ASSERT_EQ(volume->GetLevelDesc(0, &d), D3D_OK);
    EXPECT_EQ(d.Depth, 4u);
    D3DLOCKED_BOX lb{};
    ASSERT_EQ(volume->LockBox(0, &lb, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (UINT z = 0; z < 4; ++z) {
      uint32_t texel;
      std::memcpy(&texel, static_cast<uint8_t*>(lb.pBits) + z * lb.SlicePitch + 3 * 4, 4);
      EXPECT_EQ(texel & 0xFFFFFF, (z * 0x400000u) | 3) << "slice " << z;
    }
    volume->UnlockBox(0);
    base->Release();
  }
  {
    SCOPED_TRACE("a cube asked of a 2-D file");
    Load a;
    a.type = D3DRTYPE_CUBETEXTURE;
    IDirect3DBaseTexture8* base = reinterpret_cast<IDirect3DBaseTexture8*>(0x1234);
    // A 2-D file cannot fill a cube: the worker returns E_FAIL and leaves base untouched.
    EXPECT_EQ(Run(Bmp24(8, 8, Pattern), a, &base), E_FAIL);
    EXPECT_EQ(base, reinterpret_cast<IDirect3DBaseTexture8*>(0x1234));
  }
}

TEST_F(TextureFromFileTest, DxtFilesAndDxtDestinations) {
  // The 6 x 6 DXT1 file below is four blocks, two across and two down, covering 8 x 8.
  SKIP_WITHOUT_DXT_CODEC();
  DdsSpec spec;
  spec.width = spec.height = 6;
  spec.pfFlags = 0x4;
  spec.fourCC = D3DFMT_DXT1;
  Bytes dds = DdsHeader(spec);
  // Four DXT1 blocks of one opaque colour (both end points red).
  for (int b = 0; b < 4; ++b) {
    Put16(dds, 0xF800);
    Put16(dds, 0xF800);
    Put32(dds, 0);
  }
  {
    // Loaded as it is, the texture stays DXT1 and its size is rounded up to 8 x 8.
    IDirect3DTexture8* t = Load2D(dds, Load{});
    ASSERT_NE(t, nullptr);
    const D3DSURFACE_DESC d = Desc(t);
    EXPECT_EQ(d.Format, D3DFMT_DXT1);
    EXPECT_EQ(d.Width, 8u);
    EXPECT_EQ(d.Height, 8u);
    t->Release();
  }
  {
    Load a;
    a.format = D3DFMT_A8R8G8B8;
    IDirect3DTexture8* t = Load2D(dds, a);
    ASSERT_NE(t, nullptr);
    const std::vector<uint32_t> got = ReadLevel32(t, 0);
    // Decoded into A8R8G8B8, the first texel is opaque red.
    EXPECT_EQ(got[0], 0xFFFF0000u);
    t->Release();
  }
  {
    Load a;
    a.format = D3DFMT_DXT5;
    a.mipLevels = 0;
    a.mipFilter = FilterBox;
    // A 16 x 16 BMP compressed into DXT5 with a full chain gets 5 levels (16 down to 1).
    IDirect3DTexture8* t = Load2D(Bmp24(16, 16, Pattern), a);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Desc(t).Format, D3DFMT_DXT5);
    EXPECT_EQ(t->GetLevelCount(), 5u);
    t->Release();
  }
}

// Each case resets the device state and changes one thing. Every refused load must leave out as it
// was.
TEST_F(TextureFromFileTest, FailuresLeaveTheOutPointerAlone) {
  const Bytes bmp = Bmp24(8, 8, Pattern);
  const Bytes junk = FromString("not an image at all, not even close");
  IDirect3DBaseTexture8* const sentinel = reinterpret_cast<IDirect3DBaseTexture8*>(0x5151);
  struct Case {
    const char* name;
    std::function<void(Load&)> change;
    const Bytes* file;
    bool noDevice, emptySize, supportNothing;
    HRESULT expected;
  } cases[] = {
      {"no device", [](Load&) {}, &bmp, true, false, false, D3DERR_INVALIDCALL},
      {"size 0", [](Load&) {}, &bmp, false, true, false, D3DERR_INVALIDCALL},
      {"no reader accepts", [](Load&) {}, &junk, false, false, false, TEXERR_INVALIDDATA},
      {"bad usage", [](Load& a) { a.usage = 0x4; }, &bmp, false, false, false, D3DERR_INVALIDCALL},
      {"bad pool", [](Load& a) { a.pool = static_cast<D3DPOOL>(9); }, &bmp, false, false, false,
       D3DERR_INVALIDCALL},
      {"resource type 7", [](Load& a) { a.type = static_cast<D3DRESOURCETYPE>(7); }, &bmp, false,
       false, false, D3DERR_INVALIDCALL},
      {"resource type 0", [](Load& a) { a.type = static_cast<D3DRESOURCETYPE>(0); }, &bmp, false,
       false, false, D3DERR_INVALIDCALL},
      {"no format fits", [](Load&) {}, &bmp, false, false, true, D3DERR_NOTAVAILABLE},
      {"bad filter", [](Load& a) { a.filter = 0x6; }, &bmp, false, false, false,
       D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seams::ResetDirect3D();
    if (c.supportNothing) SupportOnly({});
    Load a;
    c.change(a);
    IDirect3DBaseTexture8* out = sentinel;
    const HRESULT hr = LoadTextureFromFileWorker(
        c.noDevice ? nullptr : device, c.file->data(),
        c.emptySize ? 0 : static_cast<UINT>(c.file->size()), a.width, a.height, a.depth,
        a.mipLevels, a.usage, a.format, a.pool, a.filter, a.mipFilter, a.colorKey, a.info,
        a.palette, a.type, &out);
    EXPECT_EQ(hr, c.expected);
    EXPECT_EQ(out, sentinel);
  }
  IDirect3DBaseTexture8* out = sentinel;
  // Null file data with a nonzero size is refused, and so is a null out-pointer.
  EXPECT_EQ(LoadTextureFromFileWorker(device, nullptr, 10, kAsk, kAsk, 1, 1, 0, D3DFMT_UNKNOWN,
                                      D3DPOOL_MANAGED, FilterNone, FilterNone, 0, nullptr, nullptr,
                                      D3DRTYPE_TEXTURE, &out),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(out, sentinel);
  EXPECT_EQ(LoadTextureFromFileWorker(device, bmp.data(), static_cast<UINT>(bmp.size()), kAsk, kAsk,
                                      1, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, FilterNone,
                                      FilterNone, 0, nullptr, nullptr, D3DRTYPE_TEXTURE, nullptr),
            D3DERR_INVALIDCALL);
}

TEST_F(TextureFromFileTest, AspectRatioHoldsAfterRoundingToPowersOfTwo) {
  // 300 x 100 at ratio 3 used to settle to 512 x 128, which the device refused.
  D3DCAPS8 caps = seams::DefaultDeviceCaps();
  // Without the conditional bit, the default device needs powers of two. With ratio 3, 300 x 100
  // settles to 256 x 128 (ratio 2), and the full chain from 256 has 9 levels.
  caps.TextureCaps &= ~DWORD{D3DPTEXTURECAPS_NONPOW2CONDITIONAL};
  caps.MaxTextureAspectRatio = 3;
  UseCaps(caps);
  Load a;
  a.mipLevels = 0;
  a.mipFilter = FilterBox;
  IDirect3DTexture8* t = Load2D(Bmp24(300, 100, Pattern), a);
  ASSERT_NE(t, nullptr);
  const D3DSURFACE_DESC d = Desc(t);
  EXPECT_EQ(d.Width, 256u);
  EXPECT_EQ(d.Height, 128u);
  EXPECT_EQ(t->GetLevelCount(), 9u);
  t->Release();
}

// Restores the process-wide memory limits when a test ends.
struct MemoryLimitsGuard {
  // Copied when the guard is made. The destructor restores it however the test ends, so later
  // tests see the original limits.
  MemoryLimits saved = GetMemoryLimits();
  ~MemoryLimitsGuard() { SetMemoryLimits(saved); }
};

// A small file can describe a huge picture. The size is checked against the limit after the file
// is read and before any level is locked, and the refusal leaves the out-pointer alone.
TEST_F(TextureFromFileTest, TexturesPastTheLimitAreRefusedBeforeAnythingIsFilled) {
  IDirect3DTexture8* const sentinel = reinterpret_cast<IDirect3DTexture8*>(0x5151);
  {
    SCOPED_TRACE("1,080-byte RLE8 BMP of 16384 x 16384 into scratch: 1 GiB of X8R8G8B8");
    DibSpec s;
    s.width = s.height = 16384;
    s.bitCount = 8;
    s.compression = 1;  // run-length encoded, 8 bits per pixel
    s.clrUsed = 256;
    s.table.assign(1024, 0x40);
    s.pixels = {0x00, 0x01};  // end of bitmap: every pixel is index 0
    const Bytes bmp = BmpFile(DibFile(s));
    // The file is 1,080 bytes, while 16384 x 16384 texels of 4 bytes come to 1,073,741,824 bytes.
    ASSERT_EQ(bmp.size(), 1080u);
    ImageInfo info{};
    Load a;
    // Scratch ignores device caps, so no device maximum shrinks the size and only the memory limit
    // refuses it.
    a.pool = D3DPOOL_SCRATCH;
    a.info = &info;
    const uint32_t locks = seams::LockCount();
    IDirect3DTexture8* t = sentinel;
    EXPECT_EQ(LoadTextureFromFileInMemory(device, bmp.data(), static_cast<UINT>(bmp.size()),
                                          a.width, a.height, a.mipLevels, a.usage, a.format, a.pool,
                                          a.filter, a.mipFilter, a.colorKey, a.info, a.palette, &t),
              E_OUTOFMEMORY);
    EXPECT_EQ(t, sentinel);
    EXPECT_EQ(info.width, 16384u) << "the file itself was read";
    EXPECT_EQ(seams::LockCount(), locks) << "no level was filled";
  }
  // The limit counts every level, rows as the device lays them out; exactly the limit loads.
  const Bytes bmp = Bmp24(16, 16, Pattern);
  // A 16 x 16 X8R8G8B8 level is 1024 bytes. The full chain adds 8 x 8, 4 x 4, 2 x 2 and 1 x 1, for
  // 341 texels or 1364 bytes. One byte less than either total fails.
  struct Case {
    UINT mipLevels;
    uint64_t limit;
    HRESULT expected;
  } cases[] = {
      {1, 16 * 16 * 4, D3D_OK},
      {1, 16 * 16 * 4 - 1, E_OUTOFMEMORY},
      {0, (256 + 64 + 16 + 4 + 1) * 4, D3D_OK},
      {0, (256 + 64 + 16 + 4 + 1) * 4 - 1, E_OUTOFMEMORY},
  };
  // Made here, after the first block, so that each case starts from the saved limits and the guard
  // restores them at the end.
  MemoryLimitsGuard guard;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mipLevels << " levels, limit " << c.limit);
    // Each case changes only the texture limit among the saved values.
    MemoryLimits limits = guard.saved;
    limits.maxTextureBytes = c.limit;
    SetMemoryLimits(limits);
    IDirect3DTexture8* t = sentinel;
    EXPECT_EQ(LoadTextureFromFileInMemory(device, bmp.data(), static_cast<UINT>(bmp.size()), kAsk,
                                          kAsk, c.mipLevels, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                          FilterNone, FilterBox, 0, nullptr, nullptr, &t),
              c.expected);
    if (c.expected == D3D_OK) {
      ASSERT_NE(t, sentinel);
      t->Release();
    } else {
      EXPECT_EQ(t, sentinel);
    }
  }
}

// Every allocation of a load fails in turn: each failure is reported, leaves the out-pointer
// alone and leaks nothing; with enough allowance the load succeeds.
TEST_F(TextureFromFileTest, RunningOutOfMemoryAnywhereLeavesTheOutPointerAlone) {
  // 12 x 10 settles to 16 x 16 on the default power-of-two device, which is why the check below
  // reads index 17 for texel (1, 1).
  const Bytes bmp = Bmp24(12, 10, Pattern);
  for (bool staged : {false, true}) {
    SCOPED_TRACE(staged ? "staged" : "managed");
    Load a;
    a.mipLevels = 0;
    a.mipFilter = FilterBox;
    a.pool = staged ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    bool loaded = false;
    // The allowance grows by one allocation per try until a load succeeds, with 400 as the cap on
    // the search.
    for (int allowed = 0; allowed < 400 && !loaded; ++allowed) {
      IDirect3DTexture8* t = reinterpret_cast<IDirect3DTexture8*>(0x77);
      SetAllocationFailureCountdown(allowed);
      const HRESULT hr = LoadTextureFromFileInMemory(
          device, bmp.data(), static_cast<UINT>(bmp.size()), a.width, a.height, a.mipLevels,
          a.usage, a.format, a.pool, a.filter, a.mipFilter, a.colorKey, nullptr, nullptr, &t);
      // The countdown is switched off with -1 straight after the call, so the checks and the
      // Release below can allocate normally.
      SetAllocationFailureCountdown(-1);
      if (SUCCEEDED(hr)) {
        ASSERT_NE(t, reinterpret_cast<IDirect3DTexture8*>(0x77));
        EXPECT_EQ(ReadLevel32(t, 0)[17] & 0xFFFFFF, Pattern(1, 1) & 0xFFFFFF);  // 16 wide
        t->Release();
        loaded = true;
      } else {
        EXPECT_EQ(t, reinterpret_cast<IDirect3DTexture8*>(0x77)) << "allowance " << allowed;
      }
    }
    EXPECT_TRUE(loaded);
  }
}

}  // namespace
}  // namespace vellomir::test
