// The public fill and load operations refuse what callers pass wrongly (empty or inverted
// rectangles and boxes, pitches too short for the source, bad filter words, missing pointers)
// before anything is locked, and leave the destination as it was.
#include <gtest/gtest.h>

#include <vector>

#include "loader_support.h"
#include "texture/surface_loading.h"
#include "texture/texture_from_file.h"

namespace vellomir::test {
namespace {

// Holds every texture it creates in keep_ until TearDown, so the surfaces and volumes it hands out
// stay valid after their own references are released.
class EntryArgumentsTest : public LoaderTest {
 protected:
  void TearDown() override {
    // The textures are released before the base teardown runs.
    for (IDirect3DBaseTexture8* t : keep_) t->Release();
    LoaderTest::TearDown();
  }
  IDirect3DSurface8* Surface(UINT w, UINT h) {
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    IDirect3DSurface8* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    // The surface's own reference is dropped at once; the texture in keep_ keeps it alive for the
    // test.
    s->Release();
    keep_.push_back(t);
    // Every texel gets a known value, so a refused call that still wrote anything shows up as a
    // change in the read-back.
    WriteSurface32(s, [](UINT, UINT) { return 0x12345678u; });
    return s;
  }
  IDirect3DVolume8* Volume(UINT w, UINT h, UINT d) {
    IDirect3DVolumeTexture8* t = nullptr;
    EXPECT_EQ(device->CreateVolumeTexture(w, h, d, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
              D3D_OK);
    IDirect3DVolume8* v = nullptr;
    EXPECT_EQ(t->GetVolumeLevel(0, &v), D3D_OK);
    // The volume is not filled, so the volume cases check only that nothing was locked.
    v->Release();
    keep_.push_back(t);
    return v;
  }
  std::vector<IDirect3DBaseTexture8*> keep_;
};

TEST_F(EntryArgumentsTest, FillSurfaceFromMemoryRefusesUnusableSources) {
  IDirect3DSurface8* s = Surface(8, 8);
  const std::vector<uint32_t> before = ReadSurface32(s);
  // 8x8 texels of 4 bytes each: a full row of the source takes 32 bytes, the pitch used by the
  // valid cases.
  std::vector<uint32_t> texels(8 * 8, 0xFF00FF00u);
  const RECT whole{0, 0, 8, 8};
  const struct {
    const char* what;
    RECT dest;
    bool useDest;
    RECT source;
    UINT pitch;
    BlitFilter filter;
  } cases[] = {
      {"empty destination rectangle", {2, 2, 2, 6}, true, whole, 32, FilterNone},
      {"flat destination rectangle", {2, 4, 6, 4}, true, whole, 32, FilterNone},
      {"empty source rectangle", {}, false, {3, 0, 3, 8}, 32, FilterTriangle},
      {"flat source rectangle", {}, false, {0, 5, 8, 5}, 32, FilterTriangle},
      {"pitch one byte short of a row", {}, false, whole, 31, FilterNone},
      {"no pitch", {}, false, whole, 0, FilterNone},
      {"pitch short of the rectangle's right edge", {}, false, {4, 0, 8, 8}, 16, FilterNone},
      {"filter kind 0", {}, false, whole, 32, 0},
      {"filter with reserved bits", {}, false, whole, 32, FilterBox | 0x100000},
  };
  for (const auto& c : cases) {
    // LockCount comes from the test seams; if it stays the same across the call, the refusal came
    // before any lock.
    const uint32_t locks = seams::LockCount();
    EXPECT_EQ(FillSurfaceFromMemory(s, nullptr, c.useDest ? &c.dest : nullptr, texels.data(),
                                    D3DFMT_A8R8G8B8, c.pitch, nullptr, &c.source, c.filter, 0),
              D3DERR_INVALIDCALL)
        << c.what;
    EXPECT_EQ(seams::LockCount(), locks) << c.what << ": refused before anything is locked";
    EXPECT_EQ(ReadSurface32(s), before) << c.what;
  }
  // The same call with a whole row of pitch, and the default filter, fills the surface.
  EXPECT_EQ(FillSurfaceFromMemory(s, nullptr, nullptr, texels.data(), D3DFMT_A8R8G8B8, 32, nullptr,
                                  &whole, 0xFFFFFFFFu, 0),
            D3D_OK);
  EXPECT_EQ(ReadSurface32(s), texels);
}

TEST_F(EntryArgumentsTest, FillVolumeFromMemoryRefusesUnusableSources) {
  IDirect3DVolume8* v = Volume(4, 4, 2);
  // 4x4x2 texels of 4 bytes: a row is 16 bytes and a slice is 4 rows, 64 bytes.
  std::vector<uint32_t> texels(4 * 4 * 2, 0xFF0000FFu);
  const D3DBOX whole{0, 0, 4, 4, 0, 2};
  const struct {
    const char* what;
    D3DBOX dest;
    bool useDest;
    D3DBOX source;
    UINT rowPitch, slicePitch;
  } cases[] = {
      {"destination box without a slice", {0, 0, 4, 4, 1, 1}, true, whole, 16, 64},
      {"empty destination box", {0, 0, 0, 4, 0, 2}, true, whole, 16, 64},
      {"source box without a slice", {}, false, {0, 0, 4, 4, 0, 0}, 16, 64},
      {"empty source box", {}, false, {0, 2, 4, 2, 0, 2}, 16, 64},
      {"slices overlapping", {}, false, whole, 16, 63},
      {"no slice pitch", {}, false, whole, 16, 0},
      {"row pitch short", {}, false, whole, 12, 64},
  };
  for (const auto& c : cases) {
    const uint32_t locks = seams::LockCount();
    EXPECT_EQ(FillVolumeFromMemory(v, nullptr, c.useDest ? &c.dest : nullptr, texels.data(),
                                   D3DFMT_A8R8G8B8, c.rowPitch, c.slicePitch, nullptr, &c.source,
                                   FilterNone, 0),
              D3DERR_INVALIDCALL)
        << c.what;
    EXPECT_EQ(seams::LockCount(), locks) << c.what;
  }
  // With pitches that fit the box exactly, the same arguments are accepted.
  EXPECT_EQ(FillVolumeFromMemory(v, nullptr, nullptr, texels.data(), D3DFMT_A8R8G8B8, 16, 64,
                                 nullptr, &whole, FilterNone, 0),
            D3D_OK);
}

TEST_F(EntryArgumentsTest, SurfaceAndVolumeCopiesRefuseEmptyRegions) {
  IDirect3DSurface8* a = Surface(8, 8);
  IDirect3DSurface8* b = Surface(8, 8);
  const std::vector<uint32_t> before = ReadSurface32(a);
  // empty has left equal to right, so it has no width; inverted has left greater than right.
  const RECT empty{4, 4, 4, 8}, inverted{6, 0, 2, 8}, whole{0, 0, 8, 8};
  // FilterNone would take the device's own copy, which must not see these either.
  EXPECT_EQ(FillSurfaceFromSurface(a, nullptr, &empty, b, nullptr, &empty, FilterNone, 0),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(FillSurfaceFromSurface(a, nullptr, &inverted, b, nullptr, &whole, FilterNone, 0),
            D3DERR_INVALIDCALL);
  // The filtered path refuses an inverted source rectangle just as the device copy does.
  EXPECT_EQ(FillSurfaceFromSurface(a, nullptr, &whole, b, nullptr, &inverted, FilterBox, 0),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(ReadSurface32(a), before);

  IDirect3DVolume8* va = Volume(4, 4, 2);
  IDirect3DVolume8* vb = Volume(4, 4, 2);
  // flat has front equal to back, so it holds no slice; box covers both slices.
  const D3DBOX flat{0, 0, 4, 4, 1, 1}, box{0, 0, 4, 4, 0, 2};
  EXPECT_EQ(FillVolumeFromVolume(va, nullptr, &flat, vb, nullptr, &box, FilterNone, 0),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(FillVolumeFromVolume(va, nullptr, &box, vb, nullptr, &flat, FilterNone, 0),
            D3DERR_INVALIDCALL);
}

TEST_F(EntryArgumentsTest, LoadsRefuseMissingPointersAndBadFilters) {
  const Bytes file = Bmp24(4, 4, Pattern);
  // A non-null value that is never dereferenced: it lets the test see whether a refused load wrote
  // to the out-pointer at all.
  IDirect3DTexture8* const untouched = reinterpret_cast<IDirect3DTexture8*>(uintptr_t{0x10});
  IDirect3DTexture8* texture = untouched;
  const struct {
    const char* what;
    bool noDevice, noTexture;
    BlitFilter filter;
  } cases[] = {
      {"no device", true, false, 0xFFFFFFFFu},
      {"no texture out-pointer", false, true, 0xFFFFFFFFu},
      {"filter kind 6", false, false, 6},
      {"filter kind 0", false, false, 0},
      {"filter with reserved bits", false, false, FilterPoint | 0x80000000u},
  };
  for (const auto& c : cases) {
    // A mip filter of 0xFFFFFFFF asks for the default, so only the case's image filter, device or
    // out-pointer can cause the refusal.
    EXPECT_EQ(LoadTextureFromFileInMemory(c.noDevice ? nullptr : device, file.data(),
                                          static_cast<UINT>(file.size()), 0, 0, 1, 0,
                                          D3DFMT_UNKNOWN, D3DPOOL_MANAGED, c.filter, 0xFFFFFFFFu, 0,
                                          nullptr, nullptr, c.noTexture ? nullptr : &texture),
              D3DERR_INVALIDCALL)
        << c.what;
    EXPECT_EQ(texture, untouched) << c.what;
  }
  // A null file name is refused as an invalid call.
  EXPECT_EQ(LoadTextureFromFile(device, nullptr, 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                0xFFFFFFFFu, 0xFFFFFFFFu, 0, nullptr, nullptr, &texture),
            D3DERR_INVALIDCALL);
  // A null out-pointer with a name that does not exist is still refused as an invalid call, not as
  // unreadable data, so the arguments are checked before the file is opened.
  EXPECT_EQ(LoadTextureFromFile(device, "missing.bmp", 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                0xFFFFFFFFu, 0xFFFFFFFFu, 0, nullptr, nullptr, nullptr),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(texture, untouched);
}

}  // namespace
}  // namespace vellomir::test
