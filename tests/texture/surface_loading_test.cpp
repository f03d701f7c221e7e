/*
 * Tests the routines that fill a surface or volume from memory or from another surface, and
 * SurfaceLock, which maps a rectangle onto locked memory. The fixture creates textures and hands
 * out their levels. Each test fills a level, then reads it back and compares the lock and
 * CopyRects counts recorded by the seams layer to see which path was taken: a direct lock of a
 * managed or dynamic level, a system-memory copy for other default-pool levels, or a device copy
 * between surfaces. Block and pixel-pair formats are checked for how partial rectangles widen and
 * for what survives outside them.
 */
#include "texture/surface_loading.h"

#include <gtest/gtest.h>

#include "loader_support.h"
#include "pixel/format_layout.h"
#include "texture/surface_lock.h"

namespace vellomir::test {
namespace {

// Textures made by Level live until TearDown, so the surfaces it returns stay usable for the whole
// test.
class SurfaceLoadingTest : public LoaderTest {
 protected:
  // Level 0 of a new texture, and the texture itself kept alive by the fixture.
  IDirect3DSurface8* Level(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool, DWORD usage = 0,
                           UINT levels = 1, UINT level = 0) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, levels, usage, format, pool, &t), D3D_OK);
    // If creation fails, the helper returns null instead of a surface.
    if (!t) return nullptr;
    IDirect3DSurface8* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(level, &s), D3D_OK);
    s->Release();  // a level's references are its texture's
    // Holding the texture is what keeps the returned surface valid after the Release above.
    textures_.push_back(t);
    return s;
  }
  void TearDown() override {
    // The textures are released before the base fixture's own teardown runs.
    for (IDirect3DTexture8* t : textures_) t->Release();
    LoaderTest::TearDown();
  }
  std::vector<IDirect3DTexture8*> textures_;
};

// A source picture of 32-bit texels.
struct Picture {
  // Texels are stored row by row with no padding, so texel (x, y) sits at y * w + x. Pitch is
  // exactly four bytes per texel, so an 8-wide picture has a 32-byte pitch.
  Picture(UINT w, UINT h, uint32_t (*texel)(UINT, UINT) = Pattern) : w(w), h(h), texels(w * h) {
    for (UINT y = 0; y < h; ++y)
      for (UINT x = 0; x < w; ++x) texels[y * w + x] = texel(x, y);
  }
  RECT Whole() const { return {0, 0, static_cast<LONG>(w), static_cast<LONG>(h)}; }
  UINT Pitch() const { return w * 4; }
  UINT w, h;
  std::vector<uint32_t> texels;
};

// Opaque mid grey, used as old content that a fill must either keep or replace.
uint32_t Grey(UINT, UINT) { return 0xFF808080u; }

// Every refusal must happen before any lock, so the lock count is unchanged after each call. The
// destination is checked against the 8 x 8 level (a right or bottom of 9 is one past), a source
// rectangle is required, and both rectangles need non-negative, ordered edges.
TEST_F(SurfaceLoadingTest, FillFromMemoryRefusesMissingOrOutsideArguments) {
  IDirect3DSurface8* s = Level(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  Picture p(8, 8);
  const RECT whole = p.Whole();
  struct Case {
    const char* name;
    IDirect3DSurface8* surface;
    const void* bits;
    RECT destRect;
    bool useDestRect;
    RECT sourceRect;
    bool useSourceRect;
  } cases[] = {
      {"no surface", nullptr, p.texels.data(), {}, false, whole, true},
      {"no source pixels", s, nullptr, {}, false, whole, true},
      {"no source rectangle", s, p.texels.data(), {}, false, {}, false},
      {"right one past the width", s, p.texels.data(), {0, 0, 9, 8}, true, whole, true},
      {"bottom one past the height", s, p.texels.data(), {0, 0, 8, 9}, true, whole, true},
      {"left greater than right", s, p.texels.data(), {5, 0, 4, 8}, true, whole, true},
      {"negative left", s, p.texels.data(), {-1, 0, 4, 8}, true, whole, true},
      {"inverted source", s, p.texels.data(), {}, false, {4, 0, 2, 8}, true},
      {"negative source", s, p.texels.data(), {}, false, {-4, 0, 2, 8}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t locks = seams::LockCount();
    EXPECT_EQ(FillSurfaceFromMemory(c.surface, nullptr, c.useDestRect ? &c.destRect : nullptr,
                                    c.bits, D3DFMT_A8R8G8B8, p.Pitch(), nullptr,
                                    c.useSourceRect ? &c.sourceRect : nullptr, FilterNone, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(seams::LockCount(), locks) << "refused before anything is locked";
  }
}

// A managed level covered whole is locked once in place with D3DLOCK_NOSYSLOCK, and no CopyRects
// call is made.
TEST_F(SurfaceLoadingTest, WholeManagedLevelIsLockedDirectlyAndFilled) {
  IDirect3DSurface8* s = Level(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  Picture p(8, 8);
  const RECT whole = p.Whole();
  ASSERT_EQ(FillSurfaceFromMemory(s, nullptr, nullptr, p.texels.data(), D3DFMT_A8R8G8B8, p.Pitch(),
                                  nullptr, &whole, FilterNone, 0),
            D3D_OK);
  EXPECT_EQ(seams::LastLockFlags(), D3DLOCK_NOSYSLOCK);
  EXPECT_EQ(seams::LockCount(), 1u);
  EXPECT_EQ(seams::CopyRectsCount(), 0u);
  EXPECT_EQ(ReadSurface32(s), p.texels);
}

// Default-pool levels that are not dynamic go through a system-memory copy; the old content is
// copied in only when part of it survives.
TEST_F(SurfaceLoadingTest, DefaultPoolLevelIsFilledThroughACopy) {
  struct Case {
    const char* name;
    RECT rect;
    bool partial;
    uint32_t copies;  // CopyRects: content in (partial only) and write-back
  } cases[] = {
      {"whole level", {0, 0, 8, 8}, false, 1},
      {"rectangle 1, 1, 5, 5", {1, 1, 5, 5}, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own level, filled grey, so the partial case has known old content to
    // keep.
    IDirect3DSurface8* s = Level(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    // Old content: grey everywhere.
    {
      Picture grey(8, 8, Grey);
      const RECT whole = grey.Whole();
      ASSERT_EQ(FillSurfaceFromMemory(s, nullptr, nullptr, grey.texels.data(), D3DFMT_A8R8G8B8,
                                      grey.Pitch(), nullptr, &whole, FilterNone, 0),
                D3D_OK);
    }
    // Taken after the grey fill, so the copies made by that fill are not counted.
    const uint32_t copiesBefore = seams::CopyRectsCount();
    Picture p(4, 4);
    const RECT source = p.Whole();
    const RECT* dest = c.partial ? &c.rect : nullptr;
    Picture full(8, 8);
    const RECT fullRect = full.Whole();
    // The partial case places a 4 x 4 picture at 1, 1. The whole case writes an 8 x 8 picture over
    // every texel.
    if (c.partial) {
      ASSERT_EQ(FillSurfaceFromMemory(s, nullptr, dest, p.texels.data(), D3DFMT_A8R8G8B8, p.Pitch(),
                                      nullptr, &source, FilterNone, 0),
                D3D_OK);
    } else {
      ASSERT_EQ(FillSurfaceFromMemory(s, nullptr, nullptr, full.texels.data(), D3DFMT_A8R8G8B8,
                                      full.Pitch(), nullptr, &fullRect, FilterNone, 0),
                D3D_OK);
    }
    // A whole write only copies back (1). A partial write first copies the old content in, so the
    // grey outside the rectangle survives, and then copies back (2).
    EXPECT_EQ(seams::CopyRectsCount() - copiesBefore, c.copies);
    EXPECT_EQ(seams::LastLockFlags(), D3DLOCK_NOSYSLOCK);
    const std::vector<uint32_t> got = ReadSurface32(s);
    ASSERT_EQ(got.size(), 64u);
    for (UINT y = 0; y < 8; ++y)
      for (UINT x = 0; x < 8; ++x) {
        const bool inside = !c.partial || (x >= 1 && x < 5 && y >= 1 && y < 5);
        // Inside the rectangle, texel (x, y) comes from picture texel (x - 1, y - 1), because the
        // picture lands at 1, 1. For example, (4, 4) holds Pattern(3, 3).
        const uint32_t want = !c.partial ? full.texels[y * 8 + x]
                              : inside   ? Pattern(x - 1, y - 1)
                                         : 0xFF808080u;
        EXPECT_EQ(got[y * 8 + x], want) << x << ", " << y;
      }
  }
}

// Partial fills change the rectangle (or the whole blocks or pixel pairs around it) and keep
// everything else byte for byte.
TEST_F(SurfaceLoadingTest, PartialFillsKeepEverythingOutsideTheLockedArea) {
  // The touched rectangle is the given one widened to the format's lock granularity. For YUY2,
  // pairs take left 3 to 2 and right 7 to 8. For DXT, blocks of 4 take 5, 5, 6, 6 to 4, 4, 8, 8.
  struct Case {
    D3DFORMAT format;
    D3DPOOL pool;
    RECT rect;
    RECT touched;  // what the format's lock may rewrite
    bool needsDxt;
  } cases[] = {
      {D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, {3, 2, 7, 5}, {3, 2, 7, 5}, false},
      {D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, {0, 7, 12, 8}, {0, 7, 12, 8}, false},
      {D3DFMT_R5G6B5, D3DPOOL_MANAGED, {11, 0, 12, 1}, {11, 0, 12, 1}, false},
      {D3DFMT_YUY2, D3DPOOL_MANAGED, {3, 1, 6, 4}, {2, 1, 6, 4}, false},
      {D3DFMT_YUY2, D3DPOOL_DEFAULT, {5, 0, 7, 8}, {4, 0, 8, 8}, false},
      {D3DFMT_DXT1, D3DPOOL_MANAGED, {5, 5, 6, 6}, {4, 4, 8, 8}, true},
      {D3DFMT_DXT5, D3DPOOL_DEFAULT, {1, 1, 3, 3}, {0, 0, 4, 4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " pool " << c.pool);
    // DXT cases need the codec to fill the level, so they are skipped without it.
    if (c.needsDxt && !HaveDxtCodec()) continue;
    // Enables the format for textures so that Level can create a 12 x 8 level in it.
    seams::SetFormatSupport(c.format, D3DRTYPE_TEXTURE, 0xFFFFFFFF, true);
    IDirect3DSurface8* s = Level(12, 8, c.format, c.pool);
    ASSERT_NE(s, nullptr);
    // Old content: a pattern in the surface's own format.
    Picture old(12, 8);
    const RECT whole = old.Whole();
    // The old content is converted from A8R8G8B8 into the level's format, so before holds the
    // format's own bytes.
    ASSERT_EQ(FillSurfaceFromMemory(s, nullptr, nullptr, old.texels.data(), D3DFMT_A8R8G8B8,
                                    old.Pitch(), nullptr, &whole, FilterPoint, 0),
              D3D_OK);
    const std::vector<uint8_t> before = ReadSurfaceBytes(s);
    Picture p(4, 4, Grey);
    const RECT source = p.Whole();
    // A 4 x 4 grey picture is resampled with a linear filter to fit the rectangle, whatever the
    // rectangle's size.
    ASSERT_EQ(FillSurfaceFromMemory(s, nullptr, &c.rect, p.texels.data(), D3DFMT_A8R8G8B8,
                                    p.Pitch(), nullptr, &source, FilterLinear, 0),
              D3D_OK);
    const std::vector<uint8_t> after = ReadSurfaceBytes(s);
    ASSERT_EQ(before.size(), after.size());
    const FormatLayout layout = GetFormatLayout(c.format);
    // The bytes are read as rows of blocks: cols is the level width in blocks, rounded up, and
    // rowBytes is one such row, taken as unpadded. With one-texel blocks of 4 bytes, a 12-wide row
    // is 48 bytes, so byte 50 lies in block (0, 1).
    const size_t cols = (12 + layout.blockWidth - 1) / layout.blockWidth;
    const size_t rowBytes = cols * layout.blockBytes;
    bool changedInside = false;
    for (size_t i = 0; i < after.size(); ++i) {
      const size_t by = i / rowBytes, bx = (i % rowBytes) / layout.blockBytes;
      // A block's top-left pixel decides whether all of its bytes count as touched.
      const LONG x = static_cast<LONG>(bx * layout.blockWidth);
      const LONG y = static_cast<LONG>(by * layout.blockHeight);
      const bool touched =
          x >= c.touched.left && x < c.touched.right && y >= c.touched.top && y < c.touched.bottom;
      if (!touched) {
        EXPECT_EQ(after[i], before[i]) << "byte " << i;
      } else {
        changedInside = changedInside || after[i] != before[i];
      }
    }
    // Without this, a fill that changed nothing would pass the outside check.
    EXPECT_TRUE(changedInside);
  }
}

// One partial lock: the rectangle asked for, the rectangle the lock widens it to, and where the
// asked rectangle falls inside the locked memory.
struct LockCase {
  const char* name;
  D3DFORMAT format;
  UINT width, height;
  RECT rect;
  RECT locked;  // the widened rectangle; all zero: the whole surface
  // The region is measured from the locked origin. DXT1 at 5, 5, 9, 9 is locked at 4, 4, so its
  // region runs from 1, 1 to 5, 5.
  D3DBOX region;
};

TEST_F(SurfaceLoadingTest, PartialLocksAreWidenedToBlocksAndPairs) {
  // YUY2 and UYVY widen only across, to even columns, except at an odd edge: 3..7 becomes 2..8,
  // while UYVY 8..9 on a 9-wide surface stays as it is. DXT3 5, 1, 6, 2 on 6 x 6 becomes 4, 0, 6,
  // 4, cut at the right edge. When widening would cover the whole surface, the whole surface is
  // locked, locked is all zero, and the region keeps the asked coordinates.
  const LockCase cases[] = {
      {"DXT1 16 x 16 at 5, 5, 9, 9",
       D3DFMT_DXT1,
       16,
       16,
       {5, 5, 9, 9},
       {4, 4, 12, 12},
       {1, 1, 5, 5, 0, 1}},
      {"DXT1 widened to the whole surface",
       D3DFMT_DXT1,
       8,
       8,
       {1, 1, 7, 7},
       {},
       {1, 1, 7, 7, 0, 1}},
      {"DXT3 limited to the edge",
       D3DFMT_DXT3,
       6,
       6,
       {5, 1, 6, 2},
       {4, 0, 6, 4},
       {1, 1, 2, 2, 0, 1}},
      {"YUY2 10 wide at 3, 0, 7, 2",
       D3DFMT_YUY2,
       10,
       4,
       {3, 0, 7, 2},
       {2, 0, 8, 2},
       {1, 0, 5, 2, 0, 1}},
      {"UYVY limited to an odd width",
       D3DFMT_UYVY,
       9,
       2,
       {8, 0, 9, 2},
       {8, 0, 9, 2},
       {0, 0, 1, 2, 0, 1}},
      {"YUY2 widened to the whole surface",
       D3DFMT_YUY2,
       4,
       2,
       {1, 0, 3, 2},
       {},
       {1, 0, 3, 2, 0, 1}},
      {"other formats lock the rectangle",
       D3DFMT_R5G6B5,
       8,
       8,
       {3, 2, 5, 7},
       {3, 2, 5, 7},
       {0, 0, 2, 5, 0, 1}},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    seams::SetFormatSupport(c.format, D3DRTYPE_TEXTURE, 0xFFFFFFFF, true);
    IDirect3DSurface8* s = Level(c.width, c.height, c.format, D3DPOOL_MANAGED);
    ASSERT_NE(s, nullptr);
    // A whole lock first gives the base address and pitch that the partial lock's pointer is
    // checked against.
    D3DLOCKED_RECT whole{};
    ASSERT_EQ(s->LockRect(&whole, nullptr, 0), D3D_OK);
    ASSERT_EQ(s->UnlockRect(), D3D_OK);

    SurfaceLock lock;
    ImageDesc desc{};
    ASSERT_EQ(lock.Lock(&desc, s, nullptr, &c.rect, 0, 0), D3D_OK);
    // BlockOffset gives the byte where the widened rectangle starts, so desc.bits must point at
    // the locked corner, not at the asked one.
    const uint64_t offset =
        BlockOffset(GetFormatLayout(c.format), whole.Pitch, 0, c.locked.left, c.locked.top, 0);
    EXPECT_EQ(desc.bits, static_cast<uint8_t*>(whole.pBits) + offset);
    EXPECT_EQ(desc.rowPitch, static_cast<uint32_t>(whole.Pitch));
    EXPECT_EQ(desc.format, static_cast<uint32_t>(c.format));
    EXPECT_EQ(desc.region.Left, c.region.Left);
    EXPECT_EQ(desc.region.Top, c.region.Top);
    EXPECT_EQ(desc.region.Right, c.region.Right);
    EXPECT_EQ(desc.region.Bottom, c.region.Bottom);
    EXPECT_EQ(desc.region.Front, 0u);
    EXPECT_EQ(desc.region.Back, 1u);
    // The described image never reaches past the locked memory.
    EXPECT_LE(desc.region.Right, desc.bounds.Right);
    EXPECT_LE(desc.region.Bottom, desc.bounds.Bottom);
    EXPECT_EQ(desc.dither, 1u);
    EXPECT_EQ(lock.Unlock(), 0);
    // This only succeeds if Unlock released the lock taken through SurfaceLock.
    EXPECT_EQ(s->LockRect(&whole, nullptr, 0), D3D_OK) << "unlocked again";
    s->UnlockRect();
  }
}

// Only a whole write to a texture with one level adds D3DLOCK_DISCARD. A second level, or a
// partial rectangle whose surroundings must be kept, gets D3DLOCK_NOSYSLOCK alone.
TEST_F(SurfaceLoadingTest, WholeWriteOfASingleLevelDynamicTextureDiscards) {
  struct Case {
    UINT levels;
    bool partial;
    DWORD flags;
  } cases[] = {
      {1, false, D3DLOCK_NOSYSLOCK | D3DLOCK_DISCARD},
      {2, false, D3DLOCK_NOSYSLOCK},
      {1, true, D3DLOCK_NOSYSLOCK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.levels << " levels, partial " << c.partial);
    IDirect3DSurface8* s =
        Level(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, c.levels);
    Picture p(8, 8);
    const RECT whole = p.Whole(), part{0, 0, 4, 4};
    const uint32_t copies = seams::CopyRectsCount();
    ASSERT_EQ(FillSurfaceFromMemory(s, nullptr, c.partial ? &part : nullptr, p.texels.data(),
                                    D3DFMT_A8R8G8B8, p.Pitch(), nullptr, &whole, FilterPoint, 0),
              D3D_OK);
    EXPECT_EQ(seams::LastLockFlags(), c.flags);
    EXPECT_EQ(seams::CopyRectsCount(), copies) << "dynamic levels are locked in place";
  }
}

// The device copy (one CopyRects call, no locks) is taken only with no filter, the default filter
// value or triangle, no colour key, equal palettes and equal sizes. Every other case locks both
// surfaces, which is two locks.
TEST_F(SurfaceLoadingTest, SurfaceToSurfaceTakesTheDeviceCopyOnlyWhenItIsExact) {
  struct Case {
    const char* name;
    BlitFilter filter;
    D3DCOLOR key;
    bool otherPalette;
    UINT destSize;
    bool deviceCopy;
  } cases[] = {
      {"none", FilterNone, 0, false, 8, true},
      {"default filter", 0xFFFFFFFF, 0, false, 8, true},
      {"triangle", FilterTriangle, 0, false, 8, true},
      {"box", FilterBox, 0, false, 8, false},
      {"colour key", FilterNone, 0xFF000000, false, 8, false},
      {"different palettes", FilterNone, 0, true, 8, false},
      {"different sizes", FilterNone, 0, false, 4, false},
  };
  PALETTEENTRY a[256], b[256];
  // The two greyscale palettes differ only in entry 7, so the first entries alone cannot tell them
  // apart.
  for (int i = 0; i < 256; ++i) a[i] = b[i] = {BYTE(i), BYTE(i), BYTE(i), 255};
  b[7].peRed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirect3DSurface8* src = Level(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DSurface8* dst = Level(c.destSize, c.destSize, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    Picture p(8, 8);
    const RECT whole = p.Whole();
    ASSERT_EQ(FillSurfaceFromMemory(src, nullptr, nullptr, p.texels.data(), D3DFMT_A8R8G8B8,
                                    p.Pitch(), nullptr, &whole, FilterNone, 0),
              D3D_OK);
    const uint32_t copies = seams::CopyRectsCount(), locks = seams::LockCount();
    ASSERT_EQ(FillSurfaceFromSurface(dst, a, nullptr, src, c.otherPalette ? b : a, nullptr,
                                     c.filter, c.key),
              D3D_OK);
    EXPECT_EQ(seams::CopyRectsCount() - copies, c.deviceCopy ? 1u : 0u);
    EXPECT_EQ(seams::LockCount() - locks, c.deviceCopy ? 0u : 2u);
    // A keyed or smaller destination does not hold the picture unchanged, so content is compared
    // only for same-size, unkeyed copies.
    if (c.destSize == 8 && c.key == 0) {
      EXPECT_EQ(ReadSurface32(dst), p.texels);
    }
  }
}

// Here the source and destination are the same surface. Reads come from a copy of it, so writing
// the bottom-right quadrant leaves the pixels being read unaltered.
TEST_F(SurfaceLoadingTest, SurfaceFilledFromItselfReadsThroughAReadOnlyCopy) {
  IDirect3DSurface8* s = Level(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  Picture p(8, 8);
  const RECT whole = p.Whole();
  ASSERT_EQ(FillSurfaceFromMemory(s, nullptr, nullptr, p.texels.data(), D3DFMT_A8R8G8B8, p.Pitch(),
                                  nullptr, &whole, FilterNone, 0),
            D3D_OK);
  const uint32_t copies = seams::CopyRectsCount();
  const RECT from{0, 0, 4, 4}, to{4, 4, 8, 8};
  ASSERT_EQ(FillSurfaceFromSurface(s, nullptr, &to, s, nullptr, &from, FilterPoint, 0), D3D_OK);
  // One copy fills the stand-in from the surface; nothing is copied back from it.
  EXPECT_EQ(seams::CopyRectsCount() - copies, 1u);
  const std::vector<uint32_t> got = ReadSurface32(s);
  for (UINT y = 0; y < 8; ++y)
    for (UINT x = 0; x < 8; ++x) {
      // The copy goes from (0, 0, 4, 4) to (4, 4, 8, 8), so texel (5, 6) holds Pattern(1, 2).
      // Every other texel keeps the original picture.
      const uint32_t want = x >= 4 && y >= 4 ? Pattern(x - 4, y - 4) : Pattern(x, y);
      EXPECT_EQ(got[y * 8 + x], want) << x << ", " << y;
    }
}

// Filter value 9 is refused. Locking the level afterwards shows that the failed fill did not leave
// it locked.
TEST_F(SurfaceLoadingTest, BlitFailureIsReturnedAndTheLevelIsUnlocked) {
  IDirect3DSurface8* s = Level(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  Picture p(8, 8);
  const RECT whole = p.Whole();
  EXPECT_EQ(FillSurfaceFromMemory(s, nullptr, nullptr, p.texels.data(), D3DFMT_A8R8G8B8, p.Pitch(),
                                  nullptr, &whole, 9, 0),
            D3DERR_INVALIDCALL);
  D3DLOCKED_RECT lr{};
  EXPECT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
  s->UnlockRect();
}

class VolumeLoadingTest : public LoaderTest {};

// A non-dynamic default-pool volume is refused before any lock. The pitches 16 and 64 are one
// 4-texel row and one 4 x 4 slice of 4-byte texels.
TEST_F(VolumeLoadingTest, DefaultPoolVolumeThatIsNotDynamicIsRefused) {
  IDirect3DVolumeTexture8* t = nullptr;
  ASSERT_EQ(device->CreateVolumeTexture(4, 4, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t),
            D3D_OK);
  IDirect3DVolume8* v = nullptr;
  ASSERT_EQ(t->GetVolumeLevel(0, &v), D3D_OK);
  std::vector<uint32_t> texels(4 * 4 * 2, 0xFF102030u);
  const D3DBOX box{0, 0, 4, 4, 0, 2};
  const uint32_t locks = seams::LockCount();
  EXPECT_EQ(FillVolumeFromMemory(v, nullptr, nullptr, texels.data(), D3DFMT_A8R8G8B8, 16, 64,
                                 nullptr, &box, FilterNone, 0),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(seams::LockCount(), locks);
  v->Release();
  t->Release();
}

TEST_F(VolumeLoadingTest, PartialBoxIsFilledAndTheRestKept) {
  IDirect3DVolumeTexture8* t = nullptr;
  ASSERT_EQ(device->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
            D3D_OK);
  IDirect3DVolume8* v = nullptr;
  ASSERT_EQ(t->GetVolumeLevel(0, &v), D3D_OK);
  std::vector<uint32_t> old(64);
  for (uint32_t i = 0; i < 64; ++i) old[i] = 0xFF000000u | i;
  const D3DBOX all{0, 0, 4, 4, 0, 4};
  ASSERT_EQ(FillVolumeFromMemory(v, nullptr, nullptr, old.data(), D3DFMT_A8R8G8B8, 16, 64, nullptr,
                                 &all, FilterNone, 0),
            D3D_OK);
  // A managed volume is locked in place with D3DLOCK_NOSYSLOCK alone.
  EXPECT_EQ(seams::LastLockFlags(), D3DLOCK_NOSYSLOCK);
  std::vector<uint32_t> fresh(8, 0xFFABCDEFu);  // 2 x 2 x 2
  // Box fields run left, top, right, bottom, front, back. The target covers x 1..2, y 2..3 and z
  // 1..2. The 2 x 2 x 2 source has an 8-byte row pitch and a 16-byte slice pitch.
  const D3DBOX source{0, 0, 2, 2, 0, 2}, target{1, 2, 3, 4, 1, 3};
  ASSERT_EQ(FillVolumeFromMemory(v, nullptr, &target, fresh.data(), D3DFMT_A8R8G8B8, 8, 16, nullptr,
                                 &source, FilterNone, 0),
            D3D_OK);
  D3DLOCKED_BOX lb{};
  ASSERT_EQ(v->LockBox(&lb, nullptr, D3DLOCK_READONLY), D3D_OK);
  for (UINT z = 0; z < 4; ++z)
    for (UINT y = 0; y < 4; ++y)
      for (UINT x = 0; x < 4; ++x) {
        uint32_t got;
        std::memcpy(
            &got, static_cast<uint8_t*>(lb.pBits) + z * lb.SlicePitch + y * lb.RowPitch + x * 4, 4);
        const bool inside = x >= 1 && x < 3 && y >= 2 && y < 4 && z >= 1 && z < 3;
        // Outside the target, the old value at z * 16 + y * 4 + x must survive. For example, (0,
        // 0, 1) still holds 0xFF000010.
        EXPECT_EQ(got, inside ? 0xFFABCDEFu : old[z * 16 + y * 4 + x]) << x << y << z;
      }
  v->UnlockBox();
  // A box outside the volume is refused.
  const D3DBOX outside{0, 0, 4, 4, 0, 5};
  // A back of 5 lies one slice past the volume's depth of 4.
  EXPECT_EQ(FillVolumeFromMemory(v, nullptr, &outside, fresh.data(), D3DFMT_A8R8G8B8, 8, 16,
                                 nullptr, &source, FilterNone, 0),
            D3DERR_INVALIDCALL);
  v->Release();
  t->Release();
}

// As with surfaces, a whole write discards only when the volume texture has a single level.
TEST_F(VolumeLoadingTest, WholeWriteOfASingleLevelDynamicVolumeDiscards) {
  for (UINT levels : {1u, 2u}) {
    IDirect3DVolumeTexture8* t = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(4, 4, 2, levels, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8,
                                          D3DPOOL_DEFAULT, &t),
              D3D_OK);
    IDirect3DVolume8* v = nullptr;
    ASSERT_EQ(t->GetVolumeLevel(0, &v), D3D_OK);
    std::vector<uint32_t> texels(32, 0xFF000000u);
    const D3DBOX box{0, 0, 4, 4, 0, 2};
    ASSERT_EQ(FillVolumeFromMemory(v, nullptr, nullptr, texels.data(), D3DFMT_A8R8G8B8, 16, 64,
                                   nullptr, &box, FilterNone, 0),
              D3D_OK);
    EXPECT_EQ(seams::LastLockFlags(),
              levels == 1 ? D3DLOCK_NOSYSLOCK | D3DLOCK_DISCARD : D3DLOCK_NOSYSLOCK);
    v->Release();
    t->Release();
  }
}

// A default-pool DXT level is worked on through a stand-in rounded up to whole blocks: a partial
// rectangle then widens past the level's edge into the stand-in's padding, and the described
// image stays the level's own size.
TEST_F(SurfaceLoadingTest, DxtStandInIsRoundedUpToWholeBlocks) {
  // DXT1 support is enabled so that the 6 x 6 default-pool level can be created.
  seams::SetFormatSupport(D3DFMT_DXT1, D3DRTYPE_TEXTURE, 0xFFFFFFFF, true);
  IDirect3DSurface8* s = Level(6, 6, D3DFMT_DXT1, D3DPOOL_DEFAULT);
  ASSERT_NE(s, nullptr);
  // The region lies within the described image, and bounds is that image's extent. A whole lock
  // gives 6 x 6. The corner 5, 1, 6, 2 widens to the block 4, 0, 8, 4 of the 8 x 8 copy, so the
  // region is 1, 1, 2, 2 and the bounds are 2 x 4, cut at the level's width of 6.
  struct Case {
    const RECT* rect;
    D3DBOX region;
    UINT boundsRight, boundsBottom;
    uint32_t copies;  // content in (partial only) and write-back
  };
  const RECT corner{5, 1, 6, 2};
  const Case cases[] = {
      {nullptr, {0, 0, 6, 6, 0, 1}, 6, 6, 1},
      {&corner, {1, 1, 2, 2, 0, 1}, 2, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect ? "partial" : "whole");
    const uint32_t copies = seams::CopyRectsCount();
    SurfaceLock lock;
    ImageDesc desc{};
    ASSERT_EQ(lock.Lock(&desc, s, nullptr, c.rect, 0, 0), D3D_OK);
    ASSERT_NE(lock.copy, nullptr);
    D3DSURFACE_DESC copyDesc{};
    ASSERT_EQ(lock.copy->GetDesc(&copyDesc), D3D_OK);
    // 6 rounded up to whole 4-texel blocks gives 8 on each side.
    EXPECT_EQ(copyDesc.Width, 8u);
    EXPECT_EQ(copyDesc.Height, 8u);
    EXPECT_EQ(desc.region.Left, c.region.Left);
    EXPECT_EQ(desc.region.Top, c.region.Top);
    EXPECT_EQ(desc.region.Right, c.region.Right);
    EXPECT_EQ(desc.region.Bottom, c.region.Bottom);
    EXPECT_EQ(desc.bounds.Right, c.boundsRight);
    EXPECT_EQ(desc.bounds.Bottom, c.boundsBottom);
    // Unlock clears both the copy and the device pointer, so the same SurfaceLock holds nothing
    // before the next case.
    EXPECT_EQ(lock.Unlock(), 0);
    EXPECT_EQ(lock.copy, nullptr);
    EXPECT_EQ(lock.device, nullptr);
    EXPECT_EQ(seams::CopyRectsCount() - copies, c.copies);
  }
}

}  // namespace
}  // namespace vellomir::test
