/*
 * Checks how SettleTextureParameters turns a requested size, depth, level count and format into
 * values the device's capabilities allow. A table of cases patches the fixture's default device
 * caps, runs the function on copies of the requested values and compares what it writes back. Two
 * more tests cover null out-values and refused calls. UseCaps must run before each call so that
 * the call sees that row's caps.
 */
#include <gtest/gtest.h>

#include "loader_support.h"
#include "texture/texture_from_file.h"

namespace vellomir::test {
namespace {

// Passed as a width, height, depth or level count, this value asks the function to choose, as the
// cases "width from height" and "both asked: 256" show.
constexpr UINT kAsk = 0xFFFFFFFF;

// One table row: capability changes, the requested parameters, and what SettleTextureParameters
// should write back for them.
struct SettleCase {
  const char* name;
  // Texture capability bits to set and to clear. Clearing is applied after setting, so a bit named
  // in both ends up cleared.
  DWORD addCaps, removeCaps;
  DWORD maxWidth, maxHeight, maxVolume, aspect;  // 0: keep the default
  D3DRESOURCETYPE type;
  D3DPOOL pool;
  // A level count of 0 asks for the full chain, and a 0 width or depth becomes 1, as the cases
  // below show.
  UINT width, height, depth, levels;
  D3DFORMAT format;
  UINT expectWidth, expectHeight, expectDepth, expectLevels;
  D3DFORMAT expectFormat;
};

class SettleTest : public LoaderTest {};

TEST_F(SettleTest, AppliesEveryCapsRule) {
  constexpr DWORD kPow2 = D3DPTEXTURECAPS_POW2;
  constexpr DWORD kCond = D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
  constexpr DWORD kSquare = D3DPTEXTURECAPS_SQUAREONLY;
  constexpr DWORD kMip = D3DPTEXTURECAPS_MIPMAP;
  const D3DRESOURCETYPE k2D = D3DRTYPE_TEXTURE, kVol = D3DRTYPE_VOLUMETEXTURE,
                        kCube = D3DRTYPE_CUBETEXTURE;
  const D3DPOOL kManaged = D3DPOOL_MANAGED, kScratch = D3DPOOL_SCRATCH;
  const D3DFORMAT kArgb = D3DFMT_A8R8G8B8;
  // Traced rows: with an aspect limit of 2, 300 x 100 becomes 200 x 100, and 10 x 300 becomes 10 x
  // 20, because height is held to twice the width once the width is settled. With powers of two
  // and ratio 3, 300 x 100 rounds to 512 x 128, a ratio of 4, so the width drops to 256. Level
  // counts follow the larger side: 256 x 64 gets 9 levels, and 100 x 60 without the conditional
  // bit gets 7 (100, 50, 25, 12, 6, 3, 1).
  const SettleCase cases[] = {
      {"square only", kSquare, kPow2 | kCond, 1024, 1024, 0, 0, k2D, kManaged, 300, 100, 1, 1,
       kArgb, 100, 100, 1, 1, kArgb},
      {"square only and powers of two", kSquare | kPow2, kCond, 1024, 1024, 0, 0, k2D, kManaged,
       300, 100, 1, 1, kArgb, 128, 128, 1, 1, kArgb},
      {"aspect ratio 2", 0, kPow2 | kCond, 0, 0, 0, 2, k2D, kManaged, 300, 100, 1, 1, kArgb, 200,
       100, 1, 1, kArgb},
      {"aspect ratio limits height after width", 0, kPow2 | kCond, 0, 0, 0, 2, k2D, kManaged, 10,
       300, 1, 1, kArgb, 10, 20, 1, 1, kArgb},
      {"aspect ratio 3 kept after rounding up to powers of two", kPow2, kCond, 0, 0, 0, 3, k2D,
       kManaged, 300, 100, 1, 1, kArgb, 256, 128, 1, 1, kArgb},
      {"aspect ratio 3, tall, with the conditional bit", kPow2 | kCond, 0, 0, 0, 0, 3, k2D,
       kManaged, 100, 300, 1, 0, kArgb, 128, 256, 1, 9, kArgb},
      {"maximum width", 0, kPow2 | kCond, 512, 0, 0, 0, k2D, kManaged, 1000, 400, 1, 1, kArgb, 512,
       400, 1, 1, kArgb},
      {"width from height", 0, 0, 0, 0, 0, 0, k2D, kManaged, kAsk, 64, 1, 1, kArgb, 64, 64, 1, 1,
       kArgb},
      {"both asked: 256", 0, 0, 0, 0, 0, 0, k2D, kManaged, kAsk, kAsk, 1, kAsk, kArgb, 256, 256, 1,
       9, kArgb},
      {"zero becomes one", 0, kPow2 | kCond, 0, 0, 0, 0, k2D, kManaged, 0, 5, 0, 1, kArgb, 1, 5, 1,
       1, kArgb},
      {"188 x 216 on a power-of-two device", 0, 0, 0, 0, 0, 0, k2D, kManaged, 188, 216, 1, 1, kArgb,
       256, 256, 1, 1, kArgb},
      {"188 x 216 without the requirement", 0, kPow2 | kCond, 0, 0, 0, 0, k2D, kManaged, 188, 216,
       1, 1, kArgb, 188, 216, 1, 1, kArgb},
      {"full chain of 256 x 64", 0, 0, 0, 0, 0, 0, k2D, kManaged, 256, 64, 1, 0, kArgb, 256, 64, 1,
       9, kArgb},
      {"requested count kept", 0, 0, 0, 0, 0, 0, k2D, kManaged, 256, 64, 1, 3, kArgb, 256, 64, 1, 3,
       kArgb},
      {"too many levels: full chain", 0, 0, 0, 0, 0, 0, k2D, kManaged, 256, 64, 1, 20, kArgb, 256,
       64, 1, 9, kArgb},
      {"conditional non-power-of-two: one level", kCond, kPow2, 0, 0, 0, 0, k2D, kManaged, 100, 60,
       1, 0, kArgb, 100, 60, 1, 1, kArgb},
      {"no conditional bit: full chain", 0, kPow2 | kCond, 0, 0, 0, 0, k2D, kManaged, 100, 60, 1, 0,
       kArgb, 100, 60, 1, 7, kArgb},
      {"no mipmaps", 0, kMip, 0, 0, 0, 0, k2D, kManaged, 256, 256, 1, 0, kArgb, 256, 256, 1, 1,
       kArgb},
      {"DXT rounds up to 4", 0, kPow2 | kCond, 0, 0, 0, 0, k2D, kManaged, 6, 6, 1, 1, D3DFMT_DXT1,
       8, 8, 1, 1, D3DFMT_DXT1},
      {"scratch ignores caps and keeps the format", kSquare, 0, 16, 16, 0, 0, k2D, kScratch, 300,
       100, 1, 0, D3DFMT_R8G8B8, 300, 100, 1, 9, D3DFMT_R8G8B8},
      {"scratch format 0 is A8R8G8B8", 0, 0, 0, 0, 0, 0, k2D, kScratch, 8, 8, 1, 1, D3DFMT_UNKNOWN,
       8, 8, 1, 1, kArgb},
      {"format 0 asks for 32-bit ARGB", 0, 0, 0, 0, 0, 0, k2D, kManaged, 8, 8, 1, 1, D3DFMT_UNKNOWN,
       8, 8, 1, 1, kArgb},
      {"cube: the larger side", 0, 0, 0, 0, 0, 0, kCube, kManaged, 32, 8, 1, 0, kArgb, 32, 32, 1, 6,
       kArgb},
      {"volume extent and powers of two", D3DPTEXTURECAPS_VOLUMEMAP_POW2, 0, 0, 0, 64, 0, kVol,
       kManaged, 100, 20, 3, 0, kArgb, 64, 32, 4, 7, kArgb},
      {"volume depth asked: 1", 0, 0, 0, 0, 0, 0, kVol, kManaged, 16, 16, kAsk, 0, kArgb, 16, 16, 1,
       5, kArgb},
  };
  for (const SettleCase& c : cases) {
    SCOPED_TRACE(c.name);
    D3DCAPS8 caps = seams::DefaultDeviceCaps();
    caps.TextureCaps = (caps.TextureCaps | c.addCaps) & ~c.removeCaps;
    if (c.maxWidth) caps.MaxTextureWidth = c.maxWidth;
    if (c.maxHeight) caps.MaxTextureHeight = c.maxHeight;
    if (c.maxVolume) caps.MaxVolumeExtent = c.maxVolume;
    if (c.aspect) caps.MaxTextureAspectRatio = c.aspect;
    // Each row starts again from the default caps, so one row's changes never reach the next.
    UseCaps(caps);
    // The function writes through these pointers, so copies keep the row's own values intact for
    // the comparisons.
    UINT w = c.width, h = c.height, d = c.depth, l = c.levels;
    D3DFORMAT f = c.format;
    ASSERT_EQ(SettleTextureParameters(device, 0, &w, &h, &d, &l, &f, c.pool, c.type), D3D_OK);
    EXPECT_EQ(w, c.expectWidth);
    EXPECT_EQ(h, c.expectHeight);
    EXPECT_EQ(d, c.expectDepth);
    EXPECT_EQ(l, c.expectLevels);
    EXPECT_EQ(f, c.expectFormat);
  }
}

// A null width, height, depth and format are treated like kAsk. With default caps the size settles
// to 256 x 256, and the full chain from 256 is the 9 levels checked below.
TEST_F(SettleTest, AbsentValuesCountAsAskedAndAreNotWritten) {
  UINT levels = 0;
  ASSERT_EQ(SettleTextureParameters(device, 0, nullptr, nullptr, nullptr, &levels, nullptr,
                                    D3DPOOL_MANAGED, D3DRTYPE_TEXTURE),
            D3D_OK);
  EXPECT_EQ(levels, 9u);  // 256 x 256
}

TEST_F(SettleTest, RefusesBadArgumentsAndUnavailableFormats) {
  UINT w = 8, h = 8;
  D3DFORMAT f = D3DFMT_A8R8G8B8;
  // The null device, usage 0x4 and pool 4 are each refused with D3DERR_INVALIDCALL.
  EXPECT_EQ(SettleTextureParameters(nullptr, 0, &w, &h, nullptr, nullptr, &f, D3DPOOL_MANAGED,
                                    D3DRTYPE_TEXTURE),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(SettleTextureParameters(device, 0x4, &w, &h, nullptr, nullptr, &f, D3DPOOL_MANAGED,
                                    D3DRTYPE_TEXTURE),
            D3DERR_INVALIDCALL);
  EXPECT_EQ(SettleTextureParameters(device, 0, &w, &h, nullptr, nullptr, &f,
                                    static_cast<D3DPOOL>(4), D3DRTYPE_TEXTURE),
            D3DERR_INVALIDCALL);
  // A usage of 0xFFFFFFFF counts as none.
  EXPECT_EQ(SettleTextureParameters(device, 0xFFFFFFFF, &w, &h, nullptr, nullptr, &f,
                                    D3DPOOL_MANAGED, D3DRTYPE_TEXTURE),
            D3D_OK);
  // With only V8U8 supported, the request for A8R8G8B8 cannot be met, so the call fails with
  // D3DERR_NOTAVAILABLE.
  SupportOnly({D3DFMT_V8U8});
  // Set again because the earlier successful call may have written f. This keeps the
  // unchanged-format check below meaningful.
  f = D3DFMT_A8R8G8B8;
  EXPECT_EQ(SettleTextureParameters(device, 0, &w, &h, nullptr, nullptr, &f, D3DPOOL_MANAGED,
                                    D3DRTYPE_TEXTURE),
            D3DERR_NOTAVAILABLE);
  EXPECT_EQ(f, D3DFMT_A8R8G8B8) << "nothing written back on failure";
}

}  // namespace
}  // namespace vellomir::test
